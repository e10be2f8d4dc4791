// Pictures that libjpeg cannot read, made smaller through Qt's readers: a PNG (the QR code's, a
// real PNG written by our own writer) comes out a JPEG of the size asked for; a JPEG still goes
// through libjpeg; bytes no reader knows are refused.
#include <gtest/gtest.h>

#include "Classes/CardletQRCode.h"
#include "Classes/ContactFixtures.h"
#include "Classes/LargeJPEG.h"
#include "Qt/QtImageScaler.h"
#include "UIKit/UIImage.h"

TEST(QtImageScaler, MakesPNGAndJPEGSmallerAndRefusesTheUnreadable) {
    const auto code = CardletQRCodeForText("BEGIN:VCARD\r\nFN:Ann Lee\r\nEND:VCARD\r\n");
    ASSERT_TRUE(code);
    const auto png = CardletQRCodePNG(*code, 10);
    const NSData pngData(png.data(), png.size());
    const auto pngSize = UIImage::pixelSizeOfImageData(pngData);
    ASSERT_TRUE(pngSize);
    QtImageScaler scaler;
    struct Case {
        NSData picture;
        int maxSide;
        std::optional<CGSize> expected;
        const char* why;
    } cases[] = {
        {pngData, 100, CGSize{100, 100}, "a square PNG to 100"},
        {largeJPEG(400, 300), 100, CGSize{100, 75}, "a JPEG, through libjpeg"},
        {fixtures::picture(4000), 100, std::nullopt, "a PNG signature and noise"},
    };
    for (const auto& c : cases) {
        auto smaller = scaler.scaledJPEG(c.picture, c.maxSide, 80);
        ASSERT_EQ(smaller.has_value(), c.expected.has_value()) << c.why;
        if (!smaller)
            continue;
        EXPECT_EQ(smaller->bytes()[0], 0xFF) << c.why << ": a JPEG";
        EXPECT_EQ(UIImage::pixelSizeOfImageData(*smaller), c.expected) << c.why;
    }
}
