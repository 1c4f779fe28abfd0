// The undo log: nothing is recorded, yet the log is made, cleared, detached
// from pages and freed without leaving anything behind.
#include "PageModel/ZQUndo.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQVis.h"

using namespace kzr::PageModel;

namespace {

// Drives an undo log through its life: edits that record nothing, records pushed by hand,
// clearing, detaching a page and freeing. Each test gets a new log on a freshly started library,
// and the log is freed before the library is shut down. Push supplies filled records, some owning
// heap memory, so the tests can see what the log keeps and what it releases.
class ZQUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shutting down first drops state left by earlier tests in the same process.
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
        m_log = zqUndoLogCreate(nullptr);
        ASSERT_NE(m_log, nullptr);
    }
    void TearDown() override {
        zqUndoLogFree(m_log);
        zqdTerm();
        vqnClearError();
    }
    // Takes a record from the log, fills it and pushes it; from then on the log owns it. Page
    // number 99 is a marker that shows later whether a detach touched the record.
    ZQTLUndoRecord* Push(std::uint16_t type, ZQPage* page) {
        ZQTLUndoRecord* record = zqUndoNewRecord(m_log);
        // The ASSERT macros need a function returning void, so this one uses EXPECT.
        EXPECT_NE(record, nullptr);
        record->type = type;
        record->page = page;
        record->pageNumber = 99;
        if (type == kZQUndoBufferRecord || type == kZQUndoBufferRecord2) {
            auto* payload = static_cast<ZQUndoBufferPayload*>(vqnChainAlloc(m_log->recordPool, sizeof(ZQUndoBufferPayload)));
            // The payload struct lives in the record pool but its buffer comes from malloc, so
            // releasing the pool alone would leak it. The log has to free the buffer.
            payload->buffer = std::malloc(64);
            record->payload = payload;
        }
        EXPECT_EQ(zqUndoPush(m_log, record), 0);
        return record;
    }
    ZQUndoLog* m_log = nullptr;
};

TEST_F(ZQUndoTest, TextLineEditsRecordNothing) {
    EXPECT_EQ(zqUndoIsSuspended(m_log), 1);
    int payload = 3;
    // While the log is suspended, saving reports success (0) and leaves used and counter at 0. A
    // null log is accepted as well.
    EXPECT_EQ(zqTLUndoSave(m_log, nullptr, &payload, sizeof payload, kZQUndoTextLine, 0), 0);
    EXPECT_EQ(zqTLUndoRecordEdit(m_log, kZQUndoCharInserted, nullptr, 0, 'a'), 0);
    EXPECT_EQ(zqTLUndoRecordJoin(m_log, 2, nullptr, nullptr), 0);
    EXPECT_EQ(zqTLUndoSave(nullptr, nullptr, nullptr, 0, kZQUndoTextLine, 0), 0);
    EXPECT_EQ(m_log->used, 0);
    EXPECT_EQ(m_log->counter, 0);
    // Marking a change raises the counter without adding a record.
    zqUndoMarkModified(m_log);
    EXPECT_EQ(m_log->counter, 1);
}

// The record array is taken again from its buffer as it grows: every record
// pushed before must still be there, and clearing frees the payload buffers
// (the leak checker judges).
TEST_F(ZQUndoTest, PushedRecordsSurviveGrowthAndClearingFreesPayloads) {
    std::vector<ZQTLUndoRecord*> pushed;
    // The types rotate, so 200 of the 300 records carry a malloc'ed buffer.
    for (int i = 0; i < 300; ++i) pushed.push_back(Push(i % 3 == 0 ? kZQUndoBufferRecord : (i % 3 == 1 ? kZQUndoBufferRecord2 : kZQUndoTextLine), nullptr));
    ASSERT_EQ(m_log->used, 300);
    EXPECT_EQ(m_log->counter, 300);
    // The array may move as it grows, but the records must not: the pointers from each push are
    // compared.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(m_log->records[i], pushed[i]) << i;
    zqUndoClear(m_log);
    EXPECT_EQ(m_log->used, 0);
    // Room stays for the next records.
    Push(kZQUndoBufferRecord, nullptr);
    EXPECT_EQ(m_log->used, 1);
    // Clearing resets used but not the counter, which goes on from 300 to 301.
    EXPECT_EQ(m_log->counter, 301);
}

TEST_F(ZQUndoTest, DetachingAPageVoidsOnlyItsRecords) {
    // These are just two different addresses with no page behind them, so the log may compare them
    // but not read through them.
    auto* page = reinterpret_cast<ZQPage*>(&m_log);
    auto* other = reinterpret_cast<ZQPage*>(&m_log->used);
    ZQTLUndoRecord* mine = Push(kZQUndoTextLine, page);
    ZQTLUndoRecord* theirs = Push(kZQUndoTextLine, other);
    zqUndoDetachPage(m_log, page, 4);
    // Voiding sets the type to 0 and replaces 99 with the given number; the page pointer stays.
    EXPECT_EQ(mine->type, 0);
    EXPECT_EQ(mine->pageNumber, 4u);
    EXPECT_EQ(mine->page, page);
    EXPECT_EQ(theirs->type, kZQUndoTextLine);
    EXPECT_EQ(theirs->pageNumber, 99u);
    // A page no record refers to changes nothing.
    zqUndoDetachPage(m_log, reinterpret_cast<ZQPage*>(&m_log->capacity), 1);
    EXPECT_EQ(theirs->type, kZQUndoTextLine);
}

TEST_F(ZQUndoTest, FreeingAFullLogLeavesNothing) {
    Push(kZQUndoBufferRecord2, nullptr);
    vqnBufferAddInt32(m_log->selection, 5);
    m_log->selectionCount = 1;
    m_log->copiedVisuals = zqVisCreate(nullptr, kZQVisGroup, nullptr);
    zqUndoLogFree(m_log);
    // Cleared so that TearDown does not free the same log twice; it then passes null, which is
    // accepted as below.
    m_log = nullptr;
    zqUndoLogFree(nullptr);
}

}  // namespace
