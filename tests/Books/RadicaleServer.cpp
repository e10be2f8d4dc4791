/*
 * Runs a real Radicale process for a test and talks to it as a client would, through curl.
 * Starting lays out the storage folder and rights file first, then spawns the server on a port the
 * kernel picked and polls it until it answers, with a new port for each further try. The process
 * id is the shared state: it is positive while a child is to be stopped and -1 otherwise, which
 * lets stopping be repeated. Stored cards are read straight from disk, while uploads go over HTTP,
 * so both need a start that has set the paths.
 */
#include "Books/RadicaleServer.h"

#include "Books/BooksTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// Binding to port 0 makes the kernel choose a free port, and getsockname tells which. The socket
// is closed before returning, so the port is only likely to be free when the server binds it.
// Returns 0 when binding fails.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

}  // namespace

RadicaleServer::~RadicaleServer() {
    stop();
}

void RadicaleServer::stop() {
    // kill() gives 0 and negative ids a wider meaning (-1 is every process it may signal), so
    // nothing is sent without a real child.
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 200 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    // Makes a second call do nothing, as when the destructor follows an explicit stop.
    pid_ = -1;
}

std::string RadicaleServer::collectionURL() const {
    // The port is kept after a stop, so the URL then leads to a server that is gone.
    return "http://127.0.0.1:" + std::to_string(port_) + "/test/contacts/";
}

bool RadicaleServer::answers() const {
    const auto run =
        bookstest::run({"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X",
                        "PROPFIND", "-H", "Depth: 0", "--max-time", "30", collectionURL()},
                       bookstest::inheritedEnvironment());
    // 207 is WebDAV's Multi-Status, the reply to a successful PROPFIND. curl prints just the code,
    // as the body goes to /dev/null; with no connection it prints 000, which counts as no answer.
    return run.out == "207";
}

bool RadicaleServer::start(const std::filesystem::path& directory, std::string* why,
                           bool* notInstalled, bool readOnly) {
    *notInstalled =
        ::access("/usr/bin/radicale", X_OK) != 0 || ::access("/usr/bin/curl", X_OK) != 0;
    if (*notInstalled) {
        *why = "radicale or curl is not installed";
        return false;
    }
    storage_ = directory / "radicale";
    // The folders under collection-root mirror the URL path, /test/contacts/.
    collection_ = storage_ / "collection-root" / "test" / "contacts";
    std::filesystem::create_directories(collection_);
    // The tag makes the folder an address book for Radicale. The temporary stream closes at the
    // end of the statement, so the file is complete before the server starts.
    std::ofstream(collection_ / ".Radicale.props")
        << R"({"tag": "VADDRESSBOOK", "D:displayname": "Contacts"})";
    const std::string rights = (directory / "radicale.rights").string();
    std::ofstream(rights) << "[everyone]\nuser: .*\ncollection: .*\npermissions: "
                          << (readOnly ? "Rr" : "RrWw") << "\n";
    // The port may be taken between asking and binding: a few tries.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = freePort();
        std::vector<std::string> args = {"/usr/bin/radicale",
                                         "--config",
                                         "",
                                         "--server-hosts",
                                         "127.0.0.1:" + std::to_string(port_),
                                         "--auth-type",
                                         "none",
                                         "--rights-type",
                                         "from_file",
                                         "--rights-file",
                                         rights,
                                         "--storage-filesystem-folder",
                                         storage_.string()};
        // The pointers lead into the strings of args, which must stay unchanged until the spawn.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = (directory / "radicale.log").string();
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // Appending keeps the output of earlier tries, so the log named in the final message
        // covers them all.
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        // Must follow the opening of descriptor 1, so that errors land in the same log.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            // posix_spawn leaves the id unspecified on failure, and stop() must not signal a stray
            // number.
            pid_ = -1;
            *why = "cannot start radicale";
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                // waitpid has already reaped the child, so its id may be reused; with -1 the
                // stop() below does nothing.
                pid_ = -1;
                break;  // it ended: most likely the port was taken meanwhile
            }
            if (answers())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Ends a server that ran but did not answer in time, before the next try overwrites its
        // id.
        stop();
    }
    *why = "radicale did not answer; see " + (directory / "radicale.log").string();
    return false;
}

std::vector<std::string> RadicaleServer::storedCards() const {
    std::vector<std::string> cards;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception. The order is whatever the file system returns.
    for (const auto& e : std::filesystem::directory_iterator(collection_, ec)) {
        if (e.path().extension() != ".vcf")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        cards.push_back(text.str());
    }
    return cards;
}

bool RadicaleServer::put(const std::string& name, const std::string& card) const {
    // The upload file lies beside the storage folder, not in it, so storedCards() cannot mistake
    // it for a stored card.
    const std::filesystem::path file = storage_.parent_path() / (name + ".upload.vcf");
    std::ofstream(file, std::ios::binary) << card;
    const auto run =
        bookstest::run({"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", "PUT",
                        "-H", "Content-Type: text/vcard", "--data-binary", "@" + file.string(),
                        "--max-time", "60", collectionURL() + name + ".vcf"},
                       bookstest::inheritedEnvironment());
    // 201 means the card was created, 204 that an existing one was replaced.
    return run.out == "201" || run.out == "204";
}
