#pragma once
// The window: the root view of what is shown. The key window receives the backend's input.
// Adding a screen's view to a window makes that screen appear (viewWillAppear: before,
// viewDidAppear: after); removing it makes it disappear likewise.
#include <memory>

#include "UIKit/UIView.h"

class UIWindow : public UIView {
  public:
    bool initWithFrame(CGRect frame) override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    static std::shared_ptr<UIWindow> keyWindow();

    void addSubview(const std::shared_ptr<UIView>& view) override;

    // Input in window coordinates: the view hit takes it, or the first of its superviews that
    // does; answers whether one did.
    bool tapAt(CGPoint point);
    bool scrollAt(CGPoint point, CGFloat dx, CGFloat dy);

    // The screens shown in the window (views that belong to a view controller) fill it, so that
    // they follow the desktop window as it is resized.
    void layoutSubviews() override;
    void draw(UIPainter& painter) const override;

  protected:
    void frameSizeDidChange() override { setNeedsLayout(); }
};
