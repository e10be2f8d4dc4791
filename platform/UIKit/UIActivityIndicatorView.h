#pragma once
// The spinning activity indicator: 20 x 20 points (37 x 37 for the large white style); hidden
// while stopped.
#include "UIKit/UIView.h"

class UIActivityIndicatorView : public UIView {
  public:
    [[nodiscard]] bool initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style);
    bool initWithFrame(CGRect frame) override;

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    // How many indicators turn right now: the backend keeps repainting while any does.
    static int animatingCount();

    CGSize sizeThatFits(CGSize size) const override;
    void draw(UIPainter& painter) const override;

    ~UIActivityIndicatorView() override;

  private:
    UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyle::White;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};
