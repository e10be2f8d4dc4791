#pragma once
// A real JPEG of a photo's size, made with libjpeg from a gradient with grain, which compresses
// about as badly as a photo does (a flat picture would be tiny and prove nothing).
#include <jpeglib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Foundation/NSData.h"

// orientation: an Exif orientation (2 to 8) to store with it, as a camera does; 0 for none.
inline NSData largeJPEG(int width, int height, int quality = 92, int orientation = 0) {
    std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (orientation > 0) {
        // "Exif\0\0", a little-endian TIFF header, one directory with the orientation tag.
        const unsigned char exif[] = {'E', 'x',  'i',  'f', 0,
                                      0,   'I',  'I',  42,  0,
                                      8,   0,    0,    0,   1,
                                      0,   0x12, 0x01, 3,   0,
                                      1,   0,    0,    0,   static_cast<unsigned char>(orientation),
                                      0,   0,    0,    0,   0,
                                      0,   0};
        jpeg_write_marker(&info, JPEG_APP0 + 1, exif, sizeof exif);
    }
    uint32_t state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = static_cast<int>(state & 63) - 32;
            row[x * 3] = static_cast<unsigned char>(std::clamp(x * 255 / width + grain, 0, 255));
            row[x * 3 + 1] =
                static_cast<unsigned char>(std::clamp(y * 255 / height + grain, 0, 255));
            row[x * 3 + 2] = static_cast<unsigned char>(std::clamp(128 + grain, 0, 255));
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    NSData data(buffer, size);
    std::free(buffer);
    return data;
}
