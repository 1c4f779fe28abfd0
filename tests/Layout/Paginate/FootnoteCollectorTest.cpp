/*
 * Feeds a collector drawing calls, direct references and runs attached to floats, then checks that
 * just the references are kept, in the order they arrived, and that the flag follows the
 * inserters. The second test places a start callback on a bare context and reads the note number
 * back from the shared core.
 */
#include "Layout/Paginate/FootnoteCollector.h"

#include <gtest/gtest.h>

#include "Layout/Model/iFloatingContentInserter.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/ResultBox.h"
#include "Layout/Stream/ContentBufferSink.h"

namespace kzr::Layout {
namespace {

struct CollectorTestInserter : iFloatingContentInserter {
    explicit CollectorTestInserter(bool obstruction) : m_obstruction(obstruction) {}
    void InsertFloat(FloatManager&, ContentBlock&) override {}
    bool IsObstruction() const override { return m_obstruction; }
    bool m_obstruction;
};

TEST(FootnoteCollector, KeepsReferencesOfNestedRunsAndTheirObstruction) {
    // Made-up addresses that serve as identities; the test compares them and never dereferences
    // them.
    auto* a = reinterpret_cast<iContentNode*>(0x1000);
    auto* b = reinterpret_cast<iContentNode*>(0x2000);
    ContentBufferSink nested;
    nested.LineTo(5, 5);
    nested.AddReference(b, 7);
    FootnoteCollector collector;
    collector.LineTo(1, 1);
    collector.AddReference(a, 3);
    CollectorTestInserter quiet(false);
    const ContentBufferSink& recorded = nested;
    collector.AddAttachedElements(&quiet, recorded.SavedStream(false));
    // The quiet inserter leaves the flag down, though the reference in its run is still collected.
    EXPECT_FALSE(collector.Flag());
    CollectorTestInserter obstructing(true);
    // An empty run is enough to raise the flag, so it depends on the inserter's answer and not on
    // content.
    collector.AddAttachedElements(&obstructing, ElementSpan{});
    EXPECT_TRUE(collector.Flag());
    ASSERT_EQ(2u, collector.Entries().size());
    EXPECT_EQ(a, collector.Entries()[0].first);
    EXPECT_EQ(3, collector.Entries()[0].second);
    EXPECT_EQ(b, collector.Entries()[1].first);
    EXPECT_EQ(7, collector.Entries()[1].second);
}

TEST(FootnoteCollector, StartCallbackMakesItsNoteCurrent) {
    PaginationContextCore core;
    PaginationContext context(core);
    core.m_pagination_state.m_footnote_counter = 2;
    FootnoteStartCallback callback(11);
    ResultBox result;
    callback.Place(&context, nullptr, result);
    EXPECT_EQ(11, core.m_pagination_state.m_footnote_counter);
    EXPECT_EQ(1u, core.m_pagination_state.m_counters[0]);
    EXPECT_EQ(UInt32(ResultBox::ZeroSizeContent), result.m_flags);
}

}  // namespace
}  // namespace kzr::Layout
