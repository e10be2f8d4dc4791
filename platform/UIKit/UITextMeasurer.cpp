/*
 * Measures text by counting code points and scaling by fixed fractions of the font size, so equal
 * input gives equal sizes. Text is split at newlines, each paragraph is wrapped into line widths
 * counted in characters, and the widest line and the line count become the size. One replaceable
 * measurer is shared by the whole program, and the free functions ask whichever is installed when
 * they are called.
 */
#include "UIKit/UITextMeasurer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Foundation/NSRunLoop.h"

namespace {

size_t codePoints(std::string_view text) {
    size_t count = 0;
    for (char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of "é"
        // count as one.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

// Greedy line breaking in characters: the widths (in characters) of the lines that a paragraph
// takes when no line may hold more than maxChars.
void wrapParagraph(std::string_view paragraph, size_t maxChars, std::vector<size_t>& lines) {
    // With maxChars 5, "ab cdefghij" gives 2, 5, 3: "ab" closes because 2 + 1 + 8 exceeds 5, then
    // the long word is cut into 5 and an open remainder of 3.
    size_t current = 0;
    bool lineStarted = false;
    auto placeLong = [&](size_t length) {
        while (length > maxChars) {
            lines.push_back(maxChars);
            length -= maxChars;
        }
        current = length;
        lineStarted = true;
    };
    size_t start = 0;
    // The bound includes size(), so an empty paragraph still yields one line of width 0.
    while (start <= paragraph.size()) {
        size_t space = paragraph.find(' ', start);
        std::string_view word = paragraph.substr(
            start, space == std::string_view::npos ? std::string_view::npos : space - start);
        size_t length = codePoints(word);
        if (!lineStarted) {
            placeLong(length);
        } else if (current + 1 + length <= maxChars) {
            current += 1 + length;
        } else {
            lines.push_back(current);
            placeLong(length);
        }
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    lines.push_back(current);
}

std::shared_ptr<const UITextMeasurer>& measurerSlot() {
    static std::shared_ptr<const UITextMeasurer> measurer = std::make_shared<UIFixedTextMeasurer>();
    return measurer;
}

}  // namespace

CGSize UIFixedTextMeasurer::sizeOfText(std::string_view text, const UIFont& font, CGFloat wrapWidth,
                                       int numberOfLines) const {
    if (text.empty())
        return CGSizeZero;
    const CGFloat charWidth = font.pointSize() * 0.5;
    std::vector<size_t> lines;
    size_t start = 0;
    while (true) {
        size_t newline = text.find('\n', start);
        std::string_view paragraph = text.substr(
            start, newline == std::string_view::npos ? std::string_view::npos : newline - start);
        if (wrapWidth > 0 && charWidth > 0) {
            // At least 1, since 0 would keep placeLong looping forever; a width of 52 with
            // characters 5 wide gives 10.
            auto maxChars = static_cast<size_t>(std::max(1.0, std::floor(wrapWidth / charWidth)));
            wrapParagraph(paragraph, maxChars, lines);
        } else {
            lines.push_back(codePoints(paragraph));
        }
        if (newline == std::string_view::npos)
            break;
        start = newline + 1;
    }
    if (numberOfLines > 0 && lines.size() > static_cast<size_t>(numberOfLines)) {
        lines.resize(static_cast<size_t>(numberOfLines));
    }
    // Lines cut off above no longer widen the result. At least one line is left here, so the
    // iterator can be dereferenced.
    size_t widest = *std::max_element(lines.begin(), lines.end());
    return {static_cast<CGFloat>(widest) * charWidth,
            static_cast<CGFloat>(lines.size()) * lineHeight(font)};
}

CGFloat UIFixedTextMeasurer::lineHeight(const UIFont& font) const {
    return font.pointSize() * 1.2;
}

const UITextMeasurer& UICurrentTextMeasurer() {
    return *measurerSlot();
}

void UISetTextMeasurer(std::shared_ptr<const UITextMeasurer> measurer) {
    NSAssertMainThread();
    // Null is ignored, so the slot always holds a measurer. A reference taken earlier from
    // UICurrentTextMeasurer may dangle after the replacement.
    if (measurer)
        measurerSlot() = std::move(measurer);
}

CGSize UISizeOfText(std::string_view text, const UIFont& font) {
    return UICurrentTextMeasurer().sizeOfText(text, font, 0, 0);
}

CGSize UISizeOfText(std::string_view text, const UIFont& font, CGFloat wrapWidth,
                    int numberOfLines) {
    return UICurrentTextMeasurer().sizeOfText(text, font, wrapWidth, numberOfLines);
}
