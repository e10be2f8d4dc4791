#include "Classes/ABVCardFileOpener.h"

#include <algorithm>
#include <optional>

#include "Classes/ABImportOutcome.h"
#include "Classes/ABVCardImporter.h"
#include "Classes/MyHelpers.h"
#include "Classes/ReceiveContactViewController.h"
#include "Foundation/NSThread.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITableView.h"

namespace {

constexpr NSInteger kTagImportAll = kABVCardTagImportAll;
constexpr NSInteger kTagUseLocalPicture = kABVCardTagUseLocalPicture;
constexpr size_t kMaxNoticesShown = 10;

// A card's receive screen that tells the opener when it has left the stack. A person view pushed
// on top of it hides it too; it has left only when it is no longer on the stack at all.
class FileCardViewController final : public ReceiveContactViewController {
  public:
    void follow(std::shared_ptr<ABVCardFileOpener> opener,
                std::weak_ptr<UINavigationController> navigation) {
        opener_ = std::move(opener);
        navigation_ = std::move(navigation);
    }
    void setCard(ABVCardPerson card) {
        card_ = std::move(card);
        card_.person.reset();  // the screen holds it as person()
    }

    void reloadData() override {
        ReceiveContactViewController::reloadData();
        // Pictures the card names on this computer, each read only when the user taps it.
        const auto& pictures = card_.notes.localPictures;
        if (!pictures.empty()) {
            addSection("This card names a picture on this computer",
                       "Cardlet reads it only if you choose it here.");
            for (size_t i = 0; i < pictures.size(); ++i)
                addRow(makeActionCell("Use Picture " + fileName(pictures[i]),
                                      kTagUseLocalPicture + static_cast<NSInteger>(i)));
        }
        if (!opener_ || opener_->remaining() == 0)
            return;
        // The mode for all cards: the screen shows the mode rows only with a match.
        if (!existing()) {
            addSection("How to import all cards...");
            addRow(cellPreferExisting());
            addRow(cellPreferReceived());
            addRow(cellNewContact());
        }
        const size_t after = opener_->remaining();
        addSection(std::nullopt, "Imports this card and the " + std::to_string(after) +
                                     (after == 1 ? " card" : " cards") +
                                     " after it in the mode ticked, in one go.");
        addRow(makeActionCell("Import All", kTagImportAll));
    }

