#pragma once
// The --mode argument of the commands that import: the receive screen's three import modes.
#include <optional>
#include <string_view>

#include "Classes/ReceiveContactViewController.h"

// "missing", "update" or "new"; nothing for any other word.
inline std::optional<ReceiveContactViewController::ImportMode> importModeNamed(
    std::string_view name) {
    using ImportMode = ReceiveContactViewController::ImportMode;
    if (name == "missing")
        return ImportMode::MissingDetailsOnly;
    if (name == "update")
        return ImportMode::UpdateExisting;
    if (name == "new")
        return ImportMode::NewContact;
    return std::nullopt;
}
