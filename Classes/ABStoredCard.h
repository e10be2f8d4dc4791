#pragma once
// One contact kept as a vCard by another program's store (a vCard folder, Evolution Data Server):
// the card read into a person, and the person written back as a card that keeps what Cardlet
// does not know about the contact. Shared by the stores that keep cards, which live in this layer
// rather than under platform/AddressBook because the card mapping (ABVCardMapper) is here.
#include <string>
#include <string_view>

#include "AddressBook/ABPersonData.h"
#include "Classes/ABVCardMapper.h"

// Limits for a card another program keeps for the user. Pictures given as file: URIs are not
// read: a card that arrived from a server may name any local file.
ABVCardLimits ABStoredCardLimits();

// The person of a text that must hold exactly one card, its UID included. False, with the
// reason in *error, when the text is not one readable card.
[[nodiscard]] bool ABStoredCardRead(std::string_view text, ABPersonData& person,
                                    std::string* error);

// The person as one vCard 3.0 card with its UID and a REV of now. `previous`, the card the
// person was read from (or empty), gives the properties that have no place in a person record
// (categories, another program's X- fields...): they are carried over unchanged, so that a
// change made in Cardlet loses nothing another program keeps in the card.
std::string ABStoredCardWrite(const ABPersonData& person, std::string_view previous);

// The value of the card's UID, or "" when it has none.
std::string ABStoredCardUID(std::string_view text);

// A new random UID (an RFC 4122 version 4 UUID in lower case).
std::string ABStoredCardNewUID();
