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
// cardlet send CONTACT [--include GROUPS] [--exclude GROUPS] [--print]: the email of a contact,
// printed as its "mailto:" URL or handed to the mail application.
int runSendCommand(const std::vector<std::string>& args);
// cardlet options: the settings in force; cardlet set-option KEY VALUE: stores one, checked.
int runOptionsCommand(const std::vector<std::string>& args);
int runSetOptionCommand(const std::vector<std::string>& args);
