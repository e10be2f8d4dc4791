#pragma once
// The demo address book: with an empty book the people picker has nobody to pick, so the demo
// starts from a handful of varied sample contacts, imported the way a received contact is.
#include <filesystem>
#include <vector>

#include "AddressBook/ABRecord.h"

// The sample contacts: one with a picture, one with every detail group, one that is only an
// organisation, and a few ordinary ones.
std::vector<ABRecordRef> CardletDemoContacts();

// Where the demo keeps its address book and settings, apart from the user's own.
std::filesystem::path CardletDemoDataDirectory();

// Main thread, before the application loop. When the current address book is empty, imports each
// sample contact through the application's own link intake and receive screen; answers whether
// the book now holds contacts. The counters stay as they were: nothing was really received.
[[nodiscard]] bool CardletSeedDemoAddressBook();
