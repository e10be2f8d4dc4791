#pragma once
// A modal alert: an optional title, an optional message and buttons. show returns at once; the
// application keeps the alert while it is shown and shows one alert at a time, in the order shown.
// A tapped button tells the delegate (not owned) alertView:clickedButtonAtIndex: and then dismisses
// the alert; dismissing by code tells the delegate nothing.
//
// An alert may be made and configured on any thread; show, dismissal and taps are main-thread
// steps.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "UIKit/CGGeometry.h"
#include "UIKit/UIKitTypes.h"

class UIAlertView;
class UIPainter;

class UIAlertViewDelegate {
  public:
    virtual ~UIAlertViewDelegate() = default;
    // alertView:clickedButtonAtIndex:
    virtual void alertViewClickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView,
                                               NSInteger buttonIndex) = 0;
};

class UIAlertView : public NSObject {
  public:
    static constexpr CGFloat kWidth = 284;

    // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles: the cancel button, when
    // given, is button 0 and the others follow.
    [[nodiscard]] bool initWithTitle(std::optional<std::string> title,
                                     std::optional<std::string> message,
                                     const std::shared_ptr<UIAlertViewDelegate>& delegate,
                                     std::optional<std::string> cancelButtonTitle,
                                     std::vector<std::string> otherButtonTitles = {});

    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message) { message_ = std::move(message); }
    NSInteger tag() const { return tag_; }
    void setTag(NSInteger tag) { tag_ = tag; }
    std::shared_ptr<UIAlertViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIAlertViewDelegate>& delegate) { delegate_ = delegate; }

    // Answers the new button's index.
    NSInteger addButtonWithTitle(std::string title);
    NSInteger numberOfButtons() const { return static_cast<NSInteger>(buttons_.size()); }
    std::string buttonTitleAtIndex(NSInteger index) const;
    NSInteger cancelButtonIndex() const { return cancelButtonIndex_; }

    // Main thread. Queues the alert with the application; it shows once those before it have gone.
    void show();
    // Main thread. Takes the alert off the screen (or out of the queue) without telling the
    // delegate.
    void dismissWithClickedButtonIndex(NSInteger buttonIndex, bool animated);
    // Shown now, or waiting in the application's queue.
    bool isVisible() const;
    bool isQueued() const;

    // Main thread. The user's tap on a button of the alert being shown: the delegate is told, then
    // the alert is dismissed. Answers false when the alert is not the one shown or the index is
    // not a button.
    bool tapButtonAtIndex(NSInteger buttonIndex);

    // Layout for the backend, centred on the screen: the box, each button's frame.
    CGRect frameInScreen(CGRect screenBounds) const;
    CGRect buttonFrameAtIndex(NSInteger index, CGRect screenBounds) const;
    // A tap at a point of the screen; answers whether a button was hit.
    bool tapAt(CGPoint point, CGRect screenBounds);
    // Paints the dimmed screen and the alert over it.
    void draw(UIPainter& painter, CGRect screenBounds) const;

  private:
    struct Metrics;
    Metrics metrics() const;

    std::optional<std::string> title_;
    std::optional<std::string> message_;
    std::vector<std::string> buttons_;
    NSInteger cancelButtonIndex_ = -1;
    NSInteger tag_ = 0;
    std::weak_ptr<UIAlertViewDelegate> delegate_;
};
