#pragma once
// Texts from outside (names from other people's cards) made safe for a terminal line: control
// characters become escapes, so nothing reaches the terminal as a control sequence and each
// contact stays on one line.
#include <string>
#include <string_view>

std::string printableText(std::string_view text);
