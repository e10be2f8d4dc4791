/*
 * Holds the title and bar buttons of one screen, and asks for a redraw in each setter defined
 * here.
 */
#include "UIKit/UINavigationItem.h"

#include "UIKit/UIAnimation.h"
#include "UIKit/UIView.h"

bool UINavigationItem::initWithTitle(std::string title) {
    title_ = std::move(title);
    return true;
}

void UINavigationItem::setTitle(std::string title) {
    title_ = std::move(title);
    UIView::setNeedsDisplay();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    left_ = std::move(item);
    buttonsChanged(animated);
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated) {
    right_ = std::move(item);
    buttonsChanged(animated);
}

void UINavigationItem::setBackBarButtonItem(std::shared_ptr<UIBarButtonItem> item) {
    back_ = std::move(item);
    UIView::setNeedsDisplay();
}

// Shared by the left and right setters. A new title or back button leaves the animation flag as it
// was.
void UINavigationItem::buttonsChanged(bool animated) {
    lastChangeAnimated_ = animated;
    UIView::setNeedsDisplay();
}
