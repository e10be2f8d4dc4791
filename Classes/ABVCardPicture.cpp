#include "Classes/ABVCardPicture.h"

#include <cstddef>
#include <cstdint>

namespace {

uint8_t at(std::string_view b, size_t i) {
    return static_cast<uint8_t>(b[i]);
}

// Markers and their segments up to the start of the scan, then the end-of-image marker somewhere
// after it (cameras may put bytes of their own behind it).
ABPictureCheck checkJpeg(std::string_view b) {
    size_t i = 2;
    while (true) {
        if (i + 4 > b.size())
            return ABPictureCheck::Truncated;
        if (at(b, i) != 0xff)
            return ABPictureCheck::Truncated;  // a segment ran over into data
        const uint8_t marker = at(b, i + 1);
        if (marker == 0xff) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0xd9)
            return ABPictureCheck::Whole;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // markers without length
            i += 2;
            continue;
        }
        const size_t length = (size_t{at(b, i + 2)} << 8) | at(b, i + 3);
        if (length < 2 || i + 2 + length > b.size())
            return ABPictureCheck::Truncated;
        i += 2 + length;
        if (marker == 0xda)
            break;
    }
    for (size_t j = b.size() - 1; j > i; --j) {
        if (at(b, j) == 0xd9 && at(b, j - 1) == 0xff)
            return ABPictureCheck::Whole;
    }
    return ABPictureCheck::Truncated;
}

// Chunk by chunk, by their lengths, to IEND.
ABPictureCheck checkPng(std::string_view b) {
    size_t i = 8;
    while (i + 12 <= b.size()) {
        const size_t length = (size_t{at(b, i)} << 24) | (size_t{at(b, i + 1)} << 16) |
                              (size_t{at(b, i + 2)} << 8) | at(b, i + 3);
        if (length > b.size() || i + 12 + length > b.size())
            return ABPictureCheck::Truncated;
        if (b.substr(i + 4, 4) == "IEND")
            return ABPictureCheck::Whole;
        i += 12 + length;
    }
    return ABPictureCheck::Truncated;
}

// Skips a run of sub-blocks (a length byte, that many bytes, until a length of 0); false when
// the bytes end first.
bool skipSubBlocks(std::string_view b, size_t& i) {
    while (i < b.size()) {
        const size_t length = at(b, i++);
        if (length == 0)
            return true;
        i += length;
    }
    return false;
}

// Header, screen descriptor and colour table, then extensions and images to the trailer.
ABPictureCheck checkGif(std::string_view b) {
    if (b.size() < 13)
        return ABPictureCheck::Truncated;
    size_t i = 13;
    if (at(b, 10) & 0x80)
        i += size_t{3} << ((at(b, 10) & 0x07) + 1);
    while (i < b.size()) {
        const uint8_t block = at(b, i++);
        if (block == 0x3b)
            return ABPictureCheck::Whole;
        if (block == 0x21) {
            ++i;  // the extension's label
            if (!skipSubBlocks(b, i))
                return ABPictureCheck::Truncated;
        } else if (block == 0x2c) {
            if (i + 9 > b.size())
                return ABPictureCheck::Truncated;
            const uint8_t flags = at(b, i + 8);
            i += 9;
            if (flags & 0x80)
                i += size_t{3} << ((flags & 0x07) + 1);
            ++i;  // the smallest code size of the image data
            if (!skipSubBlocks(b, i))
                return ABPictureCheck::Truncated;
        } else {
            return ABPictureCheck::Truncated;
        }
    }
    return ABPictureCheck::Truncated;
}

}  // namespace

ABPictureCheck ABCheckPicture(std::string_view b) {
    if (b.size() >= 3 && at(b, 0) == 0xff && at(b, 1) == 0xd8 && at(b, 2) == 0xff)
        return checkJpeg(b);
    if (b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return checkPng(b);
    if (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")
        return checkGif(b);
    return ABPictureCheck::Unknown;
}
