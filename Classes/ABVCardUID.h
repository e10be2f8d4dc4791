#pragma once
// UIDs that Cardlet makes for contacts that have none, in the urn:uuid: form vCard 4.0 and
// CardDAV servers expect.
#include <string>
#include <string_view>

#include "AddressBook/ABTypes.h"

// A new random one (version 4).
std::string ABVCardNewUID();

// The one an export gives a stored contact without a UID: a name-based UUID (version 5 layout,
// from SHA-1) of the book and the contact's identifier in it, so that exporting the same book
// again names the contact the same way, while the export itself writes nothing to the book.
std::string ABVCardStableUID(std::string_view book, ABRecordID id);
