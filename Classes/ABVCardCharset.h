#pragma once
// The character set of card text that declares none and is not UTF-8. Older exporters wrote the
// system's 8-bit code page (German, Greek, Cyrillic, Japanese...) without saying which; read as
// UTF-8 it would turn into replacement characters. ICU's charset detector guesses from the
// bytes; when it is not sure, or names a set that cannot be converted here, the text is taken as
// Windows-1252, the code page most such files come from (and a superset of ISO-8859-1's letters).
#include <string>
#include <string_view>

inline constexpr std::string_view kABVCardFallbackCharset = "WINDOWS-1252";

// The name of the set to convert the sample from (for g_convert / iconv). The detector is opened
// only here, so that reading plain UTF-8 cards never loads it.
std::string ABVCardGuessCharset(std::string_view sample);

// The text converted from the set to UTF-8; false when it does not convert.
[[nodiscard]] bool ABVCardConvertToUtf8(std::string_view text, const std::string& charset,
                                        std::string& out);
