#pragma once
// A vCard file as it comes from outside: read with bounds, its text made UTF-8 and cut into cards.
// Only the frame of each card (BEGIN:VCARD to END:VCARD) is looked at here; what is inside a card
// is read by ABVCardMapper. A file that is not a vCard file, or is damaged, is refused as a whole,
// with a message that says why and where, so that nothing is imported from it.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ABVCardLimits {
    size_t maxFileBytes = size_t{64} << 20;
    size_t maxCards = 100000;
    // A card with a large picture in it is still well under this.
    size_t maxCardBytes = size_t{16} << 20;
    size_t maxPropertiesPerCard = 5000;
    // The decoded picture of one card.
    size_t maxPhotoBytes = size_t{10} << 20;
    // Whether a picture given as a file: URI is read from the local disk. A card is outside
    // input: a card naming a file must not bring that file into a contact (which the next send
    // mails out) unless the user allowed it.
    bool readLocalPhotos = false;
};

// One card of a file.
struct ABVCardText {
    size_t line = 0;         // the line of its BEGIN:VCARD, from 1
    std::string text;        // BEGIN:VCARD to END:VCARD, with cards nested in it taken out
    size_t nestedCards = 0;  // cards found inside this one (the vCard 2.1 AGENT form)
};

class ABVCardFile {
  public:
    ABVCardFile() = default;

    // Reads a regular file of at most limits.maxFileBytes and cuts it into cards. On failure the
    // message says what is wrong (without the path, which the caller knows).
    [[nodiscard]] bool initWithContentsOfFile(const std::filesystem::path& path, std::string* error,
                                              const ABVCardLimits& limits = {});
    // The same from text already in memory. UTF-8, with or without a byte-order mark, and UTF-16
    // with one are taken.
    [[nodiscard]] bool initWithData(std::string_view bytes, std::string* error,
                                    const ABVCardLimits& limits = {});

    const std::vector<ABVCardText>& cards() const { return cards_; }
    size_t count() const { return cards_.size(); }
    const ABVCardLimits& limits() const { return limits_; }

  private:
    ABVCardLimits limits_;
    std::vector<ABVCardText> cards_;
};
