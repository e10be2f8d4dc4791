#pragma once
// Text from outside (contact names, labels, notes, links, command-line arguments) on its way to
// a terminal. Whatever a terminal would act on instead of showing becomes a visible escape:
// C0 controls and DEL as \xNN, C1 controls (U+0080..U+009F, U+009B being a second way to start an
// escape sequence) and the invisible reordering marks (bidi overrides and isolates, which can make
// a name read as another) as \uNNNN, and a byte that is not UTF-8 as \xNN. A backslash is left
// alone: the escapes only have to show that something was there.
//
// Every command that prints contact text sends it through here.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Whether the code point is one a terminal acts on or that changes how the line reads without
// showing itself (C1 controls, bidi marks, overrides and isolates, line and paragraph separators).
[[nodiscard]] bool isInvisibleControl(char32_t point);

// One line: tab, line feed and carriage return are escaped too (\t, \n, \r). At most maxBytes of
// the text are shown, cut on a character boundary; "..." marks a cut.
[[nodiscard]] std::string printableText(std::string_view text, size_t maxBytes = 200);

// Lines: tab and line feed stay, and so does a carriage return right before a line feed (a vCard
// file's line ends); everything else as printableText does.
[[nodiscard]] std::string printableLines(std::string_view text);

// Writes printableLines(text); answers whether the stream took it all.
[[nodiscard]] bool writePrintable(std::FILE* stream, std::string_view text);

// A file's bytes (a vCard): exactly as they are into a pipe or a file, which another program
// reads, but as printableLines onto a terminal, which would act on them.
[[nodiscard]] bool writeData(std::FILE* stream, std::string_view bytes);
