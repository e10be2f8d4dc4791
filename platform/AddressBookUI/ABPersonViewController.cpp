/*
 * Shows one person's record as a grouped table and opens the matching link when a detail is
 * tapped. sections() turns the record into plain rows of label and text, kept in shown_, and the
 * table's callbacks read only that copy, so shown_ must be renewed before each reloadData(). Row
 * heights and cell layout are worked out separately from the same fonts, paddings and label
 * column, and have to agree. A tap asks the picker's question or else the delegate, then reads the
 * value again from the record by property and identifier and builds a URL from it.
 */
#include "AddressBookUI/ABPersonViewController.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "AddressBook/ABAddressBook.h"
#include "AddressBook/ABLocalizedLabel.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextMeasurer.h"

namespace {

// The label column is as wide as the widest label word of the person, from 70 points up to
// two fifths of the row; a word wider than that wraps instead of being cut.
constexpr CGFloat kLabelColumnMinimum = 70;
// On a row of 300 points the column may grow to 120; on one of 150 the share would be 60, and the
// minimum of 70 wins.
constexpr double kLabelColumnShare = 0.4;
constexpr CGFloat kLabelGap = 10;
constexpr CGFloat kMinimumRowHeight = 44;
constexpr CGFloat kRowPadding = 10;
// Equals 10 above, 64 for the picture and 10 below, so a header without a picture is as tall as
// one with it.
constexpr CGFloat kHeaderHeight = 84;
constexpr CGFloat kPictureSide = 64;
// Both fonts are used for measuring the rows as well as for drawing them; a cell with another font
// would no longer fit its row height.
const UIFont kLabelFont = UIFont::boldSystemFontOfSize(12);
const UIFont kValueFont = UIFont::boldSystemFontOfSize(15);
const char* const kDetailCellIdentifier = "ABPersonDetail";

// The multi-valued properties in the order they show, with the word for an entry without label.
struct MultiProperty {
    ABPropertyID property;
    std::string_view defaultWord;
};
// The order here is the order on screen, and each property with at least one entry becomes a
// section of its own.
constexpr MultiProperty kMultiProperties[] = {
    {kABPersonPhoneProperty, "Phone"},       {kABPersonEmailProperty, "Email"},
    {kABPersonURLProperty, "URL"},           {kABPersonAddressProperty, "Address"},
    {kABPersonInstantMessageProperty, "IM"}, {kABPersonRelatedNamesProperty, "Name"},
    {kABPersonDateProperty, "Date"},
};
// Single values, in groups that each make one section.
struct SingleProperty {
    ABPropertyID property;
    std::string_view word;
};
constexpr SingleProperty kDates[] = {{kABPersonBirthdayProperty, "Birthday"}};
constexpr SingleProperty kWork[] = {{kABPersonOrganizationProperty, "Organization"},
                                    {kABPersonJobTitleProperty, "Job Title"},
                                    {kABPersonDepartmentProperty, "Department"}};
constexpr SingleProperty kOther[] = {{kABPersonNicknameProperty, "Nickname"},
                                     {kABPersonFirstNamePhoneticProperty, "Phonetic First"},
                                     {kABPersonMiddleNamePhoneticProperty, "Phonetic Middle"},
                                     {kABPersonLastNamePhoneticProperty, "Phonetic Last"}};
constexpr SingleProperty kNotes[] = {{kABPersonNoteProperty, "Notes"}};

// Gives day, short month name and full year, such as "5 Mar 1980" in English.
std::string dateText(const NSDate& date) {
    NSDateFormatter formatter;
    formatter.setDateFormat("d MMM yyyy");
    return formatter.stringFromDate(date);
}

// A missing key or a value that is not text gives an empty string, which appendJoined() then
// leaves out.
std::string text(const Value& value, std::string_view key) {
    const Value entry = value.objectForKey(key);  // a copy: keep it while reading its text
    const auto t = entry.asText();
    return t ? std::string(*t) : std::string();
}

// Puts the separator only between parts that have text, so absent fields leave no doubled or
// trailing separators.
void appendJoined(std::string& out, std::string_view part, std::string_view separator) {
    if (part.empty())
        return;
    if (!out.empty())
        out += separator;
    out += part;
}

// Serves two uses through its separator: "\n" for the lines of a row and ", " for a map search.
// City, state and ZIP share one line: "Springfield", no state and "12345" become "Springfield
// 12345".
std::string addressText(const Value& address, std::string_view lineBreak) {
    std::string out;
    appendJoined(out, text(address, kABPersonAddressStreetKey), lineBreak);
    std::string town;
    for (auto key : {kABPersonAddressCityKey, kABPersonAddressStateKey, kABPersonAddressZIPKey}) {
        appendJoined(town, text(address, key), " ");
    }
    appendJoined(out, town, lineBreak);
    appendJoined(out, text(address, kABPersonAddressCountryKey), lineBreak);
    return out;
}

// Goes by the type the value really has; the property matters only for dictionaries, which need to
// know their keys. The user "anna" with the service "Chat" reads "anna (Chat)". Null and other
// types give an empty text.
std::string valueText(ABPropertyID property, const Value& value) {
    if (const auto t = value.asText())
        return std::string(*t);
    if (const NSDate* d = value.asDate())
        return dateText(*d);
    if (auto i = value.asInteger())
        return std::to_string(*i);
    if (value.asDictionary()) {
        if (property == kABPersonAddressProperty)
            return addressText(value, "\n");
        if (property == kABPersonInstantMessageProperty) {
            std::string user = text(value, kABPersonInstantMessageUsernameKey);
            std::string service = text(value, kABPersonInstantMessageServiceKey);
            return service.empty() ? user : user + " (" + service + ")";
        }
    }
    return {};
}

// Finds a value again from what a row remembers. A single value is returned whatever the
// identifier; in a multi-value the entry is sought by identifier and not by index, so it is still
// the right one if entries before it have gone. An identifier no longer there gives a null value.
Value entryValue(const ABRecordRef& person, ABPropertyID property,
                 ABMultiValueIdentifier identifier) {
    Value value = ABRecordCopyValue(person, property);
    auto multi = value.asMultiValue();
    if (!multi)
        return value;
    for (CFIndex i = 0; i < ABMultiValueGetCount(multi); ++i) {
        if (ABMultiValueGetIdentifierAtIndex(multi, i) == identifier) {
            return ABMultiValueCopyValueAtIndex(multi, i);
        }
    }
    return {};
}

// A detail row: the label word in a column (as wide as the screen's widest label, wrapped when
// even that is too narrow), the value beside it over as many lines as it needs.
class DetailCell : public UITableViewCell {
  public:
    bool initWithFrame(CGRect frame, std::optional<std::string> reuseIdentifier) override {
        if (!UITableViewCell::initWithFrame(frame, std::move(reuseIdentifier)))
            return false;
        label_ = UIMakeView<UILabel>();
        label_->setFont(kLabelFont);
        label_->setTextColor(UIColor::tableHeaderTextColor());
        label_->setHighlightedTextColor(UIColor::whiteColor());
        label_->setTextAlignment(UITextAlignment::Right);
        // Zero means any number of lines, which the row height allows for by measuring the wrapped
        // text.
        label_->setNumberOfLines(0);
        value_ = UIMakeView<UILabel>();
        value_->setFont(kValueFont);
        value_->setNumberOfLines(0);
        value_->setHighlightedTextColor(UIColor::whiteColor());
        contentView()->addSubview(label_);
        contentView()->addSubview(value_);
        return true;
    }
    // Sets everything that differs from row to row, so a reused cell keeps nothing of its former
    // row.
    void show(const ABPersonViewController::Detail& detail, CGFloat labelColumn) {
        label_->setText(detail.label);
        value_->setText(detail.value);
        labelColumn_ = labelColumn;
        // The label column may have another width than before even when the cell's size is
        // unchanged.
        setNeedsLayout();
    }
    void layoutSubviews() override {
        UITableViewCell::layoutSubviews();
        const CGRect b = contentView()->bounds();
        // With a label column of 100 the value starts at 10 + 100 + 10 = 120, and on a row of 300
        // it is 300 - 120 - 10 = 170 wide. tableViewHeightForRowAtIndexPath() measures the text at
        // that same width.
        const CGFloat valueLeft = kRowPadding + labelColumn_ + kLabelGap;
        label_->setFrame(CGRectMake(kRowPadding, kRowPadding, labelColumn_,
                                    std::max(0.0, b.size.height - 2 * kRowPadding)));
        value_->setFrame(CGRectMake(valueLeft, kRowPadding,
                                    std::max(0.0, b.size.width - valueLeft - kRowPadding),
                                    std::max(0.0, b.size.height - 2 * kRowPadding)));
    }

