#pragma once
// Which contacts a search finds: those whose name, nickname, organisation, department, email
// address or phone number holds the query, compared the way a reader compares letters (ICU
// collation at primary strength: "jose" finds "José", "MULLER" finds "Müller", "strasse" finds
// "Straße"), and a query of digits also finds a phone number written with spaces, dashes or
// brackets between them. One rule for every place that searches the book: the command line's
// `cardlet search`, and the window's picker when it filters.
#include <memory>
#include <string>
#include <string_view>

#include "AddressBook/ABRecord.h"

class ABPersonSearch {
  public:
    ABPersonSearch();
    ~ABPersonSearch();
    ABPersonSearch(const ABPersonSearch&) = delete;
    ABPersonSearch& operator=(const ABPersonSearch&) = delete;

    // False for a query with nothing to look for (empty or blanks), one that is not UTF-8, or
    // when the collation cannot be loaded.
    [[nodiscard]] bool initWithQuery(std::string_view query);

    // Whether the person's details hold the query. Not for several threads at once.
    [[nodiscard]] bool matches(const ABRecordRef& person) const;

    // Whether the text holds the query, by the rule above (without the phone digits).
    [[nodiscard]] bool textHoldsQuery(std::string_view text) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
    std::string queryDigits_;  // the query's digits when it is a phone number; else empty
};

// Whether the two texts are equal but for letter case (Unicode case folding: "ÉMILE" and
// "émile"; accents still count). For commands that find a contact by its name in any case.
[[nodiscard]] bool ABTextEqualsIgnoringCase(std::string_view a, std::string_view b);
