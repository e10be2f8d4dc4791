#pragma once
// Programs run as the user runs them, for the benchmarks that compare whole commands: started
// with posix_spawn (no shell) in a private home and runtime directory, standard input and output
// on /dev/null, timed from start to exit, with the peak memory the kernel counted for them.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace benchprocess {

namespace fs = std::filesystem;

// A private home, runtime and data directory for the runs, removed at exit.
struct Scratch {
    fs::path root;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "cardlet-bench-run-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        fs::create_directories(root / "home");
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all);
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

inline const Scratch& scratch() {
    static const Scratch s;
    return s;
}

struct Run {
    double ms = 0;       // start to exit
    double peakMiB = 0;  // the largest resident set it had
};

// Runs the program to its end; aborts the benchmark if it fails.
inline Run run(const std::vector<std::string>& args) {
    const Scratch& s = scratch();
    std::vector<std::string> env = {"HOME=" + (s.root / "home").string(),
                                    "XDG_RUNTIME_DIR=" + (s.root / "runtime").string(),
                                    "XDG_DATA_HOME=" + (s.root / "home" / "data").string(),
                                    "XDG_CONFIG_HOME=" + (s.root / "home" / "config").string(),
                                    "QT_QPA_PLATFORM=offscreen",
                                    "LANG=C.UTF-8",
                                    "PATH=/usr/bin:/bin"};
    std::vector<std::string> copy = args;
    std::vector<char*> argv, envp;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "benchmark: %s failed\n", args.front().c_str());
        std::abort();
    }
    Run result;
    result.ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes
    return result;
}

inline std::string cardlet() {
    return CARDLET_BINARY_DIR "/cardlet";
}
inline std::string peer(const char* name) {
    return std::string(CARDLET_PEER_DIR "/") + name;
}

}  // namespace benchprocess
