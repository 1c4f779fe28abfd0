/*
 * Manages an undo log whose records come from a pool and are listed in an array held by a growing
 * buffer. The save and edit entry points answer success at once, so a record enters the list only
 * through zqUndoPush. A listed record has to come from the log's own pool, as zqUndoNewRecord
 * provides, because zqUndoClear hands each one back to that pool, newest first.
 */
#include "PageModel/ZQUndo.h"

#include <cstdlib>
#include <cstring>

#include "PageModel/VqnBuffer.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQVis.h"

namespace kzr::PageModel {

namespace {

constexpr std::size_t kRecordPoolSize = 4096;

// The payload of a line join: the kind, the line before and the line after.
struct JoinPayload {
    std::int32_t kind;
    std::int32_t reserved;
    ZQTLine* before;
    ZQTLine* after;
    void* spare;
};
// Two 4-byte integers and three 8-byte pointers make 32, so this holds only where pointers have 8
// bytes.
static_assert(sizeof(JoinPayload) == 32, "join payload");

bool OwnsBuffer(const ZQTLUndoRecord* record) {
    return record && (record->type == kZQUndoBufferRecord || record->type == kZQUndoBufferRecord2);
}

}  // namespace

ZQUndoLog* zqUndoLogCreate(ZQDoc* doc) {
    auto* log = static_cast<ZQUndoLog*>(vqnMalloc(sizeof(ZQUndoLog), "ZQUndoLog"));
    if (!log) return nullptr;
    // Zeroing leaves records null and capacity 0, so the first push takes its slot from the
    // buffer. It also lets zqUndoLogFree take a log that is only half built.
    std::memset(log, 0, sizeof *log);
    log->doc = doc;
    log->selection = vqnBufferCreate();
    log->recordBuffer = vqnBufferCreate();
    log->recordPool = vqnChainCreate(kRecordPoolSize);
    if (!log->selection || !log->recordBuffer || !log->recordPool) {
        zqUndoLogFree(log);
        return nullptr;
    }
    return log;
}

int zqUndoIsSuspended(const ZQUndoLog*) { return 1; }

// Recording is always suspended: nothing is kept, and the edit goes on.
int zqTLUndoSave(ZQUndoLog*, void*, const void*, std::int32_t, std::uint16_t, std::uint32_t) {
    return vqnClearError();
}

int zqTLUndoRecordEdit(ZQUndoLog*, std::int32_t, ZQTLine*, std::int32_t, std::uint16_t) { return vqnClearError(); }

int zqTLUndoRecordJoin(ZQUndoLog* log, std::uint32_t pageNumber, ZQTLine* before, ZQTLine* after) {
    // The payload lives on this stack frame, so zqTLUndoSave must not keep its address.
    JoinPayload payload{};
    payload.kind = kZQUndoLinesJoined;
    payload.before = before;
    payload.after = after;
    return zqTLUndoSave(log, before, &payload, sizeof payload, kZQUndoTextLine, pageNumber);
}

ZQTLUndoRecord* zqUndoNewRecord(ZQUndoLog* log) {
    if (!log) return nullptr;
    auto* record = static_cast<ZQTLUndoRecord*>(vqnChainAlloc(log->recordPool, sizeof(ZQTLUndoRecord)));
    // Type 0 marks a record that does not apply, so a new one stays inert until the caller fills
    // it in and pushes it.
    if (record) std::memset(record, 0, sizeof *record);
    return record;
}

int zqUndoPush(ZQUndoLog* log, ZQTLUndoRecord* record) {
    if (!log || !record) return vqnClearError();
    // Slots emptied by zqUndoClear are used again before the buffer grows. After three pushes and
    // a clear, capacity is still 3, and only the fourth new push adds a slot.
    if (log->used < log->capacity) {
        log->records[log->used] = record;
    } else {
        // Every slot lives in the buffer, so taking the array again from it
        // keeps the records pushed before.
        const int status = vqnBufferAddPointer(log->recordBuffer, record);
        if (status) return status;
        ++log->capacity;
        log->records = static_cast<ZQTLUndoRecord**>(vqnBufferData(log->recordBuffer));
    }
    ++log->used;
    ++log->counter;
    return vqnClearError();
}

void zqUndoClear(ZQUndoLog* log) {
    if (!log) return;
    // Payload buffers are reached through the records, so they are freed before the second loop
    // gives the records up.
    for (std::int32_t i = log->used - 1; i >= 0; --i) {
        ZQTLUndoRecord* record = log->records[i];
        if (OwnsBuffer(record) && record->payload) {
            auto* payload = static_cast<ZQUndoBufferPayload*>(record->payload);
            std::free(payload->buffer);
            payload->buffer = nullptr;
        }
    }
    while (log->used > 0) {
        --log->used;
        vqnChainSetReleaseMark(log->recordPool, log->records[log->used]);
        log->records[log->used] = nullptr;
    }
    vqnChainReset(log->recordPool);
}

void zqUndoDetachPage(ZQUndoLog* log, ZQPage* page, std::uint32_t pageNumber) {
    if (!log || !page) return;
    // Detached records stay in the list, so the slots and the order of the others do not change.
    for (std::int32_t i = log->used - 1; i >= 0; --i) {
        ZQTLUndoRecord* record = log->records[i];
        if (!record || record->page != page) continue;
        record->type = 0;
        record->pageNumber = pageNumber;
    }
}

void zqUndoMarkModified(ZQUndoLog* log) {
    if (log) ++log->counter;
}

void zqUndoLogFree(ZQUndoLog* log) {
    if (!log) return;
    if (log->selectionCount > 0) {
        vqnBufferReset(log->selection);
        log->selectionCount = 0;
    }
    vqnBufferFree(log->selection);
    zqVisFreeChain(log->copiedVisuals);
    // Clearing needs both the record array, which lies in recordBuffer, and the pool, so it comes
    // before either is freed.
    if (log->recordPool) zqUndoClear(log);
    vqnBufferFree(log->recordBuffer);
    vqnChainFree(log->recordPool, __FILE__, __LINE__);
    std::free(log);
}

}  // namespace kzr::PageModel
