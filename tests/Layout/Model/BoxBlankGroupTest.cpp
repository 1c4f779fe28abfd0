// A box whose content is several elements places them through a blank
// group: they follow each other down the box, each against its left edge,
// and none is drawn over another.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/PlacedElementsFixture.h"
#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleImage.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "Layout/Style/ImageDescription.h"

namespace kzr::Layout {
namespace {

// Per baseline the text drawn on it and its leftmost glyph; the image's
// rectangle. One page, in the stream's own coordinates.
class BoxContentRecorder : public BBoxFindingStream {
public:
    struct Line {
        std::string text;
        Int64 x = 0;
    };
    void OnImage(const ImageDescription& image) override {
        m_images.push_back(LayoutRect{SaturateToInt32(CurrentX()), SaturateToInt32(CurrentY()), image.m_width,
                                      image.m_height});
        BBoxFindingStream::OnImage(image);
    }
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        for (UInt32 i = 0; i < glyphs.m_count; ++i) {
            const PositionedGlyph& g = glyphs.m_data[i];
            auto [it, fresh] = m_lines.try_emplace(CurrentY() + g.m_y);
            const Int64 x = CurrentX() + g.m_x;
            if (fresh || x < it->second.x) it->second.x = x;
            if (g.m_character > ' ' && g.m_character < 0x80) it->second.text.push_back(char(g.m_character));
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    std::map<Int64, Line> m_lines;
    std::vector<LayoutRect> m_images;
};

std::string Repeated(const std::string& word, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? " " : "") + word;
    return out;
}

// The baselines of the lines made of `word` only; a line that mixes it
// with other text marks `mixed`.
std::vector<Int64> LinesOf(const BoxContentRecorder& recorder, const std::string& word, bool& mixed) {
    std::vector<Int64> baselines;
    for (const auto& [baseline, line] : recorder.m_lines) {
        if (line.text.find(word) == std::string::npos) continue;
        std::string own;
        while (own.size() < line.text.size()) own += word;
        if (own != line.text) mixed = true;
        baselines.push_back(baseline);
    }
    return baselines;
}

// A 360 x 300 pt box at the top of the body.
SimpleBox* BodyBox(SimpleFlowDocument& document) {
    SimpleBox* box = document.CurrentSection().AddBox(ChildPosition::End());
    if (box == nullptr) return nullptr;
    box->SetWidth(360);
    box->SetHeight(300);
    return box;
}

// 11 pt Liberation Serif reaches 392 units above its baseline.
constexpr Int64 kAscent = 392;

// Two and three paragraphs of about two lines each in a 360 x 300 pt box at
// the top of the body: each paragraph starts below the last line of the one
// before, at the box's left edge, and all of its words are drawn.
TEST(BoxBlankGroup, ParagraphsOfABoxFollowEachOtherDown) {
    const std::vector<std::string> kWords = {"one", "two", "six"};
    for (size_t count : {size_t{2}, size_t{3}}) {
        SCOPED_TRACE(std::to_string(count) + " paragraphs");
        SimpleFlowDocument document;
        const StyleHandle style = PlacedElementsPage(document);
        SimpleBox* box = BodyBox(document);
        ASSERT_NE(box, nullptr);
        for (size_t i = 0; i < count; ++i)
            box->AddParagraph(style, ChildPosition::End())
                ->InsertTextRun(Repeated(kWords[i], 30), style, ChildPosition::End());
        BoxContentRecorder recorder;
        ASSERT_TRUE(PlacedElementsPaginate(document, recorder));
        Int64 left = 0;
        Int64 previous_last = 0;
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(kWords[i]);
            bool mixed = false;
            const std::vector<Int64> lines = LinesOf(recorder, kWords[i], mixed);
            EXPECT_FALSE(mixed) << "drawn on a line of another paragraph";
            ASSERT_GE(lines.size(), 2u);
            size_t drawn = 0;
            for (Int64 baseline : lines) drawn += recorder.m_lines.at(baseline).text.size();
            EXPECT_EQ(drawn, 30 * kWords[i].size());
            const Int64 x = recorder.m_lines.at(lines.front()).x;
            if (i == 0) left = x;
            EXPECT_EQ(x, left);
            if (i > 0) EXPECT_GE(lines.front() - kAscent, previous_last);
            previous_last = lines.back();
        }
    }
}

// A paragraph, an image and a paragraph: the image sits below the first
// paragraph's text and the second paragraph below the image.
TEST(BoxBlankGroup, AnImageBetweenParagraphsTakesItsPlaceInTheBox) {
    SimpleFlowDocument document;
    const StyleHandle style = PlacedElementsPage(document);
    SimpleBox* box = BodyBox(document);
    ASSERT_NE(box, nullptr);
    box->AddParagraph(style, ChildPosition::End())->InsertTextRun(Repeated("one", 30), style, ChildPosition::End());
    SimpleImage* image = box->AddImage(ChildPosition::End());
    ASSERT_NE(image, nullptr);
    image->SetWidth(100);
    image->SetHeight(80);
    box->AddParagraph(style, ChildPosition::End())->InsertTextRun(Repeated("two", 10), style, ChildPosition::End());
    BoxContentRecorder recorder;
    ASSERT_TRUE(PlacedElementsPaginate(document, recorder));
    ASSERT_EQ(recorder.m_images.size(), 1u);
    const LayoutRect picture = recorder.m_images.front();
    ASSERT_EQ(picture.height, 3200);
    bool mixed = false;
    const std::vector<Int64> first = LinesOf(recorder, "one", mixed);
    const std::vector<Int64> second = LinesOf(recorder, "two", mixed);
    EXPECT_FALSE(mixed);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_GE(Int64{picture.y}, first.back());
    EXPECT_GE(second.front() - kAscent, Int64{picture.y} + picture.height);
    EXPECT_EQ(Int64{picture.x}, recorder.m_lines.at(first.front()).x);
}

}  // namespace
}  // namespace kzr::Layout
