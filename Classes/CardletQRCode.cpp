/*
 * Turns text into a grid of QR modules and renders the grid as half-block text or as a PNG built
 * chunk by chunk, with zlib doing the compression and checksums. Both renderers walk from four
 * modules before the grid to four past it and ask isDark for each position; it answers false
 * outside the grid, so the quiet zone comes out light without a case of its own. The text usually
 * comes from the vCard function at the end, which formats a filtered copy of a person. No state is
 * kept between calls.
 */
#include "Classes/CardletQRCode.h"

#include <qrencode.h>
#include <zlib.h>

#include <array>
#include <cerrno>

#include "Classes/ABVCardMapper.h"

namespace {

// PNG integers go most significant byte first whatever the host's order: 0x01020304 is appended as
// 01 02 03 04.
void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void appendChunk(std::vector<uint8_t>& png, const char (&type)[5],
                 const std::vector<uint8_t>& data) {
    appendBigEndian(png, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because a chunk's CRC covers its type and data but not
    // its length field.
    const size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
    appendBigEndian(png, static_cast<uint32_t>(crc));
}

}  // namespace

std::optional<CardletQRCode> CardletQRCodeForText(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    // M is tried first; L spends less on error correction and so holds more text.
    for (QRecLevel level : {QR_ECLEVEL_M, QR_ECLEVEL_L}) {
        QRcode* encoded =
            QRcode_encodeData(static_cast<int>(text.size()),
                              reinterpret_cast<const unsigned char*>(text.data()), 0, level);
        if (!encoded)
            continue;  // ERANGE: too long at this level
        CardletQRCode code;
        code.width = encoded->width;
        code.dark.resize(static_cast<size_t>(code.width) * code.width);
        // libqrencode keeps several flags in each module's byte; only the lowest bit is the
        // colour.
        for (size_t i = 0; i < code.dark.size(); ++i)
            code.dark[i] = encoded->data[i] & 1;
        QRcode_free(encoded);
        return code;
    }
    return std::nullopt;
}

std::string CardletQRCodeTerminalText(const CardletQRCode& code) {
    std::string text;
    const int from = -kQRCodeQuietZone;
    const int to = code.width + kQRCodeQuietZone;
    for (int y = from; y < to; y += 2) {
        for (int x = from; x < to; ++x) {
            const bool top = !code.isDark(x, y);
            // The number of rows is odd, so the last line has no lower row. Width 21 gives rows -4
            // to 24, 29 in all and 15 lines; without the bound, row 25 would be drawn as light.
            const bool bottom = y + 1 < to && !code.isDark(x, y + 1);
            if (top && bottom)
                text += "\u2588";
            else if (top)
                text += "\u2580";
            else if (bottom)
                text += "\u2584";
            else
                text += ' ';
        }
        text += '\n';
    }
    return text;
}

std::vector<uint8_t> CardletQRCodePNG(const CardletQRCode& code, int moduleSize) {
    const int modules = code.width + 2 * kQRCodeQuietZone;
    const int side = modules * moduleSize;
    // Each row: filter type 0 (none), then one byte per pixel.
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(side + 1) * side);
    for (int y = 0; y < side; ++y) {
        raw.push_back(0);
        // At 8 pixels a module, y 0 to 31 gives -4 to -1, the quiet zone, and y 32 gives row 0.
        const int my = y / moduleSize - kQRCodeQuietZone;
        for (int x = 0; x < side; ++x) {
            const int mx = x / moduleSize - kQRCodeQuietZone;
            raw.push_back(code.isDark(mx, my) ? 0 : 255);
        }
    }
    // Holds the buffer's capacity going into compress2 and the bytes used coming out, hence the
    // later resize.
    uLongf compressedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, raw.data(), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return {};
    }
    compressed.resize(compressedSize);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    appendBigEndian(header, static_cast<uint32_t>(side));
    appendBigEndian(header, static_cast<uint32_t>(side));
    // 8 bits, greyscale, deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 0, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", {});
    return png;
}

std::optional<std::string> CardletVCardForQRCode(const ABRecordRef& person, ABIncludeFlags flags,
                                                 ABFilteredCopyWrites& writes,
                                                 ABFilterFailure* failure) {
    // The flags are a by-value copy, so the caller's own picture choice is untouched.
    flags.image = false;
    ABRecordRef copy = ABCreateFilteredPerson(person, flags, writes, failure);
    if (!copy)
        return std::nullopt;
    return ABVCardMapper().cardFromPerson(copy);
}
