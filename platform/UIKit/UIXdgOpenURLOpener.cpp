/*
 * Starts the opener program with the URL as its argument and blocks the calling thread until it
 * ends. Only a normal exit with status 0 counts as success.
 */
#include "UIKit/UIXdgOpenURLOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Foundation/NSLog.h"

extern char** environ;

bool UIXdgOpenURLOpener::openURL(const NSURL& url) {
    std::string text = url.absoluteString();
    if (text.empty())
        return false;
    if (text.size() > kMaxURLBytes) {
        NSLog("openURL: the URL is " + std::to_string(text.size()) +
              " bytes long, more than one program argument may hold (" +
              std::to_string(kMaxURLBytes) + ")");
        return false;
    }
    // A URL never starts with "-" (it starts with its scheme), so xdg-open cannot take it for an
    // option.
    std::string program = program_;
    // The argument array needs writable char pointers and a closing null, hence the local copies
    // of both strings.
    std::vector<char*> argv = {program.data(), text.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        // posix_spawnp returns its error number, so strerror takes that value and not errno.
        NSLog("openURL: " + program_ + " could not be started: " + std::strerror(spawned));
        return false;
    }
    int status = 0;
    pid_t waited;
    // A signal handled during the wait interrupts waitpid with EINTR; without the retry, a program
    // still running would be reported as lost.
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited == -1 && errno == EINTR);
    if (waited != pid) {
        NSLog("openURL: lost track of " + program_ + ": " + std::strerror(errno));
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    if (WIFEXITED(status)) {
        NSLog("openURL: no application took the URL (" + program_ + " exited with status " +
              std::to_string(WEXITSTATUS(status)) + ")");
    } else {
        NSLog("openURL: no application took the URL (" + program_ + " ended by signal " +
              std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + ")");
    }
    return false;
}
