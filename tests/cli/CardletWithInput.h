/*
 * Puts the input into an unlinked temporary file, starts the binary with three such files as its
 * descriptors 0, 1 and 2, waits for its end and then reads the outputs back. Parent and child
 * share the file offsets, so the input is rewound before the start and the outputs before they are
 * read. The wait has no time limit. If the child could not be started, the status is -1 and both
 * texts are empty.
 */
#pragma once
// The built cardlet binary run directly (no shell) with the given standard input, a fixed locale
// and UTC as its zone; standard output and error go to files so that neither can block the other.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace clitest {

struct Outcome {
    int status = -1;
    std::string out, err;
};

namespace detail {

// The child's writes have left the shared offset at the end, hence the seek to the start. The
// descriptor is closed here, so the caller must not use it again.
inline std::string slurp(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

inline int temporaryFile() {
    char name[] = "/tmp/cardlet-cli-test-XXXXXX";
    const int fd = mkstemp(name);
    // The name goes away at once, but the file lives until its last descriptor is closed, so no
    // run leaves anything in /tmp.
    if (fd >= 0)
        unlink(name);
    return fd;
}

}  // namespace detail

inline Outcome runCardletWithInput(const std::vector<std::string>& args, const std::string& input,
                                   std::string_view locale) {
    Outcome run;
    const int in = detail::temporaryFile(), out = detail::temporaryFile(),
              err = detail::temporaryFile();
    if (in < 0 || out < 0 || err < 0)
        return run;
    if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return run;
    lseek(in, 0, SEEK_SET);

    std::vector<std::string> all = {CARDLET_BINARY_DIR "/cardlet"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"LC_ALL=" + std::string(locale), "TZ=UTC"};
    // The prefix "LC_" drops each inherited locale category, not just LC_ALL, so that no entry
    // competes with the two set above.
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        if (!entry.starts_with("LC_") && !entry.starts_with("LANG=") && !entry.starts_with("TZ="))
            env.emplace_back(entry);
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
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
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
    run.out = detail::slurp(out);
    run.err = detail::slurp(err);
    return run;
}

}  // namespace clitest
