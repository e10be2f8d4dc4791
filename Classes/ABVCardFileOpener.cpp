#include "Classes/ABVCardFileOpener.h"

#include <algorithm>

#include "Classes/ABVCardMapper.h"
#include "Classes/MyHelpers.h"
#include "Classes/ReceiveContactViewController.h"
#include "UIKit/UINavigationController.h"

namespace {

// A card's receive screen that tells the opener when it has left the stack. A person view pushed
// on top of it hides it too; it has left only when it is no longer on the stack at all.
class FileCardViewController final : public ReceiveContactViewController {
  public:
    void follow(std::shared_ptr<ABVCardFileOpener> opener,
                std::weak_ptr<UINavigationController> navigation) {
        opener_ = std::move(opener);
        navigation_ = std::move(navigation);
    }

    void viewDidDisappear(bool animated) override {
        ReceiveContactViewController::viewDidDisappear(animated);
        leaveIfGone();
    }

    // Also taken off from under a later screen (its import ended while another link's screen
    // was on top), which sends no appearance calls.
    void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) override {
        ReceiveContactViewController::didMoveToParentViewController(parent);
        if (!parent)
            leaveIfGone();
    }

  private:
    void leaveIfGone() {
        const auto navigation = navigation_.lock();
        if (!opener_ || !navigation)
            return;
        const auto& stack = navigation->viewControllers();
        if (std::any_of(stack.begin(), stack.end(),
                        [this](const auto& screen) { return screen.get() == this; }))
            return;
        // Given up before the next screen is made, which takes it over.
        const std::shared_ptr<ABVCardFileOpener> opener = std::move(opener_);
        opener->currentScreenLeft();
    }

    std::shared_ptr<ABVCardFileOpener> opener_;
    std::weak_ptr<UINavigationController> navigation_;
};

}  // namespace

bool ABVCardFileOpener::initWithContentsOfFile(const std::filesystem::path& path,
                                               std::string* error) {
    std::vector<ABVCardPerson> cards;
    if (!ABVCardPeopleFromFile(path, cards, error))
        return false;
    std::vector<ABRecordRef> people;
    people.reserve(cards.size());
    for (ABVCardPerson& card : cards)
        people.push_back(std::move(card.person));
    return initWithPeople(std::move(people));
}

bool ABVCardFileOpener::initWithPeople(std::vector<ABRecordRef> people) {
    people_ = std::move(people);
    next_ = 0;
    return !people_.empty();
}

bool ABVCardFileOpener::openIn(const std::shared_ptr<UINavigationController>& navigation) {
    if (!navigation || people_.empty())
        return false;
    navigation_ = navigation;
    next_ = 0;
    return pushNext();
}

void ABVCardFileOpener::currentScreenLeft() {
    if (next_ < people_.size())
        (void)pushNext();
}

bool ABVCardFileOpener::pushNext() {
    const auto navigation = navigation_.lock();
    if (!navigation || next_ >= people_.size())
        return false;
    const size_t index = next_++;
    auto screen = make<FileCardViewController>(
        [&](FileCardViewController& s) { return s.initWithPerson(people_[index]); });
    if (!screen)
        return false;
    // Where the user is in a file of several cards, in front, where a long name does not cut it.
    if (people_.size() > 1) {
        screen->setTitle(std::to_string(index + 1) + " of " + std::to_string(people_.size()) +
                         ": " + screen->title());
    }
    if (next_ < people_.size())
        screen->follow(self<ABVCardFileOpener>(), navigation);
    // The screen holds the card from here on; the opener keeps only those still to come.
    people_[index].reset();
    // Without animation, as link intake pushes its receive screen.
    navigation->pushViewController(screen, false);
    return true;
}

bool ABVCardOpenFile(const std::filesystem::path& path,
                     const std::shared_ptr<UINavigationController>& navigation) {
    auto opener = alloc<ABVCardFileOpener>();
    std::string error;
    if (!opener->initWithContentsOfFile(path, &error)) {
        showError("I couldn't read the contacts from " + path.filename().string() + ": " + error);
        return false;
    }
    return opener->openIn(navigation);
}
