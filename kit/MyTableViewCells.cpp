#include "kit/MyTableViewCells.h"

#include <algorithm>

namespace {

std::shared_ptr<UIActivityIndicatorView> makeIndicator(UIActivityIndicatorViewStyle style) {
    auto indicator = alloc<UIActivityIndicatorView>();
    if (!indicator->initWithActivityIndicatorStyle(style))
        return nullptr;
    return indicator;
}

}  // namespace

// MyLabelTableViewCell

bool MyLabelTableViewCell::initWithFrame(CGRect frame, std::optional<std::string> reuseIdentifier) {
    if (!UITableViewCell::initWithFrame(frame, std::move(reuseIdentifier)))
        return false;
    // The label starts tiny and takes its size from its text at layout.
    label_ = UIMakeView<UILabel>(CGRectMake(0, 0, 1, 1));
    if (!label_)
        return false;
    label_->setFont(UIFont::systemFontOfSize(kLabelFontSize));
    label_->setTextColor(UIColor::darkGrayColor());
    label_->setHighlightedTextColor(UIColor::whiteColor());
    label_->setTextAlignment(UITextAlignment::Right);
    setLabel(std::nullopt);
    setAccessoryView(label_);
    activity_ = makeIndicator(UIActivityIndicatorViewStyle::Gray);
    if (!activity_)
        return false;
    setEnabled(true);
    return true;
}

const std::string& MyLabelTableViewCell::label() const {
    static const std::string none;
    return label_ ? label_->text() : none;
}

void MyLabelTableViewCell::setLabel(std::optional<std::string> label) {
    // An empty label would collapse to nothing; a space keeps the row's look.
    const bool none = !label || label->empty();
    label_->setText(none ? std::string(1, ' ') : std::move(*label));
    setNeedsLayout();
}

void MyLabelTableViewCell::startAnimating() {
    setAccessoryView(activity_);
    activity_->startAnimating();
}

void MyLabelTableViewCell::stopAnimating() {
    activity_->stopAnimating();
    setAccessoryView(label_);
}

void MyLabelTableViewCell::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled) {
        label_->setTextColor(UIColor::darkGrayColor());
        setTextColor(UIColor::blackColor());
    } else {
        label_->setTextColor(UIColor::lightGrayColor());
        setTextColor(UIColor::lightGrayColor());
    }
}

void MyLabelTableViewCell::layoutSubviews() {
    UITableViewCell::layoutSubviews();
    // The title ends at the largest right edge of the content view's subviews; the value may use
    // what is left of the row besides a margin.
    const auto& subviews = contentView()->subviews();
    CGFloat limit = frame().size.width - kLabelMargin;
    if (!subviews.empty()) {
        CGFloat rightEdge = 0;
        for (const auto& subview : subviews)
            rightEdge = std::max(rightEdge, CGRectGetMaxX(subview->frame()));
        if (rightEdge > 0)
            limit -= rightEdge;
    }
    label_->sizeToFit();
    CGRect labelFrame = label_->frame();
    if (limit < labelFrame.size.width) {
        // A very long title leaves no room: the value is not shown rather than given a negative
        // width.
        labelFrame.size.width = std::max<CGFloat>(limit, 0);
        label_->setFrame(labelFrame);
    }
    // Again, so that the accessory is placed at its new size.
    UITableViewCell::layoutSubviews();
}

// MyActivityTableViewCell

bool MyActivityTableViewCell::initWithFrame(CGRect frame, UIActivityIndicatorViewStyle style,
                                            std::optional<std::string> reuseIdentifier) {
    if (!UITableViewCell::initWithFrame(frame, std::move(reuseIdentifier)))
        return false;
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    activity_ = makeIndicator(style);
    return activity_ != nullptr;
}

bool MyActivityTableViewCell::initWithFrame(CGRect frame,
                                            std::optional<std::string> reuseIdentifier) {
    return initWithFrame(frame, UIActivityIndicatorViewStyle::Gray, std::move(reuseIdentifier));
}

bool MyActivityTableViewCell::initWithFrame(CGRect frame) {
    return initWithFrame(frame, UIActivityIndicatorViewStyle::Gray, std::nullopt);
}

void MyActivityTableViewCell::startAnimating() {
    setAccessoryView(activity_);
    activity_->startAnimating();
}

void MyActivityTableViewCell::stopAnimating() {
    // The stopped indicator stays in the accessory place, hidden, so that the row shows nothing
    // there rather than its accessory type.
    activity_->stopAnimating();
}

void MyActivityTableViewCell::tick() {
    stopAnimating();
    setAccessoryView(nullptr);
    setAccessoryType(UITableViewCellAccessoryType::Checkmark);
}

// MySwitchTableViewCell

bool MySwitchTableViewCell::initWithFrame(CGRect frame,
                                          std::optional<std::string> reuseIdentifier) {
    if (!UITableViewCell::initWithFrame(frame, std::move(reuseIdentifier)))
        return false;
    setSelectionStyle(UITableViewCellSelectionStyle::None);
    // The switch takes its own standard size whatever frame it is given.
    switch_ = UIMakeView<UISwitch>(CGRectZero);
    if (!switch_)
        return false;
    activity_ = makeIndicator(UIActivityIndicatorViewStyle::Gray);
    if (!activity_)
        return false;
    setAccessoryView(switch_);
    return true;
}

bool MySwitchTableViewCell::on() const {
    return switch_->isOn();
}

void MySwitchTableViewCell::setOn(bool on) {
    setOn(on, false);
}

void MySwitchTableViewCell::setOn(bool on, bool animated) {
    switch_->setOn(on, animated);
}

void MySwitchTableViewCell::setTag(NSInteger tag) {
    UITableViewCell::setTag(tag);
    // The base may set a tag before the switch exists.
    if (switch_)
        switch_->setTag(tag);
}

void MySwitchTableViewCell::startAnimating() {
    setAccessoryView(activity_);
    activity_->startAnimating();
}

void MySwitchTableViewCell::stopAnimating() {
    activity_->stopAnimating();
    setAccessoryView(switch_);
}

void MySwitchTableViewCell::addTarget(UIAction action, UIControlEvents events) {
    switch_->addTarget(std::move(action), events);
}

bool MySwitchTableViewCell::enabled() const {
    return switch_->isEnabled();
}

void MySwitchTableViewCell::setEnabled(bool enabled) {
    switch_->setEnabled(enabled);
    setTextColor(enabled ? UIColor::blackColor() : UIColor::lightGrayColor());
}
