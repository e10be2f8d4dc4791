#pragma once
// The diagnostic log: plain lines on standard error, no levels. Each line goes out in one write
// under a lock, so lines from several threads never interleave.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Writes the line and a line break (the caller gives none).
void NSLog(std::string_view line);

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
