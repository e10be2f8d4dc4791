#include "Classes/ABPersonSearch.h"

#include <unicode/ucol.h>
#include <unicode/usearch.h>
#include <unicode/ustring.h>

#include <optional>
#include <vector>

#include "AddressBook/ABTypes.h"
#include "Foundation/MultiValue.h"

namespace {

// Longer than any detail worth searching; longer texts are searched in their first part.
constexpr size_t kMaxSearchedBytes = 64 * 1024;

std::optional<std::u16string> utf16(std::string_view text) {
    if (text.size() > kMaxSearchedBytes)
        text = text.substr(0, kMaxSearchedBytes);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return std::nullopt;
    std::u16string out(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    u_strFromUTF8(out.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                  &status);
    if (U_FAILURE(status))
        return std::nullopt;
    return out;
}

// Printable ASCII only: control characters are ignorable to the collator, so a text holding one
// is left to it.
bool isPrintableAscii(std::string_view text) {
    for (char c : text) {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text holds the lowercase needle, letter case aside; both printable ASCII.
bool holdsAsciiIgnoringCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size())
        return false;
    for (size_t start = 0; start + needle.size() <= text.size(); ++start) {
        size_t i = 0;
        while (i < needle.size() && lowerAscii(text[start + i]) == needle[i])
            ++i;
        if (i == needle.size())
            return true;
    }
    return false;
}

std::string digitsOf(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    return digits;
}

// A query that reads as a phone number: digits and the marks numbers are written with.
bool looksLikePhoneNumber(std::string_view query) {
    bool digit = false;
    for (char c : query) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != ' ' && c != '+' && c != '-' && c != '(' && c != ')' && c != '.' &&
                   c != '/') {
            return false;
        }
    }
    return digit;
}

constexpr ABPropertyID kSearchedTexts[] = {kABPersonNicknameProperty, kABPersonOrganizationProperty,
                                           kABPersonDepartmentProperty};
constexpr ABPropertyID kSearchedLists[] = {kABPersonEmailProperty, kABPersonPhoneProperty};

}  // namespace

struct ABPersonSearch::State {
    UCollator* collator = nullptr;
    UStringSearch* search = nullptr;
    std::u16string pattern;
    // A printable ASCII query, lowercased, for printable ASCII texts: among those characters the
    // root collation at primary strength tells apart exactly what letter case does not (no
    // contractions, expansions or ignorables), so a plain comparison gives the collator's answer
    // at a third of its cost. Empty for any other query.
    std::string asciiQuery;
    ~State() {
        if (search)
            usearch_close(search);
        if (collator)
            ucol_close(collator);
    }
};

ABPersonSearch::ABPersonSearch() = default;
ABPersonSearch::~ABPersonSearch() = default;

bool ABPersonSearch::initWithQuery(std::string_view query) {
    const auto begin = query.find_first_not_of(" \t");
    if (begin == std::string_view::npos)
        return false;
    query = query.substr(begin, query.find_last_not_of(" \t") - begin + 1);
    auto pattern = utf16(query);
    if (!pattern || pattern->empty())
        return false;
    auto state = std::make_unique<State>();
    state->pattern = std::move(*pattern);
    UErrorCode status = U_ZERO_ERROR;
    // The root collation: letters compare alike in every language, whatever the user's locale.
    state->collator = ucol_open("", &status);
    if (U_FAILURE(status))
        return false;
    // Primary strength: base letters only, so case and accents do not count.
    ucol_setStrength(state->collator, UCOL_PRIMARY);
    static const char16_t kPlaceholder[] = u" ";
    state->search = usearch_openFromCollator(reinterpret_cast<const UChar*>(state->pattern.data()),
                                             static_cast<int32_t>(state->pattern.size()),
                                             reinterpret_cast<const UChar*>(kPlaceholder), 1,
                                             state->collator, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    if (isPrintableAscii(query)) {
        for (char c : query)
            state->asciiQuery += lowerAscii(c);
    }
    state_ = std::move(state);
    queryDigits_ = looksLikePhoneNumber(query) ? digitsOf(query) : std::string();
    return true;
}

bool ABPersonSearch::textHoldsQuery(std::string_view text) const {
    if (!state_ || text.empty())
        return false;
    if (!state_->asciiQuery.empty() && isPrintableAscii(text))
        return holdsAsciiIgnoringCase(text, state_->asciiQuery);
    const auto converted = utf16(text);
    if (!converted || converted->empty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    usearch_setText(state_->search, reinterpret_cast<const UChar*>(converted->data()),
                    static_cast<int32_t>(converted->size()), &status);
    if (U_FAILURE(status))
        return false;
    const int32_t found = usearch_first(state_->search, &status);
    return U_SUCCESS(status) && found != USEARCH_DONE;
}

bool ABPersonSearch::matches(const ABRecordRef& person) const {
    if (!state_ || !person)
        return false;
    if (const auto name = ABRecordCopyCompositeName(person); name && textHoldsQuery(*name))
        return true;
    for (ABPropertyID property : kSearchedTexts) {
        const Value value = ABRecordCopyValue(person, property);
        if (const auto text = value.asText(); text && textHoldsQuery(*text))
            return true;
    }
    for (ABPropertyID property : kSearchedLists) {
        const auto list = ABRecordCopyValue(person, property).asMultiValue();
        if (!list)
            continue;
        for (const MultiValueEntry& entry : list->entries()) {
            const auto text = entry.value.asText();
            if (!text)
                continue;
            if (textHoldsQuery(*text))
                return true;
            if (property == kABPersonPhoneProperty && !queryDigits_.empty() &&
                digitsOf(*text).find(queryDigits_) != std::string::npos)
                return true;
        }
    }
    return false;
}

bool ABTextEqualsIgnoringCase(std::string_view a, std::string_view b) {
    const auto left = utf16(a), right = utf16(b);
    if (!left || !right)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t order = u_strCaseCompare(
        reinterpret_cast<const UChar*>(left->data()), static_cast<int32_t>(left->size()),
        reinterpret_cast<const UChar*>(right->data()), static_cast<int32_t>(right->size()),
        U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) && order == 0;
}
