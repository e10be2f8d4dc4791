#pragma once
// The subcommands, each in its own file; CommandLine.cpp lists them. Each takes the arguments
// after its name and answers the process's exit status.
#include <string>
#include <vector>

int runContactsCommand(const std::vector<std::string>& args);
// cardlet show [--vcard] LINK|PAYLOAD|-: the contact of an import link, as its summary or a vCard.
int runShowCommand(const std::vector<std::string>& args);
// cardlet receive LINK|PAYLOAD|- [--mode missing|update|new] [--preview]: imports the contact of an
// import link as the receive screen does, or prints how the import would leave it.
int runReceiveCommand(const std::vector<std::string>& args);
