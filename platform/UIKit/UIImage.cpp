/*
 * Finds an image's pixel size by reading its encoded header, and builds shared images from bytes,
 * files or bundle resource names. Every maker ends in initWithData, which accepts only data whose
 * size can be read, so a returned image has a positive size. Named images go through a
 * process-wide map guarded by one mutex; files and raw bytes are not cached.
 */
#include "UIKit/UIImage.h"

#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include "Foundation/NSBundle.h"
#include "UIKit/UIScreen.h"

namespace fs = std::filesystem;

namespace {

// Larger image files are not read.
constexpr std::uintmax_t kMaxImageFileBytes = 32 * 1024 * 1024;

uint32_t bigEndian32(const uint8_t* p) {
    // The first three bytes are widened to unsigned before shifting, since a high byte of 0x80 or
    // more shifted by 24 would not fit a signed int.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t bigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint16_t littleEndian16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::optional<CGSize> pngSize(const uint8_t* p, size_t n) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 24 bytes reach just past the fields read below: signature at 0, chunk type at 12, width at
    // 16, height at 20.
    if (n < 24 || !std::equal(kSignature, kSignature + 8, p))
        return std::nullopt;
    if (!std::equal(p + 12, p + 16, reinterpret_cast<const uint8_t*>("IHDR")))
        return std::nullopt;
    return CGSize{static_cast<CGFloat>(bigEndian32(p + 16)),
                  static_cast<CGFloat>(bigEndian32(p + 20))};
}

std::optional<CGSize> gifSize(const uint8_t* p, size_t n) {
    // Six bytes of version text, then two-byte width and height, make 10.
    if (n < 10 || (std::string_view(reinterpret_cast<const char*>(p), 6) != "GIF87a" &&
                   std::string_view(reinterpret_cast<const char*>(p), 6) != "GIF89a")) {
        return std::nullopt;
    }
    return CGSize{static_cast<CGFloat>(littleEndian16(p + 6)),
                  static_cast<CGFloat>(littleEndian16(p + 8))};
}

// Walks the JPEG markers to the first start-of-frame, which holds the size.
std::optional<CGSize> jpegSize(const uint8_t* p, size_t n) {
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return std::nullopt;
    // Starts after the two-byte start-of-image marker; from here i stands at the beginning of a
    // marker on each pass.
    size_t i = 2;
    while (i + 1 < n) {
        if (p[i] != 0xFF)
            return std::nullopt;
        while (i < n && p[i] == 0xFF)
            ++i;  // fill bytes
        if (i >= n)
            break;
        uint8_t marker = p[i++];
        // These markers stand alone with no length field, so the next marker follows at once.
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        // Stops at the end of the image, or when the two length bytes would run past the data.
        if (marker == 0xD9 || i + 2 > n)
            break;
        uint16_t length = bigEndian16(p + i);
        // The length counts its own two bytes, so a smaller value is malformed and could not step
        // past the field.
        if (length < 2)
            return std::nullopt;
        // C4, C8 and CC fall inside the start-of-frame range but do not introduce a frame, so they
        // are skipped like other segments.
        bool startOfFrame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (startOfFrame) {
            // i is at the length: two bytes of it, one of sample precision, height at i + 3 and
            // width at i + 5, seven bytes together.
            if (i + 7 > n)
                return std::nullopt;
            return CGSize{static_cast<CGFloat>(bigEndian16(p + i + 5)),
                          static_cast<CGFloat>(bigEndian16(p + i + 3))};
        }
        // Because the length includes itself, this lands on the next marker.
        i += length;
    }
    return std::nullopt;
}

std::optional<NSData> readFile(const fs::path& path) {
    std::error_code error;
    auto size = fs::file_size(path, error);
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (error || size > kMaxImageFileBytes)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file yields empty data here; it is the size parsing that later turns it away.
    if (size > 0 &&
        !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
        return std::nullopt;
    }
    return NSData(std::move(bytes));
}

bool isDoubleScaleName(const fs::path& path) {
    return path.stem().string().ends_with("@2x");
}

std::mutex& cacheMutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, std::shared_ptr<UIImage>, std::less<>>& cache() {
    static std::map<std::string, std::shared_ptr<UIImage>, std::less<>> images;
    return images;
}

}  // namespace

std::optional<CGSize> UIImage::pixelSizeOfImageData(const NSData& data) {
    const uint8_t* p = data.bytes();
    size_t n = data.length();
    std::optional<CGSize> size = pngSize(p, n);
    if (!size)
        size = gifSize(p, n);
    if (!size)
        size = jpegSize(p, n);
    // A header may be well formed and still declare a zero side; such an image is refused.
    if (!size || size->width <= 0 || size->height <= 0)
        return std::nullopt;
    return size;
}

bool UIImage::initWithData(const NSData& data, CGFloat scale) {
    auto size = pixelSizeOfImageData(data);
    if (!size)
        return false;
    // Fields are assigned only once the header has parsed, so a failed call leaves the image as it
    // was.
    data_ = data;
    pixelSize_ = *size;
    // Only two scales exist: 3 becomes 2, and 1.5 or 0 becomes 1, which also keeps size() from
    // dividing by zero.
    scale_ = scale >= 2 ? 2 : 1;
    return true;
}

CGSize UIImage::size() const {
    return {pixelSize_.width / scale_, pixelSize_.height / scale_};
}

std::shared_ptr<UIImage> UIImage::imageWithData(const NSData& data, CGFloat scale) {
    auto image = std::make_shared<UIImage>();
    if (!image->initWithData(data, scale))
        return nullptr;
    return image;
}

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const fs::path& path) {
    auto data = readFile(path);
    if (!data)
        return nullptr;
    auto image = imageWithData(*data, isDoubleScaleName(path) ? 2 : 1);
    if (image)
        image->path_ = path;
    return image;
}

std::shared_ptr<UIImage> UIImage::imageNamed(std::string_view name) {
    const bool doubleScale = UIScreen::mainScreen()->scale() >= 2;
    // The screen scale is part of the key, so "person.png" is cached separately as "person.png@2"
    // and "person.png@1".
    std::string key = std::string(name) + (doubleScale ? "@2" : "@1");
    {
        // The lock covers just the lookup and is not held while the file is read. Two threads may
        // therefore load the same name at once; the later store replaces the earlier one.
        std::lock_guard lock(cacheMutex());
        if (auto it = cache().find(key); it != cache().end())
            return it->second;
    }
    auto bundle = NSBundle::mainBundle();
    std::optional<std::string> path;
    if (doubleScale) {
        fs::path file(name);
        std::string highResolution = file.stem().string() + "@2x" + file.extension().string();
        path = bundle->pathForResource(highResolution, "");
    }
    if (!path)
        path = bundle->pathForResource(name, "");
    // A bare name such as "person" is tried last as a png resource.
    if (!path && fs::path(name).extension().empty()) {
        path = bundle->pathForResource(name, "png");
    }
    if (!path)
        return nullptr;
    auto image = imageWithContentsOfFile(*path);
    if (!image)
        return nullptr;
    // Only successes reach the map, so a name that failed is looked up again on the next call.
    std::lock_guard lock(cacheMutex());
    cache()[key] = image;
    return image;
}

void UIImage::clearCache() {
    std::lock_guard lock(cacheMutex());
    cache().clear();
}
