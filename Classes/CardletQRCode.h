#pragma once
// A QR code of a contact's vCard text, which a phone's camera offers to add to its contacts.
// Encoded with libqrencode; drawn for a terminal in Unicode half blocks, or written as a PNG.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABRecord.h"
#include "Classes/ABPersonFilter.h"

struct CardletQRCode {
    int width = 0;              // modules per side, without the quiet zone
    std::vector<uint8_t> dark;  // width * width, row by row: 1 for a dark module
    bool isDark(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < width && dark[y * width + x];
    }
};

// The light margin round the code that readers need, in modules.
inline constexpr int kQRCodeQuietZone = 4;

// The code of the text, at the error correction a camera reads best at (M) or, for a longer
// text, the least (L); nothing when the text is too long for any QR code (about 2.9 KB).
std::optional<CardletQRCode> CardletQRCodeForText(std::string_view text);

// The code for a terminal, two rows of modules to a line, its quiet zone included. Light modules
// are the drawn ones, as on a terminal with a dark background (phone cameras also read the
// inverse).
std::string CardletQRCodeTerminalText(const CardletQRCode& code);

// A greyscale PNG of the code, each module moduleSize pixels, dark on light with the quiet zone.
std::vector<uint8_t> CardletQRCodePNG(const CardletQRCode& code, int moduleSize);

// The vCard text a QR code carries: the card of the person filtered by the flags, without the
// picture whatever its flag says (no picture fits in a code). Nothing after a refused write.
std::optional<std::string> CardletVCardForQRCode(const ABRecordRef& person, ABIncludeFlags flags,
                                                 ABFilteredCopyWrites& writes,
                                                 ABFilterFailure* failure);
