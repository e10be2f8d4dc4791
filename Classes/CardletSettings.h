#pragma once
// The two addresses the email links to: the vCard web service (its link is the address, "?" and
// the escaped vCard text) and the application's store page. Each is kept in the user-defaults
// store under its key; a key never set, or holding a value that is no longer acceptable, reads the
// compiled-in default under the reserved example domain.
#include <optional>
#include <span>
#include <string>
#include <string_view>

inline constexpr std::string_view kVcardServiceAddressKey = "cardlet_vcardServiceAddress";
inline constexpr std::string_view kStorePageAddressKey = "cardlet_storePageAddress";

struct CardletSetting {
    std::string_view key;
    std::string_view defaultValue;
};

// Every setting, in the order `cardlet options` lists them.
std::span<const CardletSetting> cardletSettings();
// The setting of that key, or nothing for a key that is no setting.
const CardletSetting* cardletSettingForKey(std::string_view key);

// Longer addresses are refused: each goes into every email, and the email must stay short.
inline constexpr size_t kMaxSettingAddressLength = 2048;

// Why the value cannot be the setting's address, or nothing when it can: it must be a URL
// (RFC 3986) with "https" and a host, or "http" on this machine (localhost, 127.0.0.1) for tests;
// no user name or password (they would travel in clear in every email); the vCard service address
// takes no query or fragment, since the vCard text is appended as its query.
std::optional<std::string> settingValueProblem(const CardletSetting& setting,
                                               std::string_view value);

// The stored value when it is an acceptable address, else nothing (a bad one is logged). Each call
// reads the store again: a caller that needs both the value and whether it is the default reads
// once and derives both from the answer.
std::optional<std::string> storedSettingValue(const CardletSetting& setting);
// The address in force: the stored value when it is acceptable, else the default.
std::string settingValue(const CardletSetting& setting);
// Whether the address in force is the default (nothing acceptable is stored).
bool settingIsDefault(const CardletSetting& setting);
// Checks and stores the value; answers the problem when it is refused (nothing is stored then):
// settingValueProblem's, or why the settings store could not write it.
std::optional<std::string> setSettingValue(const CardletSetting& setting, std::string_view value);

std::string vcardServiceAddress();
std::string storePageAddress();
