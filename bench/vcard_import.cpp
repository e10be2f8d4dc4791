// vCard files imported into an empty address book: reading the file, mapping every card,
// matching and merging each, and the one save. BM_ImportCommandAgainstParse runs `cardlet import`
// on files of 1,000, 5,000 and 50,000 cards and, taking turns with it, the contacts library alone
// parsing the same file (bench/peers/evcard_parse); goals: ratio (import time over parse time)
// under 3, and memory_ratio (the import's peak resident memory over the file's size) under 2.
// The steps are measured apart as well, in process, to show where the time goes.
//
//   build/default/bench/bench_vcard_import
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "BenchProcess.h"
#include "Classes/ABVCardFile.h"
#include "Classes/ABVCardImporter.h"
#include "Classes/ABVCardMapper.h"
#include "Foundation/MultiValue.h"

namespace {

constexpr int kCards = 5000;

ABMutableMultiValueRef listOf(ABPropertyType type,
                              std::initializer_list<std::pair<std::string_view, Value>> entries) {
    ABMutableMultiValueRef list = ABMultiValueCreateMutable(type);
    for (const auto& [label, value] : entries)
        ABMultiValueAddValueAndLabel(list, value, label, nullptr);
    return list;
}

// A contact as address books hold them: names, a company, two numbers and addresses of mail, a
// postal address, a birthday, a note, and for one in ten a small picture (so that 50,000 cards
// stay well inside the 64 MiB a vCard file may have).
ABRecordRef typicalPerson(int i) {
    ABRecordRef p = ABPersonCreate();
    CFErrorRef e;
    const std::string n = std::to_string(i);
    (void)ABRecordSetValue(p, kABPersonFirstNameProperty, "Given" + n, &e);
    (void)ABRecordSetValue(p, kABPersonLastNameProperty, "Family" + n, &e);
    (void)ABRecordSetValue(p, kABPersonOrganizationProperty, "Company " + n, &e);
    (void)ABRecordSetValue(p, kABPersonJobTitleProperty, "Engineer", &e);
    (void)ABRecordSetValue(p, kABPersonNoteProperty, "Met at the conference.\nCall back.", &e);
    (void)ABRecordSetValue(p, kABPersonBirthdayProperty, NSDate{-1.0e8 + i * 86400.0}, &e);
    (void)ABRecordSetValue(
        p, kABPersonPhoneProperty,
        Value(ABMultiValueRef(listOf(
            kABMultiStringPropertyType,
            {{kABPersonPhoneMobileLabel, "+44 7700 " + n}, {kABWorkLabel, "+44 20 7946 " + n}}))),
        &e);
    (void)ABRecordSetValue(
        p, kABPersonEmailProperty,
        Value(ABMultiValueRef(
            listOf(kABMultiStringPropertyType, {{kABWorkLabel, "given" + n + "@work.example"},
                                                {kABHomeLabel, "given" + n + "@home.example"}}))),
        &e);
    Value::Dictionary address{{"Street", Value("1 Main Street")},
                              {"City", Value("London")},
                              {"ZIP", Value("SW1")},
                              {"Country", Value("United Kingdom")}};
    (void)ABRecordSetValue(p, kABPersonAddressProperty,
                           Value(ABMultiValueRef(listOf(kABMultiDictionaryPropertyType,
                                                        {{kABHomeLabel, Value(address)}}))),
                           &e);
    if (i % 10 == 0) {
        std::vector<uint8_t> picture = {0xff, 0xd8, 0xff, 0xe0};
        picture.resize(2048, 0x5a);
        (void)ABPersonSetImageData(p, NSData(std::move(picture)), &e);
    }
    return p;
}

std::string makeFileText(int cards) {
    const ABVCardMapper mapper;
    std::string t;
    for (int i = 0; i < cards; ++i)
        t += mapper.cardFromPerson(typicalPerson(i));
    return t;
}

const std::string& fileText() {
    static const std::string text = makeFileText(kCards);
    return text;
}

std::filesystem::path freshDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "cardlet-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

// The whole import, as `cardlet import` does it: read, map, match and merge, save. Run at two
// sizes: each card is matched against everything imported before it, so the time per card must
// not grow with the file.
void BM_ImportFileOfCards(benchmark::State& state) {
    const int cards = static_cast<int>(state.range(0));
    const std::string text = cards == kCards ? fileText() : makeFileText(cards);
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path directory = freshDirectory();
        CFErrorRef error;
        ABAddressBookRef book =
            ABAddressBookCreateWithPath(directory / "AddressBook.sqlite", &error);
        state.ResumeTiming();

        ABVCardFile file;
        std::string why;
        ABVCardImporter importer;
        ABVCardImportSummary summary;
        if (!file.initWithData(text, &why) ||
            !importer.initWithAddressBook(book, ABVCardImporter::ImportMode::MissingDetailsOnly) ||
            !importer.importFile(file, summary, &why) || !importer.save(&why)) {
            state.SkipWithError(why.c_str());
            break;
        }

        state.PauseTiming();
        if (summary.added != static_cast<size_t>(cards))
            state.SkipWithError("not every card was added");
        book.reset();
        std::filesystem::remove_all(directory);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * cards);
    state.counters["file_MiB"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(BM_ImportFileOfCards)->Arg(kCards)->Arg(4 * kCards)->Unit(benchmark::kMillisecond);

// A file of that many cards in the run's scratch directory, written at its first use.
const std::string& cardFile(int cards) {
    static std::map<int, std::string> files;
    std::string& path = files[cards];
    if (path.empty()) {
        path =
            (benchprocess::scratch().root / ("cards-" + std::to_string(cards) + ".vcf")).string();
        std::ofstream out(path, std::ios::binary);
        const ABVCardMapper mapper;
        for (int i = 0; i < cards; ++i)
            out << mapper.cardFromPerson(typicalPerson(i));
        if (!out)
            std::abort();
    }
    return path;
}

void BM_ImportCommandAgainstParse(benchmark::State& state) {
    const int cards = static_cast<int>(state.range(0));
    const std::string& file = cardFile(cards);
    const double fileMiB = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    // What the process needs before it reads a card, so that the memory counted is the import's.
    const double baseMiB = benchprocess::run({benchprocess::cardlet(), "--version"}).peakMiB;
    double imported = 0, parsed = 0, peak = 0;
    int round = 0;
    for (auto _ : state) {
        const auto dir = benchprocess::scratch().root / ("book-" + std::to_string(round++));
        const benchprocess::Run import = benchprocess::run(
            {benchprocess::cardlet(), "--data-dir", dir.string(), "import", file});
        const benchprocess::Run parse =
            benchprocess::run({benchprocess::peer("evcard_parse"), file});
        std::filesystem::remove_all(dir);
        imported += import.ms;
        parsed += parse.ms;
        peak = std::max(peak, import.peakMiB - baseMiB);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["import_ms"] = imported / n;
    state.counters["parse_ms"] = parsed / n;
    state.counters["ratio"] = parsed > 0 ? imported / parsed : 0;
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_MiB"] = peak;
    state.counters["memory_ratio"] = peak / fileMiB;
}
BENCHMARK(BM_ImportCommandAgainstParse)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Its steps: cutting the file into cards, and mapping the cards into person records.
void BM_CutFileOf5000Cards(benchmark::State& state) {
    const std::string& text = fileText();
    for (auto _ : state) {
        ABVCardFile file;
        std::string why;
        benchmark::DoNotOptimize(file.initWithData(text, &why));
    }
}
BENCHMARK(BM_CutFileOf5000Cards)->Unit(benchmark::kMillisecond);

void BM_MapFileOf5000Cards(benchmark::State& state) {
    ABVCardFile file;
    std::string why;
    if (!file.initWithData(fileText(), &why))
        std::abort();
    const ABVCardMapper mapper;
    for (auto _ : state) {
        for (const ABVCardText& card : file.cards()) {
            ABVCardLeftOut leftOut;
            benchmark::DoNotOptimize(mapper.personFromCard(card, leftOut));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(BM_MapFileOf5000Cards)->Unit(benchmark::kMillisecond);

// The importer's two halves apart, at 5,000 cards: every card mapped, matched and merged into
// the book (held, unsaved), and the one save of all of them.
void BM_ImportStepsOf5000Cards(benchmark::State& state) {
    const bool saving = state.range(0) != 0;
    ABVCardFile file;
    std::string why;
    if (!file.initWithData(fileText(), &why))
        std::abort();
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path directory = freshDirectory();
        ABAddressBookRef book = ABAddressBookCreateWithPath(directory / "AddressBook.sqlite");
        ABVCardImporter importer;
        ABVCardImportSummary summary;
        if (!importer.initWithAddressBook(book, ABVCardImporter::ImportMode::MissingDetailsOnly))
            std::abort();
        if (!saving)
            state.ResumeTiming();
        if (!importer.importFile(file, summary, &why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        if (saving) {
            state.ResumeTiming();
            if (!importer.save(&why)) {
                state.SkipWithError(why.c_str());
                break;
            }
        }
        state.PauseTiming();
        book.reset();
        std::filesystem::remove_all(directory);
        state.ResumeTiming();
    }
    state.SetLabel(saving ? "the save" : "map, match and merge");
}
BENCHMARK(BM_ImportStepsOf5000Cards)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Writing: 5,000 contacts as vCard text (cardlet export).
void BM_Export5000Contacts(benchmark::State& state) {
    std::vector<ABRecordRef> people;
    for (int i = 0; i < kCards; ++i)
        people.push_back(typicalPerson(i));
    const ABVCardMapper mapper;
    for (auto _ : state) {
        std::string text;
        for (const ABRecordRef& person : people)
            text += mapper.cardFromPerson(person);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * kCards);
}
BENCHMARK(BM_Export5000Contacts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