  private:
    std::shared_ptr<UILabel> label_;
    std::shared_ptr<UILabel> value_;
    CGFloat labelColumn_ = kLabelColumnMinimum;
};

// The picture and the name above the details, lined up with the sections; a long name wraps
// over as many lines as it needs and the header grows with it.
class PersonHeaderView : public UIView {
  public:
    // Weak, because the table holds this view as its header.
    std::weak_ptr<UITableView> table;
    // Null for a person without a usable picture; the name then moves to the left edge.
    std::shared_ptr<UIImageView> picture;
    std::shared_ptr<UILabel> name;

    // Depends only on the width, which decides how the name wraps. A name 90 points tall gives 10
    // + 90 + 10 = 110; a name no taller than the picture leaves the header at 84. The name label
    // must be set before anyone asks for the size.
    CGSize sizeThatFits(CGSize size) const override {
        const CGFloat height =
            kHeaderTop + std::max(kPictureSide, nameSize(size.width).height) + kHeaderBottom;
        return {size.width, std::max(kHeaderHeight, height)};
    }
    void layoutSubviews() override {
        const CGFloat left = this->left();
        if (picture)
            picture->setFrame(CGRectMake(left, kHeaderTop, kPictureSide, kPictureSide));
        const CGFloat textLeft = left + (picture ? kPictureSide + kPictureGap : 0);
        // Measured at the full width, just as in sizeThatFits(), so the name wraps into the same
        // lines for which the header's height was made.
        const CGSize text = nameSize(bounds().size.width);
        // Beside the picture the name is centred on it; a taller name starts at the top.
        const CGFloat top = kHeaderTop + std::max(0.0, (kPictureSide - text.height) / 2);
        name->setFrame(CGRectMake(textLeft, top, text.width, text.height));
    }

