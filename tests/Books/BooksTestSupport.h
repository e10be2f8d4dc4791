#pragma once
// The built cardlet binary run with an environment of the test's own (nothing inherited but the
// sanitizers' settings), so that no desktop session or user's book of the machine can leak in.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "AddressBook/ABRecord.h"

extern char** environ;

namespace bookstest {

struct Outcome {
    int status = -1;
    std::string out, err;
};

// This process's environment as it is (for a child that shares the tests' private session).
inline std::vector<std::string> inheritedEnvironment() {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    return env;
}

// HOME, the XDG directories and a runtime directory under root, plus the extra settings.
inline std::vector<std::string> privateEnvironment(const std::filesystem::path& root,
                                                   const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = {"HOME=" + (root / "home").string(),
                                    "XDG_DATA_HOME=" + (root / "data").string(),
                                    "XDG_CONFIG_HOME=" + (root / "config").string(),
                                    "XDG_CACHE_HOME=" + (root / "cache").string(),
                                    "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
                                    "PATH=/usr/bin:/bin",
                                    "LC_ALL=C.UTF-8",
                                    "TZ=UTC"};
    std::error_code ec;
    for (const char* d : {"home", "data", "config", "cache", "runtime"}) {
        std::filesystem::create_directories(root / d, ec);
        std::filesystem::permissions(root / d, std::filesystem::perms::owner_all, ec);
    }
    for (const std::string& setting : extra) {
        const std::string name = setting.substr(0, setting.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
        env.push_back(setting);
    }
    for (char** e = environ; *e; ++e) {
        if (std::string_view(*e).find("SAN_OPTIONS=") != std::string_view::npos)
            env.emplace_back(*e);
    }
    return env;
}

inline std::string slurp(int fd) {
    std::string text;
    ::lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

inline int temporaryFile() {
    char name[] = "/tmp/cardlet-books-test-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd >= 0)
        ::unlink(name);
    return fd;
}

// Runs the program (no shell) to its end with the input and the environment.
inline Outcome run(std::vector<std::string> argv, const std::vector<std::string>& env,
                   const std::string& input = "") {
    Outcome result;
    const int in = temporaryFile(), out = temporaryFile(), err = temporaryFile();
    if (in < 0 || out < 0 || err < 0 ||
        ::write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return result;
    std::vector<char*> cargv, cenv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    std::vector<std::string> envCopy = env;
    for (auto& e : envCopy)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    ::lseek(in, 0, SEEK_SET);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in);
    if (spawned != 0) {
        ::close(out);
        ::close(err);
        return result;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(out);
    result.err = slurp(err);
    return result;
}

inline Outcome cardlet(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       const std::string& input = "") {
    std::vector<std::string> argv = {CARDLET_BINARY_DIR "/cardlet"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env, input);
}

// The import link of a person with these names (and a mobile phone number).
std::string importLinkFor(const std::string& first, const std::string& last);

}  // namespace bookstest
