// The do-nothing handler keeps the interface's rectangle, so a subclass that
// draws paths sees it; the pass-through handler forwards every operation
// unchanged to whatever its Target answers now, and counts them.
#include "Layout/Model/NullContentStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzr::Layout {
namespace {

class NullStreamPathRecorder : public NullContentStream {
public:
    void MoveTo(Int32 dx, Int32 dy) override { Log("m", dx, dy); }
    void LineTo(Int32 dx, Int32 dy) override { Log("l", dx, dy); }
    void ClosePath() override { m_calls.push_back("h"); }
    void SetFillColor(UInt32 color) override { m_calls.push_back("fill " + std::to_string(color)); }
    void PopClip(const StringRef& name) override { m_calls.push_back("popclip " + name.ToString()); }
    void PushOffset(bool relative, double depth) override {
        m_calls.push_back(std::string("offset ") + (relative ? "rel " : "abs ") + std::to_string(depth));
    }
    std::vector<std::string> m_calls;

private:
    void Log(const char* op, Int32 a, Int32 b) {
        m_calls.push_back(std::string(op) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};

TEST(NullContentStreamTest, RectangleArrivesAsItsPath) {
    NullStreamPathRecorder rec;
    rec.Rect(10, 20, 30, 40);
    const std::vector<std::string> expected = {"m 10 20", "l 30 0", "l 0 40", "l -30 0", "l 0 -40", "h", "m -10 -20"};
    EXPECT_EQ(rec.m_calls, expected);
    // Everything else is swallowed.
    rec.SetLineWidth(3);
    rec.PushTransform("t", Common::Matrix2D());
    EXPECT_EQ(rec.m_calls.size(), expected.size());
}

TEST(NullContentStreamTest, PassThroughForwardsAndCounts) {
    NullStreamPathRecorder rec;
    PassThroughContentHandler pass(&rec);
    pass.SetFillColor(0xFF00FF00u);
    pass.MoveTo(1, -2);
    pass.PopClip("c1");
    pass.PushOffset(true, 2.5);
    pass.SetLineWidth(7);  // the recorder ignores it, but it was forwarded
    const std::vector<std::string> expected = {"fill 4278255360", "m 1 -2", "popclip c1", "offset rel 2.500000"};
    EXPECT_EQ(rec.m_calls, expected);
    EXPECT_EQ(pass.ForwardedCount(), 5u);
    // A rectangle is one forwarded call, drawn by the target.
    pass.Rect(0, 0, 5, 5);
    EXPECT_EQ(pass.ForwardedCount(), 6u);
    EXPECT_EQ(rec.m_calls.size(), expected.size() + 7);
}

// A subclass that switches its target between calls.
class PassThroughSwitcher : public PassThroughContentHandler {
public:
    iContentHandler* Target() override { return m_use_second ? m_second : mp_target; }
    iContentHandler* m_second = nullptr;
    bool m_use_second = false;
};

TEST(NullContentStreamTest, TargetIsAskedForEveryCall) {
    NullStreamPathRecorder second;
    PassThroughSwitcher pass;  // no target: the shared null handler
    pass.MoveTo(1, 1);
    pass.m_second = &second;
    pass.m_use_second = true;
    pass.LineTo(2, 3);
    pass.m_use_second = false;
    pass.LineTo(4, 5);
    EXPECT_EQ(second.m_calls, std::vector<std::string>{"l 2 3"});
    EXPECT_EQ(pass.ForwardedCount(), 3u);
}

}  // namespace
}  // namespace kzr::Layout
