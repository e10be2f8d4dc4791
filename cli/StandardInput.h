#pragma once
// Standard input read whole for the commands that take "-" as their source.
#include <cstddef>
#include <cstdio>
#include <string>

// Appends standard input to bytes, up to the bound; false when there is more than the bound (the
// rest left unread) or reading fails.
inline bool readStandardInput(size_t bound, std::string& bytes) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) {
        if (bytes.size() + n > bound)
            return false;
        bytes.append(buffer, n);
    }
    return !std::ferror(stdin);
}
