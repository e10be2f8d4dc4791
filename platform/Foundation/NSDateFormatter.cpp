/*
 * Turns a date into text through ICU. The setters store strings and drop the open ICU formatter;
 * the next stringFromDate opens one from the pattern, locale and zone then in force and keeps it
 * for later calls. The environment is read at that opening, so a later change of TZ or LANG has no
 * effect until a setter drops the formatter. Text passes to ICU as UTF-16 and comes back as UTF-8,
 * and a failure on the way shows as an empty string.
 */
#include "Foundation/NSDateFormatter.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Foundation/NSLog.h"

namespace {

// Two passes: the first has no buffer and measures, the second fills a string of that size.
// Malformed UTF-8 becomes U+FFFD instead of failing.
std::u16string toUtf16(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8WithSub(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()),
                         0xFFFD, nullptr, &status);
    // Measuring reports an overflow for any text that is not empty, so that status is expected
    // here. It must be reset before the second call, because ICU functions do nothing when handed
    // a failed status.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return {};
    std::u16string out(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), length, nullptr, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    return U_FAILURE(status) ? std::u16string() : out;
}

std::string toUtf8(const UChar* text, int32_t length) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t size = 0;
    u_strToUTF8WithSub(nullptr, 0, &size, text, length, 0xFFFD, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), size, nullptr, text, length, 0xFFFD, nullptr, &status);
    return U_FAILURE(status) ? std::string() : out;
}

// "de_DE.UTF-8@euro" -> "de_DE": the POSIX form of a locale without its character set and
// modifier, which ICU reads as its own; "C" and "POSIX" mean untranslated English.
std::string icuLocaleFrom(std::string_view posix) {
    // "de_DE.UTF-8" is cut at index 5; with neither mark the search gives npos and the whole text
    // stays.
    posix = posix.substr(0, posix.find_first_of(".@"));
    if (posix == "C" || posix == "POSIX")
        return "en_US_POSIX";
    return std::string(posix);
}

bool isKnownZone(std::string_view zone) {
    if (zone.empty())
        return false;
    const std::u16string id = toUtf16(zone);
    UChar canonical[128];
    UBool isSystemID = false;
    UErrorCode status = U_ZERO_ERROR;
    ucal_getCanonicalTimeZoneID(id.data(), static_cast<int32_t>(id.size()), canonical, 128,
                                &isSystemID, &status);
    return U_SUCCESS(status);
}

}  // namespace

struct NSDateFormatter::Formatter {
    UDateFormat* format = nullptr;
    // Closing here lets a plain reset of the owning pointer release the ICU handle.
    ~Formatter() { udat_close(format); }
};

NSDateFormatter::NSDateFormatter() = default;
// Defaulted in this file because the unique_ptr can delete a Formatter only where the type is
// complete.
NSDateFormatter::~NSDateFormatter() = default;

void NSDateFormatter::setDateFormat(std::string_view pattern) {
    pattern_ = pattern;
    formatter_.reset();
}

void NSDateFormatter::setLocale(std::string_view identifier) {
    locale_ = identifier;
    formatter_.reset();
}

bool NSDateFormatter::setTimeZone(std::string_view identifier) {
    // ICU falls back to GMT for a zone name it does not know, so the name is checked before it
    // replaces the old one. Empty skips the check, as it stands for the current zone.
    if (!identifier.empty() && !isKnownZone(identifier))
        return false;
    timeZone_ = identifier;
    formatter_.reset();
    return true;
}

std::string NSDateFormatter::currentLocaleIdentifier() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        // A variable set to nothing counts as unset: with LC_ALL empty and LC_TIME "de_DE.UTF-8"
        // the answer is "de_DE", and LANG is not read.
        if (const char* value = std::getenv(variable); value && value[0]) {
            return icuLocaleFrom(value);
        }
    }
    return {};
}

std::string NSDateFormatter::currentTimeZoneIdentifier() {
    // TZ may name a zone (optionally after a colon) or hold a POSIX rule or a file; only a zone
    // name is passed on, ICU reads the other forms itself.
    if (const char* value = std::getenv("TZ"); value && value[0]) {
        std::string_view zone = value;
        // ":Europe/Berlin" is looked up as "Europe/Berlin"; a lone colon leaves an empty name,
        // which isKnownZone refuses.
        if (zone.front() == ':')
            zone.remove_prefix(1);
        if (isKnownZone(zone))
            return std::string(zone);
    }
    return {};
}

std::string NSDateFormatter::stringFromDate(const NSDate& date) {
    const double millis = date.unixTime() * 1000.0;
    // A date that is no number, or lies beyond the range of ICU's calendar (some 5.8 million
    // years either way; ICU would silently write its last day instead), is not written. Dates
    // may come from outside, so this is not only a programming error.
    constexpr double kCalendarLimitMillis = 183882168921600000.0;
    // The finite test is needed on its own, since a NaN compares false with the limit and would
    // pass the second test.
    if (!std::isfinite(millis) || std::fabs(millis) > kCalendarLimitMillis)
        return {};
    if (!formatter_) {
        // setLocale stores its text as given, so the character set is cut off here. A name from
        // currentLocaleIdentifier is already cut and passes through unchanged.
        const std::string locale =
            icuLocaleFrom(locale_.empty() ? currentLocaleIdentifier() : locale_);
        const std::u16string zone =
            toUtf16(timeZone_.empty() ? currentTimeZoneIdentifier() : timeZone_);
        const std::u16string pattern = toUtf16(pattern_);
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<Formatter>();
        formatter->format =
            udat_open(UDAT_PATTERN, UDAT_PATTERN, locale.empty() ? nullptr : locale.c_str(),
                      zone.empty() ? nullptr : zone.data(), static_cast<int32_t>(zone.size()),
                      pattern.data(), static_cast<int32_t>(pattern.size()), &status);
        // A failed formatter is not kept, so each further call tries to open it again and logs
        // again.
        if (U_FAILURE(status) || !formatter->format) {
            NSLog("date formatter: cannot use the pattern \"" + pattern_ +
                  "\": " + u_errorName(status));
            return {};
        }
        formatter_ = std::move(formatter);
    }
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_format(formatter_->format, millis, buffer, 256, nullptr, &status);
    // On overflow ICU still answers the full length needed, so one retry is enough; the extra unit
    // leaves room for the terminator.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        std::vector<UChar> larger(static_cast<size_t>(length) + 1);
        status = U_ZERO_ERROR;
        udat_format(formatter_->format, millis, larger.data(), length + 1, nullptr, &status);
        return U_FAILURE(status) ? std::string() : toUtf8(larger.data(), length);
    }
    return U_FAILURE(status) ? std::string() : toUtf8(buffer, length);
}

std::string NSDateDescription(const NSDate& date, std::string_view timeZone) {
    NSDateFormatter formatter;
    formatter.setDateFormat("yyyy-MM-dd HH:mm:ss Z");
    formatter.setLocale("en_US_POSIX");
    // An unknown zone gives an empty text, not a date written in some other zone.
    if (!formatter.setTimeZone(timeZone))
        return {};
    return formatter.stringFromDate(date);
}
