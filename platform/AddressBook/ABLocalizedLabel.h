#pragma once
// The words the platform's own labels show as ("_$!<Mobile>!$_" is "Mobile"), for everything that
// shows a label to a reader: the person view and the plain-text summary.
#include <optional>
#include <string_view>

// ABAddressBookCopyLocalizedLabel: the word of one of the platform's labels, tried in a fixed
// order; nothing for any other text (a label of the user's own shows as itself). The words are
// fixed English texts.
std::optional<std::string_view> ABAddressBookCopyLocalizedLabel(std::string_view label);
