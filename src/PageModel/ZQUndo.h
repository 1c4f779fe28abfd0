#pragma once
// The undo log of a page-model document: the undo records of edits to its
// pages, a chain of copied visuals and a selection buffer. Recording is
// always suspended, so the record writers answer success and record
// nothing; the log is still made, cleared, detached from closed pages and
// freed, and its counter still follows the document's modification mark.

#include <cstdint>

namespace kzr::PageModel {

struct VqnBuffer;
struct VqnChainBlock;
struct ZQDoc;
struct ZQPage;
struct ZQTLine;
struct ZQVis;

// Codes of records that own a payload buffer, and of text-line records.
constexpr std::uint16_t kZQUndoBufferRecord = 40;
constexpr std::uint16_t kZQUndoBufferRecord2 = 47;
constexpr std::uint16_t kZQUndoTextLine = 0x802B;

// Text-line record kinds (travel in the payload).
constexpr std::int32_t kZQUndoCharInserted = 3;
constexpr std::int32_t kZQUndoLinesJoined = 9;
constexpr std::int32_t kZQUndoGalleyUnthreaded = 15;

struct ZQTLUndoRecord {
    // 0: the record no longer applies.
    std::uint16_t type;
    // For codes 40 and 47 a ZQUndoBufferPayload.
    void* payload;
    std::uint32_t pageNumber;
    ZQPage* page;
};

struct ZQUndoBufferPayload {
    std::uint64_t word;
    // From vqnMalloc; freed when the record is cleared.
    void* buffer;
};

struct ZQUndoLog {
    ZQDoc* doc;
    VqnBuffer* selection;
    std::int32_t selectionCount;
    ZQVis* copiedVisuals;
    // Backs the record array once it outgrows the capacity.
    VqnBuffer* recordBuffer;
    ZQTLUndoRecord** records;
    VqnChainBlock* recordPool;
    std::int32_t used;
    std::int32_t capacity;
    std::int32_t counter;
};

// Null when memory runs out (the status says why).
ZQUndoLog* zqUndoLogCreate(ZQDoc* doc);
// 1 for every log: nothing is recorded in this system.
int zqUndoIsSuspended(const ZQUndoLog* log);
int zqTLUndoSave(ZQUndoLog* log, void* object, const void* payload, std::int32_t length, std::uint16_t type,
                 std::uint32_t pageNumber);
int zqTLUndoRecordEdit(ZQUndoLog* log, std::int32_t kind, ZQTLine* line, std::int32_t index, std::uint16_t character);
// A kind-9 record of two lines of the page joined.
int zqTLUndoRecordJoin(ZQUndoLog* log, std::uint32_t pageNumber, ZQTLine* before, ZQTLine* after);
// Returns the status; the record is the caller's (from the record pool).
int zqUndoPush(ZQUndoLog* log, ZQTLUndoRecord* record);
// A zeroed record from the log's pool, or null.
ZQTLUndoRecord* zqUndoNewRecord(ZQUndoLog* log);
void zqUndoClear(ZQUndoLog* log);
// Records of the page stop applying: type 0 and the page's number.
void zqUndoDetachPage(ZQUndoLog* log, ZQPage* page, std::uint32_t pageNumber);
// The document's modification mark.
void zqUndoMarkModified(ZQUndoLog* log);
void zqUndoLogFree(ZQUndoLog* log);

}  // namespace kzr::PageModel
