#include "Classes/ABVCardCharset.h"

#include <glib.h>
#include <unicode/ucsdet.h>

#include <array>
#include <memory>

namespace {

// Sets the detector may name and the name iconv knows them by. Latin-1 is read as Windows-1252,
// whose 0x80 to 0x9F are letters and marks rather than control codes; sets for right-to-left
// text in visual order, and those the detector names that seldom occur in address books, are not
// taken: a mistaken guess there would read worse than the fallback.
constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTaken = {{
    {"ISO-8859-1", "WINDOWS-1252"},
    {"windows-1252", "WINDOWS-1252"},
    {"ISO-8859-2", "ISO-8859-2"},
    {"windows-1250", "WINDOWS-1250"},
    {"ISO-8859-5", "ISO-8859-5"},
    {"windows-1251", "WINDOWS-1251"},
    {"KOI8-R", "KOI8-R"},
    {"ISO-8859-7", "ISO-8859-7"},
    {"windows-1253", "WINDOWS-1253"},
    {"ISO-8859-9", "ISO-8859-9"},
    {"windows-1254", "WINDOWS-1254"},
    {"ISO-8859-8-I", "ISO-8859-8"},
    {"windows-1255", "WINDOWS-1255"},
    {"windows-1256", "WINDOWS-1256"},
    {"Shift_JIS", "SHIFT_JIS"},
    {"EUC-JP", "EUC-JP"},
    {"EUC-KR", "EUC-KR"},
    {"Big5", "BIG5"},
    {"GB18030", "GB18030"},
}};

// Below this the detector is guessing; the short texts of a card (a name, a street) often give
// no more.
constexpr int32_t kMinimumConfidence = 30;

struct DetectorCloser {
    void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

}  // namespace

std::string ABVCardGuessCharset(std::string_view sample) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status) || !detector)
        return std::string(kABVCardFallbackCharset);
    // The detector's length is an int32_t; a sample is a few values of one card.
    const auto length = static_cast<int32_t>(std::min<size_t>(sample.size(), 1 << 16));
    ucsdet_setText(detector.get(), sample.data(), length, &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || !match)
        return std::string(kABVCardFallbackCharset);
    const int32_t confidence = ucsdet_getConfidence(match, &status);
    const char* name = ucsdet_getName(match, &status);
    if (U_FAILURE(status) || !name || confidence < kMinimumConfidence)
        return std::string(kABVCardFallbackCharset);
    for (const auto& [detected, iconvName] : kTaken) {
        if (detected == name) {
            std::string converted;
            if (ABVCardConvertToUtf8(sample, std::string(iconvName), converted))
                return std::string(iconvName);
            break;
        }
    }
    return std::string(kABVCardFallbackCharset);
}

bool ABVCardConvertToUtf8(std::string_view text, const std::string& charset, std::string& out) {
    gsize written = 0;
    std::unique_ptr<gchar, decltype(&g_free)> converted(
        g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", charset.c_str(), nullptr,
                  &written, nullptr),
        g_free);
    if (!converted)
        return false;
    out.assign(converted.get(), written);
    return true;
}
