#pragma once
// The diagnostic log: plain lines on standard error, no levels.
#include <string>
#include <string_view>
#include <vector>

void NSLog(std::string_view line);

// While one exists, lines are also kept for a test to read (and still written to standard error
// unless quiet). Thread-safe.
class NSLogCapture {
public:
    explicit NSLogCapture(bool quiet = true);
    ~NSLogCapture();
    NSLogCapture(const NSLogCapture&) = delete;
    NSLogCapture& operator=(const NSLogCapture&) = delete;
    std::vector<std::string> lines() const;
    size_t count(std::string_view line) const;
};
