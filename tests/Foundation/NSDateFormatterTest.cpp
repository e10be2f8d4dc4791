/*
 * Checks the text that NSDateFormatter and NSDateDescription produce for fixed moments in various
 * locales and time zones. Most tests are tables whose rows pass through one formatting call, with
 * the reason for a row printed when it fails. Environment changes process-wide variables for the
 * test of the current locale and zone and puts them back at the end of a scope. The last test runs
 * formatters with different locales on several threads at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSThread.h"

namespace {

// 1980-03-05 12:00:00 UTC and a few hours on either side.
const NSDate kNoon = NSDate::fromUnixTime(321105600);
const NSDate kLateEvening = NSDate::fromUnixTime(321105600 + 11.5 * 3600);  // 23:30 UTC
const NSDate kEarlyMorning = NSDate::fromUnixTime(321105600 - 9 * 3600);    // 03:00 UTC
const NSDate kSummer = NSDate::fromUnixTime(331300800);                     // 1980-07-01 12:00 UTC

// Uses a new formatter for each call, so no locale or zone is carried over from the row before. A
// zone that is refused is reported by name, which separates a missing zone from wrong formatting.
std::string format(const char* pattern, const char* locale, const char* zone, NSDate date) {
    NSDateFormatter formatter;
    formatter.setDateFormat(pattern);
    formatter.setLocale(locale);
    EXPECT_TRUE(formatter.setTimeZone(zone)) << zone;
    return formatter.stringFromDate(date);
}

TEST(NSDateFormatter, DayMonthYearInTheLocaleAndZone) {
    struct Case {
        const char* locale;
        const char* zone;
        NSDate date;
        const char* expected;
        const char* why;
    } cases[] = {
        {"en_GB", "UTC", kNoon, "5 Mar 1980", "day without a leading zero, English abbreviation"},
        {"en_US", "UTC", kNoon, "5 Mar 1980", "the pattern fixes the order, not the locale"},
        {"de_DE", "UTC", kNoon, "5 März 1980", "German abbreviation from the locale's data"},
        {"fr_FR", "UTC", kNoon, "5 mars 1980", "French abbreviation"},
        {"de-DE", "UTC", kNoon, "5 März 1980", "a language tag names the locale too"},
        {"en_GB.UTF-8", "UTC", kNoon, "5 Mar 1980", "the POSIX form with a character set"},
        {"en_GB", "Asia/Tokyo", kLateEvening, "6 Mar 1980", "already the next day in Tokyo"},
        {"en_GB", "America/Los_Angeles", kEarlyMorning, "4 Mar 1980", "still the day before"},
        {"en_GB", "UTC", NSDate::fromUnixTime(-2208988800), "1 Jan 1900", "before 1970"},
    };
    // The two zone rows cross midnight in opposite directions: 23:30 UTC plus nine hours is 08:30
    // on the 6th in Tokyo, and 03:00 UTC less eight hours is 19:00 on the 4th in Los Angeles.
    for (const auto& c : cases) {
        EXPECT_EQ(format("d MMM yyyy", c.locale, c.zone, c.date), c.expected) << c.why;
    }
}

TEST(NSDateFormatter, TheDefaultRenderingHasTimeAndOffset) {
    struct Case {
        const char* zone;
        NSDate date;
        const char* expected;
        const char* why;
    } cases[] = {
        {"UTC", kNoon, "1980-03-05 12:00:00 +0000", "the reference form"},
        {"Europe/Berlin", kNoon, "1980-03-05 13:00:00 +0100", "winter time"},
        {"Europe/Berlin", kSummer, "1980-07-01 14:00:00 +0200", "summer time, the zone's rules"},
        {"Asia/Kolkata", kNoon, "1980-03-05 17:30:00 +0530", "half-hour offsets"},
        {"America/New_York", kEarlyMorning, "1980-03-04 22:00:00 -0500", "west of Greenwich"},
        {"UTC", NSDate{0.75}, "2001-01-01 00:00:00 +0000", "the reference date, seconds cut"},
    };
    // The offset has to be the one in force on the date being written, not today's: noon UTC in
    // Berlin is 13:00 in March but 14:00 in July. In the last row 0.75 seconds must be cut to 00,
    // not rounded up to 01.
    for (const auto& c : cases)
        EXPECT_EQ(NSDateDescription(c.date, c.zone), c.expected) << c.why;
}

// Sets environment variables for one scope and puts the old values back.
class Environment {
  public:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid once the variable is changed.
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Environment() {
        // Goes backwards so that a variable set twice ends with its first saved value: after X was
        // replaced by A and then by B, the list holds X, A, and restoring A before X leaves X.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first, it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first);
            }
        }
    }

  private:
    // Names are kept as bare pointers and must outlive the object, as string literals do.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST(NSDateFormatter, CurrentLocaleAndZoneComeFromTheEnvironment) {
    struct Case {
        const char *lcAll, *lcTime, *lang, *tz;
        const char* expected;
        const char* why;
    } cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", "UTC", "5 März 1980", "LANG alone"},
        {nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "UTC", "5 mars 1980", "LC_TIME before LANG"},
        {"en_GB.UTF-8", "fr_FR.UTF-8", "de_DE", "UTC", "5 Mar 1980", "LC_ALL before both"},
        {"C", nullptr, "de_DE", "UTC", "5 Mar 1980", "C is untranslated English"},
        {nullptr, nullptr, "en_GB", ":Asia/Tokyo", "6 Mar 1980", "TZ with the leading colon"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so the variables are restored before the next one. A null in the
        // table removes the variable, which keeps the settings of the machine running the test
        // from deciding the result.
        Environment env;
        env.set("LC_ALL", c.lcAll);
        env.set("LC_TIME", c.lcTime);
        env.set("LANG", c.lang);
        env.set("TZ", c.tz);
        // Created after the variables are set and given neither locale nor zone, so both can come
        // only from the environment.
        NSDateFormatter formatter;
        formatter.setDateFormat("d MMM yyyy");
        EXPECT_EQ(formatter.stringFromDate(kLateEvening), c.expected) << c.why;
    }
    Environment env;
    env.set("TZ", "Europe/Berlin");
    env.set("LC_ALL", "ar_EG");
    EXPECT_EQ(NSDateDescription(kNoon), "1980-03-05 13:00:00 +0100")
        << "the current zone, ASCII digits whatever the locale";
}

TEST(NSDateFormatter, WhatCannotBeWrittenGivesNothing) {
    NSDateFormatter formatter;
    formatter.setDateFormat("d MMM yyyy");
    formatter.setLocale("en_GB");
    EXPECT_FALSE(formatter.setTimeZone("Mars/Olympus_Mons")) << "an unknown zone is refused";
    EXPECT_TRUE(formatter.setTimeZone("UTC"));
    EXPECT_EQ(formatter.stringFromDate(NSDate{std::nan("")}), "");
    EXPECT_EQ(formatter.stringFromDate(NSDate{std::numeric_limits<double>::infinity()}), "");
    // 1e15 seconds are more than 31 million years.
    EXPECT_EQ(formatter.stringFromDate(NSDate{1e15}), "")
        << "beyond the calendar, not its last day";
    EXPECT_EQ(formatter.stringFromDate(kNoon), "5 Mar 1980") << "still usable afterwards";
    EXPECT_EQ(NSDateDescription(kNoon, "Nowhere/Else"), "");
}

TEST(NSDateFormatter, FormattersOnManyThreadsAtOnce) {
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        NSThread::detach([&wrong, t] {
            NSDateFormatter formatter;
            formatter.setDateFormat("d MMM yyyy");
            formatter.setLocale(t % 2 ? "de_DE" : "fr_FR");
            // The threads only count mismatches; the count is checked once, on the test's own
            // thread.
            if (!formatter.setTimeZone("UTC"))
                ++wrong;
            const char* expected = t % 2 ? "5 März 1980" : "5 mars 1980";
            for (int i = 0; i < 50; ++i) {
                if (formatter.stringFromDate(kNoon) != expected)
                    ++wrong;
                if (NSDateDescription(kNoon, "UTC") != "1980-03-05 12:00:00 +0000")
                    ++wrong;
            }
        });
    }
    // The workers hold a reference to wrong, so they have to finish before it is read and goes out
    // of scope.
    ASSERT_TRUE(NSThread::waitForWorkers());
    EXPECT_EQ(wrong, 0);
}

}  // namespace
