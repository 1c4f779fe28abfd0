// A QR image is measured and drawn from one choice of mode and version: an
// image as wide in points as it measures in modules draws 1 pt modules.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Layout/Model/MutableLeafElements.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/QRCodeSize.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Stream/StreamTestLog.h"

namespace kzr::Layout {
namespace {

struct DrawnSymbol {
    UInt32 background = 0;     // squares of the image's full width
    UInt32 modules = 0;        // module squares of 1 pt (40 units)
    UInt32 other_squares = 0;  // anything else: a symbol of another size
    UInt32 images = 0;         // drawn as a plain image instead
};

DrawnSymbol Draw(const SimpleImage& image) {
    stream_test::CallLog log;
    EmitLeafImage(image, log);
    DrawnSymbol drawn;
    const int full = static_cast<int>(image.GetWidth() * 40);
    for (const std::string& call : log.calls) {
        if (call.rfind("OnImage", 0) == 0) ++drawn.images;
        int x = 0, y = 0, w = 0, h = 0;
        if (std::sscanf(call.c_str(), "Rect %d %d %d %d", &x, &y, &w, &h) != 4) continue;
        if (w == full && h == full) ++drawn.background;
        else if (w == 40 && h == 40) ++drawn.modules;
        else ++drawn.other_squares;
    }
    return drawn;
}

TEST(TemplateQrSize, TheDrawnSymbolHasTheMeasuredSize) {
    struct Case {
        const char* name;
        std::string text;  // stored as a number when not_a_string
        bool not_a_string;
        double level;
        UInt32 modules;  // measured, quiet zone of 4 on each side included
    };
    const double five = 5;
    const Case cases[] = {
        // These two were sized as a symbol and drawn as an image.
        {"empty text", "", false, 2, 21 + 8},
        {"entry that is no string", "", true, 2, 21 + 8},
        {"alphanumeric", "HELLO", false, 1, 21 + 8},
        {"digits one past version 1", std::string(42, '7'), false, 0, 25 + 8},
        {"bytes at capacity", std::string(2953, 'x'), false, 0, 177 + 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleImage image;
        image.SetProperty(Prop::QRCodeData,
                          c.not_a_string ? PropertyValue::Number(five) : PropertyValue::String(StringRef(c.text)), -1);
        image.SetProperty(Prop::ECCLevel, PropertyValue::Number(c.level), -1);
        ASSERT_EQ(image.GetQRCodeModules(), c.modules);
        image.SetWidth(c.modules);
        image.SetHeight(c.modules);

        StringRef text;
        int level = 0;
        Int64 zone = 0;
        ASSERT_TRUE(image.GetQRCodeSettings(text, level, zone));
        std::vector<UInt8> symbol;
        ASSERT_EQ(EncodeQRCode(text, level, symbol), c.modules - 2 * zone);
        UInt32 dark = 0;
        for (UInt8 m : symbol) dark += m;

        const DrawnSymbol drawn = Draw(image);
        EXPECT_EQ(drawn.images, 0u);
        EXPECT_EQ(drawn.background, 1u);
        EXPECT_EQ(drawn.other_squares, 0u);
        EXPECT_EQ(drawn.modules, dark);
    }
}

// A text no symbol holds measures as its quiet zone and draws nothing; one
// character less fits the largest symbol.
TEST(TemplateQrSize, ATextPastEveryVersionDrawsNothing) {
    for (int level = 0; level < 4; ++level) {
        static constexpr UInt32 kDigitCapacity[4] = {7089, 5596, 3993, 3057};
        SCOPED_TRACE(level);
        const double stored_level = level;
        const std::string fits(kDigitCapacity[level], '1');
        EXPECT_EQ(QRCodeSymbolSize(StringRef(fits), level), 177u);
        const std::string too_long = fits + "1";
        std::vector<UInt8> symbol{1};
        EXPECT_EQ(QRCodeSymbolSize(StringRef(too_long), level), 0u);
        EXPECT_EQ(EncodeQRCode(StringRef(too_long), level, symbol), 0u);
        EXPECT_TRUE(symbol.empty());

        SimpleImage image;
        image.SetProperty(Prop::QRCodeData, PropertyValue::String(StringRef(too_long)), -1);
        image.SetProperty(Prop::ECCLevel, PropertyValue::Number(stored_level), -1);
        EXPECT_EQ(image.GetQRCodeModules(), 8u);
        image.SetWidth(40);
        image.SetHeight(40);
        const DrawnSymbol drawn = Draw(image);
        EXPECT_EQ(drawn.images + drawn.background + drawn.modules + drawn.other_squares, 0u);
    }
}

}  // namespace
}  // namespace kzr::Layout
