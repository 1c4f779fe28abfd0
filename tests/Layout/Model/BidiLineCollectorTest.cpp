// Display order of a collected line: which element copies go into the
// chain, as they are or as pieces of their text, and in what order; the
// text and records gathered from the line's runs.
#include "Layout/Model/BidiLineCollector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/icu/BIDIwrap.h"
#include "Layout/Model/MutableTextRun.h"
#include "Layout/Model/SimpleSignal.h"
#include "Layout/Paginate/ObjectPools.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PoolSet.h"
#include "Layout/Style/SimpleTextStyle.h"

namespace kzr::Layout {
namespace {

// An entry over ASCII text (one byte per code unit).
BidiParagraphEntry BidiEntry(const std::string& text, std::vector<BidiRunRecord> runs) {
    BidiParagraphEntry entry;
    for (char c : text) {
        entry.m_text.push_back(static_cast<UInt8>(c));
        entry.m_bytes.push_back(entry.m_bytes.back() + 1);
    }
    entry.m_runs = std::move(runs);
    return entry;
}

BidiElementInfo BidiText(UInt32 bytes) { return {BidiElementKind::eText, bytes}; }
constexpr BidiElementInfo kBidiTab{BidiElementKind::eTab, 0};
constexpr BidiElementInfo kBidiImage{BidiElementKind::eOther, 0};
constexpr BidiElementInfo kBidiNewLine{BidiElementKind::eLineEnd, 0};

// "3" for element 3 as it is, "3p0+2r" for a reversed piece of 2 bytes at 0.
std::string BidiDescribe(const BidiEmitPlan& plan) {
    std::string out;
    for (const BidiEmitStep& step : plan.m_steps) {
        if (!out.empty()) out += ' ';
        out += std::to_string(step.m_element);
        if (step.m_piece) {
            out += 'p' + std::to_string(step.m_byte_offset) + '+' + std::to_string(step.m_byte_count);
            if (step.m_reversed) out += 'r';
        }
    }
    return out;
}

TEST(BidiLineCollectorCut, TrailingSpaces) {
    const std::pair<const char*, UInt32> cases[] = {{"", 0}, {"   ", 0}, {"ab  ", 2}, {"a b", 3}, {" a", 2}};
    for (const auto& c : cases) EXPECT_EQ(TrailingSpaceCut(BidiEntry(c.first, {}).m_text), c.second) << c.first;
}

TEST(BidiLineCollectorLogical, WholeRunsPiecesAndLateRuns) {
    // One record over the whole run from byte 0: the run goes in as it is,
    // trailing spaces included.
    EXPECT_EQ(BidiDescribe(PlanLogicalOrder(BidiEntry("ab  ", {{0, 4, 0, 0, 0}}), {BidiText(4)})), "0");
    // A record that starts inside the run's text: a piece up to the cut.
    EXPECT_EQ(BidiDescribe(PlanLogicalOrder(BidiEntry("xyz  ", {{0, 5, 0, 3, 0}}), {BidiText(10)})), "0p3+3");
    // A run whose record starts past the cut gives nothing: as a piece it
    // would run to the end of its text and repeat what the next line shows.
    const BidiEmitPlan late = PlanLogicalOrder(BidiEntry("ab  ", {{0, 3, 0, 0, 0}, {3, 1, 2, 0, 0}}),
                                               {BidiText(3), kBidiImage, BidiText(9)});
    EXPECT_EQ(BidiDescribe(late), "0 1");
    EXPECT_EQ(late.m_handed_out, 0);
    // A run without a record is left out; other elements stay.
    EXPECT_EQ(BidiDescribe(PlanLogicalOrder(BidiEntry("ab", {{0, 2, 1, 0, 0}}), {kBidiImage, BidiText(2), BidiText(2)})),
              "0 1");
}

TEST(BidiLineCollectorLogical, RecordsThatDoNotFitAreSkipped) {
    // Past the text, past the elements, or overflowing 32 bits.
    const BidiParagraphEntry entry = BidiEntry("abc", {{0, 9, 0, 0, 0}, {1, 1, 7, 0, 0}, {0xFFFFFFFFu, 2, 1, 0, 0}});
    EXPECT_EQ(BidiDescribe(PlanLogicalOrder(entry, {BidiText(3), BidiText(3)})), "");
    const std::vector<BidiVisualRun> runs = {{1, 0, 3}, {0, 0xFFFFFFFFu, 5}, {0, 2, 9}};
    EXPECT_EQ(BidiDescribe(PlanVisualOrder(entry, {BidiText(3), BidiText(3)}, runs, false)), "");
}

struct BidiVisualCase {
    const char* name;
    const char* text;
    std::vector<BidiRunRecord> records;
    std::vector<BidiElementInfo> elements;
    std::vector<BidiVisualRun> runs;
    bool force;
    const char* order;
    Int64 held;
};

TEST(BidiLineCollectorVisual, OrderOfRunsTabsAndLineEnds) {
    const std::vector<BidiRunRecord> tab_line = {{0, 2, 0, 0, 0}, {2, 1, 1, 0, 0}, {3, 2, 3, 0, 0}};
    const std::vector<BidiElementInfo> tab_elements = {BidiText(2), kBidiTab, kBidiImage, BidiText(2)};
    const std::vector<BidiVisualRun> tab_runs = {{0, 0, 2}, {0, 2, 1}, {0, 3, 2}};
    const BidiVisualCase cases[] = {
        {"right to left over two runs", "abcd", {{0, 2, 0, 0, 1}, {2, 2, 1, 0, 1}}, {BidiText(2), BidiText(2)},
         {{1, 0, 4}}, false, "1p0+2r 0p0+2r", -1},
        {"tab then image", "ab\tcd", tab_line, tab_elements, tab_runs, false, "0p0+2 1 2 3p0+2", -1},
        {"forced lone tab", "ab\tcd", tab_line, tab_elements, tab_runs, true, "0p0+2 2 1 3p0+2", -1},
        {"line end held", "ab", {{0, 2, 0, 0, 1}}, {BidiText(2), kBidiNewLine}, {{1, 0, 2}}, false, "0p0+2r", 1},
        {"run split by the analysis", "abcd", {{0, 4, 0, 0, 0}}, {BidiText(4)}, {{0, 0, 2}, {1, 2, 2}}, false,
         "0p0+2 0p2+2r", -1},
        {"trailing spaces cut", "ab  ", {{0, 4, 0, 0, 1}}, {BidiText(4)}, {{1, 0, 4}}, false, "0p0+2r", -1},
    };
    for (const BidiVisualCase& c : cases) {
        const BidiEmitPlan plan = PlanVisualOrder(BidiEntry(c.text, c.records), c.elements, c.runs, c.force);
        EXPECT_EQ(BidiDescribe(plan), c.order) << c.name;
        EXPECT_EQ(plan.m_held_line_end, c.held) << c.name;
        if (!plan.m_steps.empty()) {
            EXPECT_EQ(plan.m_handed_out, plan.m_steps.front().m_element) << c.name;
        }
    }
}

TEST(BidiLineCollectorEntries, SegmentBreakAddsATab) {
    BidiLineCollector collector;
    collector.AddSegmentBreak();
    collector.AddSegmentBreak();
    const BidiParagraphEntry& entry = collector.CurrentEntry();
    EXPECT_EQ(entry.m_text, (std::vector<UInt16>{9, 9}));
    ASSERT_EQ(entry.m_runs.size(), 2u);
    EXPECT_EQ(entry.m_runs[1].m_start, 1u);
    EXPECT_EQ(entry.m_runs[1].m_length, 1u);
    ASSERT_EQ(entry.m_marks.size(), 2u);
    EXPECT_EQ(entry.m_marks[1].m_position, 1u);
    EXPECT_EQ(entry.m_bytes.size(), 3u);
    collector.ReleaseEntries(false);
    EXPECT_TRUE(collector.Entries().empty());
}

class BidiTestSignal : public MutableSignal {
public:
    BidiTestSignal(PaginationContext& context, Int32 kind) : MutableSignal(nullptr, context) { m_kind = kind; }
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
};

class BidiTestElement : public iMutableElement {
public:
    BidiTestElement(PaginationContext& context, ElementTypeId type) : iMutableElement(nullptr, context), m_type(type) {}
    ElementTypeId GetTypeId() const override { return m_type; }
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext&, iMutableElement*) override { return nullptr; }
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    ElementTypeId m_type;
};

TEST(BidiLineCollectorEntries, ElementKinds) {
    PaginationContextCore core;
    PaginationContext context(core);
    const std::pair<Int32, BidiElementKind> signals[] = {
        {SignalTab, BidiElementKind::eTab},          {SignalTempTab, BidiElementKind::eTab},
        {SignalNewLine, BidiElementKind::eLineEnd},  {SignalPageBreak, BidiElementKind::eLineEnd},
        {SignalNewLineIfNotEmpty, BidiElementKind::eLineEnd},
        {SignalRefTarget, BidiElementKind::eOther},
    };
    for (const auto& s : signals) {
        BidiTestSignal signal(context, s.first);
        EXPECT_EQ(BidiKindOf(&signal), s.second) << s.first;
    }
    BidiTestElement run(context, TypeId::kMutableTextRun);
    BidiTestElement image(context, TypeId::kMutableImage);
    EXPECT_EQ(BidiKindOf(&run), BidiElementKind::eText);
    EXPECT_EQ(BidiKindOf(&image), BidiElementKind::eOther);
    EXPECT_EQ(BidiKindOf(nullptr), BidiElementKind::eOther);
}

// The element chain a collected line turns into: what is kept, cut,
// reversed and moved, and the text gathered from runs.

// A signal of any kind from a pool of its own; kind 1 stands in for an
// inline element that is neither text, tab nor line end.
class ChainTestSignal final : public MutableSignal {
public:
    ChainTestSignal(MutableObjectPool* pool, PaginationContext& context, Int32 kind, std::string name)
        : MutableSignal(pool, context), m_name(std::move(name)) {
        m_kind = kind;
    }
    iConstElement* FirstChild() override { return nullptr; }
    iMutableElement* Clone(PaginationContext& context, iMutableElement*) override;
    ResultBox& PlaceContent(PaginationContext&, ResultBox& result) override { return result; }
    std::string m_name;
    SpecificObjectPoolManager<ChainTestSignal>* m_manager = nullptr;
};

ChainTestSignal* MakeChainSignal(SpecificObjectPoolManager<ChainTestSignal>& manager, PaginationContext& context,
                                 Int32 kind, const std::string& name) {
    MutableObjectPool& block = manager.FindFreePool();
    auto* made = ::new (block.Allocate()) ChainTestSignal(&block, context, kind, name);
    made->m_manager = &manager;
    return made;
}

iMutableElement* ChainTestSignal::Clone(PaginationContext& context, iMutableElement*) {
    return MakeChainSignal(*m_manager, context, m_kind, m_name + "'");
}

class BidiLineChainTest : public ::testing::Test {
protected:
    BidiLineChainTest() {
        m_core.m_pools = &m_pools;
        m_rtl.SetRightToLeft(true);
    }

