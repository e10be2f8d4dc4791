// The other programs' books behind Cardlet's store, each beside the bare way of reading the same
// data, in one run: a 10,000-file vCard folder against reading its files alone, and a
// 10,000-contact Evolution Data Server book (a private session of its own) against a bare
// libebook client. For each, the people picker's first screen (every person's name and
// identifier in the list's order), every whole record sorted by name, and a receive match (the
// first person with a composite name).
//
// "Cold" runs forget the cards parsed so far, as a new process starts (a vCard folder's name cache
// from an earlier run stays on disk; "first run ever" removes it too); "warm" ones are a second
// look in the same process (the window after a change notification).
//
//   build/default/bench/bench_books [--benchmark_filter=Vdir|EDS]
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <libebook/libebook.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABRecordInternal.h"
#include "Classes/ABEDSStore.h"
#include "Classes/ABStoredCard.h"
#include "Classes/ABVdirStore.h"
#include "Classes/CardletEDS.h"
#include "tests/Books/EDSSession.h"
#include "tests/Classes/ContactFixtures.h"

namespace {

constexpr int kContacts = 10000;
// The name looked for: one of the middle of the book.
const std::string kWanted = "Jane Q. Doe 5000";

ABPersonData contact(int i) {
    ABPersonData person = fixtures::typicalContact(false)->data();
    person.values[kABPersonLastNameProperty] = Value("Doe " + std::to_string(i));
    person.uid = "bench-" + std::to_string(i);
    return person;
}

std::vector<ABRecordRef> sortedByName(std::vector<ABRecordRef> people) {
    std::vector<std::pair<std::string, ABRecordRef>> named;
    named.reserve(people.size());
    for (ABRecordRef& p : people)
        named.emplace_back(ABRecordCopyCompositeName(p).value_or(""), std::move(p));
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ABRecordRef> out;
    for (auto& [name, p] : named)
        out.push_back(std::move(p));
    return out;
}

// Runs the step once per iteration; a cold run first forgets what the store parsed.
template <class Forget, class Step>
void coldOrWarm(benchmark::State& state, Forget forget, Step step) {
    const bool cold = state.range(0) == 1;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            forget();
            state.ResumeTiming();
        }
        if (!step()) {
            state.SkipWithError("the book did not answer as expected");
            break;
        }
    }
    state.SetLabel(cold ? "cold" : "warm");
}

// What the picker reads for its first screen: names and identifiers in the list's order.
bool firstScreen(const ABAddressBookRef& book) {
    ABPeopleList list;
    if (!ABAddressBookCopyPeopleList(book, list, nullptr))
        return false;
    benchmark::DoNotOptimize(list);
    return list.size() == kContacts;
}

// Every whole record sorted by name, as the picker read the book before it listed names only:
// what a screen that needs the records themselves costs.
bool everyRecord(const ABAddressBookRef& book) {
    auto people = sortedByName(ABAddressBookCopyArrayOfAllPeople(book));
    benchmark::DoNotOptimize(people);
    return people.size() == kContacts;
}

bool receiveMatch(const ABAddressBookRef& book) {
    return ABAddressBookCopyFirstPersonWithCompositeName(book, kWanted) != nullptr;
}

// ---- vCard folder -------------------------------------------------------------------------------

// The benchmark's own place: the folder, and a cache directory of its own for the folder's name
// cache (not the user's).
const std::filesystem::path& root() {
    static const std::filesystem::path path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "cardlet-books-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(root(), ec);
        });
        return std::filesystem::path(pattern);
    }();
    return path;
}

