#pragma once
// A painter that keeps every call as a record, with positions in window coordinates (the
// translations applied) and the clip and opacity in force. Tests read what a view tree draws
// without a display.
#include <optional>
#include <string>
#include <vector>

#include "UIKit/UIPainter.h"

class UIRecordingPainter : public UIPainter {
  public:
    enum class Op { FillRect, FillRoundedRect, StrokeRoundedRect, StrokeLine, Text, Image, HTML };
    struct Record {
        Op op;
        CGRect rect;  // for lines: origin = from, size = to - from
        UIColor color;
        std::string text;  // text drawn, the image's file name, or the HTML
        UIFont font;
        UITextAlignment alignment = UITextAlignment::Left;
        CGRect clip;
        CGFloat opacity = 1;
    };

    explicit UIRecordingPainter(CGRect clip = CGRectMake(0, 0, 320, 480));

    void save() override;
    void restore() override;
    void translate(CGFloat dx, CGFloat dy) override;
    void clipToRect(CGRect rect) override;
    void setOpacity(CGFloat opacity) override;
    void fillRect(CGRect rect, UIColor color) override;
    void fillRoundedRect(CGRect rect, CGFloat radius, UIColor color) override;
    void strokeRoundedRect(CGRect rect, CGFloat radius, UIColor color, CGFloat width) override;
    void strokeLine(CGPoint from, CGPoint to, UIColor color, CGFloat width) override;
    void drawText(std::string_view text, CGRect rect, const UIFont& font, UIColor color,
                  UITextAlignment alignment, int numberOfLines) override;
    void drawImage(const UIImage& image, CGRect rect) override;
    void drawHTML(std::string_view html, const NSURL* baseURL, CGRect rect,
                  CGFloat scrollY) override;

    const std::vector<Record>& records() const { return records_; }
    // The texts drawn, in order, leaving out those clipped away entirely.
    std::vector<std::string> visibleTexts() const;
    // The first text record with exactly this text.
    std::optional<Record> findText(std::string_view text) const;

  private:
    struct State {
        CGPoint offset;
        CGRect clip;
        CGFloat opacity = 1;
    };
    void add(Record record);
    State state_;
    std::vector<State> stack_;
    std::vector<Record> records_;
};
