#pragma once
// A program run to its end (no shell) for the install tests, its outputs kept in files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace installtest {

struct Outcome {
    int status = -1;
    std::string out, err;
};

inline std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the program (no shell) with extra "NAME=value" settings (inherited ones of the same name
// are replaced); outputs go to files in dir so
// that neither can block the other.
inline Outcome run(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                   const std::vector<std::string>& extraEnv = {}) {
    Outcome result;
    const auto outFile = dir / "run.out", errFile = dir / "run.err";
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& setting : extraEnv)
            replaced = replaced || entry.starts_with(setting.substr(0, setting.find('=') + 1));
        if (!replaced)
            env.emplace_back(entry);
    }
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv)
        cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (const auto& e : env)
        cenv.push_back(const_cast<char*>(e.c_str()));
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = readWhole(outFile);
    result.err = readWhole(errFile);
    return result;
}

}  // namespace installtest