const std::filesystem::path& cacheDirectory() {
    static const std::filesystem::path path = root() / "cache";
    return path;
}

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        const std::filesystem::path contacts = root() / "contacts";
        std::filesystem::create_directories(contacts);
        std::filesystem::create_directories(cacheDirectory());
        ::setenv("XDG_CACHE_HOME", cacheDirectory().c_str(), 1);
        for (int i = 0; i < kContacts; ++i) {
            const ABPersonData person = contact(i);
            std::FILE* f = std::fopen((contacts / (person.uid + ".vcf")).c_str(), "wb");
            const std::string card = ABStoredCardWrite(person, {});
            std::fwrite(card.data(), 1, card.size(), f);
            std::fclose(f);
        }
        // An earlier run of Cardlet has seen the folder: its name cache is on disk, as it is at
        // every start but the very first (which BM_VdirPickerFirstScreenFirstRunEver times).
        ABVdirStore store;
        CFIndex count = 0;
        if (!store.initWithDirectory(contacts, nullptr) || !store.countPeople(count, nullptr))
            std::abort();
        return contacts;
    }();
    return path;
}

// The name cache removed as well: a first start of Cardlet on a folder it has never seen.
void forgetParsedCardsAndTheNameCache() {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(cacheDirectory(), ec)) {
        if (e.path().extension() == ".names")
            std::filesystem::remove(e.path(), ec);
    }
    ABVdirStore::forgetParsedCards();
}

ABAddressBookRef vdirBook() {
    auto store = std::make_unique<ABVdirStore>();
    if (!store->initWithDirectory(folder(), nullptr))
        std::abort();
    return ABAddressBookCreateWithStore(std::move(store));
}

