#pragma once
// Runs the built cardlet binary as the user would, without a shell: arguments as given, an
// environment of the test's own, standard output and error captured, bounded in time.
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

struct CardletRun {
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
};

CardletRun runCardlet(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int timeoutSeconds = 120);

// However a test's checks end, the files a script holds on ("hold FILE") are removed until its
// run has ended, so that the window lets go and the run ends before the test does.
struct CardletLetGoOfHolds {
    std::future<CardletRun>& run;
    std::vector<std::filesystem::path> files;
    ~CardletLetGoOfHolds() {
        while (run.valid() &&
               run.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            for (const auto& file : files)
                std::filesystem::remove(file);
        }
    }
};
