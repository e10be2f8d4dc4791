#include <gtest/gtest.h>

#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "tests/Classes/ContactFixtures.h"

namespace {

std::string payloadOf(const ABRecordRef& person) {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(person));
    // A person that can't be serialized gives an empty payload here rather than stopping the test,
    // so a caller sees it as a failed comparison further on.
    return writer->serialized().value_or("");
}

ABRecordRef named(const std::string& first) {
    ABRecordRef p = ABPersonCreate();
    fixtures::set(p, kABPersonFirstNameProperty, first);
    return p;
}

// Every "+", "/" and "=" of the text percent-escaped, as a mail program might deliver it.
std::string escapeSpecials(std::string_view text) {
    std::string out;
    for (char ch : text) {
        // The hex digits are in upper case for two of the characters and in lower case for "/", so
        // a link escaped this way makes the reader accept both spellings.
        if (ch == '+')
            out += "%2B";
        else if (ch == '/')
            out += "%2f";
        else if (ch == '=')
            out += "%3D";
        else
            out += ch;
    }
    return out;
}

}  // namespace

TEST(ImportLink, WritesThePayloadUnescaped) {
    const std::string payload = payloadOf(fixtures::richContact());
    EXPECT_EQ(importLinkWithPayload(payload), "cardlet://add/" + payload);
}

TEST(ImportLink, Reading) {
    const std::string payload = payloadOf(fixtures::richContact());
    const std::string link = importLinkWithPayload(payload);
    // Without a character to escape, the second case below would be the same link as the first and
    // would prove nothing about unescaping.
    ASSERT_NE(escapeSpecials(payload), payload) << "the fixture's payload has characters to escape";
    struct Case {
        std::string link;
        ImportLinkStatus status;
        const char* why;
    } cases[] = {
        {link, ImportLinkStatus::Read, "an import link"},
        {"cardlet://add/" + escapeSpecials(payload), ImportLinkStatus::Read,
         "escaped characters read as the unescaped payload"},
        {"cardlet://add", ImportLinkStatus::Unreadable, "no path: an empty payload"},
        {"cardlet://add/", ImportLinkStatus::Unreadable, "the root path: an empty payload"},
        {"cardlet://add/QUJD", ImportLinkStatus::Unreadable, "Base64 but no property list"},
        {"cardlet://add/%C3%A9", ImportLinkStatus::Unreadable, "an escaped non-ASCII character"},
        {"cardlet://ADD/" + payload, ImportLinkStatus::NotImportLink, "the host in capitals"},
        {"cardlet://Add/" + payload, ImportLinkStatus::NotImportLink, "the host in mixed case"},
        {"cardlet://added/" + payload, ImportLinkStatus::NotImportLink, "a longer host"},
        {"cardlet:/add/" + payload, ImportLinkStatus::NotImportLink, "no authority at all"},
        {"cardlet://add/" + payload + " x", ImportLinkStatus::NotImportLink, "not a URL"},
        {"cardlet://add/" + std::string(kMaxImportLinkLength, 'A'), ImportLinkStatus::Unreadable,
         "a link over 1 MiB is refused unread"},
    };
    for (const auto& c : cases) {
        const ImportLinkReading reading = readImportLink(std::string_view(c.link));
        EXPECT_EQ(reading.status, c.status) << c.why;
        // The reader tells the three outcomes apart: null for NotImportLink, present but not ok()
        // for Unreadable, present and ok() for Read. The null check must come before ok() is
        // asked.
        EXPECT_EQ(reading.reader != nullptr, c.status != ImportLinkStatus::NotImportLink)
            << c.why << ": an import link always leaves a reader";
        if (reading.reader) {
            EXPECT_EQ(reading.reader->ok(), c.status == ImportLinkStatus::Read) << c.why;
        }
    }
    const ImportLinkReading read = readImportLink(std::string_view(link));
    ASSERT_TRUE(read.reader && read.reader->ok());
    EXPECT_EQ(read.reader->name(), "Dr. Zoë Ann Lee-Łukasiewicz Jr., PhD");
}

TEST(ImportLink, PayloadEndingInSlash) {
    // Base64 text may end in "/"; the path keeps it, so such a payload must read back. Names
    // of growing length are tried until one gives such a payload (the writer is deterministic,
    // so this always stops at the same name).
    std::string payload;
    std::string name;
    // The payload.empty() test lets the first pass in and keeps back() from being called on an
    // empty string. The names tried are "Pe", "Pee", "Peee" and so on.
    for (int i = 1; i < 2000 && (payload.empty() || payload.back() != '/'); ++i) {
        name = "P" + std::string(static_cast<size_t>(i), 'e');
        payload = payloadOf(named(name));
    }
    ASSERT_EQ(payload.back(), '/') << "no name in the range gave a payload ending in /";
    const ImportLinkReading reading =
        readImportLink(std::string_view(importLinkWithPayload(payload)));
    ASSERT_EQ(reading.status, ImportLinkStatus::Read);
    EXPECT_EQ(reading.reader->name(), name);
}

TEST(ImportLink, FromAUrl) {
    const std::string payload = payloadOf(named("Ada"));
    auto url = NSURL::URLWithString(importLinkWithPayload(payload));
    ASSERT_TRUE(url);
    EXPECT_TRUE(isImportLink(*url));
    EXPECT_EQ(importLinkPayload(*url), payload);
    EXPECT_EQ(readImportLink(*url).status, ImportLinkStatus::Read);

    auto bare = NSURL::URLWithString("cardlet://add");
    EXPECT_EQ(importLinkPayload(*bare), "");
    // The host is "add" but the scheme is https, so a true answer here shows that isImportLink
    // does not look at the scheme.
    auto other = NSURL::URLWithString("https://add/x");
    EXPECT_TRUE(isImportLink(*other)) << "the scheme is the platform's business, not intake's";
}