  private:
    static constexpr CGFloat kHeaderTop = 10;
    static constexpr CGFloat kHeaderBottom = 10;
    static constexpr CGFloat kPictureGap = 12;

    // The inset of the table's sections plus the padding of a row, which puts the header in line
    // with the labels below. Without a table the usual inset of a grouped table stands in.
    CGFloat left() const {
        auto shown = table.lock();
        return (shown ? shown->sectionInset() : UITableView::kGroupedInset) + kRowPadding;
    }
    // Leaves the same margin on the right as on the left: with a left edge of 20 and a picture,
    // the text starts at 20 + 64 + 12 = 96, and on 320 points it is 320 - 96 - 20 = 204 wide.
    CGSize nameSize(CGFloat width) const {
        const CGFloat left = this->left();
        const CGFloat textLeft = left + (picture ? kPictureSide + kPictureGap : 0);
        // At least 1, so a view that has no size yet does not ask for text in a negative width.
        const CGFloat textWidth = std::max(1.0, width - textLeft - left);
        const CGSize fits = UISizeOfText(name->text(), name->font(), textWidth, 0);
        // Rounded up, since a label a fraction of a point too low could lose its last line.
        return {textWidth, std::ceil(fits.height)};
    }
};

}  // namespace

// Three cases: no label gives the default word, a label the address book knows gives its localized
// word, and a label of the user's own is shown as written.
std::string ABPersonLabelWord(const std::optional<std::string>& label,
                              std::string_view defaultWord) {
    if (!label || label->empty())
        return std::string(defaultWord);
    if (auto word = ABAddressBookCopyLocalizedLabel(*label))
        return std::string(*word);
    return *label;
}

