#pragma once
// Runs a program with arguments (no shell), feeding it text on standard input and collecting its
// standard output, for tests that cross-check against independent implementations.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// The exit status, or -1 when the program could not be started.
inline int runProcess(const std::vector<std::string>& argv, const std::string& input,
                      std::string* output) {
    char inputName[] = "/tmp/cardlet-test-stdin-XXXXXX";
    const int inputFd = mkstemp(inputName);
    if (inputFd < 0)
        return -1;
    unlink(inputName);
    if (write(inputFd, input.data(), input.size()) != static_cast<ssize_t>(input.size()) ||
        lseek(inputFd, 0, SEEK_SET) != 0) {
        close(inputFd);
        return -1;
    }
    int out[2];
    if (pipe(out) != 0) {
        close(inputFd);
        return -1;
    }
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(inputFd, 0);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        close(inputFd);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(inputFd);
    if (pid < 0) {
        close(out[0]);
        return -1;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        output->append(buffer, n);
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
