// cardlet options: the settings with the values in force; cardlet set-option KEY VALUE: stores one
// after checking it.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "Classes/CardletSettings.h"
#include "cli/Commands.h"
#include "cli/JsonText.h"
#include "cli/PrintableText.h"

namespace {

// Joins the keys from the settings table, so a setting added there appears in the usage and error
// texts without a change here.
std::string settingKeys() {
    std::string keys;
    for (const CardletSetting& setting : cardletSettings()) {
        if (!keys.empty())
            keys += ", ";
        keys += setting.key;
    }
    return keys;
}

}  // namespace

int runOptionsCommand(const std::vector<std::string>& args) {
    const bool json = args.size() == 1 && args.front() == "--json";
    if (!args.empty() && !json) {
        std::fprintf(stderr, "cardlet options: unexpected argument %s (it takes only --json)\n",
                     printableText(args.front()).c_str());
        return 2;
    }
    std::vector<std::string> entries;
    for (const CardletSetting& setting : cardletSettings()) {
        // One read of the store answers both, so they cannot disagree and a bad value is logged
        // once.
        const std::optional<std::string> stored = storedSettingValue(setting);
        const std::string value = stored.value_or(std::string(setting.defaultValue));
        if (json) {
            entries.push_back(JsonObject()
                                  .add("key", jsonString(setting.key))
                                  .add("value", jsonString(value))
                                  .add("default", jsonBool(!stored))
                                  .text());
            continue;
        }
        // A stored value is whatever set-option or another program put there.
        const std::string shown = printableText(value, SIZE_MAX);
        std::printf("%.*s\t%s%s\n", static_cast<int>(setting.key.size()), setting.key.data(),
                    shown.c_str(), stored ? "" : "\t(default)");
    }
    if (json ? !printJson(JsonObject::array(entries))
             : std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("cardlet options: could not write the list\n", stderr);
        return 1;
    }
    return 0;
}

int runSetOptionCommand(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: cardlet set-option KEY VALUE (KEY: %s)\n",
                     settingKeys().c_str());
        return 2;
    }
    const CardletSetting* setting = cardletSettingForKey(args[0]);
    if (!setting) {
        std::fprintf(stderr, "cardlet set-option: unknown key %s (one of %s)\n",
                     printableText(args[0]).c_str(), settingKeys().c_str());
        return 2;
    }
    if (auto problem = settingValueProblem(*setting, args[1])) {
        std::fprintf(stderr, "cardlet set-option: %s: %s\n", printableText(args[1]).c_str(),
                     problem->c_str());
        return 2;
    }
    // An acceptable value the settings store could not write: the store is at fault.
    if (auto problem = setSettingValue(*setting, args[1])) {
        std::fprintf(stderr, "cardlet set-option: %s\n", printableText(*problem).c_str());
        return 1;
    }
    return 0;
}
