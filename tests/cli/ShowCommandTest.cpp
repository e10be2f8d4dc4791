#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Classes/ABPersonSerializer.h"
#include "Classes/ImportLink.h"
#include "tests/Classes/ContactFixtures.h"

extern char** environ;

namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string slurp(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

int temporaryFile() {
    char name[] = "/tmp/cardlet-show-test-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0)
        unlink(name);
    return fd;
}

// Runs the cardlet binary directly (no shell) with the arguments, standard input and a fixed
// locale and zone; standard output and error go to files so that neither can block the other.
Outcome cardlet(const std::vector<std::string>& args, const std::string& input = "") {
    Outcome run;
    const int in = temporaryFile(), out = temporaryFile(), err = temporaryFile();
    if (in < 0 || out < 0 || err < 0)
        return run;
    if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return run;
    lseek(in, 0, SEEK_SET);

    const std::string program = CARDLET_BINARY_DIR "/cardlet";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=en_GB.UTF-8", "TZ=UTC"};
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("LC_") && !entry.starts_with("LANG=") && !entry.starts_with("TZ=")) {
            env.emplace_back(entry);
        }
    }
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(in);
    if (spawned != 0) {
        close(out);
        close(err);
        return run;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(out);
    run.err = slurp(err);
    return run;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string crlf(const std::string& lines) {
    std::string out;
    for (char ch : lines)
        out += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    return out;
}

std::string richLink() {
    auto writer = alloc<ABPersonSerializer>();
    EXPECT_TRUE(writer->initWithPerson(fixtures::richContact()));
    return importLinkWithPayload(writer->serialized().value_or(""));
}

const char kSorry[] = "I'm sorry, I couldn't read the contact details from that URL.\n";
const char kUsage[] = "usage: cardlet show [--vcard] LINK|PAYLOAD|-\n";

}  // namespace

TEST(ShowCommand, PrintsTheSummaryAndTheVcard) {
    const std::string link = richLink();
    const std::string payload = link.substr(kImportLinkPrefix.size());
    const std::string summary = readFile(CARDLET_TEST_DATA "/rich-contact.summary.txt");
    const std::string vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\n" +
                              crlf(readFile(CARDLET_TEST_DATA "/rich-contact.vcard.txt")) +
                              "END:VCARD\r\n";
    ASSERT_FALSE(summary.empty());
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string out;
        const char* why;
    } cases[] = {
        {{"show", link}, "", summary, "a link on the command line"},
        {{"show", payload}, "", summary, "a bare payload"},
        {{"show", "-"}, link + "\n", summary, "a link on standard input"},
        {{"show", "-"}, payload + "\n", summary, "a payload on standard input"},
        {{"show", "--vcard", link}, "", vcard, "a vCard file with CRLF line ends"},
        {{"show", "--vcard", "-"}, payload, vcard, "a vCard from standard input"},
    };
    for (const auto& c : cases) {
        const Outcome run = cardlet(c.args, c.input);
        EXPECT_EQ(run.status, 0) << c.why << "\n" << run.err;
        EXPECT_EQ(run.out, c.out) << c.why;
        EXPECT_EQ(run.err, "") << c.why;
    }
}

TEST(ShowCommand, FailuresAndUsage) {
    const std::string link = richLink();
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string err;
        const char* why;
    } cases[] = {
        {{"show", "cardlet://add/QUJD"}, "", 1, kSorry, "a payload that is no property list"},
        {{"show", "cardlet://add"}, "", 1, kSorry, "an empty payload"},
        {{"show", "QUJD"}, "", 1, kSorry, "a bare payload that is no property list"},
        {{"show", "-"},
         std::string(kMaxImportLinkLength + 1, 'A'),
         1,
         kSorry,
         "standard input over 1 MiB"},
        {{"show", "cardlet://ADD/" + link.substr(14)},
         "",
         1,
         "cardlet show: not an import link (cardlet://add/...)\n",
         "a host other than add"},
        {{"show"}, "", 2, kUsage, "no link"},
        {{"show", link, link}, "", 2, kUsage, "two links"},
        {{"show", "--json", link}, "", 2, kUsage, "an unknown option"},
    };
    for (const auto& c : cases) {
        const Outcome run = cardlet(c.args, c.input);
        EXPECT_EQ(run.status, c.status) << c.why;
        EXPECT_EQ(run.err, c.err) << c.why;
        EXPECT_EQ(run.out, "") << c.why;
    }
}
