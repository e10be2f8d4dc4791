/*
 * Keeps a bounded log of animation records in one process-wide queue: adding drops the oldest
 * beyond the limit, and taking copies them out in order and empties the queue.
 */
#include "UIKit/UIAnimation.h"

#include <deque>

namespace {
constexpr size_t kKeptRecords = 256;
std::deque<UIAnimationRecord>& records() {
    static std::deque<UIAnimationRecord> kept;
    return kept;
}
}  // namespace

std::vector<UIAnimationRecord> UITakeAnimationRecords() {
    auto& kept = records();
    std::vector<UIAnimationRecord> out(kept.begin(), kept.end());
    kept.clear();
    return out;
}

void UIAddAnimationRecord(UIAnimationRecord record) {
    auto& kept = records();
    kept.push_back(std::move(record));
    while (kept.size() > kKeptRecords)
        kept.pop_front();
}
