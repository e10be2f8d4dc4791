#pragma once
// Turns the query of a vCard link into the file the service hands out. The query is the card's
// property lines, percent-escaped as a whole, without a parameter name: the sender leaves
// characters such as ";", ",", ":", "=", "&", "+" and "?" as they are, so nothing here splits
// the query or reads "+" as a space. Nothing in this file keeps or logs what it is given.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vcardservice {

// The longest query accepted, in bytes as received (still escaped).
inline constexpr size_t kMaxQueryBytes = 64 * 1024;
// The longest file name offered, without its ".vcf".
inline constexpr size_t kMaxFileNameStem = 64;

struct VcardFile {
    std::string fileName;  // safe to quote in a header: [A-Za-z0-9 ._-] and ".vcf"
    std::string body;      // a whole card with CRLF line ends
};

// Either a file, or the reason (a short sentence, never echoing the input) why there is none.
struct VcardQueryResult {
    std::optional<VcardFile> file;
    std::string reason;
};

// The query text of a vCard link (what follows the first "?") -> the file, or why not.
[[nodiscard]] VcardQueryResult vcardFileFromQuery(std::string_view query);

// "%XX" -> the byte; every other byte stands for itself. Nothing when an escape is malformed.
[[nodiscard]] std::optional<std::string> percentDecode(std::string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
[[nodiscard]] bool isValidUtf8(std::string_view text);

// The file name stem for a card's FN value as it stands in the card (still vCard-escaped):
// unescaped, reduced to [A-Za-z0-9 ._-], trimmed, bounded; "contact" when nothing is left.
[[nodiscard]] std::string fileNameStem(std::string_view escapedFormattedName);

}  // namespace vcardservice
