#pragma once
// The options that hold for the whole run (which data, how much to say) rather than for one
// command: accepted anywhere on the line, before or after the command, and taken out of the
// arguments before anything else reads them. One row of the table in GlobalOptions.cpp each.
#include <optional>
#include <span>
#include <string_view>

struct GlobalOption {
    std::string_view name;       // "--data-dir"
    std::string_view valueName;  // "DIR"; empty for an option that takes no value
    std::string_view help;       // one line for --help
    // Applies the option; answers the exit status when its value is refused (the message shown).
    std::optional<int> (*apply)(std::string_view value);
};

std::span<const GlobalOption> globalOptions();

// What the options asked for, once applied.
bool globalOptionsAskedForDemo();
bool globalOptionsAskedForVerbose();
bool globalOptionsGaveAddressBook();
