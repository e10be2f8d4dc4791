#pragma once
// The diagnostic log: plain lines, no levels, on standard error until the program chooses the
// system log. Each line goes out in one write under a lock, so lines from several threads never
// interleave.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Writes the line and a line break (the caller gives none).
void NSLog(std::string_view line);

// Where the lines go from now on. A desktop program's diagnostics belong in the system log, not on
// the terminal it was started from: with SystemLog each line is a datagram of the journal's native
// protocol to journalSocket (tagged with the identifier), or, where no journal listens there,
// appended to logFile (created private to the user, as is its directory). The socket and the
// file are opened at the first line, so a run that logs nothing pays nothing.
enum class NSLogDestination { StandardError, SystemLog };
struct NSLogSystemLog {
    std::filesystem::path journalSocket = "/run/systemd/journal/socket";
    std::filesystem::path logFile;
    std::string identifier = "cardlet";
};
void NSLogSetDestination(NSLogDestination destination, const NSLogSystemLog& systemLog = {});

// While one exists, lines are also kept for a test to read (and still written to standard error
// unless quiet; one quiet capture silences standard error while it lives). Captures may nest; each
// keeps the lines logged during its own life. Thread-safe.
class NSLogCapture {
  public:
    explicit NSLogCapture(bool quiet = true);
    ~NSLogCapture();
    NSLogCapture(const NSLogCapture&) = delete;
    NSLogCapture& operator=(const NSLogCapture&) = delete;

    std::vector<std::string> lines() const;
    // How many kept lines equal the line exactly.
    size_t count(std::string_view line) const;

    struct State;

  private:
    std::unique_ptr<State> state_;
};