bool ABPersonViewController::init() {
    if (!UIViewController::init())
        return false;
    setTitle("Info");
    return true;
}

void ABPersonViewController::setDisplayedPerson(ABRecordRef person) {
    person_ = std::move(person);
    // Off screen nothing needs doing, because viewWillAppear() builds the rows from the person set
    // by then.
    if (isViewLoaded() && isShown()) {
        shown_ = sections();
        table_->reloadData();
    }
}

// Reads the record afresh and returns the rows without storing them; callers put the result in
// shown_. Without a person there are no sections, and a section without rows is never added. Each
// row carries its property and identifier, the key by which a tap finds the value again.
std::vector<ABPersonViewController::Section> ABPersonViewController::sections() const {
    std::vector<Section> sections;
    if (!person_)
        return sections;
    for (const auto& multi : kMultiProperties) {
        auto values = ABRecordCopyValue(person_, multi.property).asMultiValue();
        Section section;
        for (CFIndex i = 0; i < ABMultiValueGetCount(values); ++i) {
            Value value = ABMultiValueCopyValueAtIndex(values, i);
            section.details.push_back(
                {multi.property, ABMultiValueGetIdentifierAtIndex(values, i),
                 ABPersonLabelWord(ABMultiValueCopyLabelAtIndex(values, i), multi.defaultWord),
                 valueText(multi.property, value)});
        }
        if (!section.details.empty())
            sections.push_back(std::move(section));
    }
    // Makes one section of a group of single values. Values that are missing or have no text are
    // skipped, so someone with only a job title gets a work section of one row.
    auto addSingles = [&](std::span<const SingleProperty> group) {
        Section section;
        for (const auto& single : group) {
            Value value = ABRecordCopyValue(person_, single.property);
            if (value.isNull())
                continue;
            std::string shown = valueText(single.property, value);
            if (shown.empty())
                continue;
            // A single value has no entry identifier; entryValue() does not look at it for such
            // properties.
            section.details.push_back({single.property, kABMultiValueInvalidIdentifier,
                                       std::string(single.word), std::move(shown)});
        }
        if (!section.details.empty())
            sections.push_back(std::move(section));
    };
    addSingles(kDates);
    addSingles(kWork);
    addSingles(kOther);
    addSingles(kNotes);
    return sections;
}

std::shared_ptr<UITableView> ABPersonViewController::tableView() {
    // Loads the view if needed, which is what sets table_.
    view();
    return table_;
}

// Builds a new header each time, since picture and name belong to the person. The table has to
// exist already, because the header takes its left edge from it.
std::shared_ptr<UIView> ABPersonViewController::makeHeaderView() const {
    auto header = UIMakeView<PersonHeaderView>(CGRectMake(0, 0, 320, kHeaderHeight));
    header->table = table_;
    // Both steps may fail: there may be no image data, or data that does not decode. The picture
    // is set only when an image is really there, as the layout reserves its space by that pointer.
    if (auto data = person_ ? ABPersonCopyImageData(person_) : std::nullopt) {
        if (auto image = UIImage::imageWithData(*data)) {
            auto picture = std::make_shared<UIImageView>();
            if (picture->initWithImage(image)) {
                header->picture = picture;
                header->addSubview(picture);
            }
        }
    }
    auto name = UIMakeView<UILabel>();
    auto composite = person_ ? ABRecordCopyCompositeName(person_) : std::nullopt;
    // A label is made even without a name, because the header's measuring reads its text in any
    // case.
    name->setText(composite ? *composite : "No Name");
    name->setFont(UIFont::boldSystemFontOfSize(20));
    name->setNumberOfLines(0);
    header->name = name;
    header->addSubview(name);
    return header;
}

// Measures every label of the person, not just the visible ones, so all rows share one column and
// the values line up. On a row of 300 points a widest label of 95 gives 95, and one of 150 is held
// to 120 and wraps. It reads shown_, so that must be up to date.
CGFloat ABPersonViewController::labelColumnWidth(CGFloat rowWidth) const {
    CGFloat widest = kLabelColumnMinimum;
    for (const Section& section : shown_) {
        for (const Detail& detail : section.details)
            widest = std::max(widest, std::ceil(UISizeOfText(detail.label, kLabelFont).width));
    }
    return std::min(widest,
                    std::max(kLabelColumnMinimum, std::floor(rowWidth * kLabelColumnShare)));
}

