#pragma once
// Person records and vCards, both ways, on Evolution Data Server's vCard parser and writer
// (libebook-contacts: no daemon, no D-Bus). Reading takes the cards of vCard 2.1, 3.0 and 4.0 as
// the library reads them, in the styles of the common exporters; writing gives vCard 3.0 with
// CRLF line ends and long lines folded, which reads back into an equal record.
//
// The vCard side of each property of a person record:
//   names            N (family; given; middle; prefix; suffix), FN when N is empty, NICKNAME,
//                    X-PHONETIC-FIRST-NAME / -MIDDLE-NAME / -LAST-NAME
//   organisation     ORG (organization; department), TITLE, X-ABShowAs:COMPANY (or KIND:org)
//   texts            NOTE
//   dates            BDAY, X-ABDATE, ANNIVERSARY: a day, kept at 12:00 UTC of that day so that it
//                    reads as the same day in every time zone from UTC-11 to UTC+11
//   multi-values     EMAIL, TEL, ADR (with X-ABADR, the country code), URL, IMPP and X-AIM,
//                    X-JABBER, X-SKYPE, X-MSN, X-YAHOO, X-ICQ..., X-ABRELATEDNAMES and RELATED
//   picture          PHOTO: inline (base64, folded, or a data: URI), a whole JPEG, PNG or GIF;
//                    a local file: URI only where the user allowed it (ABVCardLimits)
//   identity         UID (ABPersonCopyUID), written for every contact
// Labels: the TYPE parameters of the common exporters map to the platform's labels (CELL mobile,
// WORK+FAX work fax, HOME+FAX home fax, PAGER, MAIN or PREF main, WORK, HOME, OTHER); any other
// label, the user's own included, travels as a grouped item1.X-ABLabel.
//
// No glib type appears here; the library stays inside the .cpp.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABRecord.h"
#include "Classes/ABVCardFile.h"
#include "Foundation/NSData.h"

// What a card held that has no place in a person record, by property name (upper case), with how
// many times. A value that could not be read (a date that is not a date, a picture that is not
// an image, is cut short or is too large) counts under its property too, and a line that is no
// property at all under kABVCardUnreadableLine. Only VERSION and PRODID, which describe the file
// rather than the person, are never counted.
using ABVCardLeftOut = std::map<std::string, size_t>;
inline constexpr char kABVCardUnreadableLine[] = "unreadable line";

// What else reading a card has to tell the user.
struct ABVCardNotes {
    // The character set that 8-bit text declaring none, and not UTF-8, was read in; "" when the
    // card had no such text.
    std::string guessedCharset;
    // Pictures named by a local file: URI that were not read, since reading local files was not
    // allowed (ABVCardLimits::readLocalPhotos); the user may choose to read them.
    std::vector<std::string> localPictures;
    // Whether the card's picture was left out because it stops before its end.
    bool pictureCutShort = false;
};

// The picture a file: URI names: a regular file on this machine within the limit, a whole
// picture; nothing for another host, a relative path or anything else.
std::optional<NSData> ABVCardReadLocalPicture(std::string_view uri, const ABVCardLimits& limits);

// The total of the counts.
size_t ABVCardLeftOutTotal(const ABVCardLeftOut& leftOut);
// "3 fields left out: CATEGORIES (2), GEO", or "" when nothing was left out.
std::string ABVCardLeftOutDescription(const ABVCardLeftOut& leftOut);
// Adds the counts of one to the other.
void ABVCardLeftOutAdd(ABVCardLeftOut& into, const ABVCardLeftOut& more);

class ABVCardMapper {
  public:
    explicit ABVCardMapper(const ABVCardLimits& limits = {}) : limits_(limits) {}

    // A new person record in no address book, from one card; what had no place in it is added to
    // leftOut. A card with nothing usable gives a record with no values.
    ABRecordRef personFromCard(const ABVCardText& card, ABVCardLeftOut& leftOut,
                               ABVCardNotes* notes = nullptr) const;

    // The person as one vCard 3.0 card, from BEGIN:VCARD to END:VCARD and its CRLF, every
    // property and the picture included, lines folded at 75 octets. A person without a UID of
    // its own is written with uidIfNone (when given), so that an export always names each
    // contact the same way.
    std::string cardFromPerson(const ABRecordRef& person, std::string_view uidIfNone = {}) const;

  private:
    ABVCardLimits limits_;
};

// Every card of a file as person records, in file order; for opening a .vcf file. False, with
// the reason, when the file is refused.
struct ABVCardPerson {
    ABRecordRef person;
    ABVCardLeftOut leftOut;
    ABVCardNotes notes;
    size_t line = 0;  // of the card's BEGIN:VCARD
};
[[nodiscard]] bool ABVCardPeopleFromFile(const std::filesystem::path& path,
                                         std::vector<ABVCardPerson>& people, std::string* error,
                                         const ABVCardLimits& limits = {});
