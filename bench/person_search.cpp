// Searching 100,000 contacts the way `cardlet search` and a filtering picker do
// (Classes/ABPersonSearch): one query against every contact's name, organisation, emails and
// phones. Goal: a whole pass under 100 ms for a query of plain letters, so that filtering as one
// types stays live at that size; a query with accents needs the collator for every field and is
// allowed 300 ms. The contacts are records in memory, so the figure is the rule's cost alone.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "AddressBook/ABRecord.h"
#include "AddressBook/ABTypes.h"
#include "Classes/ABPersonSearch.h"
#include "Foundation/MultiValue.h"

namespace {

constexpr int kContacts = 100000;

const std::vector<ABRecordRef>& people() {
    static const std::vector<ABRecordRef> made = [] {
        static const char* first[] = {"José", "Zoë", "Ada", "Grace", "Ken", "Søren", "Chloé"};
        static const char* last[] = {"Müller", "Lovelace", "Hopper", "Thompson", "Østergaard"};
        std::mt19937 random(7);
        std::vector<ABRecordRef> list;
        for (int i = 0; i < kContacts; ++i) {
            ABRecordRef p = ABPersonCreate();
            const std::string given = first[random() % std::size(first)];
            const std::string family = last[random() % std::size(last)];
            (void)ABRecordSetValue(p, kABPersonFirstNameProperty, Value(given), nullptr);
            (void)ABRecordSetValue(p, kABPersonLastNameProperty, Value(family), nullptr);
            (void)ABRecordSetValue(p, kABPersonOrganizationProperty,
                                   Value("Firma " + std::to_string(i % 500)), nullptr);
            auto emails = std::make_shared<MultiValue>(kABMultiStringPropertyType);
            emails->add(Value("person" + std::to_string(i) + "@example.org"),
                        std::string(kABWorkLabel));
            (void)ABRecordSetValue(p, kABPersonEmailProperty, Value(emails), nullptr);
            auto phones = std::make_shared<MultiValue>(kABMultiStringPropertyType);
            phones->add(Value("+49 (30) " + std::to_string(1000000 + i)),
                        std::string(kABPersonPhoneMobileLabel));
            (void)ABRecordSetValue(p, kABPersonPhoneProperty, Value(phones), nullptr);
            list.push_back(p);
        }
        return list;
    }();
    return made;
}

void searchAll(benchmark::State& state, const char* query) {
    const auto& all = people();
    ABPersonSearch search;
    if (!search.initWithQuery(query)) {
        state.SkipWithError("the query was refused");
        return;
    }
    size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const ABRecordRef& person : all)
            found += search.matches(person) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["found"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * kContacts);
}

// A name found early in each contact (the composite name is looked at first).
void BM_SearchName(benchmark::State& state) {
    searchAll(state, "muller");
}
// A text found nowhere: every field of every contact is looked at.
void BM_SearchNothing(benchmark::State& state) {
    searchAll(state, "xyzzy");
}
// A query with an accent: every field goes through the collator.
void BM_SearchAccentedQuery(benchmark::State& state) {
    searchAll(state, "müller");
}
// Digits: the phone numbers are compared by their digits as well.
void BM_SearchPhoneDigits(benchmark::State& state) {
    searchAll(state, "301000042");
}

}  // namespace

BENCHMARK(BM_SearchName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchNothing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAccentedQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchPhoneDigits)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
