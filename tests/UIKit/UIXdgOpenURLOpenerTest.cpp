/*
 * Checks how UIXdgOpenURLOpener reports the outcome of the program it runs, with standard commands
 * in place of a real opener. Each case gives a program and a URL, and compares the answer and the
 * single log line that explains a refusal.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIXdgOpenURLOpener.h"

TEST(UIXdgOpenURLOpener, AnswersWhatTheProgramReportsAndLogsWhyItRefused) {
    auto url = NSURL::URLWithString("mailto:?subject=Hi&body=x");
    ASSERT_TRUE(url);
    // The filler alone reaches the limit, so the prefix puts the URL 13 bytes over it.
    const std::string tooLong =
        "mailto:?body=" + std::string(UIXdgOpenURLOpener::kMaxURLBytes, 'a');
    auto longURL = NSURL::URLWithString(tooLong);
    ASSERT_TRUE(longURL);
    struct Case {
        std::string program;
        // Borrowed from the two URLs above, which live until the test ends.
        const NSURL* url;
        bool opened;
        std::string logged;  // part of the one log line; empty: nothing logged
        const char* why;
    } cases[] = {
        {"/bin/true", url.get(), true, "", "the program took it"},
        {"/bin/false", url.get(), false,
         "no application took the URL (/bin/false exited with status 1)", "the program refused it"},
        {"/nonexistent/xdg-open", url.get(), false, "could not be started", "no such program"},
        {"/bin/true", longURL.get(), false,
         "bytes long, more than one program argument may hold (131071)",
         "refused before anything starts, even by a program that takes everything"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so lines of an earlier case are not counted.
        NSLogCapture log;
        UIXdgOpenURLOpener opener(c.program);
        EXPECT_EQ(opener.openURL(*c.url), c.opened) << c.why;
        const auto lines = log.lines();
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.empty()) << c.why;
        } else {
            // Fatal, because the next line reads the first entry.
            ASSERT_EQ(lines.size(), 1u) << c.why;
            EXPECT_NE(lines[0].find(c.logged), std::string::npos) << c.why << ": " << lines[0];
        }
    }
}
