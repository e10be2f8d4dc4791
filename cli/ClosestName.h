#pragma once
// "Did you mean": the known name a mistyped one was most likely meant to be.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

// Edits (insert, delete, replace, swap two neighbours) that turn a into b.
inline size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The candidate closest to the word, when it is close enough to be a typo of it (a third of its
// letters, at least two) or the word is how it starts ("exp" for "export"); the first of equals.
inline std::optional<std::string_view> closestName(
    std::string_view word, const std::vector<std::string_view>& candidates) {
    // A pasted paragraph is no typo, and the table above would be its square.
    if (word.empty() || word.size() > 64)
        return std::nullopt;
    std::optional<std::string_view> best;
    size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
    for (std::string_view candidate : candidates) {
        const std::string_view bare = candidate.substr(candidate.find_first_not_of('-'));
        const std::string_view bareWord =
            word.substr(std::min(word.find_first_not_of('-'), word.size()));
        size_t distance = editDistance(word, candidate);
        if (bareWord.size() >= 2 && bare.starts_with(bareWord))
            distance = std::min<size_t>(distance, 1);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}
