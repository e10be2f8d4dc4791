#pragma once
// A contact as the JSON object of `show --json` and `receive --preview --json` (the README
// describes its members).
#include <string>

#include "AddressBook/ABRecord.h"

std::string jsonPerson(const ABRecordRef& person);