void ABPersonViewController::loadView() {
    auto table = std::make_shared<UITableView>();
    (void)table->initWithFrame(CGRectZero, UITableViewStyle::Grouped);
    auto self = this->self<ABPersonViewController>();
    table->setDataSource(self);
    table->setDelegate(self);
    // Set before makeHeaderView(), which passes table_ to the header.
    table_ = table;
    table->setTableHeaderView(makeHeaderView());
    shown_ = sections();
    setView(table);
}

// Reads the record again at each appearance, which also covers a person set while the screen was
// hidden. Rows and header are renewed before the table reloads.
void ABPersonViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    shown_ = sections();
    table_->setTableHeaderView(makeHeaderView());
    table_->reloadData();
}

NSInteger ABPersonViewController::numberOfSectionsInTableView(UITableView&) {
    return static_cast<NSInteger>(shown_.size());
}

NSInteger ABPersonViewController::tableViewNumberOfRowsInSection(UITableView&, NSInteger section) {
    if (section < 0 || static_cast<size_t>(section) >= shown_.size())
        return 0;
    return static_cast<NSInteger>(shown_[static_cast<size_t>(section)].details.size());
}

std::shared_ptr<UITableViewCell> ABPersonViewController::tableViewCellForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    // The cast gives null both when no cell is waiting for reuse and when it is of another class;
    // either way a new cell is made.
    auto cell = std::dynamic_pointer_cast<DetailCell>(
        tableView.dequeueReusableCellWithIdentifier(kDetailCellIdentifier));
    if (!cell) {
        cell = std::make_shared<DetailCell>();
        if (!cell->initWithFrame(CGRectZero, std::string(kDetailCellIdentifier)))
            return nullptr;
    }
    const CGRect row = tableView.rectForRowAtIndexPath(indexPath);
    cell->show(
        shown_[static_cast<size_t>(indexPath.section)].details[static_cast<size_t>(indexPath.row)],
        labelColumnWidth(row.size.width));
    return cell;
}

// Works out the height from the texts before any cell exists. The width is derived from the table
// and its section inset instead of the row's rectangle, which itself depends on the heights.
std::optional<CGFloat> ABPersonViewController::tableViewHeightForRowAtIndexPath(
    UITableView& tableView, const NSIndexPath& indexPath) {
    const Detail& detail =
        shown_[static_cast<size_t>(indexPath.section)].details[static_cast<size_t>(indexPath.row)];
    const CGFloat tableWidth =
        tableView.bounds().size.width > 0 ? tableView.bounds().size.width : 320;
    const CGFloat rowWidth = tableWidth - 2 * tableView.sectionInset();
    const CGFloat labelColumn = labelColumnWidth(rowWidth);
    // What remains beside the label: 300 - 2 * 10 - 100 - 10 = 170 for a row of 300 and a column
    // of 100, the width the cell's layout gives the value.
    const CGFloat textWidth = rowWidth - 2 * kRowPadding - labelColumn - kLabelGap;
    const CGFloat valueHeight = UISizeOfText(detail.value, kValueFont, textWidth, 0).height;
    const CGFloat labelHeight = UISizeOfText(detail.label, kLabelFont, labelColumn, 0).height;
    // The taller of the two texts decides, as a long label can wrap over more lines than its
    // value. A height of 36.4 becomes 37 + 20 = 57; one line of 18 would make 38 and is raised to
    // 44.
    CGFloat height = std::ceil(std::max(valueHeight, labelHeight)) + 2 * kRowPadding;
    return std::max(kMinimumRowHeight, height);
}

void ABPersonViewController::tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                              const NSIndexPath& indexPath) {
    // Done first, so the row does not stay highlighted when the action is refused or there is
    // none.
    tableView.deselectRowAtIndexPath(indexPath, true);
    selectDetail(indexPath);
}