void BM_VdirPickerFirstScreen(benchmark::State& state) {
    folder();  // made before the clock runs
    coldOrWarm(state, ABVdirStore::forgetParsedCards, [] { return firstScreen(vdirBook()); });
}
BENCHMARK(BM_VdirPickerFirstScreen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_VdirPickerFirstScreenFirstRunEver(benchmark::State& state) {
    folder();  // made before the clock runs
    coldOrWarm(state, forgetParsedCardsAndTheNameCache, [] { return firstScreen(vdirBook()); });
}
BENCHMARK(BM_VdirPickerFirstScreenFirstRunEver)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_VdirEveryRecordSorted(benchmark::State& state) {
    folder();  // made before the clock runs
    coldOrWarm(state, ABVdirStore::forgetParsedCards, [] { return everyRecord(vdirBook()); });
}
BENCHMARK(BM_VdirEveryRecordSorted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_VdirReceiveMatch(benchmark::State& state) {
    folder();  // made before the clock runs
    coldOrWarm(state, ABVdirStore::forgetParsedCards, [] { return receiveMatch(vdirBook()); });
}
BENCHMARK(BM_VdirReceiveMatch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The baseline: every file of the folder read, nothing parsed.
void BM_VdirReadFilesAlone(benchmark::State& state) {
    for (auto _ : state) {
        size_t bytes = 0;
        DIR* d = opendir(folder().c_str());
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const int fd = openat(dirfd(d), e->d_name, O_RDONLY);
            char buffer[65536];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0)
                bytes += static_cast<size_t>(n);
            close(fd);
        }
        closedir(d);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_VdirReadFilesAlone)->Unit(benchmark::kMillisecond);

// Where a first screen's time goes: every file read and parsed by libebook's vCard parser alone,
// and the full name of each taken (no person records, no sorting).
void BM_VdirReadAndParseFilesWithEVCard(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> names;
        DIR* d = opendir(folder().c_str());
        while (const dirent* e = readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            gchar* text = nullptr;
            if (!g_file_get_contents((folder() / e->d_name).c_str(), &text, nullptr, nullptr))
                continue;
            EContact* contact = e_contact_new_from_vcard(text);
            const char* name =
                static_cast<const char*>(e_contact_get_const(contact, E_CONTACT_FULL_NAME));
            names.emplace_back(name ? name : "");
            g_object_unref(contact);
            g_free(text);
        }
        closedir(d);
        benchmark::DoNotOptimize(names);
    }
}
BENCHMARK(BM_VdirReadAndParseFilesWithEVCard)->Unit(benchmark::kMillisecond);

// ---- Evolution Data Server
// ------------------------------------------------------------------------

const std::string& edsSource() {
    static const std::string uid = [] {
        std::string why;
        if (!edstest::startPrivateSession(&why))
            return std::string();
        std::string source = edstest::newLocalSource("Bench");
        CFErrorRef error;
        auto store = CardletEDSOpenStore(source, &error);
        if (!store)
            return std::string();
        for (int start = 0; start < kContacts; start += 1000) {
            ABStoreChanges changes;
            changes.added = ABStoreAddedPeople(
                1000, [start](size_t i) { return contact(start + static_cast<int>(i)); });
            ABStoreWritten written;
            if (!store->write(changes, written, &error))
                return std::string();
        }
        return source;
    }();
    return uid;
}

ABAddressBookRef edsBook() {
    auto store = CardletEDSOpenStore(edsSource(), nullptr);
    return store ? ABAddressBookCreateWithStore(std::move(store)) : nullptr;
}

void BM_EDSPickerFirstScreen(benchmark::State& state) {
    if (edsSource().empty()) {
        state.SkipWithError("no Evolution Data Server");
        return;
    }
    coldOrWarm(state, ABEDSStore::forgetParsedCards, [] { return firstScreen(edsBook()); });
}
BENCHMARK(BM_EDSPickerFirstScreen)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_EDSEveryRecordSorted(benchmark::State& state) {
    if (edsSource().empty()) {
        state.SkipWithError("no Evolution Data Server");
        return;
    }
    coldOrWarm(state, ABEDSStore::forgetParsedCards, [] { return everyRecord(edsBook()); });
}
BENCHMARK(BM_EDSEveryRecordSorted)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_EDSReceiveMatch(benchmark::State& state) {
    if (edsSource().empty()) {
        state.SkipWithError("no Evolution Data Server");
        return;
    }
    coldOrWarm(state, ABEDSStore::forgetParsedCards, [] { return receiveMatch(edsBook()); });
}
BENCHMARK(BM_EDSReceiveMatch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The baselines: a bare libebook client of the same book.
EBookClient* bareClient() {
    static EBookClient* client = [] {
        ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
        ESource* source =
            registry ? e_source_registry_ref_source(registry, edsSource().c_str()) : nullptr;
        EClient* c =
            source ? e_book_client_connect_sync(source, static_cast<guint32>(-1), nullptr, nullptr)
                   : nullptr;
        return c ? E_BOOK_CLIENT(c) : nullptr;
    }();
    return client;
}

void BM_EDSBareClientReadsTheNames(benchmark::State& state) {
    if (edsSource().empty() || !bareClient()) {
        state.SkipWithError("no Evolution Data Server");
        return;
    }
    EBookQuery* q = e_book_query_any_field_contains("");
    gchar* sexp = e_book_query_to_string(q);
    e_book_query_unref(q);
    for (auto _ : state) {
        GSList* contacts = nullptr;
        if (!e_book_client_get_contacts_sync(bareClient(), sexp, &contacts, nullptr, nullptr))
            state.SkipWithError("query failed");
        std::vector<std::string> names;
        for (GSList* c = contacts; c; c = c->next) {
            const char* name = static_cast<const char*>(
                e_contact_get_const(E_CONTACT(c->data), E_CONTACT_FULL_NAME));
            names.emplace_back(name ? name : "");
        }
        std::sort(names.begin(), names.end());
        g_slist_free_full(contacts, g_object_unref);
        benchmark::DoNotOptimize(names);
    }
    g_free(sexp);
}
BENCHMARK(BM_EDSBareClientReadsTheNames)->Unit(benchmark::kMillisecond);

void BM_EDSBareClientLooksUpTheName(benchmark::State& state) {
    if (edsSource().empty() || !bareClient()) {
        state.SkipWithError("no Evolution Data Server");
        return;
    }
    EBookQuery* q = e_book_query_field_test(E_CONTACT_FULL_NAME, E_BOOK_QUERY_IS, kWanted.c_str());
    gchar* sexp = e_book_query_to_string(q);
    e_book_query_unref(q);
    for (auto _ : state) {
        GSList* contacts = nullptr;
        if (!e_book_client_get_contacts_sync(bareClient(), sexp, &contacts, nullptr, nullptr) ||
            !contacts)
            state.SkipWithError("not found");
        g_slist_free_full(contacts, g_object_unref);
    }
    g_free(sexp);
}
BENCHMARK(BM_EDSBareClientLooksUpTheName)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
