/*
 * Defines the integer aliases and scoped enums that the views share, each enum paired with
 * constants under the platform's long names. The constants have the enum's own type, so either
 * spelling can be used and a value of one enum cannot be passed for another. Control events differ
 * from the rest: they are bits to be combined, and the two operators at the end give them set
 * behaviour.
 */
#pragma once
// Integer types and the view platform's constants. The constants keep the platform's integer
// values (a grouped table is style 1, a checkmark accessory is 3, ...) so that code written against
// those values reads the same here; each is an enum class with the platform's names beside it.
#include <cstdint>

using NSInteger = long;
using NSUInteger = unsigned long;

// The underlying type is fixed, so a cast from any int is well defined even when it matches no
// enumerator; code that switches over a cast value needs a default.
enum class UITableViewStyle : int { Plain = 0, Grouped = 1 };
inline constexpr UITableViewStyle UITableViewStylePlain = UITableViewStyle::Plain;
inline constexpr UITableViewStyle UITableViewStyleGrouped = UITableViewStyle::Grouped;

enum class UITableViewCellAccessoryType : int {
    None = 0,
    DisclosureIndicator = 1,
    DetailDisclosureButton = 2,
    Checkmark = 3,
};
inline constexpr auto UITableViewCellAccessoryNone = UITableViewCellAccessoryType::None;
inline constexpr auto UITableViewCellAccessoryDisclosureIndicator =
    UITableViewCellAccessoryType::DisclosureIndicator;
inline constexpr auto UITableViewCellAccessoryDetailDisclosureButton =
    UITableViewCellAccessoryType::DetailDisclosureButton;
inline constexpr auto UITableViewCellAccessoryCheckmark = UITableViewCellAccessoryType::Checkmark;

// None is 0, so a value-initialised variable means no selection style, not Blue.
enum class UITableViewCellSelectionStyle : int { None = 0, Blue = 1, Gray = 2 };
inline constexpr auto UITableViewCellSelectionStyleNone = UITableViewCellSelectionStyle::None;
inline constexpr auto UITableViewCellSelectionStyleBlue = UITableViewCellSelectionStyle::Blue;
inline constexpr auto UITableViewCellSelectionStyleGray = UITableViewCellSelectionStyle::Gray;

enum class UITableViewScrollPosition : int { None = 0, Top = 1, Middle = 2, Bottom = 3 };
inline constexpr auto UITableViewScrollPositionNone = UITableViewScrollPosition::None;
inline constexpr auto UITableViewScrollPositionTop = UITableViewScrollPosition::Top;
inline constexpr auto UITableViewScrollPositionMiddle = UITableViewScrollPosition::Middle;
inline constexpr auto UITableViewScrollPositionBottom = UITableViewScrollPosition::Bottom;

enum class UIBarButtonItemStyle : int { Plain = 0, Bordered = 1, Done = 2 };
inline constexpr auto UIBarButtonItemStylePlain = UIBarButtonItemStyle::Plain;
inline constexpr auto UIBarButtonItemStyleBordered = UIBarButtonItemStyle::Bordered;
inline constexpr auto UIBarButtonItemStyleDone = UIBarButtonItemStyle::Done;

// Zero is a real style here, unlike the enums that reserve it for None.
enum class UIActivityIndicatorViewStyle : int { WhiteLarge = 0, White = 1, Gray = 2 };
inline constexpr auto UIActivityIndicatorViewStyleWhiteLarge =
    UIActivityIndicatorViewStyle::WhiteLarge;
inline constexpr auto UIActivityIndicatorViewStyleWhite = UIActivityIndicatorViewStyle::White;
inline constexpr auto UIActivityIndicatorViewStyleGray = UIActivityIndicatorViewStyle::Gray;

enum class UITextAlignment : int { Left = 0, Center = 1, Right = 2 };
inline constexpr auto UITextAlignmentLeft = UITextAlignment::Left;
inline constexpr auto UITextAlignmentCenter = UITextAlignment::Center;
inline constexpr auto UITextAlignmentRight = UITextAlignment::Right;

// Numbering starts at 1, so a zero-initialised value is none of the four orientations and needs an
// explicit initial value.
enum class UIInterfaceOrientation : int {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};
inline constexpr auto UIInterfaceOrientationPortrait = UIInterfaceOrientation::Portrait;
inline constexpr auto UIInterfaceOrientationPortraitUpsideDown =
    UIInterfaceOrientation::PortraitUpsideDown;
inline constexpr auto UIInterfaceOrientationLandscapeRight = UIInterfaceOrientation::LandscapeRight;
inline constexpr auto UIInterfaceOrientationLandscapeLeft = UIInterfaceOrientation::LandscapeLeft;

// A set of control events; a mask, so it combines with | and tests with &.
enum class UIControlEvents : uint32_t {
    // The empty set: it overlaps nothing, not even AllEvents.
    None = 0,
    TouchDown = 1u << 0,
    TouchUpInside = 1u << 6,
    ValueChanged = 1u << 12,
    // All 32 bits are set, so it overlaps every non-empty mask, including bits that have no name
    // here.
    AllEvents = 0xFFFFFFFFu,
};
// A scoped enum has no built-in bit operators, so the bits are combined as uint32_t: TouchDown |
// ValueChanged is 0x1 | 0x1000 = 0x1001.
inline constexpr UIControlEvents operator|(UIControlEvents a, UIControlEvents b) {
    return static_cast<UIControlEvents>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
// Answers whether the sets overlap, as a bool and not as the common bits. 0x1001 & ValueChanged is
// true, 0x1001 & TouchUpInside (0x40) is false. Overlap is not containment: a test against two
// events passes when just one is present.
inline constexpr bool operator&(UIControlEvents a, UIControlEvents b) {
    return (static_cast<uint32_t>(a) & static_cast<uint32_t>(b)) != 0;
}
inline constexpr auto UIControlEventTouchDown = UIControlEvents::TouchDown;
inline constexpr auto UIControlEventTouchUpInside = UIControlEvents::TouchUpInside;
inline constexpr auto UIControlEventValueChanged = UIControlEvents::ValueChanged;
inline constexpr auto UIControlEventAllEvents = UIControlEvents::AllEvents;
