// The command line as a user meets it: help, typos, global options anywhere, search, delete and
// the JSON outputs, run as a table of command lines against the built binary. JSON is read back
// by Python's json module, an independent reader, and checked against the members the README
// documents.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABTypes.h"
#include "CardletProcess.h"
#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "Foundation/MultiValue.h"
#include "Foundation/Subprocess.h"
#include "Foundation/TemporaryDirectory.h"
#include "tests/Classes/ContactFixtures.h"

namespace {

using clitest::ProcessResult;

// Reads the JSON file with Python's json module and checks its shape: an array of objects, or
// one object, each with every required member and no member outside required and optional.
// Prints the "name" member of each object, one a line, for the test to compare.
constexpr const char* kJsonCheck = R"(
import json, sys
data = json.load(open(sys.argv[1], encoding="utf-8"))
shape, required = sys.argv[2], set(sys.argv[3].split(","))
optional = set(filter(None, sys.argv[4].split(",")))
if not isinstance(data, list if shape == "array" else dict):
    sys.exit("not a JSON " + shape)
for item in data if shape == "array" else [data]:
    missing, extra = required - set(item), set(item) - required - optional
    if missing or extra:
        sys.exit("missing %s, unexpected %s in %r" % (sorted(missing), sorted(extra), item))
    print(item.get("name"))
)";

// Each test starts from a new temporary directory holding a saved book of five contacts, then runs
// the built binary on it as a child process and compares exit status, output and error. The test
// process and the child share nothing but the files under that directory, so SetUp must save
// before a child runs, and storedNames() opens the book again to see what a child changed. JSON
// goes through checkedJson(), which hands it to Python. The deletion prompt needs a real terminal,
// which onTerminal() provides in place of the pipes of CardletProcess.
class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        data = dir.path() / "data";
        ABAddressBookRef book = ABAddressBookCreateWithPath(data / "AddressBook.sqlite");
        ASSERT_TRUE(book);
        // The order matters: the tests expect the identifiers 1 to 5 in the order of this list.
        // The two Sam Stones, 3 and 4, differ only in the email address of the second, which lets
        // a search find one without the other and makes their shared name ambiguous for delete.
        for (const ABRecordRef& person :
             {person("José", "Müller", "Straße GmbH", "jm@example.org", "+49 (30) 123-456"),
              person("Zoë", "Lee", nullptr, nullptr, nullptr),
              person("Sam", "Stone", nullptr, nullptr, nullptr),
              person("Sam", "Stone", nullptr, "sam@second.example", nullptr),
              // Control characters, a quote, a backslash and a byte that is no UTF-8: JSON must
              // still be valid.
              person("Odd\x01\t\"\\", "\xff", nullptr, nullptr, nullptr)}) {
            // A fatal failure here leaves SetUp, and GoogleTest then skips the test body, so no
            // test runs against a half-filled book.
            ASSERT_TRUE(ABAddressBookAddRecord(book, person, nullptr));
        }
        // The child reads the file and not this process's objects, so the contacts must be written
        // out before the first run.
        ASSERT_TRUE(ABAddressBookSave(book, nullptr));
    }

    // First and last name are required; a null organization, email or phone leaves that property
    // unset. The checks are EXPECT and not ASSERT because ASSERT can only be used in a function
    // returning void.
    static ABRecordRef person(const char* first, const char* last, const char* organization,
                              const char* email, const char* phone) {
        ABRecordRef p = ABPersonCreate();
        EXPECT_TRUE(ABRecordSetValue(p, kABPersonFirstNameProperty, Value(first), nullptr));
        EXPECT_TRUE(ABRecordSetValue(p, kABPersonLastNameProperty, Value(last), nullptr));
        if (organization) {
            EXPECT_TRUE(
                ABRecordSetValue(p, kABPersonOrganizationProperty, Value(organization), nullptr));
        }
        // Email and phone are multi-value properties, so each text is wrapped in a list of one
        // entry with the work label. A null text adds no list at all, rather than an empty one.
        for (const auto& [property, text] :
             {std::pair{kABPersonEmailProperty, email}, std::pair{kABPersonPhoneProperty, phone}}) {
            if (!text)
                continue;
            auto list = std::make_shared<MultiValue>(kABMultiStringPropertyType);
            list->add(Value(text), std::string(kABWorkLabel));
            EXPECT_TRUE(ABRecordSetValue(p, property, Value(list), nullptr));
        }
        return p;
    }

    // cardlet with the test's book; the global option goes last, after the command's arguments.
    ProcessResult cardlet(std::vector<std::string> args) {
        // The arguments are taken by value, so appending here leaves the caller's table row as it
        // was. Tests of another spelling or position of --data-dir must call runCardlet()
        // themselves.
        args.insert(args.end(), {"--data-dir", data.string()});
        return clitest::runCardlet(dir.path(), args);
    }

    // The "name" members, one a line, when the JSON has the shape; else the reason.
    std::string checkedJson(const std::string& json, const char* shape, const char* required,
                            const char* optional = "") {
        // One file serves all calls and is overwritten by each. The stream is a temporary that is
        // destroyed at the end of its statement, which flushes and closes the file before Python
        // opens it; binary mode keeps the bytes as cardlet printed them.
        const auto file = dir.path() / "out.json";
        std::ofstream(file, std::ios::binary) << json;
        std::string names;
        // The script sees these as sys.argv[1] to [4]. A wrong shape or member makes it exit with
        // a message on standard error and status 1, and malformed JSON ends it with an exception,
        // also non-zero. Only its standard output is collected in names.
        const int status = testsupport::runProcess(
            {"/usr/bin/python3", "-c", kJsonCheck, file.string(), shape, required, optional}, "",
            &names);
        // On failure the text returned matches none of the expected name lists, so the caller's
        // comparison fails and shows the status.
        return status == 0 ? names : "python3 refused it (status " + std::to_string(status) + ")";
    }

    // Opens the book afresh on each call, so it shows what the child saved and not what SetUp held
    // in memory. A contact without a composite name gives an empty string, which keeps the count
    // right.
    std::vector<std::string> storedNames() {
        ABAddressBookRef book = ABAddressBookCreateWithPath(data / "AddressBook.sqlite");
        std::vector<std::string> names;
        for (const ABRecordRef& p : ABAddressBookCopyArrayOfAllPeople(book))
            names.push_back(ABRecordCopyCompositeName(p).value_or(""));
        return names;
    }

    TemporaryDirectory dir;
    // Passed to the child as --data-dir; the book is AddressBook.sqlite inside it, the same path
    // that SetUp writes and storedNames() reads.
    std::filesystem::path data;
};

