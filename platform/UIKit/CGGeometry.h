/*
 * Defines plain value types for geometry and small constexpr functions that read, test and derive
 * rectangles. A rectangle stores its origin and size, and the far edges are computed from them on
 * demand. Nothing normalises a negative size, so such a rectangle has its maximum edge before its
 * minimum one.
 */
#pragma once
// Points, sizes and rectangles in points (1/160 inch on the phone; the window backend scales).
#include <algorithm>

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    // Coordinates are compared exactly, without a tolerance for rounding.
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

inline constexpr CGRect CGRectZero{};
inline constexpr CGPoint CGPointZero{};
inline constexpr CGSize CGSizeZero{};

inline constexpr CGPoint CGPointMake(CGFloat x, CGFloat y) {
    return {x, y};
}
inline constexpr CGSize CGSizeMake(CGFloat width, CGFloat height) {
    return {width, height};
}
inline constexpr CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
    return {{x, y}, {width, height}};
}

inline constexpr CGFloat CGRectGetMinX(const CGRect& r) {
    return r.origin.x;
}
inline constexpr CGFloat CGRectGetMinY(const CGRect& r) {
    return r.origin.y;
}
inline constexpr CGFloat CGRectGetMaxX(const CGRect& r) {
    return r.origin.x + r.size.width;
}
inline constexpr CGFloat CGRectGetMaxY(const CGRect& r) {
    return r.origin.y + r.size.height;
}
inline constexpr CGFloat CGRectGetMidX(const CGRect& r) {
    return r.origin.x + r.size.width / 2;
}
inline constexpr CGFloat CGRectGetMidY(const CGRect& r) {
    return r.origin.y + r.size.height / 2;
}
inline constexpr CGFloat CGRectGetWidth(const CGRect& r) {
    return r.size.width;
}
inline constexpr CGFloat CGRectGetHeight(const CGRect& r) {
    return r.size.height;
}
// A negative size counts as empty too, as an inset larger than the rectangle can produce.
inline constexpr bool CGRectIsEmpty(const CGRect& r) {
    return r.size.width <= 0 || r.size.height <= 0;
}
// Half-open on the far edges, so that adjacent rows never both contain a point.
inline constexpr bool CGRectContainsPoint(const CGRect& r, CGPoint p) {
    return p.x >= CGRectGetMinX(r) && p.x < CGRectGetMaxX(r) && p.y >= CGRectGetMinY(r) &&
           p.y < CGRectGetMaxY(r);
}
// Rectangles that only share an edge do not intersect: with x ranges 0 to 10 and 10 to 20, 10 < 10
// fails. A rectangle of zero size strictly inside another does count as intersecting.
inline constexpr bool CGRectIntersectsRect(const CGRect& a, const CGRect& b) {
    return CGRectGetMinX(a) < CGRectGetMaxX(b) && CGRectGetMinX(b) < CGRectGetMaxX(a) &&
           CGRectGetMinY(a) < CGRectGetMaxY(b) && CGRectGetMinY(b) < CGRectGetMaxY(a);
}
// Each side moves in, so the size shrinks by twice the amount: 100 x 50 inset by 10 and 5 becomes
// 80 x 40 at an origin moved by (10, 5). Negative amounts enlarge it.
inline constexpr CGRect CGRectInset(const CGRect& r, CGFloat dx, CGFloat dy) {
    return {{r.origin.x + dx, r.origin.y + dy}, {r.size.width - 2 * dx, r.size.height - 2 * dy}};
}
inline constexpr CGRect CGRectOffset(const CGRect& r, CGFloat dx, CGFloat dy) {
    return {{r.origin.x + dx, r.origin.y + dy}, r.size};
}
