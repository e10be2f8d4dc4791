// Making a picture smaller with libjpeg: the size asked for, the shape kept, what is not a JPEG
// refused, and a camera's Exif orientation turned into the pixels (the Exif block does not
// survive the re-encoding, so a turned photo would otherwise arrive on its side).
#include <gtest/gtest.h>

#include "Classes/ContactFixtures.h"
#include "Classes/LargeJPEG.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageScaling.h"

TEST(PictureShrinking, ScalesToTheSideAskedForKeepsTheShapeAndTurnsUpright) {
    struct Case {
        int width, height, orientation, maxSide;
        CGSize expected;
        const char* why;
    } cases[] = {
        {400, 300, 0, 100, {100, 75}, "landscape, longer side to 100"},
        {300, 400, 0, 100, {75, 100}, "portrait"},
        {400, 300, 0, 1000, {400, 300}, "never made larger"},
        {400, 300, 6, 100, {75, 100}, "Exif 6: stored on its side, turned a quarter clockwise"},
        {400, 300, 8, 100, {75, 100}, "Exif 8: a quarter anticlockwise"},
        {400, 300, 3, 100, {100, 75}, "Exif 3: upside down, the shape stays"},
    };
    UIJPEGImageScaler scaler;
    for (const auto& c : cases) {
        auto smaller =
            scaler.scaledJPEG(largeJPEG(c.width, c.height, 90, c.orientation), c.maxSide, 80);
        ASSERT_TRUE(smaller) << c.why;
        EXPECT_EQ(UIImage::pixelSizeOfImageData(*smaller), std::optional(c.expected)) << c.why;
    }
    EXPECT_FALSE(scaler.scaledJPEG(fixtures::picture(1000), 100, 80)) << "not a JPEG";
    const unsigned char broken[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12, 0x34, 0x56};
    EXPECT_FALSE(scaler.scaledJPEG(NSData(broken, sizeof broken), 32, 80))
        << "a JPEG's start and nothing readable after it";
}