// Standard error is compared whole, standard output only by its start. An empty outStart accepts
// any output, so those rows are decided by their status and error text.
TEST_F(CommandLineTest, HelpTyposAndGlobalOptions) {
    const ProcessResult general = cardlet({"--help"});
    // Fatal, because general.out is the expected text of the "help" row below and is searched
    // again for the command list.
    ASSERT_EQ(general.status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string outStart;  // the start of standard output
        std::string err;       // all of standard error
        const char* why;
    } cases[] = {
        {{"send", "--help"}, 0, "usage: cardlet send CONTACT", "", "a command's own help"},
        {{"help", "send"}, 0, "usage: cardlet send CONTACT", "", "the same through help"},
        {{"delete", "Sam", "-h"}, 0, "usage: cardlet delete CONTACT...", "", "-h anywhere"},
        {{"help"}, 0, general.out, "", "help alone is the general help"},
        {{"contacts", "--", "--help"},
         2,
         "",
         "cardlet contacts: unexpected argument -- (it takes only --json)\n",
         "after -- nothing is an option"},
        {{"contcts"},
         2,
         "",
         "cardlet: unknown command contcts; did you mean contacts? (see cardlet --help)\n",
         "a typo of a command"},
        {{"serach", "x"},
         2,
         "",
         "cardlet: unknown command serach; did you mean search? (see cardlet --help)\n",
         "two letters swapped"},
        {{"frobnicate"},
         2,
         "",
         "cardlet: unknown command frobnicate (see cardlet --help)\n",
         "nothing close"},
        {{"send", "Sam", "--prnt"},
         2,
         "",
         "cardlet send: unknown option --prnt; did you mean --print? (see cardlet help send)\n",
         "a typo of a command's option"},
        {{"--verbos", "contacts"},
         2,
         "",
         "cardlet: unknown option --verbos; did you mean --verbose? (see cardlet --help)\n",
         "a typo of a global option"},
        {{"help", "exprot"},
         2,
         "",
         "cardlet help: no command exprot; did you mean export? (see cardlet --help)\n",
         "help for a typo"},
        {{"--verbose=yes", "contacts"}, 2, "", "cardlet: --verbose takes no value\n", "a flag"},
        {{"missing.vcf"}, 2, "", "cardlet: missing.vcf: no such file\n", "a file, not a command"},
        {{"contacts"},
         0,
         "1\tJosé Müller\n2\tZoë Lee\n3\tSam Stone\n4\tSam Stone\n5\tOdd\\x01\\t\"\\ \\xff\n",
         "",
         "--data-dir after the command"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = cardlet(c.args);
        EXPECT_EQ(run.status, c.status) << c.why;
        EXPECT_TRUE(run.out.starts_with(c.outStart)) << c.why << ": " << run.out;
        EXPECT_EQ(run.err, c.err) << c.why;
    }
    // The general help lists every command, each of which has its own help.
    for (const char* command : {"contacts", "search", "show", "receive", "import", "export", "send",
                                "delete", "options", "set-option"}) {
        // The two spaces before and the one after tie the match to an entry of the list: "  send "
        // is not found inside a usage line such as "cardlet send CONTACT", where one space comes
        // before the word.
        EXPECT_NE(general.out.find(std::string("  ") + command + " "), std::string::npos)
            << command;
        const ProcessResult own = cardlet({"help", command});
        EXPECT_EQ(own.status, 0) << command;
        EXPECT_TRUE(own.out.starts_with(std::string("usage: cardlet ") + command)) << own.out;
    }
    // Calls runCardlet() directly, since cardlet() would append the two-argument form as well.
    // Equal output from both shows that the joined form reaches the same book.
    EXPECT_EQ(clitest::runCardlet(dir.path(), {"--data-dir=" + data.string(), "contacts"}).out,
              cardlet({"contacts"}).out)
        << "--data-dir=DIR";
}

TEST_F(CommandLineTest, SearchIgnoresCaseAndAccentsOverNameOrganisationEmailAndPhone) {
    struct Case {
        const char* query;
        std::string out;
        int status;
        const char* why;
    } cases[] = {
        {"jose", "1\tJosé Müller\n", 0, "no accent in the query"},
        {"MÜLLER", "1\tJosé Müller\n", 0, "capitals"},
        {"mueller", "", 1, "a spelling, not an accent"},
        {"strasse", "1\tJosé Müller\n", 0, "ß is ss, in the organisation"},
        {"EXAMPLE", "1\tJosé Müller\n4\tSam Stone\n", 0, "email addresses"},
        {"30 123 456", "1\tJosé Müller\n", 0, "a phone number written otherwise"},
        {"zoe", "2\tZoë Lee\n", 0, "a diaeresis"},
        {"sam", "3\tSam Stone\n4\tSam Stone\n", 0, "both of a shared name, in book order"},
        {"nobody", "", 1, "nothing found is status 1, as grep"},
        {"  ", "", 2, "nothing to look for"},
    };
    for (const Case& c : cases) {
        const ProcessResult run = cardlet({"search", c.query});
        EXPECT_EQ(run.status, c.status) << c.why << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.why;
    }
}

TEST_F(CommandLineTest, JsonOutputsHaveTheDocumentedMembers) {
    const ProcessResult contacts = cardlet({"contacts", "--json"});
    ASSERT_EQ(contacts.status, 0) << contacts.err;
    // The composite name joins first and last name with a space, hence the space before the
    // replaced byte. U+FFFD is EF BF BD in UTF-8, so the one stored byte FF comes back as three.
    EXPECT_EQ(checkedJson(contacts.out, "array", "id,name"),
              "José Müller\nZoë Lee\nSam Stone\nSam Stone\nOdd\x01\t\"\\ \xef\xbf\xbd\n")
        << "the odd name comes back whole, the byte that is no UTF-8 as U+FFFD";

    const ProcessResult search = cardlet({"search", "--json", "SAM"});
    ASSERT_EQ(search.status, 0) << search.err;
    EXPECT_EQ(checkedJson(search.out, "array", "id,name"), "Sam Stone\nSam Stone\n");

    const ProcessResult options = cardlet({"options", "--json"});
    ASSERT_EQ(options.status, 0) << options.err;
    // An option has no "name" member, so the script prints None for each object. Two lines
    // therefore mean exactly two options, and a third option would need a third None here.
    EXPECT_EQ(checkedJson(options.out, "array", "key,value,default"), "None\nNone\n");

    // This contact is not among the five in the book, so show and receive can only have taken it
    // from the link.
    auto writer = alloc<ABPersonSerializer>();
    ASSERT_TRUE(writer->initWithPerson(fixtures::richContact()));
    const std::string link = importLinkWithPayload(writer->serialized().value_or(""));
    // These four must be present in each person object; the optional ones may be left out when the
    // contact lacks them. A member in neither list fails the check, so a new member in the output
    // has to be added here too.
    constexpr const char* kPersonRequired = "id,name,kind,hasImage";
    constexpr const char* kPersonOptional =
        "prefix,firstName,middleName,lastName,suffix,nickname,firstNamePhonetic,"
        "middleNamePhonetic,lastNamePhonetic,organization,department,jobTitle,birthday,emails,"
        "phones,addresses,urls,instantMessaging,relatedNames,dates,note";
    const ProcessResult shown = cardlet({"show", "--json", link});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // Taken from the fixture and not written out, so a change to the rich contact needs no change
    // here.
    const std::string name = ABRecordCopyCompositeName(fixtures::richContact()).value_or("");
    EXPECT_EQ(checkedJson(shown.out, "object", kPersonRequired, kPersonOptional), name + "\n");
    const ProcessResult preview = cardlet({"receive", link, "--preview", "--json"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    EXPECT_EQ(checkedJson(preview.out, "object", kPersonRequired, kPersonOptional), name + "\n");

    // Plain output is what it was.
    EXPECT_EQ(cardlet({"options"}).out.find('{'), std::string::npos);
}

// The rows share one book and must run in this order. The first three leave all five contacts. The
// fourth names Zoë Lee twice and contact 4 once, so three arguments delete two contacts. Only then
// is 3 the sole Sam Stone, and the name refused as ambiguous in the second row is accepted in the
// fifth.
TEST_F(CommandLineTest, DeleteRemovesNamedContactsOrNothing) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
        std::vector<std::string> left;
        const char* why;
    } cases[] = {
        {{"delete", "Nobody", "--yes"},
         1,
         "cardlet delete: no contact has the ID or name \"Nobody\" (see cardlet search)\n",
         {"José Müller", "Zoë Lee", "Sam Stone", "Sam Stone", "Odd\x01\t\"\\ \xff"},
         "no match"},
        {{"delete", "zoë lee", "sam stone", "--yes"},
         1,
         "cardlet delete: 2 contacts match \"sam stone\"; give the ID of one:\n  3\tSam "
         "Stone\n  4\tSam Stone\n",
         {"José Müller", "Zoë Lee", "Sam Stone", "Sam Stone", "Odd\x01\t\"\\ \xff"},
         "one ambiguous argument: nothing is deleted, not even the others"},
        {{"delete", "3"},
         2,
         "cardlet delete: standard input is not a terminal to ask on; give --yes to delete "
         "without asking\n",
         {"José Müller", "Zoë Lee", "Sam Stone", "Sam Stone", "Odd\x01\t\"\\ \xff"},
         "no terminal and no --yes"},
        {{"delete", "--yes", "zoë lee", "4", "ZOË LEE"},
         0,
         "cardlet delete: 2 contacts deleted\n",
         {"José Müller", "Sam Stone", "Odd\x01\t\"\\ \xff"},
         "by a name in another case and by ID, each once"},
        {{"delete", "Sam Stone", "--yes"},
         0,
         "cardlet delete: 1 contact deleted\n",
         {"José Müller", "Odd\x01\t\"\\ \xff"},
         "the name is no longer shared"},
    };
    for (const Case& c : cases) {
        // CardletProcess opens /dev/null as the child's standard input, which is what makes the
        // row without --yes meet "not a terminal".
        const ProcessResult run = cardlet(c.args);
        EXPECT_EQ(run.status, c.status) << c.why;
        EXPECT_EQ(run.err, c.err) << c.why;
        // The child has been reaped by now, so its changes are in the file. Checking after
        // refusals too shows that they deleted nothing.
        EXPECT_EQ(storedNames(), c.left) << c.why;
    }
}

// cardlet on a terminal of its own (a pseudo-terminal), answering the question it asks with
// answer; the terminal's text and the exit status.
ProcessResult onTerminal(const std::vector<std::string>& args, const std::filesystem::path& home,
                         const std::string& answer) {
    std::vector<std::string> all = {clitest::cardletBinary().string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of all, so all must not grow or change until the exec.
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Made before the fork: the child only execs.
    std::vector<std::string> env = {"HOME=" + home.string(),
                                    "XDG_STATE_HOME=" + (home / "state").string()};
    // The rest of the environment is kept, unlike in CardletProcess, which starts from a short
    // list. The two names set above are left out, so that neither appears twice; the "=" in the
    // prefix keeps a variable such as HOMEPAGE from being dropped as HOME.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("HOME=") && !entry.starts_with("XDG_STATE_HOME="))
            env.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    ProcessResult result;
    int terminal = -1;
    // The child gets the new terminal as its standard input, output and error, so both of its
    // output streams arrive in result.out and result.err stays empty. A terminal by default also
    // echoes the answer and turns a newline into carriage return and newline, so callers look for
    // pieces of the text instead of comparing it whole.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0)
        return result;
    if (pid == 0) {
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve failed. _exit leaves without running the exit handlers or
        // flushing the buffers copied from the test process.
        _exit(127);
    }
    // Reads until the question is asked, answers it, then reads until the terminal closes.
    bool answered = false;
    // Bounds the reading loop if the child neither asks nor ends. The poll below waits at most a
    // second at a time, so the deadline is looked at again even when nothing arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd fd = {terminal, POLLIN, 0};
        if (poll(&fd, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0)
            break;  // EIO once the child has closed its side
        result.out.append(buffer, static_cast<size_t>(n));
        // Searches all the text so far, since one read may end in the middle of the question. The
        // question stays in result.out after that, so answered is what keeps the reply from being
        // sent again on later reads.
        if (!answered && result.out.find("[y/N] ") != std::string::npos) {
            EXPECT_EQ(write(terminal, answer.data(), answer.size()),
                      static_cast<ssize_t>(answer.size()));
            answered = true;
        }
    }
    // Closed before the wait: this hangs up the terminal, and a child still waiting for an answer
    // gets SIGHUP, which by default ends it, instead of holding waitpid up.
    close(terminal);
    int status = 0;
    // A child ended by a signal leaves the status at -1, which differs from any real exit status.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

// Both runs aim at the same contact, first by its name in capitals and then by its identifier 2.
// Declining comes first, because the second run needs the contact still there.
TEST_F(CommandLineTest, DeleteAsksOnATerminalAndDeletesOnlyOnYes) {
    const ProcessResult declined =
        onTerminal({"delete", "ZOË LEE", "--data-dir", data.string()}, dir.path(), "n\n");
    EXPECT_EQ(declined.status, 1) << declined.out;
    EXPECT_NE(declined.out.find("Delete 1 contact?"), std::string::npos) << declined.out;
    EXPECT_NE(declined.out.find("nothing deleted"), std::string::npos) << declined.out;
    EXPECT_EQ(storedNames().size(), 5u);

    const ProcessResult accepted =
        onTerminal({"delete", "2", "--data-dir", data.string()}, dir.path(), "y\n");
    EXPECT_EQ(accepted.status, 0) << accepted.out;
    EXPECT_NE(accepted.out.find("  2\tZoë Lee"), std::string::npos) << "names what it deletes";
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"José Müller", "Sam Stone", "Sam Stone",
                                                       "Odd\x01\t\"\\ \xff"}));
}

}  // namespace
