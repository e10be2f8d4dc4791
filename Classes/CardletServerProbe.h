#pragma once
// Whether a book's server answers at all: a TCP connection to its address, given up after a
// bound. Evolution Data Server takes a save into a CardDAV book's copy on this computer and
// uploads it later without telling anyone that the server is away, so the store asks after a
// save to tell the user the contact has not reached their other devices yet. Nothing is sent
// and no credentials are used: the connection is closed as soon as it is made.
#include <chrono>
#include <string>

// Blocks for at most about `bound` (name lookup and connection each); call it on a worker.
// False when the host has no address or no address of it accepts a connection in time.
[[nodiscard]] bool CardletServerAnswers(const std::string& host, int port,
                                        std::chrono::milliseconds bound);