    MutableTextRun* Run(const std::string& text, const iTextStyle* style = nullptr) {
        RunTextBufferRef buffer = RunTextBuffer::Make(text);
        const std::string_view view = buffer->Text();
        return MutableTextRun::MakeForText(m_context, nullptr, nullptr, style, nullptr, buffer, view);
    }
    ChainTestSignal* Signal(Int32 kind, const std::string& name) {
        return MakeChainSignal(m_signals, m_context, kind, name);
    }
    // Registers the run and collects all its spans, as the line builder does
    // for a run placed whole.
    void Collect(MutableTextRun* run, bool force = false) {
        m_collector.AddElement(m_context, *run);
        run->State().SetCursor(run->State().SpanCount());
        m_collector.AddRunText(m_context, *run, 0, force);
    }

    // "text" for a run (with "~" when reversed), the name for a signal.
    static std::string Describe(const iConstElement* chain) {
        std::string out;
        for (const iConstElement* e = chain; e; e = e->Next()) {
            if (!out.empty()) out += '|';
            if (BidiKindOf(e) == BidiElementKind::eText) {
                const auto* run = static_cast<const MutableTextRun*>(e);
                out += std::string(run->Text()) + (run->Reversed() ? "~" : "");
            } else {
                out += static_cast<const ChainTestSignal*>(e)->m_name;
            }
            if (out.size() > 400) break;  // a looped chain must not hang the test
        }
        return out;
    }

