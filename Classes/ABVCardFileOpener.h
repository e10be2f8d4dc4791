#pragma once
// Opening a .vcf file in the window: the receive screen of each of its cards in turn, each as an
// import link shows it (its match, its three import modes, its views, "Import" and "Cancel").
// The first card's screen is pushed at once; when a card's screen leaves the navigation stack (by
// "Cancel", or by the pop that follows its import), the next card's screen is made and pushed.
// Made only then, it matches against the address book as the earlier imports left it, so that
// two cards of one person in a file meet. A file of one card is exactly an import link's screen.
//
// The rules are those of `cardlet import` (ABVCardImporter): a card without a name is not
// offered (an alert says which were skipped), and a file of several cards offers "Import All",
// which imports the card shown and all after it in the mode ticked on its screen, in one save,
// and says what happened to each. A picture that a card names as a file on this computer is not
// read unless the user taps the row that offers it.
//
// Main thread.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AddressBook/ABRecord.h"
#include "Classes/ABVCardMapper.h"
#include "Foundation/NSObject.h"

class UINavigationController;

// The title of the alert that tells what "Import All" did.
inline constexpr std::string_view kContactsImportedTitle = "Contacts imported";
// Row tags of a card's screen: "Import All", and a picture named as a local file (this and the
// picture's index).
inline constexpr long kABVCardTagImportAll = 20;
inline constexpr long kABVCardTagUseLocalPicture = 40;

class ABVCardFileOpener : public NSObject {
  public:
    ABVCardFileOpener() = default;

    // The cards of the file as person records (ABVCardPeopleFromFile); false, with why, when the
    // file is refused.
    [[nodiscard]] bool initWithContentsOfFile(const std::filesystem::path& path,
                                              std::string* error);
    // The same for records read already.
    [[nodiscard]] bool initWithPeople(std::vector<ABRecordRef> people);
    [[nodiscard]] bool initWithCards(std::vector<ABVCardPerson> cards);

    // Pushes the first card's screen onto the stack; false when there is none or it cannot be
    // made. The screens keep the opener for as long as cards remain. Cards without a name are
    // left out first, and an alert says which.
    [[nodiscard]] bool openIn(const std::shared_ptr<UINavigationController>& navigation);

    // The next card's screen, when the current one has left the stack. Called by the screens.
    void currentScreenLeft();
    // The cards after the one shown, handed to "Import All", which leaves none to show.
    std::vector<ABVCardPerson> takeRemaining();
    size_t remaining() const { return cards_.size() - next_; }
    size_t count() const { return cards_.size(); }

  private:
    bool pushNext();

    std::vector<ABVCardPerson> cards_;
    size_t next_ = 0;
    std::weak_ptr<UINavigationController> navigation_;
};

// The hook of the application delegate for a .vcf file given to the application (by the desktop
// or on the command line): opens it in the navigation stack, or shows the error alert with why
// the file cannot be opened. Answers whether a screen was pushed.
bool ABVCardOpenFile(const std::filesystem::path& path,
                     const std::shared_ptr<UINavigationController>& navigation);
