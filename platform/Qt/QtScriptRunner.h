#pragma once
// Scripted runs of the real window: each step is input given to the window as the mouse and key
// events a person's input gives it (QtSyntheticInput), and after each step, once the main queue
// and the workers have come to rest, the screen is written to the folder as NNN-step.png
// (000-start.png before the first step).
//
// One step a line; blank lines and lines starting with "#" are skipped:
//   tap row TITLE        the table row whose title, or one of whose labels or text fields, is TITLE
//   tap switch TITLE     the switch in that row
//   tap right            the navigation bar's right button (left: its left button,
//   tap left               back: its back button)
//   tap back
//   tap alert TITLE      the button titled TITLE of the alert being shown
//   tap text TEXT        the frontmost label showing TEXT
//   tap X Y              the point X, Y of the screen, in points
//   scroll DY            the mouse wheel over the middle of the screen, DY points down
//   drag X Y DX DY       a press at X, Y moved by DX, DY and let go
//   key NAME             Escape, Up, Down, Enter, Space, Backspace, Left or Ctrl+Comma
//   type TEXT            TEXT typed, one key a character (into the text field being edited)
//   open LINK            a cardlet: link, as another instance hands it over
//   wait workers         until every worker has ended and what it handed over has run
//   wait MS              that many milliseconds (at most 60000)
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QtApplicationBackend;

struct QtScriptStep {
    int line = 0;
    std::string verb;                // "tap", "scroll", "drag", "key", "open", "wait"
    std::vector<std::string> words;  // what follows the verb, split at spaces
    std::string rest;                // what follows the verb, as written
};

// The steps of a script text; nothing, with the line's complaint in *error, for a step it does
// not know. Bounded: at most kMaxScriptBytes of text.
inline constexpr size_t kMaxScriptBytes = 4 * 1024 * 1024;
std::optional<std::vector<QtScriptStep>> QtParseScript(const std::string& text, std::string* error);

// Runs the script file against the backend's window; answers the exit status (0: every step ran).
int QtRunScript(QtApplicationBackend& backend, const std::filesystem::path& script,
                const std::filesystem::path& screenshotDir);
// Runs parsed steps; on a failing step, *error says why.
bool QtRunScriptSteps(QtApplicationBackend& backend, const std::vector<QtScriptStep>& steps,
                      const std::filesystem::path& screenshotDir, std::string* error);