    PoolManagerSet m_pools;
    PaginationContextCore m_core;
    PaginationContext m_context{m_core};
    SpecificObjectPoolManager<ChainTestSignal> m_signals;
    SimpleTextStyle m_rtl;
    BidiLineCollector m_collector;
    BidiWrap m_bidi;
};

TEST_F(BidiLineChainTest, LeftToRightLinesKeepTheirOrderUnlessForced) {
    Collect(Run("plain text  "));
    const std::vector<iMutableElement*> copies = m_collector.CurrentEntry().m_elements;
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(m_collector.ReorderLine(m_context, m_bidi, false), nullptr);
    EXPECT_FALSE(copies[0]->IsValid()) << "the copies of a line left in logical order are released";
    EXPECT_TRUE(m_collector.Entries().empty());

    // Forced: the copy goes into the chain as it is, trailing spaces kept.
    Collect(Run("plain text  "));
    iMutableElement* copy = m_collector.CurrentEntry().m_elements[0];
    iMutableElement* chain = m_collector.ReorderLine(m_context, m_bidi, true);
    EXPECT_EQ(chain, copy);
    EXPECT_EQ(Describe(chain), "plain text  ");
}

TEST_F(BidiLineChainTest, RightToLeftTextOverTwoRunsComesOutReversed) {
    // Two Hebrew runs of two letters each (two bytes a letter), one after the other on the line.
    MutableTextRun* first = Run("\xD7\x90\xD7\x91", &m_rtl);
    MutableTextRun* second = Run("\xD7\x92\xD7\x93", &m_rtl);
    first->SetSibling(second);
    Collect(first);
    Collect(second);
    const BidiParagraphEntry& entry = m_collector.CurrentEntry();
    ASSERT_EQ(entry.m_runs.size(), 2u);
    EXPECT_EQ(entry.m_bytes.back(), 8u);
    iMutableElement* chain = m_collector.ReorderLine(m_context, m_bidi, false);
    EXPECT_EQ(Describe(chain), "\xD7\x92\xD7\x93~|\xD7\x90\xD7\x91~");
}

TEST_F(BidiLineChainTest, LineEndComesLastAndThePendingRunAfterIt) {
    // A Hebrew word, a line break, and the run the next line starts with.
    MutableTextRun* hebrew = Run("\xD7\x90\xD7\x91", &m_rtl);
    ChainTestSignal* line_end = Signal(SignalNewLine, "NL");
    MutableTextRun* next = Run("\xD7\x92 \xD7\x93", &m_rtl);
    hebrew->SetSibling(line_end);
    line_end->SetSibling(next);
    Collect(hebrew);
    EXPECT_EQ(m_collector.PendingRun(), line_end);
    m_collector.AddElement(m_context, *line_end);
    EXPECT_EQ(m_collector.PendingRun(), next);
    iMutableElement* chain = m_collector.ReorderLine(m_context, m_bidi, false);
    EXPECT_EQ(Describe(chain), "\xD7\x90\xD7\x91~|NL'|" + std::string(next->Text()));
    ASSERT_FALSE(m_collector.HandedOut().empty());
    EXPECT_EQ(m_collector.HandedOut().back(), next);
}

TEST_F(BidiLineChainTest, ALoneTabRunIsReversedOnlyWhenForced) {
    for (bool force : {false, true}) {
        BidiParagraphEntry& entry = m_collector.CurrentEntry();
        entry.m_text = {0x09};
        entry.m_bytes = {0, 0};
        entry.m_runs = {{0, 1, 0, 0, 0}};
        entry.m_elements = {Signal(SignalTab, "tab"), Signal(SignalNone, "image")};
        iMutableElement* head = nullptr;
        iMutableElement* tail = nullptr;
        iMutableElement* held = nullptr;
        m_collector.EmitVisualOrder(m_context, entry, {{0, 0, 1}}, head, tail, held, force);
        m_collector.FinishLineChain(head, tail, held);
        EXPECT_EQ(Describe(head), force ? "image|tab" : "tab|image") << force;
        m_collector.ReleaseEntries(true);
    }
}

TEST_F(BidiLineChainTest, RecordsPointingTwiceAtOneElementCannotLoopTheChain) {
    BidiParagraphEntry& entry = m_collector.CurrentEntry();
    entry.m_text = {0x09, 0x09};
    entry.m_bytes = {0, 0, 0};
    // Two visual runs that both start at the same tab.
    entry.m_runs = {{0, 1, 0, 0, 0}, {1, 1, 0, 0, 0}};
    entry.m_elements = {Signal(SignalTab, "tab")};
    iMutableElement* head = nullptr;
    iMutableElement* tail = nullptr;
    iMutableElement* held = nullptr;
    m_collector.EmitVisualOrder(m_context, entry, {{0, 0, 1}, {1, 0, 1}}, head, tail, held, false);
    m_collector.FinishLineChain(head, tail, held);
    EXPECT_EQ(Describe(head), "tab");
}

TEST_F(BidiLineChainTest, CollectedTextMarksDirectionChangesAndTabs) {
    MutableTextRun* latin = Run("ab");
    ChainTestSignal* tab = Signal(SignalTab, "tab");
    MutableTextRun* hebrew = Run("\xD7\x90\xF0\x9F\x98\x80", &m_rtl);  // a Hebrew letter and an emoji (surrogate pair)
    latin->SetSibling(tab);
    tab->SetSibling(hebrew);
    Collect(latin);
    m_collector.AddElement(m_context, *tab);
    Collect(hebrew);
    const BidiParagraphEntry& entry = m_collector.CurrentEntry();
    EXPECT_EQ(entry.m_text, (std::vector<UInt16>{'a', 'b', 0x09, 0x05D0, 0xD83D, 0xDE00}));
    // Both units of the pair record the offset after the code point.
    EXPECT_EQ(entry.m_bytes, (std::vector<UInt32>{0, 1, 2, 2, 4, 8, 8}));
    ASSERT_EQ(entry.m_marks.size(), 3u);
    EXPECT_EQ(entry.m_marks[0].m_direction, 0);
    EXPECT_EQ(entry.m_marks[1].m_position, 2u);  // the tab's own
    EXPECT_EQ(entry.m_marks[2].m_direction, 1);
    EXPECT_EQ(entry.m_marks[2].m_position, 3u);
    ASSERT_EQ(entry.m_runs.size(), 3u);
    EXPECT_EQ(entry.m_runs[2].m_element_index, 2u);
    EXPECT_EQ(entry.m_runs[2].m_length, 3u);
    EXPECT_EQ(entry.m_elements.size(), 3u);
}

TEST_F(BidiLineChainTest, MalformedUtf8StillAdvances) {
    Collect(Run(std::string("a\xE2\x82", 3)));
    const BidiParagraphEntry& entry = m_collector.CurrentEntry();
    EXPECT_EQ(entry.m_text, (std::vector<UInt16>{'a', 0xFFFD, 0xFFFD}));
    EXPECT_EQ(entry.m_bytes.back(), 3u);
}

}  // namespace
}  // namespace kzr::Layout
