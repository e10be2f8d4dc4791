/*
 * Checks to whom NSNotificationCenter delivers and how long observers stay registered. Observer
 * records the names and keyboard heights it receives, so each test posts notifications and then
 * compares these lists or a call count.
 */
#include <gtest/gtest.h>

#include "Foundation/NSNotificationCenter.h"

namespace {

struct Bounds {
    double height;
};

class Observer : public NSObject {
  public:
    void keyboardWillShow(const NSNotificationRef& n) {
        names.push_back(n->name());
        // The value may be missing, as in the "Hide" notification, which then adds a name but no
        // height.
        if (auto* bounds = n->userInfoValue<Bounds>("bounds"))
            heights.push_back(bounds->height);
    }
    std::vector<std::string> names;
    std::vector<double> heights;
};

class Sender : public NSObject {};

TEST(NSNotificationCenter, DeliversByNameAndSenderToLivingObservers) {
    NSNotificationCenter center;
    auto a = std::make_shared<Observer>();
    auto b = std::make_shared<Observer>();
    auto sender = std::make_shared<Sender>();
    center.addObserver(a, &Observer::keyboardWillShow, "Show", nullptr);
    // No name means any name, and the sender limits delivery to its own posts. The first post
    // below has no sender and so does not reach b.
    center.addObserver(b, &Observer::keyboardWillShow, std::nullopt, sender.get());

    center.postNotificationName("Show", nullptr, {{"bounds", Bounds{216}}});
    center.postNotificationName("Hide", sender);
    EXPECT_EQ(a->names, std::vector<std::string>{"Show"});
    EXPECT_EQ(a->heights, std::vector<double>{216});
    EXPECT_EQ(b->names, std::vector<std::string>{"Hide"}) << "any name, from that sender only";

    center.removeObserver(a.get(), "Show");
    center.postNotificationName("Show", sender);
    EXPECT_EQ(a->names.size(), 1u);
    EXPECT_EQ(b->names.size(), 2u);

    EXPECT_EQ(center.observerCount(), 1u);
    b.reset();
    EXPECT_EQ(center.observerCount(), 0u) << "the centre does not keep its observers";
    // Posting with no living observer left must simply do nothing.
    center.postNotificationName("Show", sender);
}

TEST(NSNotificationCenter, ObserverMayRemoveItselfWhileNotified) {
    NSNotificationCenter center;
    auto observer = std::make_shared<Observer>();
    int calls = 0;
    // The callback removes its own registration while the centre is still delivering, so delivery
    // must cope with the list changing under it. The second post then finds nobody, and calls
    // stays at 1.
    center.addObserver(
        observer,
        [&](const NSNotificationRef&) {
            ++calls;
            center.removeObserver(observer.get());
        },
        "Once", nullptr);
    center.postNotificationName("Once", nullptr);
    center.postNotificationName("Once", nullptr);
    EXPECT_EQ(calls, 1);
}

}  // namespace
