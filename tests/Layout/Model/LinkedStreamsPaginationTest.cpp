// Text that flows through linked boxes, through the whole pagination: every
// word comes out once, in the order of the chain, whatever order the boxes
// are met in on the page.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Layout/Model/SimpleBox.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Stream/BoundingBoxFinder.h"
#include "PlacedElementsFixture.h"

namespace kzr::Layout {
namespace {

// Each word drawn, with the position of its run.
class WordRecorder : public BBoxFindingStream {
public:
    struct Word {
        std::string text;
        Int64 x, y;
    };
    void AddGlyphs(const PositionedGlyphSpan& glyphs) override {
        std::string word;
        Int64 x = 0;
        for (UInt32 i = 0; i <= glyphs.m_count; ++i) {
            const char c = i < glyphs.m_count ? char(glyphs.m_data[i].m_character) : ' ';
            if (c == ' ') {
                if (!word.empty()) m_words.push_back({word, CurrentX() + x, CurrentY() + glyphs.m_data[0].m_y});
                word.clear();
                continue;
            }
            if (word.empty()) x = glyphs.m_data[i].m_x;
            word.push_back(c);
        }
        BBoxFindingStream::AddGlyphs(glyphs);
    }
    void BeginPage(Int32 width, Int32 height) override {
        ++m_pages;
        BBoxFindingStream::BeginPage(width, height);
    }
    std::vector<Word> m_words;
    int m_pages = 0;
};

std::string WordAt(int i) { return "w" + std::to_string(100 + i); }

struct ChainCase {
    const char* name;
    // Chain position of the box at each place on the page, top to bottom.
    std::vector<int> order;
    int words;
    // Each box's height (points); the last of the chain takes the rest. At
    // 30 pt a box holds two lines of a paragraph of three.
    double height;
};

// The boxes stand one under the other in a 360 pt column (the page has
// 20 pt margins); the first of the chain holds the paragraphs.
TEST(LinkedStreamsPagination, EveryWordComesOutOnceInChainOrder) {
    const ChainCase cases[] = {
        {"two boxes in order", {0, 1}, 30, 60},
        {"three boxes in order", {0, 1, 2}, 45, 30},
        {"the last box of the chain first on the page", {2, 0, 1}, 45, 30},
        {"the chain upside down", {2, 1, 0}, 45, 30},
        {"one box holds it all", {0, 1}, 6, 60},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimpleFlowDocument document;
        const StyleHandle style = PlacedElementsPage(document);
        const int count = int(c.order.size());
        std::vector<SimpleBox*> by_chain(count, nullptr);
        for (int place = 0; place < count; ++place) {
            SimpleBox* box = document.CurrentSection().AddBox(ChildPosition::End());
            box->SetWidth(150);
            box->SetHeight(c.order[place] == count - 1 ? 120 : c.height);
            by_chain[c.order[place]] = box;
        }
        // Three paragraphs of numbered words.
        for (int p = 0; p < 3; ++p) {
            std::string text;
            for (int i = p * c.words / 3; i < (p + 1) * c.words / 3; ++i) text += WordAt(i) + " ";
            by_chain[0]->AddParagraph(ChildPosition::End())->InsertTextRun(text, style, ChildPosition::End());
        }
        for (int i = 1; i < count; ++i) by_chain[0]->AddContentContinuation(*by_chain[i]);

        WordRecorder recorder;
        ASSERT_TRUE(PlacedElementsPaginate(document, recorder));
        // Read back box by box in chain order: a box's words lie in its band
        // of the page; within it, line by line.
        std::vector<double> top(count);
        double y = 20;
        for (int place = 0; place < count; ++place) {
            top[c.order[place]] = y;
            y += c.order[place] == count - 1 ? 120 : c.height;
        }
        std::vector<WordRecorder::Word> words = recorder.m_words;
        auto chain_of = [&](const WordRecorder::Word& w) {
            for (int k = 0; k < count; ++k) {
                const double bottom = top[k] + (k == count - 1 ? 120 : c.height);
                if (w.y > top[k] * 40 && w.y <= bottom * 40) return k;
            }
            return count;
        };
        std::stable_sort(words.begin(), words.end(), [&](const WordRecorder::Word& a, const WordRecorder::Word& b) {
            const int ka = chain_of(a), kb = chain_of(b);
            if (ka != kb) return ka < kb;
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        std::vector<std::string> read, expected;
        for (const WordRecorder::Word& w : words) read.push_back(w.text);
        for (int i = 0; i < c.words; ++i) expected.push_back(WordAt(i));
        EXPECT_EQ(read, expected);
        if (c.words > 6) {
            // The text really went on into the other boxes.
            for (int k = 0; k < count; ++k)
                EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const auto& w) { return chain_of(w) == k; }))
                    << "box " << k << " of the chain is empty";
        }
    }
}

// The chain's content waits for its next box over page ends (and the sweeps
// there): the box three pages on goes on where the first ended.
TEST(LinkedStreamsPagination, TheTextGoesOnInABoxPagesLater) {
    SimpleFlowDocument document;
    const StyleHandle style = PlacedElementsPage(document);
    SimpleBox* first = document.CurrentSection().AddBox(ChildPosition::End());
    first->SetWidth(150);
    first->SetHeight(30);
    // Two pages of empty boxes between: three page ends, three sweeps.
    for (int i = 0; i < 2; ++i) {
        SimpleBox* filler = document.CurrentSection().AddBox(ChildPosition::End());
        filler->SetWidth(150);
        filler->SetHeight(340);
    }
    SimpleBox* next = document.CurrentSection().AddBox(ChildPosition::End());
    next->SetWidth(150);
    next->SetHeight(200);
    std::vector<std::string> expected;
    for (int p = 0; p < 2; ++p) {
        std::string text;
        for (int i = p * 15; i < (p + 1) * 15; ++i) {
            text += WordAt(i) + " ";
            expected.push_back(WordAt(i));
        }
        first->AddParagraph(ChildPosition::End())->InsertTextRun(text, style, ChildPosition::End());
    }
    first->AddContentContinuation(*next);
    WordRecorder recorder;
    ASSERT_TRUE(PlacedElementsPaginate(document, recorder));
    std::vector<std::string> read;
    for (const WordRecorder::Word& w : recorder.m_words) read.push_back(w.text);
    EXPECT_EQ(recorder.m_pages, 4);
    EXPECT_EQ(read, expected);
}

}  // namespace
}  // namespace kzr::Layout
