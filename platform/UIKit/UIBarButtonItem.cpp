/*
 * Holds what a bar button shows and the action it sends. The setters that change its look request
 * a repaint through UIView, as the item is not a view itself; the initialisers only store their
 * values.
 */
#include "UIKit/UIBarButtonItem.h"

#include "UIKit/UIKitInternal.h"
#include "UIKit/UIView.h"

bool UIBarButtonItem::initWithTitle(std::string title, UIBarButtonItemStyle style,
                                    UIAction action) {
    title_ = std::move(title);
    style_ = style;
    action_ = std::move(action);
    return true;
}

// Leaves title_ untouched, just as initWithTitle leaves image_.
bool UIBarButtonItem::initWithImage(std::shared_ptr<UIImage> image, UIBarButtonItemStyle style,
                                    UIAction action) {
    image_ = std::move(image);
    style_ = style;
    action_ = std::move(action);
    return true;
}

void UIBarButtonItem::setTitle(std::string title) {
    title_ = std::move(title);
    UIView::setNeedsDisplay();
}
void UIBarButtonItem::setImage(std::shared_ptr<UIImage> image) {
    image_ = std::move(image);
    UIView::setNeedsDisplay();
}
void UIBarButtonItem::setStyle(UIBarButtonItemStyle style) {
    style_ = style;
    UIView::setNeedsDisplay();
}
void UIBarButtonItem::setEnabled(bool enabled) {
    enabled_ = enabled;
    UIView::setNeedsDisplay();
}

// A disabled item answers false without sending. Otherwise the answer is that of the action's
// send, which gets a shared pointer to this item as the sender.
bool UIBarButtonItem::tap() {
    if (!enabled_)
        return false;
    auto self = uikit_internal::strongSelf<UIBarButtonItem>(this);
    return action_.send(self);
}

std::shared_ptr<UIBarButtonItem> UIMakeBarButtonItem(std::string title, UIBarButtonItemStyle style,
                                                     UIAction action) {
    auto item = std::make_shared<UIBarButtonItem>();
    if (!item->initWithTitle(std::move(title), style, std::move(action)))
        return nullptr;
    return item;
}
