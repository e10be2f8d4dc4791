#pragma once
// Running a desktop helper (xdg-open, xdg-email) with one argument: found on PATH, started
// directly (no shell, so nothing in the argument is interpreted), and waited for.
#include <string>

struct UIProgramRun {
    int spawnError = 0;  // errno of a start that failed (ENOENT: not installed); 0 when started
    int waitError = 0;   // errno when it was started but could not be waited for
    bool exited = false;
    int exitStatus = -1;  // when exited
    int signal = 0;       // when ended by a signal
    // "xdg-email exited with status 3", "... ended by signal 9", "... could not be started: ...".
    std::string description(const std::string& program) const;
};

UIProgramRun UIRunProgram(const std::string& program, const std::string& argument);
