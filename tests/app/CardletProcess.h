#pragma once
// Runs the built cardlet binary as the user would, without a shell: arguments as given, an
// environment of the test's own, standard output and error captured, bounded in time.
#include <string>
#include <vector>

struct CardletRun {
    int status = -1;  // exit status; -1 when it did not exit by itself
    std::string out;
    std::string err;
};

CardletRun runCardlet(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int timeoutSeconds = 120);
