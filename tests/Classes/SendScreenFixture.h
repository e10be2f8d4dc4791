#pragma once
// What the tests of the choose-details screen share: a fresh application, user-defaults store and
// URL opener per test, screens made the way the main screen makes them, a screen whose address
// book refuses one chosen write, and the reader of "mailto:" URLs.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABRecord.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ChoosePropertiesViewController.h"
#include "Classes/MailMessage.h"
#include "Foundation/CardletPaths.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/TemporaryDirectory.h"
#include "UIKit/UIKitTestSupport.h"
#include "UIKit/UIMailHandOver.h"
#include "UIKit/UIPasteboard.h"

class SendScreenTest : public UIKitTest {
  protected:
    void SetUp() override {
        UIKitTest::SetUp();
        CardletPaths::setDataDirectory(dir_.path());
        NSUserDefaults::resetStandardUserDefaults();
        opener = std::make_shared<RecordingURLOpener>(true);
        UIApplication::setURLOpener(opener);
        // The hand-over through the URL opener, which records what it is given.
        UISetMailHandOver(nullptr);
        UIPasteboard::setGeneralPasteboard(nullptr);
    }
    void TearDown() override {
        NSRunLoop::mainRunLoop().runUntilWorkersDone();
        UISetMailHandOver(nullptr);
        UIKitTest::TearDown();
        NSUserDefaults::resetStandardUserDefaults();
        CardletPaths::setDataDirectory(std::nullopt);
    }

    static std::shared_ptr<NSUserDefaults> defaults() {
        return NSUserDefaults::standardUserDefaults();
    }

    template <class Screen = ChoosePropertiesViewController>
    static std::shared_ptr<Screen> screenFor(const ABRecordRef& person) {
        auto screen = alloc<Screen>();
        EXPECT_TRUE(screen->initWithPerson(person));
        return screen;
    }

    // Runs the main thread until every worker has ended and nothing is left to run.
    static void settle() { ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntilWorkersDone()); }

    std::shared_ptr<RecordingURLOpener> opener;

  private:
    TemporaryDirectory dir_;
};

// A screen whose writes into the filtered copy are recorded, and one of which (a property, or
// the picture as kABPropertyInvalidID) the address book refuses.
class RefusingScreen : public ChoosePropertiesViewController {
  public:
    static constexpr std::string_view kRefusal = "The store refused the change";

    std::optional<ABPropertyID> refused;
    // In order; the picture as kABPropertyInvalidID. Read once the workers have ended: two taps
    // on "Send" run two workers that both write here.
    std::vector<ABPropertyID> writes;

  protected:
    bool writeValue(const ABRecordRef& target, ABPropertyID property, const Value& value,
                    CFErrorRef* error) override {
        record(property);
        if (refused == property)
            return refuse(error);
        return ChoosePropertiesViewController::writeValue(target, property, value, error);
    }
    bool writeImage(const ABRecordRef& target, const NSData& image, CFErrorRef* error) override {
        record(kABPropertyInvalidID);
        if (refused == kABPropertyInvalidID)
            return refuse(error);
        return ChoosePropertiesViewController::writeImage(target, image, error);
    }

  private:
    void record(ABPropertyID property) {
        std::lock_guard lock(writesMutex_);
        writes.push_back(property);
    }
    static bool refuse(CFErrorRef* error) {
        *error = std::make_shared<CFError>(kABAddressBookErrorDomain, kABStoreError,
                                           std::string(kRefusal));
        return false;
    }

    std::mutex writesMutex_;
};

// The payload record of a person: equal records mean the same details.
inline Value::Dictionary detailsOf(const ABRecordRef& person) {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(person));
    return writer->payloadRecord();
}

// The labels of a multi-valued property, in order; nothing when the property is absent.
inline std::optional<std::vector<std::optional<std::string>>> labelsOf(const ABRecordRef& person,
                                                                       ABPropertyID property) {
    const Value value = ABRecordCopyValue(person, property);
    auto multi = value.asMultiValue();
    if (!multi)
        return std::nullopt;
    std::vector<std::optional<std::string>> labels;
    for (CFIndex i = 0; i < ABMultiValueGetCount(multi); ++i)
        labels.push_back(ABMultiValueCopyLabelAtIndex(multi, i));
    return labels;
}
