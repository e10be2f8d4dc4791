#pragma once
// An image: its encoded bytes (PNG, JPEG or GIF, decoded by the window backend), its size in
// pixels read from the file's header, and its scale (2 for an "@2x" file), so that its size in
// points is known without decoding. Images are immutable and shared.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"
#include "UIKit/CGGeometry.h"

class UIImage : public NSObject {
  public:
    UIImage() = default;

    // An image among the main bundle's resources by file name ("person.png"). On a screen of
    // scale 2 the "@2x" file ("person@2x.png") is taken when there is one. Images are cached by
    // name. Nothing when no such resource exists or it is not a readable PNG, JPEG or GIF.
    static std::shared_ptr<UIImage> imageNamed(std::string_view name);
    // A file; a name ending in "@2x" before its extension gives scale 2.
    static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::filesystem::path& path);
    // Encoded bytes (a person's picture).
    static std::shared_ptr<UIImage> imageWithData(const NSData& data, CGFloat scale = 1);

    // Two-phase form of the makers above; answers false for bytes that are not a PNG, JPEG or GIF
    // with a readable size.
    [[nodiscard]] bool initWithData(const NSData& data, CGFloat scale);

    // Size in points: pixels divided by scale.
    CGSize size() const;
    CGSize pixelSize() const { return pixelSize_; }
    CGFloat scale() const { return scale_; }
    const NSData& data() const { return data_; }
    // The file it was read from, when it came from one.
    const std::optional<std::filesystem::path>& path() const { return path_; }

    // Width and height in pixels from a PNG, JPEG or GIF header; nothing for anything else.
    static std::optional<CGSize> pixelSizeOfImageData(const NSData& data);
    // Forgets the imageNamed cache (tests that change the bundle's resources).
    static void clearCache();

  private:
    NSData data_;
    CGSize pixelSize_;
    CGFloat scale_ = 1;
    std::optional<std::filesystem::path> path_;
};
