// libjpeg reports errors through a callback that must not return; it jumps back to the call with
// longjmp, so the functions that call into libjpeg hold nothing that needs destroying between the
// setjmp and the calls (buffers are owned by the caller).
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

#include "UIKit/UIImageScaling.h"
#include "UIKit/UISeam.h"

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void jumpOnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

// Warnings (a damaged but readable picture) are not printed on the terminal.
void quiet(j_common_ptr, int) {}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // width * height * 3
    int orientation = 1;             // Exif: 1 as stored, 2 to 8 mirrored and/or turned
};

// The Exif orientation (tag 0x0112 of the first image directory), 1 when there is none or the
// block cannot be read. Every offset is checked against the block's length.
int exifOrientation(const unsigned char* data, unsigned length) {
    if (length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return 1;
    const unsigned char* tiff = data + 6;
    const unsigned size = length - 6;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    const auto u16 = [&](unsigned at) -> unsigned {
        return little ? tiff[at] | (tiff[at + 1] << 8) : (tiff[at] << 8) | tiff[at + 1];
    };
    const auto u32 = [&](unsigned at) -> unsigned {
        return little ? u16(at) | (u16(at + 2) << 16) : (u16(at) << 16) | u16(at + 2);
    };
    const unsigned directory = u32(4);
    if (directory > size - 2)
        return 1;
    const unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        const unsigned entry = directory + 2 + i * 12;
        if (entry > size - 12)
            return 1;
        if (u16(entry) == 0x0112) {
            const unsigned value = u16(entry + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

// The pixels as they are meant to be seen: Exif orientations 2 to 8 undone.
Pixels upright(Pixels in) {
    if (in.orientation <= 1 || in.orientation > 8)
        return in;
    const bool swap = in.orientation >= 5;
    Pixels out;
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.rgb.resize(in.rgb.size());
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            // The source pixel shown at (x, y), for each of the seven transforms.
            int sx = x, sy = y;
            switch (in.orientation) {
                case 2:
                    sx = in.width - 1 - x;
                    break;
                case 3:
                    sx = in.width - 1 - x;
                    sy = in.height - 1 - y;
                    break;
                case 4:
                    sy = in.height - 1 - y;
                    break;
                case 5:
                    sx = y;
                    sy = x;
                    break;
                case 6:
                    sx = y;
                    sy = in.height - 1 - x;
                    break;
                case 7:
                    sx = in.width - 1 - y;
                    sy = in.height - 1 - x;
                    break;
                case 8:
                    sx = in.width - 1 - y;
                    sy = x;
                    break;
                default:
                    break;
            }
            const unsigned char* from = &in.rgb[(static_cast<size_t>(sy) * in.width + sx) * 3];
            unsigned char* to = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
        }
    }
    return out;
}

// Decodes at 1/1, 1/2, 1/4 or 1/8: the smallest reduction whose longer side is still at least
// minSide. False for anything that is not a readable JPEG.
bool decode(const NSData& image, int minSide, Pixels& out) {
    jpeg_decompress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.emit_message = quiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, image.bytes(), static_cast<unsigned long>(image.length()));
    // The Exif block, for the orientation a camera stores instead of turning the pixels.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const long long pixels = static_cast<long long>(info.image_width) * info.image_height;
    if (pixels <= 0 || pixels > UIJPEGImageScaler::kMaxPixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const unsigned longer = std::max(info.image_width, info.image_height);
    unsigned denominator = 1;
    while (denominator < 8 && longer / (denominator * 2) >= static_cast<unsigned>(minSide))
        denominator *= 2;
    info.scale_num = 1;
    info.scale_denom = denominator;
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.rgb.data() + static_cast<size_t>(info.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    out.orientation = 1;
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1)
            out.orientation = exifOrientation(m->data, m->data_length);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Area average: each pixel of the result is the mean of the source pixels it covers, which keeps
// a reduced photo smooth where dropping pixels would make it grainy.
Pixels shrink(const Pixels& in, int width, int height) {
    Pixels out;
    out.width = width;
    out.height = height;
    out.rgb.resize(static_cast<size_t>(width) * height * 3);
    std::vector<unsigned long> sums(static_cast<size_t>(width) * 3);
    std::vector<unsigned long> counts(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        const int y0 = static_cast<int>(static_cast<long long>(y) * in.height / height);
        const int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * in.height / height));
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        for (int sy = y0; sy < y1; ++sy) {
            const unsigned char* row = in.rgb.data() + static_cast<size_t>(sy) * in.width * 3;
            for (int x = 0; x < width; ++x) {
                const int x0 = static_cast<int>(static_cast<long long>(x) * in.width / width);
                const int x1 = std::max(
                    x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * in.width / width));
                for (int sx = x0; sx < x1; ++sx) {
                    sums[x * 3] += row[sx * 3];
                    sums[x * 3 + 1] += row[sx * 3 + 1];
                    sums[x * 3 + 2] += row[sx * 3 + 2];
                }
                counts[x] += static_cast<unsigned long>(x1 - x0);
            }
        }
        unsigned char* outRow = out.rgb.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                outRow[x * 3 + c] = static_cast<unsigned char>(sums[x * 3 + c] / counts[x]);
        }
    }
    return out;
}

// The JPEG bytes land in a buffer libjpeg allocates; it is freed here whatever happens.
bool encode(const Pixels& pixels, int quality, std::vector<uint8_t>& out) {
    jpeg_compress_struct info;
    ErrorManager errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnError;
    errors.base.emit_message = quiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(pixels.width);
    info.image_height = static_cast<JDIMENSION>(pixels.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    // Smaller files for the same picture: the message is what is short of room.
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(pixels.rgb.data() +
                                        static_cast<size_t>(info.next_scanline) * pixels.width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

UISeam<UIImageScaler, UIJPEGImageScaler>& scalerSeam() {
    static UISeam<UIImageScaler, UIJPEGImageScaler> seam;
    return seam;
}

}  // namespace

std::optional<NSData> UIJPEGImageScaler::scaledJPEG(const NSData& image, int maxSide, int quality) {
    if (maxSide < 1 || quality < 1 || quality > 100 || image.length() < 3)
        return std::nullopt;
    const uint8_t* p = image.bytes();
    if (p[0] != 0xFF || p[1] != 0xD8 || p[2] != 0xFF)
        return std::nullopt;
    Pixels decoded;
    if (!decode(image, maxSide, decoded))
        return std::nullopt;
    // Written again without its Exif block, so the turn goes into the pixels.
    decoded = upright(std::move(decoded));
    const int longer = std::max(decoded.width, decoded.height);
    Pixels scaled;
    if (longer > maxSide) {
        const auto side = [&](int length) {
            return std::max(1, static_cast<int>(static_cast<long long>(length) * maxSide / longer));
        };
        scaled = shrink(decoded, side(decoded.width), side(decoded.height));
    } else {
        scaled = std::move(decoded);
    }
    std::vector<uint8_t> bytes;
    if (!encode(scaled, quality, bytes))
        return std::nullopt;
    return NSData(std::move(bytes));
}

std::shared_ptr<UIImageScaler> UIImageScalerInUse() {
    return scalerSeam().get();
}

void UISetImageScaler(std::shared_ptr<UIImageScaler> scaler) {
    scalerSeam().set(std::move(scaler));
}
