#pragma once
// A private desktop session for the tests that use Evolution Data Server: a session bus of its
// own (dbus-daemon, which starts the EDS services on demand) and HOME and XDG directories of its
// own, replacing whatever the test inherited, so that no user's address books are touched and
// tests running at the same time never share a server. Started once per test process, on first
// use, before anything reads those directories; stopped with everything it started when the
// process ends. Each test then makes address books of its own in it (newLocalSource), so tests
// stay independent when they run together in one process.
#include <filesystem>
#include <string>

namespace edstest {

// False, with why, when there is no dbus-daemon or Evolution Data Server on this machine, or
// under ThreadSanitizer (then the tests that need it skip).
bool startPrivateSession(std::string* why);
// The session's root directory (home, data, config, cache and runtime under it).
std::filesystem::path sessionRoot();
// Adds an address-book source of the given .source text under a new UID (DisplayName and the
// UID in it need not be given: the text is completed), and waits (generously) until the server
// lists it. Empty when it did not appear.
std::string addSource(const std::string& displayName, const std::string& extraGroups);
// A new empty book of the local file backend.
std::string newLocalSource(const std::string& displayName = "Test book");

}  // namespace edstest
