// vCard files from outside on arbitrary bytes: cutting into cards and reading each must never
// crash, and whatever a card reads into must write out and read back into the same record (a
// contact that survives one trip through a file survives every trip).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "AddressBook/ABPersonUID.h"
#include "Classes/ABVCardFile.h"
#include "Classes/ABVCardMapper.h"
#include "Foundation/MultiValue.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& card) {
    std::fprintf(stderr, "vcard_file: %s\n%s\n", what, card.c_str());
    std::abort();
}

// Every value, the picture and the UID, compared as the platform compares them.
bool samePerson(const ABRecordRef& a, const ABRecordRef& b) {
    for (ABPropertyID p = 0; p < kABPersonPropertyCount; ++p) {
        if (!CFEqual(ABRecordCopyValue(a, p), ABRecordCopyValue(b, p)))
            return false;
    }
    return ABPersonCopyImageData(a) == ABPersonCopyImageData(b) &&
           ABPersonCopyUID(a) == ABPersonCopyUID(b);
}

// vCard lines are at most 75 octets, and a fold never splits a character.
bool foldedByOctets(const std::string& card) {
    for (size_t start = 0; start < card.size();) {
        size_t end = card.find("\r\n", start);
        if (end == std::string::npos)
            return false;
        if (end - start > 75)
            return false;
        if (card[start] == ' ' && end > start + 1 &&
            (static_cast<unsigned char>(card[start + 1]) & 0xc0) == 0x80)
            return false;
        start = end + 2;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ABVCardLimits limits;
    // Nothing is read from the disk of the machine that fuzzes.
    limits.readLocalPhotos = false;
    limits.maxCards = 64;
    ABVCardFile file;
    std::string error;
    if (!file.initWithData(std::string_view(reinterpret_cast<const char*>(data), size), &error,
                           limits)) {
        if (error.empty())
            fail("a file was refused without a reason", {});
        return 0;
    }
    // A card written out may take more lines than it was read from (a group for a label).
    ABVCardLimits again = limits;
    again.maxPropertiesPerCard = limits.maxPropertiesPerCard * 3;
    const ABVCardMapper mapper(limits), rereader(again);
    for (const ABVCardText& card : file.cards()) {
        ABVCardLeftOut leftOut;
        ABVCardNotes notes;
        const ABRecordRef person = mapper.personFromCard(card, leftOut, &notes);
        const std::string written = mapper.cardFromPerson(person);
        if (!foldedByOctets(written))
            fail("a written line is longer than 75 octets or splits a character", written);
        ABVCardFile back;
        if (!back.initWithData(written, &error, again) || back.count() != 1)
            fail("a card written from a record does not read as one card", written);
        ABVCardLeftOut leftOutAgain;
        const ABRecordRef reread = rereader.personFromCard(back.cards()[0], leftOutAgain);
        if (!leftOutAgain.empty())
            fail(("a card written from a record has fields left out: " +
                  ABVCardLeftOutDescription(leftOutAgain))
                     .c_str(),
                 written);
        if (!samePerson(person, reread))
            fail("a record does not read back the same", card.text + "\n--- written:\n" + written);
    }
    return 0;
}
