// The drawing helpers: the QR painter's squares and where they land under
// each orientation, the hidden-mark pen, and the comment area marker.
#include "Layout/Stream/ContentDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Layout/Style/SimpleTextStyle.h"
#include "Layout/Stream/StreamTestLog.h"

namespace kzr::Layout {
namespace {

using stream_test::CallLog;

// A 21-module symbol, dark only at the given cells (x, y).
std::vector<UInt8> DrawingSymbol(std::initializer_list<std::pair<UInt32, UInt32>> dark) {
    std::vector<UInt8> modules(21 * 21, 0);
    for (auto [x, y] : dark) modules[y * 21 + x] = 1;
    return modules;
}

TEST(ContentDrawingQr, SquareModulesAndPenFollowTheSymbolSize) {
    const std::vector<UInt8> modules = DrawingSymbol({{0, 0}, {20, 0}, {3, 5}});
    const QrSymbol symbol{21, modules.data()};
    CallLog log;
    DrawQrCode(log, 29.0, symbol, 0xFFFFFFFFu, 0xFF000000u, 0, 4);
    // 29 pt is 1160 units; 21 + 2 x 4 modules make each module 40 units, and
    // the modules start 160 units in.
    const std::vector<std::string> expected = {
        "SetFillColor FFFFFFFF", "SetLineWidth 0",      "SetStrokeColor 00000000", "Rect 0 0 1160 1160",
        "MoveTo 160 160",        "SetFillColor FF000000", "Rect 0 0 40 40",          "Rect 800 0 40 40",
        "Rect 120 200 40 40",    "SetFillColor 00000000",
    };
    EXPECT_EQ(log.calls, expected);
}

TEST(ContentDrawingQr, OrientationsTurnTheSymbol) {
    // Module (0, 0) of the symbol lands in the cell each turn takes it to.
    const std::vector<UInt8> modules = DrawingSymbol({{0, 0}});
    const QrSymbol symbol{21, modules.data()};
    const char* cells[] = {"Rect 0 0 40 40", "Rect 0 800 40 40", "Rect 800 800 40 40", "Rect 800 0 40 40",
                           "Rect 0 0 40 40"};
    const Int32 orientations[] = {0, 1, 2, 3, 9};
    for (int i = 0; i < 5; ++i) {
        CallLog log;
        DrawQrCode(log, 29.0, symbol, 0, 0xFF000000u, orientations[i], 4);
        ASSERT_EQ(log.calls.size(), 8u);
        EXPECT_EQ(log.calls[6], cells[i]) << "orientation " << orientations[i];
    }
}

TEST(ContentDrawingQr, SizesFromTemplatesCannotOverflow) {
    const std::vector<UInt8> modules = DrawingSymbol({{20, 20}});
    const QrSymbol symbol{21, modules.data()};
    const double sizes[] = {1e300, -1e300, std::nan(""), std::numeric_limits<double>::infinity(), 0.0};
    for (double size : sizes) {
        CallLog log;
        DrawQrCode(log, size, symbol, 0, 0xFF000000u, 0, 1000000000);
        EXPECT_EQ(log.calls.size(), 8u) << size;
    }
    // No symbol: the background alone.
    CallLog empty;
    DrawQrCode(empty, 10.0, QrSymbol{}, 0, 0, 0, 0);
    EXPECT_EQ(empty.calls.size(), 7u);
}

TEST(ContentDrawingPen, HiddenMarkPenScalesWithTheFontSize) {
    SimpleTextStyle style;
    style.SetFontSize(10.0);
    CallLog log;
    EXPECT_DOUBLE_EQ(SetHiddenMarkPen(log, style), 0.35);
    const std::vector<std::string> expected = {"SetLineWidth 14",   "SetStrokeColor FF000000", "SetLineJoin 1",
                                               "SetLineEndCap 1",   "SetLineStartCap 1",       "SetFillColor FF000000"};
    EXPECT_EQ(log.calls, expected);
}

TEST(ContentDrawingComment, MarkerTextThenBoxOfKind16) {
    CallLog log;
    const Int32 rect[4] = {1, -2, 300, 40};
    MarkCommentBox(log, 7, rect);
    MarkCommentBox(log, -2147483647 - 1, rect);
    const std::vector<std::string> expected = {"Signal '{{comment_bb}}7'", "OnBoundingBox 1 -2 300 40 16",
                                               "Signal '{{comment_bb}}-2147483648'", "OnBoundingBox 1 -2 300 40 16"};
    EXPECT_EQ(log.calls, expected);
}

}  // namespace
}  // namespace kzr::Layout
