// The two linked addresses: defaults, stored values, and stored values that are no longer
// acceptable. Checking each kind of value is done through `cardlet set-option` (tests/cli).
#include <gtest/gtest.h>

#include "Classes/CardletSettings.h"
#include "Classes/SendScreenFixture.h"
#include "Foundation/NSLog.h"

TEST_F(SendScreenTest, SettingsReadTheirDefaultUnlessAnAcceptableAddressIsStored) {
    const CardletSetting& service = *cardletSettingForKey(kVcardServiceAddressKey);
    const CardletSetting& store = *cardletSettingForKey(kStorePageAddressKey);
    EXPECT_EQ(vcardServiceAddress(), "https://vcard.example.org/");
    EXPECT_EQ(storePageAddress(), "https://www.example.org/cardlet");
    EXPECT_TRUE(settingIsDefault(service));
    EXPECT_EQ(cardletSettingForKey("cardlet_sentCount"), nullptr);

    EXPECT_FALSE(setSettingValue(store, "https://store.example.net/cardlet"));
    EXPECT_EQ(storePageAddress(), "https://store.example.net/cardlet");
    EXPECT_FALSE(settingIsDefault(store));
    EXPECT_TRUE(setSettingValue(store, "http://store.example.net/")) << "refused";
    EXPECT_EQ(storePageAddress(), "https://store.example.net/cardlet") << "and nothing stored";

    // A value stored some other way that is not an acceptable address is not used.
    struct Case {
        Value stored;
        const char* why;
    } cases[] = {
        {Value("https://cards.example.net/?q=1"), "a query, where the vCard text goes"},
        {Value("javascript:alert(1)"), "not a web address"},
        {Value(42), "not a text"},
    };
    for (const auto& c : cases) {
        NSLogCapture log;
        defaults()->setObject(c.stored, kVcardServiceAddressKey);
        EXPECT_EQ(vcardServiceAddress(), "https://vcard.example.org/") << c.why;
        EXPECT_TRUE(settingIsDefault(service)) << c.why;
        EXPECT_FALSE(log.lines().empty()) << c.why << ": the log says so";
    }
}
