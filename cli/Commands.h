#pragma once
// The subcommands, each in its own file; CommandLine.cpp lists them.
#include <string>
#include <vector>

// cardlet show [--vcard] LINK|PAYLOAD|-: the contact of an import link, as its summary or a vCard.
int runShowCommand(const std::vector<std::string>& args);
