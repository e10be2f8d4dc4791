#pragma once
// The subcommands, each in its own file; CommandLine.cpp lists them. Each takes the arguments
// after its name and answers the process's exit status.
#include <string>
#include <vector>

// cardlet contacts [--json]: every contact, "ID<TAB>name" in the book's order.
int runContactsCommand(const std::vector<std::string>& args);
// cardlet search QUERY [--json]: the contacts whose details hold the query
// (Classes/ABPersonSearch).
int runSearchCommand(const std::vector<std::string>& args);
// cardlet delete CONTACT... [--yes]: removes the contacts in one save, after asking on a terminal.
int runDeleteCommand(const std::vector<std::string>& args);
// cardlet show [--vcard] LINK|PAYLOAD|-: the contact of an import link, as its summary or a vCard.
int runShowCommand(const std::vector<std::string>& args);
// cardlet receive LINK|PAYLOAD|- [--mode missing|update|new] [--preview]: imports the contact of an
// import link as the receive screen does, or prints how the import would leave it.
int runReceiveCommand(const std::vector<std::string>& args);
// cardlet import FILE.vcf|- [--mode missing|update|new] [--dry-run]: every card of a vCard file
// imported as the receive screen imports a contact, in one transaction for the whole file.
int runImportCommand(const std::vector<std::string>& args);
// cardlet export [CONTACT ...] [-o FILE]: contacts (all, or named by ID or composite name) as a
// vCard 3.0 file.
int runExportCommand(const std::vector<std::string>& args);
// cardlet send CONTACT [--include GROUPS] [--exclude GROUPS] [--print]: the email of a contact,
// printed as its "mailto:" URL or handed to the mail application.
int runSendCommand(const std::vector<std::string>& args);
// cardlet options: the settings in force; cardlet set-option KEY VALUE: stores one, checked.
int runOptionsCommand(const std::vector<std::string>& args);
int runSetOptionCommand(const std::vector<std::string>& args);
// cardlet books [--use BOOK|default]: the address books there are (the desktop's, the configured
// folder, the own book) and which one is in use and why; --use remembers a choice.
int runBooksCommand(const std::vector<std::string>& args);
