/*
 * Checks, stores and reads back the two link addresses, with a fixed table supplying each key and
 * its default. The same check guards both directions: a write is refused before it reaches user
 * defaults, and a stored value that fails it on reading is logged and treated as absent. Nothing
 * is cached, so a change shows at the next read.
 */
#include "Classes/CardletSettings.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"

namespace {

// The lookup functions hand out pointers and spans into this table, which lives as long as the
// program.
constexpr std::array<CardletSetting, 2> kSettings = {{
    {kVcardServiceAddressKey, "https://vcard.example.org/"},
    {kStorePageAddressKey, "https://www.example.org/cardlet"},
}};

std::string lowercase(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char may hold for non-ASCII bytes.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::span<const CardletSetting> cardletSettings() {
    return kSettings;
}

const CardletSetting* cardletSettingForKey(std::string_view key) {
    for (const CardletSetting& setting : kSettings) {
        if (setting.key == key)
            return &setting;
    }
    return nullptr;
}

std::optional<std::string> settingValueProblem(const CardletSetting& setting,
                                               std::string_view value) {
    if (value.empty())
        return "the address is empty";
    if (value.size() > kMaxSettingAddressLength) {
        return "the address is longer than " + std::to_string(kMaxSettingAddressLength) +
               " characters";
    }
    auto url = NSURL::URLWithString(value);
    if (!url || !url->scheme())
        return "not a URL (spaces, quotes and non-ASCII characters must be percent-escaped)";
    const std::string scheme = lowercase(*url->scheme());
    const std::string host = lowercase(url->host().value_or(""));
    const bool onThisMachine = host == "localhost" || host == "127.0.0.1";
    if (scheme != "https" && !(scheme == "http" && onThisMachine))
        return "the address must start with https:// (http:// only for localhost or 127.0.0.1)";
    if (host.empty())
        return "the address has no host";
    if (url->user())
        return "the address must not hold a user name or password";
    if (setting.key == kVcardServiceAddressKey && (url->query() || url->fragment()))
        return "the vCard service address takes no \"?\" or \"#\" part";
    return std::nullopt;
}

std::optional<std::string> storedSettingValue(const CardletSetting& setting) {
    const Value stored = NSUserDefaults::standardUserDefaults()->objectForKey(setting.key);
    if (stored.isNull())
        return std::nullopt;
    const auto text = stored.asText();
    // Covers a value that is not text as well as an address that fails the check.
    if (!text || settingValueProblem(setting, *text)) {
        NSLog(std::string(setting.key) + ": the stored value is not an acceptable address; " +
              "using " + std::string(setting.defaultValue));
        return std::nullopt;
    }
    return std::string(*text);
}

std::string settingValue(const CardletSetting& setting) {
    return storedSettingValue(setting).value_or(std::string(setting.defaultValue));
}

bool settingIsDefault(const CardletSetting& setting) {
    // Asks whether something acceptable is stored, not whether it differs: storing the default's
    // own text makes this false.
    return !storedSettingValue(setting);
}

std::optional<std::string> setSettingValue(const CardletSetting& setting, std::string_view value) {
    if (auto problem = settingValueProblem(setting, value))
        return problem;
    CFErrorRef error;
    if (!NSUserDefaults::standardUserDefaults()->setObject(Value(value), setting.key, &error))
        return CFErrorCopyDescription(error);
    return std::nullopt;
}

std::string vcardServiceAddress() {
    // The dereference relies on this key having a row in kSettings; the lookup answers null for a
    // key without one.
    return settingValue(*cardletSettingForKey(kVcardServiceAddressKey));
}

std::string storePageAddress() {
    return settingValue(*cardletSettingForKey(kStorePageAddressKey));
}
