#pragma once
// Dates written with a pattern ("d MMM yyyy") in a locale and a time zone, the pattern letters
// being those of Unicode's date field symbols (interpreted by ICU). Unless set, the locale and the
// time zone are the current ones, taken from the environment when the formatter first writes:
// the locale from LC_ALL, LC_TIME or LANG (the first that is set; "C" and "POSIX" are plain
// English), the zone from TZ; where those say nothing, ICU's own defaults.
//
// A formatter is used by one thread at a time; formatters may be made on any thread.
#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSObject.h"
#include "Foundation/Value.h"

class NSDateFormatter : public NSObject {
  public:
    NSDateFormatter();
    ~NSDateFormatter() override;

    void setDateFormat(std::string_view pattern);
    const std::string& dateFormat() const { return pattern_; }
    // A locale such as "de_DE", "fr-FR" or "en_GB.UTF-8"; empty for the current locale.
    void setLocale(std::string_view identifier);
    const std::string& locale() const { return locale_; }
    // A zone such as "Europe/Berlin", "UTC" or "GMT+02:00"; empty for the current zone. An unknown
    // zone is refused and the one set before is kept.
    [[nodiscard]] bool setTimeZone(std::string_view identifier);
    const std::string& timeZone() const { return timeZone_; }

    // The date written with the pattern; empty when it cannot be written (a date that is not a
    // finite number, a pattern ICU refuses).
    std::string stringFromDate(const NSDate& date);

    // The current locale and zone as described above; empty where ICU's default applies.
    static std::string currentLocaleIdentifier();
    static std::string currentTimeZoneIdentifier();

  private:
    struct Formatter;
    std::string pattern_;
    std::string locale_;
    std::string timeZone_;
    std::unique_ptr<Formatter> formatter_;  // opened on first use after a change
};

// The platform's default text of a date with its time and zone offset, as in
// "1980-03-05 12:00:00 +0000": the pattern "yyyy-MM-dd HH:mm:ss Z" in the current time zone with
// ASCII digits and the Gregorian calendar whatever the locale. An empty zone means the current one.
std::string NSDateDescription(const NSDate& date, std::string_view timeZone = {});
