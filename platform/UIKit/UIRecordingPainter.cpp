/*
 * Turns drawing calls into a list of records that can be searched afterwards. Each call builds a
 * record in the caller's coordinates and hands it to add, which shifts it by the current offset
 * and stamps it with the clip and opacity of that moment. That state changes through translate,
 * clipToRect and setOpacity, while save and restore keep copies of it on a stack.
 */
#include "UIKit/UIRecordingPainter.h"

#include <algorithm>

#include "UIKit/UIImage.h"

namespace {
// Rectangles that do not meet give size 0, never a negative one: spans 0 to 10 and 20 to 30 give
// origin 20 and width 0.
CGRect intersect(CGRect a, CGRect b) {
    CGFloat x0 = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
    CGFloat y0 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
    CGFloat x1 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
    CGFloat y1 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
    return CGRectMake(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0));
}
}  // namespace

UIRecordingPainter::UIRecordingPainter(CGRect clip) {
    state_.clip = clip;
}

void UIRecordingPainter::save() {
    stack_.push_back(state_);
}
// A restore without a matching save changes nothing.
void UIRecordingPainter::restore() {
    if (stack_.empty())
        return;
    state_ = stack_.back();
    stack_.pop_back();
}
void UIRecordingPainter::translate(CGFloat dx, CGFloat dy) {
    state_.offset.x += dx;
    state_.offset.y += dy;
}
// The rectangle comes in local coordinates and the clip is kept in window coordinates, so it is
// shifted first.
void UIRecordingPainter::clipToRect(CGRect rect) {
    state_.clip = intersect(state_.clip, CGRectOffset(rect, state_.offset.x, state_.offset.y));
}
// Opacities nest by multiplying: 0.5 inside 0.5 gives 0.25 until the next restore.
void UIRecordingPainter::setOpacity(CGFloat opacity) {
    state_.opacity *= opacity;
}

// Replaces whatever clip and opacity the caller put in the record.
void UIRecordingPainter::add(Record record) {
    record.rect = CGRectOffset(record.rect, state_.offset.x, state_.offset.y);
    record.clip = state_.clip;
    record.opacity = state_.opacity;
    records_.push_back(std::move(record));
}

void UIRecordingPainter::fillRect(CGRect rect, UIColor color) {
    add({Op::FillRect, rect, color, {}, {}, {}, {}, 1});
}
void UIRecordingPainter::fillRoundedRect(CGRect rect, CGFloat, UIColor color) {
    add({Op::FillRoundedRect, rect, color, {}, {}, {}, {}, 1});
}
void UIRecordingPainter::strokeRoundedRect(CGRect rect, CGFloat, UIColor color, CGFloat) {
    add({Op::StrokeRoundedRect, rect, color, {}, {}, {}, {}, 1});
}
// The size is negative for a line that runs left or up: from (10, 10) to (4, 10) gives width -6.
void UIRecordingPainter::strokeLine(CGPoint from, CGPoint to, UIColor color, CGFloat) {
    add({Op::StrokeLine,
         CGRectMake(from.x, from.y, to.x - from.x, to.y - from.y),
         color,
         {},
         {},
         {},
         {},
         1});
}
void UIRecordingPainter::drawText(std::string_view text, CGRect rect, const UIFont& font,
                                  UIColor color, UITextAlignment alignment, int) {
    add({Op::Text, rect, color, std::string(text), font, alignment, {}, 1});
}
void UIRecordingPainter::drawImage(const UIImage& image, CGRect rect) {
    std::string name = image.path() ? image.path()->filename().string() : std::string();
    add({Op::Image, rect, {}, std::move(name), {}, {}, {}, 1});
}
void UIRecordingPainter::drawHTML(std::string_view html, const NSURL*, CGRect rect, CGFloat) {
    add({Op::HTML, rect, {}, std::string(html), {}, {}, {}, 1});
}

std::vector<std::string> UIRecordingPainter::visibleTexts() const {
    std::vector<std::string> texts;
    for (const auto& r : records_) {
        // Fully transparent text is left out as well.
        if (r.op == Op::Text && r.opacity > 0 && CGRectIntersectsRect(r.rect, r.clip)) {
            texts.push_back(r.text);
        }
    }
    return texts;
}

// Unlike visibleTexts, this also finds text that is clipped away or transparent.
std::optional<UIRecordingPainter::Record> UIRecordingPainter::findText(
    std::string_view text) const {
    for (const auto& r : records_) {
        if (r.op == Op::Text && r.text == text)
            return r;
    }
    return std::nullopt;
}