    void tableCellSelected(const std::shared_ptr<UITableViewCell>& cell, NSUInteger row) override {
        if (cell && cell->tag() == kTagImportAll) {
            importAll();
            return;
        }
        const auto& pictures = card_.notes.localPictures;
        if (cell && cell->tag() >= kTagUseLocalPicture &&
            static_cast<size_t>(cell->tag() - kTagUseLocalPicture) < pictures.size()) {
            usePicture(static_cast<size_t>(cell->tag() - kTagUseLocalPicture));
            return;
        }
        ReceiveContactViewController::tableCellSelected(cell, row);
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

    static std::string fileName(const std::string& uri) {
        const size_t slash = uri.find_last_of('/');
        return slash == std::string::npos ? uri : uri.substr(slash + 1);
    }

    // The user chose the picture: read with the checks of every picture from a card.
    void usePicture(size_t index) {
        const std::string uri = card_.notes.localPictures[index];
        ABVCardLimits limits;
        limits.readLocalPhotos = true;
        const std::optional<NSData> picture = ABVCardReadLocalPicture(uri, limits);
        CFErrorRef error;
        if (!picture || !ABPersonSetImageData(person(), *picture, &error)) {
            showError("I couldn't read the picture " + fileName(uri) +
                      ": it is not a whole JPEG, PNG or GIF picture in a file on this computer");
            return;
        }
        card_.notes.localPictures.erase(card_.notes.localPictures.begin() +
                                        static_cast<std::ptrdiff_t>(index));
        if (auto leftOut = card_.leftOut.find("PHOTO"); leftOut != card_.leftOut.end())
            if (--leftOut->second == 0)
                card_.leftOut.erase(leftOut);
        if (auto shown = table())
            shown->reloadData();
    }

    // This card and every card after it, by the file import's rules, in the mode ticked here.
    void importAll() {
        if (!opener_)
            return;
        std::vector<ABVCardPerson> cards;
        ABVCardPerson current = card_;
        current.person = person();
        cards.push_back(std::move(current));
        for (ABVCardPerson& card : opener_->takeRemaining())
            cards.push_back(std::move(card));
        // The opener has nothing left to show: this screen's pop ends the file.
        opener_.reset();

        // The save may wait for the book's server (whether it answers is asked after saving),
        // so it runs on a worker as the screen's own "Import" does; the alert and the pop reach
        // the main thread in the order posted.
        NSThread::detach([self = self<FileCardViewController>(), cards = std::move(cards),
                          book = addressBook(), mode = importMode()] {
            ABVCardImporter importer;
            ABVCardImportSummary summary;
            std::string error;
            std::optional<std::string> failure;
            std::string body;
            if (!importer.initWithAddressBook(book, mode)) {
                failure = "I couldn't open the address book to import the contacts";
            } else if (!importer.importPeopleAndSave(cards, summary, &error)) {
                failure = "I couldn't import the contacts: " + error + ". Nothing was imported.";
            } else {
                body = summary.description() + ".";
                if (const std::string leftOut = ABVCardLeftOutDescription(summary.leftOut);
                    !leftOut.empty())
                    body += "\n" + leftOut + ".";
                const std::vector<std::string> notices = summary.notices();
                for (size_t i = 0; i < notices.size() && i < kMaxNoticesShown; ++i)
                    body += "\n" + notices[i] + ".";
                if (notices.size() > kMaxNoticesShown)
                    body += "\nand " + std::to_string(notices.size() - kMaxNoticesShown) +
                            " more cards with more to say.";
                for (const std::string& notice : ABAddressBookCopyLastSaveNotices(book))
                    body += "\n\n" + notice;
            }
            NSRunLoop::mainRunLoop().post([failure, body] {
                if (failure)
                    showError(*failure);
                else
                    showErrorSheet(kContactsImportedTitle, body);
            });
            performSelectorOnMainThread(
                std::static_pointer_cast<AbstractContactViewController>(self),
                &AbstractContactViewController::popViewController, false);
        });
    }

    std::shared_ptr<ABVCardFileOpener> opener_;
    std::weak_ptr<UINavigationController> navigation_;
    ABVCardPerson card_;
};

}  // namespace

bool ABVCardFileOpener::initWithContentsOfFile(const std::filesystem::path& path,
                                               std::string* error) {
    std::vector<ABVCardPerson> cards;
    if (!ABVCardPeopleFromFile(path, cards, error))
        return false;
    return initWithCards(std::move(cards));
}

bool ABVCardFileOpener::initWithPeople(std::vector<ABRecordRef> people) {
    std::vector<ABVCardPerson> cards;
    cards.reserve(people.size());
    for (ABRecordRef& person : people) {
        ABVCardPerson card;
        card.person = std::move(person);
        card.line = cards.size() + 1;
        cards.push_back(std::move(card));
    }
    return initWithCards(std::move(cards));
}

bool ABVCardFileOpener::initWithCards(std::vector<ABVCardPerson> cards) {
    cards_ = std::move(cards);
    next_ = 0;
    return !cards_.empty();
}

bool ABVCardFileOpener::openIn(const std::shared_ptr<UINavigationController>& navigation) {
    if (!navigation || cards_.empty())
        return false;
    // A card without a name is not imported from a file, here as by `cardlet import`.
    std::string skipped;
    size_t skippedCount = 0;
    std::erase_if(cards_, [&](const ABVCardPerson& card) {
        if (ABImportableContact(card.person))
            return false;
        skipped += (skippedCount++ == 0 ? "" : ", ") + std::to_string(card.line);
        return true;
    });
    if (cards_.empty())
        return false;
    if (skippedCount > 0)
        showErrorSheet(
            std::nullopt,
            std::string(skippedCount == 1 ? "The card on line " : "The cards on lines ") + skipped +
                (skippedCount == 1 ? " has" : " have") +
                " no name: " + ABImportOutcomeWord(ABImportOutcome::SkippedNoName) + ".");
    navigation_ = navigation;
    next_ = 0;
    return pushNext();
}

void ABVCardFileOpener::currentScreenLeft() {
    if (next_ < cards_.size())
        (void)pushNext();
}

std::vector<ABVCardPerson> ABVCardFileOpener::takeRemaining() {
    std::vector<ABVCardPerson> rest(
        std::make_move_iterator(cards_.begin() + static_cast<std::ptrdiff_t>(next_)),
        std::make_move_iterator(cards_.end()));
    cards_.resize(next_);
    return rest;
}

bool ABVCardFileOpener::pushNext() {
    const auto navigation = navigation_.lock();
    if (!navigation || next_ >= cards_.size())
        return false;
    const size_t index = next_++;
    auto screen = make<FileCardViewController>(
        [&](FileCardViewController& s) { return s.initWithPerson(cards_[index].person); });
    if (!screen)
        return false;
    // Where the user is in a file of several cards, in front, where a long name does not cut it.
    if (cards_.size() > 1) {
        screen->setTitle(std::to_string(index + 1) + " of " + std::to_string(cards_.size()) + ": " +
                         screen->title());
    }
    if (next_ < cards_.size())
        screen->follow(self<ABVCardFileOpener>(), navigation);
    // The screen holds the card from here on; the opener keeps only those still to come.
    screen->setCard(std::move(cards_[index]));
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
    if (!opener->openIn(navigation)) {
        if (opener->count() == 0)
            showError("I couldn't import the contacts from " + path.filename().string() +
                      ": no card in it has a name");
        return false;
    }
    return true;
}
