#pragma once
// Shared by the view platform's tests (and those of the layers above): a fresh application and
// key window per test, a log of appearance calls, and a URL opener that keeps what it was given.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIAnimation.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

using CallLog = std::vector<std::string>;

class UIKitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        NSAdoptCurrentThreadAsMain();
        NSBundle::setMainBundlePath(std::filesystem::path(CARDLET_SOURCE_DIR) / "resources");
        UIApplication::sharedApplication()->reset();
        UIApplication::setURLOpener(nullptr);
        UIScreen::mainScreen()->setScale(1);
        (void)UITakeAnimationRecords();
    }
    void TearDown() override {
        NSRunLoop::mainRunLoop().runUntilWorkersDone();
        UIApplication::sharedApplication()->reset();
        UIApplication::setURLOpener(nullptr);
        NSBundle::setMainBundlePath(std::nullopt);
        window_.reset();
    }
    // A key window of the screen's size.
    const std::shared_ptr<UIWindow>& keyWindow() {
        if (!window_) {
            window_ = UIMakeView<UIWindow>(UIScreen::mainScreen()->bounds());
            window_->makeKeyAndVisible();
        }
        return window_;
    }
    // Shows the screen's view in the key window at the application frame.
    void show(const std::shared_ptr<UIViewController>& controller) {
        controller->view()->setFrame(UIScreen::mainScreen()->applicationFrame());
        keyWindow()->addSubview(controller->view());
        keyWindow()->layoutIfNeeded();
    }

    std::shared_ptr<UIWindow> window_;
};

// A screen that writes its appearance calls to a log: "<name> willAppear", "... animated".
class LoggingScreen : public UIViewController {
  public:
    LoggingScreen(std::string name, std::shared_ptr<CallLog> log)
        : name_(std::move(name)), log_(std::move(log)) {}

    void viewWillAppear(bool animated) override {
        UIViewController::viewWillAppear(animated);
        note("willAppear", animated);
    }
    void viewDidAppear(bool animated) override {
        UIViewController::viewDidAppear(animated);
        note("didAppear", animated);
    }
    void viewWillDisappear(bool animated) override {
        UIViewController::viewWillDisappear(animated);
        note("willDisappear", animated);
    }
    void viewDidDisappear(bool animated) override {
        UIViewController::viewDidDisappear(animated);
        note("didDisappear", animated);
    }
    void loadView() override {
        ++loadCount;
        UIViewController::loadView();
    }
    void doRightNavButton() { ++rightTaps; }
    void cancel() { ++cancels; }

    int loadCount = 0;
    int rightTaps = 0;
    int cancels = 0;

  private:
    void note(const char* what, bool animated) {
        log_->push_back(name_ + " " + what + (animated ? " animated" : ""));
    }
    std::string name_;
    std::shared_ptr<CallLog> log_;
};

inline std::shared_ptr<LoggingScreen> makeScreen(std::string name, std::shared_ptr<CallLog> log,
                                                 std::string title = {}) {
    auto screen = std::make_shared<LoggingScreen>(std::move(name), std::move(log));
    EXPECT_TRUE(screen->init());
    if (!title.empty())
        screen->setTitle(std::move(title));
    return screen;
}

// Keeps every URL handed to it and answers as told.
class RecordingURLOpener : public UIURLOpener {
  public:
    explicit RecordingURLOpener(bool answer = true) : answer_(answer) {}
    bool openURL(const NSURL& url) override {
        urls.push_back(url.absoluteString());
        return answer_;
    }
    std::vector<std::string> urls;

  private:
    bool answer_;
};
