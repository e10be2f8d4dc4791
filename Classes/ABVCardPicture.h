#pragma once
// Whether picture bytes from a card are a whole picture. A picture cut short on the way (a line
// of its Base64 text lost, a file read while it was being written) still starts with a valid
// signature, so the address book's own check takes it, and the contact would keep a broken
// picture for good. Walking the format's structure to its end marker finds the cut.
#include <string_view>

enum class ABPictureCheck {
    Whole,
    Truncated,  // a JPEG, PNG or GIF that stops before its end
    Unknown,    // none of the three
};

ABPictureCheck ABCheckPicture(std::string_view bytes);