// Carries out a tap: finds the row, asks for permission, then opens the URL. True means that a URL
// was opened; a path out of range, a refusal and a detail without an action all give false.
bool ABPersonViewController::selectDetail(const NSIndexPath& indexPath) {
    NSAssertMainThread();
    if (indexPath.section < 0 || static_cast<size_t>(indexPath.section) >= shown_.size()) {
        return false;
    }
    const auto& details = shown_[static_cast<size_t>(indexPath.section)].details;
    if (indexPath.row < 0 || static_cast<size_t>(indexPath.row) >= details.size())
        return false;
    // A copy, like the two pointers below: the question asked next may show another person or
    // rebuild shown_, and a reference into it would then dangle.
    const Detail detail = details[static_cast<size_t>(indexPath.row)];
    auto keep = self<ABPersonViewController>();
    auto person = person_;
    bool perform = true;
    // The picker's question takes the place of the delegate's, so only one of them is asked. With
    // neither, the action goes ahead.
    if (pickerQuestion_) {
        perform = pickerQuestion_(person, detail.property, detail.identifier);
    } else if (auto delegate = personViewDelegate()) {
        perform = delegate->personViewControllerShouldPerformDefaultActionForPerson(
            keep, person, detail.property, detail.identifier);
    }
    if (!perform)
        return false;
    auto url = defaultActionURL(person, detail.property, detail.identifier);
    return url && UIApplication::sharedApplication()->openURL(url);
}

// Maps phone, email, URL and postal address to a link. Null means that there is nothing to open,
// because the property has no action, the entry is gone or its text is unusable.
std::shared_ptr<NSURL> ABPersonViewController::defaultActionURL(const ABRecordRef& person,
                                                                ABPropertyID property,
                                                                ABMultiValueIdentifier identifier) {
    if (!person)
        return nullptr;
    // The value comes from the record and not from the row, whose text is made for display: an
    // address there has line breaks, for instance.
    Value value = entryValue(person, property, identifier);
    if (property == kABPersonPhoneProperty) {
        const auto number = value.asText();
        if (!number)
            return nullptr;
        // Only what a dialler understands; "#" would start a fragment, so it goes escaped.
        std::string dial;
        for (char c : *number) {
            // Spaces, brackets, dashes and letters fall away: "+1 (555) 010-2000" becomes
            // "+15550102000", and "12#" becomes "12%23".
            if ((c >= '0' && c <= '9') || c == '+' || c == '*' || c == ',' || c == ';') {
                dial.push_back(c);
            } else if (c == '#') {
                dial += "%23";
            }
        }
        // A number made only of other characters, such as "unknown", leaves nothing to dial.
        if (dial.empty())
            return nullptr;
        return NSURL::URLWithString("tel:" + dial);
    }
    if (property == kABPersonEmailProperty) {
        const auto address = value.asText();
        if (!address || address->empty())
            return nullptr;
        return NSURL::URLWithString(
            "mailto:" + stringByAddingPercentEscapesUsingEncoding(*address, NSUTF8StringEncoding));
    }
    if (property == kABPersonURLProperty) {
        const auto address = value.asText();
        if (!address || address->empty())
            return nullptr;
        // A text that names its scheme is tried as it stands, without escaping, so escapes already
        // in it are not escaped twice. A text without a scheme is taken for a web address below,
        // where a space becomes "%20".
        if (address->find("://") != std::string::npos) {
            if (auto url = NSURL::URLWithString(*address))
                return url;
        }
        return NSURL::URLWithString(
            "http://" + stringByAddingPercentEscapesUsingEncoding(*address, NSUTF8StringEncoding));
    }
    if (property == kABPersonAddressProperty && value.asDictionary()) {
        // Joined by commas into a single line, the form a search takes, in place of the line
        // breaks shown in the row.
        std::string query = addressText(value, ", ");
        if (query.empty())
            return nullptr;
        return NSURL::URLWithString(
            "https://www.openstreetmap.org/search?query=" +
            stringByAddingPercentEscapesUsingEncoding(query, NSUTF8StringEncoding));
    }
    // Dates, related names, instant messages, work details and notes end here; tapping them still
    // asks the question but opens nothing.
    return nullptr;
}
