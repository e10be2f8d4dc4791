/*
 * Starts a program with one argument, blocks until it ends, and stores the outcome in fields that
 * description() checks in order: start, wait, exit, signal.
 */
#include "UIKit/UIProgramRun.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

UIProgramRun UIRunProgram(const std::string& program, const std::string& argument) {
    UIProgramRun run;
    // Copies, because argv takes writable char pointers.
    std::string name = program;
    std::string text = argument;
    std::vector<char*> argv = {name.data(), text.data(), nullptr};
    pid_t pid = -1;
    // posix_spawnp returns the error number itself instead of setting errno.
    run.spawnError = posix_spawnp(&pid, name.c_str(), nullptr, nullptr, argv.data(), environ);
    if (run.spawnError != 0)
        return run;
    int status = 0;
    pid_t waited;
    // A signal handled in this process can interrupt the wait; the child is still running then, so
    // the wait starts again.
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited == -1 && errno == EINTR);
    if (waited != pid) {
        run.waitError = errno;
        return run;
    }
    if (WIFEXITED(status)) {
        run.exited = true;
        run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    return run;
}

std::string UIProgramRun::description(const std::string& program) const {
    if (spawnError != 0)
        return program + " could not be started: " + std::strerror(spawnError);
    if (waitError != 0)
        return "lost track of " + program + ": " + std::strerror(waitError);
    if (exited)
        return program + " exited with status " + std::to_string(exitStatus);
    return program + " ended by signal " + std::to_string(signal);
}
