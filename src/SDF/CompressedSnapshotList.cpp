/*
 * Keeps a document's undo history as a row of steps, each with the bytes of one increment and, per
 * changed object, the cross-reference state before and after it. Taking a snapshot cuts off the
 * redo branch and has the document save an increment into the list; undo and redo replay the
 * recorded states onto the cross-reference table. Older steps can be grouped, and background tasks
 * then move their bytes to a temporary file and back, steered by the group's atomic state and its
 * mutex. Around an incremental save the redo branch is set aside, to be dropped on success or put
 * back on failure.
 */
#include "SDF/CompressedSnapshotList.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <unordered_set>
#include <utility>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Common/Task.h"
#include "Filters/DiskFilterStorage.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterWriter.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "SDF/Indirect.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/TempFile.h"

namespace kzr::SDF {

namespace {

// Prefetching reaches one group further while less than this much was counted...
constexpr UInt64 kPrefetchNear = 4 * 1024 * 1024;
// ...and stops after this much.
constexpr UInt64 kPrefetchLimit = 0x1FFFFFF;

// Counts task objects, not running work: a task that a queue still holds is counted until it is
// destroyed.
std::atomic<UInt32> g_live_tasks{0};

// Callers pass the size a container is about to have, before they grow it; a size of exactly
// kMaxUndoHistoryEntries still passes.
void CheckCapacity(UInt64 entries) {
    if (entries > kMaxUndoHistoryEntries) {
        Common::ReportText<StorageCapacityException>(KZR_SITE("new_size <= max_size", "CheckCapacity"),
                                                     "required buffer exceeds maximum size");
    }
}

// Raises the state to `value` unless it is higher already; answers the state
// it found.
int RaiseState(std::atomic<int>& state, int value) {
    // A failed exchange reloads current, so the loop ends when this call has raised the state or
    // another thread has brought it as far. Of two callers raising to the same value at most one
    // finds a lower state, which PrefetchDecompression uses to start a single task.
    int current = state.load();
    while (current < value && !state.compare_exchange_weak(current, value)) {
    }
    return current;
}

// The filter's name decides, and the static cast rests on that match. Callers take null to mean
// that the input has no pieces to pop or append.
Filters::MultipleFilterAdaptor* AsAdaptor(Filters::Filter* filter) {
    if (!filter || std::strcmp(filter->GetName(), "MultipleFilterAdaptor") != 0) return nullptr;
    return static_cast<Filters::MultipleFilterAdaptor*>(filter);
}

}  // namespace

void SnapshotListDeleter::operator()(CompressedSnapshotList* list) const noexcept { delete list; }

// Groups and their tasks -------------------------------------------------------------

struct CompressedSnapshotList::Group {
    // Held by a task for its whole run; snapshots' bytes change only under it.
    std::mutex mutex;
    // Not owned: the steps belong to the list or to its set-aside branch, so a group is discarded
    // before its steps are freed.
    std::vector<Snapshot*> snapshots;
    // Both ends are inclusive. Steps in between that had no bytes to park are not in snapshots.
    Int32 first_index = 0;
    Int32 last_index = 0;
    // Bytes of the steps when grouped (prefetch counts them).
    UInt64 size = 0;
    // What the storage reported for the appends.
    UInt64 total = 0;
    Common::CountedRef<Filters::iFilterStore> storage;
    // Chooses the storage's path and removes the file when it goes.
    std::unique_ptr<TempFileStorage> temp;
    std::atomic<int> state{kInMemory};
    // The number of tasks at work on the group; DiscardGroup waits for zero before it empties the
    // group.
    std::atomic<int> busy{0};
    // Weak, because a task holds its group strongly and two strong pointers would keep both alive
    // for good.
    std::weak_ptr<CompressionTask> compression;
    std::weak_ptr<CompressionTask> decompression;
    // The list's own counter, shared so that it stays valid for as long as a task keeps the group.
    std::shared_ptr<std::atomic<UInt64>> data_in_memory;
};

namespace {

void Compress(CompressedSnapshotList::Group& group);
void Decompress(CompressedSnapshotList::Group& group);

}  // namespace

// A task holds its group by a counted pointer: a group discarded while the
// task is queued or running stays in memory (empty) until the task is gone.
class CompressedSnapshotList::CompressionTask : public iTask {
public:
    explicit CompressionTask(std::shared_ptr<Group> group) : m_group(std::move(group)) { ++g_live_tasks; }
    ~CompressionTask() override { --g_live_tasks; }

    // The exchange lets one caller through; a call that finds the task disarmed, by OnCancel or by
    // a run still under way, leaves the group alone. Leave arms the task again at the end.
    bool Run() override {
        if (!m_armed.exchange(false)) return false;
        struct Leave {
            CompressionTask& task;
            // Runs while an exception unwinds as well: a busy count left raised would keep
            // DiscardGroup waiting for ever.
            ~Leave() {
                task.m_group->busy.fetch_sub(1);
                task.m_armed.store(true);
            }
        };
        m_group->busy.fetch_add(1);
        Leave leave{*this};
        Work(*m_group);
        return false;
    }
    // Stops a run that has not begun. One that is past the exchange in Run carries on, which is
    // why DiscardGroup also watches the busy count.
    void OnCancel() override { m_armed.store(false); }

protected:
    virtual void Work(Group& group) { Compress(group); }

private:
    std::shared_ptr<Group> m_group;
    std::atomic<bool> m_armed{true};
};

// Shares the arming, the busy count and the hold on the group with the compression task, and
// replaces the work alone.
class CompressedSnapshotList::DecompressionTask final : public CompressionTask {
public:
    using CompressionTask::CompressionTask;

protected:
    void Work(Group& group) override { Decompress(group); }
};

namespace {

// Appends the steps' bytes to a temporary file in index order and marks each step that went
// through. The state is looked at between steps, so a read-back waiting for the mutex gets it
// after the step in hand. If the loop stops early, the state does not become kCompressed, and
// Decompress brings back just the marked steps.
void Compress(CompressedSnapshotList::Group& group) {
    using List = CompressedSnapshotList;
    const int found = RaiseState(group.state, List::kCompressing);
    std::lock_guard<std::mutex> lock(group.mutex);
    // The state is read again once the mutex is held, because a read-back may have begun during
    // the wait. An earlier state of kCompressed or later means there is nothing left to do here.
    if (found >= List::kCompressed || group.state.load() >= List::kDecompressing) return;

    auto temp = std::make_unique<TempFileStorage>();
    const UString path = temp->GetTempFilePath(StringRef(".temp"));
    // Installed before anything is stored, so that what reached the file is
    // found again should a later append fail.
    group.storage = Common::CountedRef<Filters::iFilterStore>(new Filters::DiskFilterStorage(path));
    group.temp = std::move(temp);
    bool all = true;
    for (List::Snapshot* snapshot : group.snapshots) {
        const int state = group.state.load();
        if (state == List::kDecompressing || state == List::kDiscarding) {
            all = false;
            break;
        }
        if (!snapshot->data.Empty() && snapshot->data_size > 0) {
            const std::pair<const UInt8*, UInt32> bytes = snapshot->data.Data();
            Filters::ExtBufInputFilter input(bytes.first, bytes.second);
            UInt64 stored = 0;
            try {
                stored = group.storage->Store(input);
            } catch (const Common::Exception& e) {
                KZR_WARN("false", "Undo snapshot not parked on disk: %s", e.GetMessage());
            }
            // An append that threw leaves stored at 0 and a short one leaves it below the step's
            // size; in both cases memory still has the one complete copy.
            if (stored != bytes.second) {
                // The step keeps its bytes in memory; later steps too.
                all = false;
                break;
            }
            group.total += stored;
            // Released only after the full size was reported stored. The counter falls by the same
            // data_size that AddSnapshot added.
            snapshot->data.Reset();
            group.data_in_memory->fetch_sub(snapshot->data_size);
        }
        snapshot->kind.fetch_or(List::eInGroupStorage);
    }
    // Raised rather than stored, so that the higher state of a read-back requested meanwhile is
    // kept.
    if (all) RaiseState(group.state, List::kCompressed);
}

// Brings parked bytes back into memory, on a task's thread or directly on the caller's. Raising
// the state first makes a running Compress stop after its current step, and the mutex then waits
// for it. A second call finds no storage and falls through to the end, so calling it after a
// finished prefetch is cheap.
void Decompress(CompressedSnapshotList::Group& group) {
    using List = CompressedSnapshotList;
    RaiseState(group.state, List::kDecompressing);
    std::lock_guard<std::mutex> lock(group.mutex);
    if (group.state.load() == List::kDiscarding) return;
    if (group.storage) {
        // One reader serves the whole loop and is read front to back, matching the order of the
        // appends: with parked steps of 100 and 40 bytes, the second begins at byte 100 of the
        // file.
        Filters::FilterPtr reader = group.storage->CreateReader();
        for (List::Snapshot* snapshot : group.snapshots) {
            if (group.state.load() == List::kDiscarding) break;
            // Only the steps marked were stored, in order.
            if (!(snapshot->kind.load() & List::eInGroupStorage)) continue;
            if (snapshot->data_size > 0) {
                if (!reader) {
                    Common::ReportText(KZR_SITE("reader", "Decompress"),
                                       "The parked undo snapshots cannot be read back");
                }
                // The start passed here is the step's place in the document's input, not an offset
                // into the temporary file.
                snapshot->data = IncrementalSaveData::FromFilter(*reader, snapshot->start, snapshot->data_size);
                group.data_in_memory->fetch_add(snapshot->data_size);
            }
            snapshot->kind.fetch_and(~static_cast<UInt32>(List::eInGroupStorage));
        }
        // The reader goes before the storage it reads from, and the storage before the object that
        // removes the file.
        reader.reset();
        group.storage.Reset();
        group.temp.reset();
    }
    RaiseState(group.state, List::kDecompressed);
}

}  // namespace

UInt32 CompressedSnapshotList::LiveTaskCount() noexcept { return g_live_tasks.load(); }

// Construction ------------------------------------------------------------------------

CompressedSnapshotList::CompressedSnapshotList(SDFDocImpl& doc)
    : m_doc(doc), m_data_in_memory(std::make_shared<std::atomic<UInt64>>(0)) {
    m_snapshots.reserve(16);
    // No input, or a size reported as negative, counts as length 0.
    m_base_length = doc.m_source.m_input
                        ? static_cast<UInt64>(std::max<Int64>(0, Filters::GetSeekableSize(*doc.m_source.m_input)))
                        : 0;
    m_base_xref_offset = doc.m_xref.m_startxref;
    RebuildObjectTable();
    // Step 0 stands for the file itself: it has no bytes and no records and starts where the file
    // ends. The rest of the code relies on its being there, as truncation stops at index 0.
    auto base = std::make_unique<Snapshot>();
    base->id = ++m_id_counter;
    base->index = 0;
    base->start = m_base_length;
    base->xref_offset = m_base_xref_offset;
    base->prev_xref_offset = m_base_xref_offset;
    base->kind.store(eEmptySnapshot);
    AppendSnapshot(std::move(base));
    m_current_index = 0;
    m_current = m_snapshots[0].get();
}

// The redo branch of an incremental save in progress, and what the list
// held before the save's automatic step.
struct CompressedSnapshotList::SetAside {
    // Steps up to the current one; the automatic step, when taken, follows.
    std::size_t kept_count = 0;
    Int32 current_index = 0;
    // Whether the current step carried eLaterSteps. TakeSnapshot clears that flag, so a failed
    // save has to set it again.
    bool later_steps = false;
    // In index order, with the states listeners are told when they go.
    std::vector<SnapshotPtr> steps;
    std::vector<SnapshotState> states;
    // Their pieces of the document's input, in input order.
    std::vector<Filters::FilterPtr> pieces;
    // Groups made up wholly of set-aside steps. One that reaches across the cut is read back and
    // dissolved instead.
    std::vector<std::shared_ptr<Group>> groups;
    // From here on, copies of the list's own tables as they stood before the cut; on failure they
    // are swapped back whole rather than rebuilt.
    std::vector<EntryState> object_table;
    std::vector<std::vector<Snapshot*>> object_snapshots;
    std::vector<Indirect*> last_entries;
    std::vector<Int32> saved_points;
    Int32 saved_index = -1;
};

// Groups let go of their steps before the steps are freed, since a task reaches them through the
// group's plain pointers. The set-aside groups are no longer in m_groups and need their own pass.
CompressedSnapshotList::~CompressedSnapshotList() {
    if (m_set_aside) {
        for (const std::shared_ptr<Group>& group : m_set_aside->groups) DiscardGroup(group);
    }
    while (!m_groups.empty()) {
        std::shared_ptr<Group> group = m_groups.back();
        m_groups.pop_back();
        DiscardGroup(group);
    }
}

// States ------------------------------------------------------------------------------

SnapshotState CompressedSnapshotList::StateAt(Int32 index) const {
    if (index < 0) return SnapshotState{0, -1};
    // An automatic step is reported as the nearest earlier step that is not automatic: when step 3
    // was taken by a save, StateAt(3) answers with the id and index of step 2.
    for (Int32 i = index; i >= 0; --i) {
        if (!(m_snapshots[i]->kind.load() & eAutoSnapshot)) return SnapshotState{m_snapshots[i]->id, i};
    }
    // Nothing but automatic steps down to the first: id 0, with the index that was asked for.
    return SnapshotState{0, index};
}

SnapshotState CompressedSnapshotList::GetState() const { return StateAt(m_current_index); }

void CompressedSnapshotList::AddListener(iSnapshotListener* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CompressedSnapshotList::RemoveListener(iSnapshotListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
}

UInt64 CompressedSnapshotList::LastXRefOffset() const {
    // DeleteLast can leave m_current null for a moment; the base file's offset answers then.
    return m_current ? m_current->xref_offset : m_base_xref_offset;
}

// Taking snapshots -----------------------------------------------------------------------

std::unique_ptr<iSnapshotTransition> CompressedSnapshotList::TakeSnapshot() {
    // Passing the current index means that TruncateAfter deletes later steps without calling
    // MoveTo, which would throw away the very changes about to be recorded.
    TruncateAfter(m_current_index);
    const SnapshotState old_state = GetState();
    if (m_current) m_current->kind.fetch_and(~static_cast<UInt32>(eLaterSteps));

    // Nothing to record still gives a step, so that the caller has a state to come back to.
    if (!m_doc.IsFullSaveRequired() && !m_doc.HasModifiedEntry()) {
        AddEmptySnapshot();
        m_current_index = static_cast<Int32>(m_snapshots.size()) - 1;
        m_current = m_snapshots.back().get();
        return std::make_unique<NullTransition>(GetState(), old_state);
    }
    bool recorded = false;
    try {
        recorded = m_doc.SaveUndoIncrement(*this);
    } catch (const Common::Exception& e) {
        // No step: the changes stay in memory, as modified as they were.
        (void)e.GetMessage();
    }
    if (recorded) {
        m_current_index = static_cast<Int32>(m_snapshots.size()) - 1;
        m_current = m_snapshots.back().get();
        return std::make_unique<SnapStateTransition>(GetState(), old_state, true);
    }
    // Nothing was recorded: the transition leads from the old state to itself, and the current
    // step stays where it was.
    return std::make_unique<SnapStateTransition>(old_state, old_state, false);
}

SnapshotState CompressedSnapshotList::AddEmptySnapshot() {
    // An automatic step that a save just took becomes the caller's step by losing its flag,
    // instead of getting an empty step on top of it. The index answered is that of the last step,
    // which is the current one once TakeSnapshot has truncated.
    if (m_current && (m_current->kind.load() & eAutoSnapshot)) {
        m_current->kind.fetch_and(~static_cast<UInt32>(eAutoSnapshot));
        return SnapshotState{m_current->id, static_cast<Int32>(m_snapshots.size()) - 1};
    }
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->kind.store(eEmptySnapshot);
    const Snapshot* last = m_snapshots.empty() ? nullptr : m_snapshots.back().get();
    // Starts where the last step ends: after a step at 1000 with 200 bytes, this one starts at
    // 1200.
    snapshot->start = last ? last->start + last->data_size : m_base_length;
    snapshot->xref_offset = snapshot->prev_xref_offset = LastXRefOffset();
    snapshot->id = ++m_id_counter;
    snapshot->index = static_cast<Int32>(m_snapshots.size());
    const SnapshotState state{snapshot->id, snapshot->index};
    AppendSnapshot(std::move(snapshot));
    return state;
}

void CompressedSnapshotList::AppendSnapshot(SnapshotPtr snapshot) {
    CheckCapacity(static_cast<UInt64>(m_snapshots.size()) + 1);
    m_snapshots.push_back(std::move(snapshot));
}

void CompressedSnapshotList::GrowTables(UInt64 size) {
    // The tables are resized together, so one object number is a valid index into all three. A
    // smaller size changes nothing.
    if (size <= m_object_table.size()) return;
    CheckCapacity(size);
    m_object_table.resize(size);
    m_object_snapshots.resize(size);
    m_last_entries.resize(size, nullptr);
}

// Makes an increment the last step. For each record the before state comes from the object table
// and the after state from the entry, and the table then moves on to the new state. The current
// index and m_current are left to TakeSnapshot.
void CompressedSnapshotList::AddSnapshot(std::vector<ChangeRecord> records, IncrementalSaveData data,
                                         UInt64 xref_offset) {
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->id = ++m_id_counter;
    snapshot->index = static_cast<Int32>(m_snapshots.size());
    snapshot->data_size = data.Data().second;
    snapshot->start = data.Start();
    snapshot->xref_offset = xref_offset;
    snapshot->prev_xref_offset = LastXRefOffset();
    snapshot->in_view = true;
    if (records.empty()) snapshot->kind.store(eEmptySnapshot);

    UInt64 highest = 0;
    // The tables grow once, for the highest number, before the loop indexes them: records for
    // objects 4, 90 and 17 need a size of 91.
    for (const ChangeRecord& record : records) highest = std::max<UInt64>(highest, record.obj_num);
    if (!records.empty()) GrowTables(highest + 1);
    for (ChangeRecord& record : records) {
        // Read before the table is overwritten below; this is the state that undo returns to.
        record.before = m_object_table[record.obj_num];
        if (const Indirect* entry = record.entry) {
            const UInt32 type = entry->GetEntryType();
            const Int64 offset = static_cast<Int64>(entry->GetOffset());
            // A used entry's offset is kept relative to the step in the record but absolute in the
            // table: with the step at 1000 and the object at 1040, the record says 40 and the
            // table 1040. Offsets of other entry types are kept unchanged in both.
            record.after = EntryState{type == Indirect::e_used ? offset - static_cast<Int64>(snapshot->start) : offset,
                                      type, entry->GetGenWord(), 0};
            m_object_table[record.obj_num] = EntryState{offset, type, entry->GetGenWord(), 0};
        } else {
            record.after = EntryState{};
            m_object_table[record.obj_num] = EntryState{};
        }
        // Notes whether the number's entry differs from the one last recorded, so that
        // ForgetRecordsOf knows whether to clear the pointer again.
        record.introduced = m_last_entries[record.obj_num] != record.entry;
        m_last_entries[record.obj_num] = record.entry;
        m_object_snapshots[record.obj_num].push_back(snapshot.get());
    }
    snapshot->records = std::move(records);
    const UInt64 size = snapshot->data_size;
    snapshot->data = std::move(data);
    AppendSnapshot(std::move(snapshot));
    // Counted once the step is in the list, so an append that throws leaves the counter alone.
    m_data_in_memory->fetch_add(size);
}

// Moving through the history -------------------------------------------------------------

void CompressedSnapshotList::Apply(UInt32 obj_num, const EntryState& state, UInt64 increment_start) {
    XRefTable& table = m_doc.m_xref;
    Indirect* entry = table.Get(obj_num);
    if (obj_num == 0) {
        // The trailer stays; only the head of the free list follows.
        if (entry && !state.missing) entry->SetOffset(static_cast<UInt64>(state.offset));
        return;
    }
    if (!entry) {
        if (state.missing) return;
        // A number past the table's end first makes room for itself; the new entry begins as free
        // and takes its real type below.
        if (obj_num >= table.size()) table.Resize(static_cast<UInt64>(obj_num) + 1);
        entry = new Indirect(&m_doc, nullptr, 0, obj_num, 0, Indirect::e_free);
        table.Set(obj_num, entry);
    }
    if (entry->IsDummyPage()) return;
    // The loaded object belongs to the state being left, so it is released before the entry points
    // elsewhere.
    entry->ReleaseRefObj();
    const UInt32 type = state.missing ? UInt32{Indirect::e_free} : (state.flags & Indirect::kTypeMask);
    UInt64 offset = 0;
    if (!state.missing) {
        offset = static_cast<UInt64>(state.offset);
        if (type == Indirect::e_used) offset += increment_start;
    }
    entry->SetEntryType(type);
    entry->SetOffset(offset);
    entry->SetGenWord(state.missing ? 0 : state.gen);
    // It differs from what the file says until the next save lists it.
    entry->SetDirty(true, nullptr);
    // Must follow SetDirty: the entry now matches a recorded state, and a modified mark would make
    // RevertUncommitted and TakeSnapshot take it for an unrecorded change.
    entry->ClearModified();
}

// Drops the changes that are in no step by putting modified entries back to what the object table
// says of the current step. Numbers beyond that table get a default state. Table offsets are
// absolute, hence the increment start of 0.
void CompressedSnapshotList::RevertUncommitted() {
    XRefTable& table = m_doc.m_xref;
    const UInt32 count = table.size();
    for (UInt32 num = 1; num < count; ++num) {
        Indirect* entry = table.Get(num);
        if (!entry || !entry->IsModified()) continue;
        Apply(num, num < m_object_table.size() ? m_object_table[num] : EntryState{}, 0);
    }
    if (!m_object_table.empty()) Apply(0, m_object_table[0], 0);
    // Apply returns early for number 0, before it reaches ClearModified, so the mark is cleared
    // here.
    if (Indirect* zero = table.Get(0)) zero->ClearModified();
}

// Goes one step at a time, back through before states or forward through after states, and keeps
// the object table in line with the entries. From step 5 to step 3 it undoes 5 and then 4. Changes
// not yet in a step are lost, even when the index is the current one.
void CompressedSnapshotList::MoveTo(Int32 index) {
    KZR_VERIFY(index >= 0 && index < static_cast<Int32>(m_snapshots.size()), "No undo step %d (%u steps)",
               static_cast<int>(index), static_cast<unsigned>(m_snapshots.size()));
    std::lock_guard<std::recursive_mutex> lock(m_doc.GetLoadMutex());
    RevertUncommitted();
    while (m_current_index > index) {
        const Snapshot& step = *m_snapshots[m_current_index];
        // Records are undone in reverse, so if a number appears twice in a step, its earliest
        // before state is applied last and wins.
        for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) {
            Apply(it->obj_num, it->before, 0);
            m_object_table[it->obj_num] = it->before;
        }
        --m_current_index;
    }
    while (m_current_index < index) {
        ++m_current_index;
        const Snapshot& step = *m_snapshots[m_current_index];
        for (const ChangeRecord& record : step.records) {
            Apply(record.obj_num, record.after, step.start);
            // The table wants absolute offsets: 40 in the record of a step starting at 1000
            // becomes 1040.
            EntryState absolute = record.after;
            if (!absolute.missing && (absolute.flags & Indirect::kTypeMask) == Indirect::e_used)
                absolute.offset += static_cast<Int64>(step.start);
            m_object_table[record.obj_num] = absolute;
        }
    }
    m_current = m_snapshots[index].get();
    // Both caches were filled from the state just left.
    m_doc.m_caches.m_resources.Clear();
    m_doc.m_caches.m_page_cache.Clear();
}

bool CompressedSnapshotList::Undo() {
    // Step 0 is the base and has nothing before it.
    if (m_current_index <= 0) return false;
    MoveTo(m_current_index - 1);
    return true;
}

bool CompressedSnapshotList::Redo() {
    if (m_current_index + 1 >= static_cast<Int32>(m_snapshots.size())) return false;
    MoveTo(m_current_index + 1);
    return true;
}

// Discarding ---------------------------------------------------------------------------------

void CompressedSnapshotList::DiscardGroup(const std::shared_ptr<Group>& group) {
    // Tells work in progress to stop at its next look at the state; the lock below then waits for
    // whoever holds the mutex.
    group->state.store(kDiscarding);
    { std::lock_guard<std::mutex> lock(group->mutex); }
    if (auto task = group->compression.lock()) task->Cancel();
    if (auto task = group->decompression.lock()) task->Cancel();
    // A task that was past its arming check is waited for. The state is stored again on each
    // round, so that one the task set itself does not hide the discard.
    while (group->busy.load() != 0) {
        group->state.store(kDiscarding);
        std::this_thread::yield();
    }
    std::lock_guard<std::mutex> lock(group->mutex);
    group->snapshots.clear();
    group->storage.Reset();
    group->temp.reset();
}

void CompressedSnapshotList::DiscardGroupsAfter(Int32 index) {
    // Walks backwards so that an erase leaves the positions still to visit unchanged. With index
    // 4, a group of steps 2 to 6 is read back because 2 to 4 stay, a group of 5 to 8 goes unread,
    // and a group of 1 to 4 is kept.
    for (std::size_t i = m_groups.size(); i-- > 0;) {
        std::shared_ptr<Group> group = m_groups[i];
        if (group->last_index <= index) continue;
        // A group that also holds steps that stay is read back first.
        if (group->first_index <= index) Decompress(*group);
        m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(i));
        DiscardGroup(group);
    }
}

void CompressedSnapshotList::DropViewPiecesAfter(Int32 index) {
    // The document's input is the file followed by one piece for each step in view that has bytes.
    // The pieces of the steps after index are the last ones, so counting them tells how many to
    // pop from the back.
    UInt32 pieces = 0;
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < m_snapshots.size(); ++i) {
        if (m_snapshots[i]->in_view && m_snapshots[i]->data_size > 0) ++pieces;
        // Cleared while counting, so that a second call for the same steps pops nothing more.
        m_snapshots[i]->in_view = false;
    }
    if (pieces == 0) return;
    std::lock_guard<std::recursive_mutex> lock(m_doc.GetLoadMutex());
    Filters::MultipleFilterAdaptor* view = AsAdaptor(m_doc.m_source.m_input.get());
    if (!view) return;
    // The first filter is the base and is not popped, whatever the count says.
    for (; pieces > 0 && view->GetFilterCount() > 1; --pieces) view->PopBackFilter();
    view->Seek(0, Filters::e_begin);
    if (ObjParser* parser = m_doc.GetParser()) parser->SetInput(m_doc.m_source.m_input.get());
}

// Takes a step out of the per-object tables. It looks at the end of each object's list of steps,
// so steps have to be forgotten from the newest to the oldest.
void CompressedSnapshotList::ForgetRecordsOf(const Snapshot& step) {
    // The entries themselves stay: the table owns them and may still hold them.
    for (auto it = step.records.rbegin(); it != step.records.rend(); ++it) {
        if (it->obj_num >= m_last_entries.size()) continue;
        // Set to null rather than to the entry before, so the next record that names an entry for
        // this number counts as introducing it.
        if (it->introduced && m_last_entries[it->obj_num] == it->entry) m_last_entries[it->obj_num] = nullptr;
        std::vector<Snapshot*>& steps = m_object_snapshots[it->obj_num];
        // The step may be missing here, because RebuildObjectTable empties these lists while older
        // steps live on.
        if (!steps.empty() && steps.back() == &step) steps.pop_back();
    }
}

// Listeners are told while the step still exists, and with the state from StateAt, so an automatic
// step is announced under the id of the step before it. Callers set m_current again afterwards, as
// it becomes null when the current step goes.
void CompressedSnapshotList::DeleteLast() {
    const Int32 index = static_cast<Int32>(m_snapshots.size()) - 1;
    const SnapshotState state = StateAt(index);
    for (iSnapshotListener* listener : m_listeners) listener->OnSnapshotDiscarded(state);
    Snapshot* step = m_snapshots.back().get();
    ForgetRecordsOf(*step);
    // Steps that were parked on disk or written by a save have already left the counter.
    if (!step->data.Empty()) m_data_in_memory->fetch_sub(step->data_size);
    if (m_current == step) m_current = nullptr;
    m_snapshots.pop_back();
}

// The order matters. Moving back needs the records of the later steps, groups must let go of their
// step pointers, and the view's pieces are counted from the steps, so the steps themselves are
// deleted last. Clamping the index to 0 keeps the base.
void CompressedSnapshotList::TruncateAfter(Int32 index) {
    index = std::max<Int32>(index, 0);
    if (index >= static_cast<Int32>(m_snapshots.size()) - 1) return;
    // Any negative value means that the file's step is not in the list; PrepareIncrementalSave
    // then marks the changes of the steps from 1 on.
    if (index < m_saved_index) m_saved_index = -2;
    m_saved_points.erase(std::remove_if(m_saved_points.begin(), m_saved_points.end(),
                                        [index](Int32 point) { return point > index; }),
                         m_saved_points.end());
    if (m_current_index > index) MoveTo(index);
    DiscardGroupsAfter(index);
    DropViewPiecesAfter(index);
    while (static_cast<Int32>(m_snapshots.size()) > index + 1) DeleteLast();
    m_current = m_snapshots[m_current_index].get();
}

// Saves ------------------------------------------------------------------------------------------

void CompressedSnapshotList::RebuildObjectTable(bool written) {
    // Takes the cross-reference table as it stands for the new starting point, with absolute
    // offsets. The lists of steps per object start empty, even if the history keeps its steps.
    m_object_table.clear();
    m_object_snapshots.clear();
    m_last_entries.clear();
    // A document with no file behind it has no places to record, unless the caller says that one
    // has just been written.
    if (m_doc.m_source.m_no_file && !written) return;
    XRefTable& table = m_doc.m_xref;
    const UInt32 count = table.size();
    GrowTables(count);
    for (UInt32 num = 0; num < count; ++num) {
        Indirect* entry = table.Get(num);
        // A gap is filled with a free entry, so that the table has a state and an entry for the
        // number.
        if (!entry) {
            entry = new Indirect(&m_doc, nullptr, 0, num, 0, Indirect::e_free);
            table.Set(num, entry);
        }
        m_object_table[num] =
            EntryState{static_cast<Int64>(entry->GetOffset()), entry->GetEntryType(), entry->GetGenWord(), 0};
        m_last_entries[num] = entry;
    }
}

void CompressedSnapshotList::ResetForFullSave() {
    // A save that fails leaves the history as it was: its steps go only once
    // the save attaches the document to what it wrote (a list destroyed
    // meanwhile has nothing to drop).
    SDFDocImpl& doc = m_doc;
    doc.AtSaveAttach([&doc]() {
        if (CompressedSnapshotList* undo = doc.m_history.m_undo.load()) undo->DropStepsForFullSave();
    });
}

void CompressedSnapshotList::DropStepsForFullSave() {
    // Every step but the base goes: no group is read back first.
    while (!m_groups.empty()) {
        std::shared_ptr<Group> group = m_groups.back();
        m_groups.pop_back();
        DiscardGroup(group);
    }
    // The current index is passed, so no move takes place and the entries keep their state; the
    // loop below then removes the steps up to the base.
    TruncateAfter(m_current_index);
    while (m_snapshots.size() >= 2) DeleteLast();
    m_saved_points.clear();
    m_current_index = 0;
    m_current = m_snapshots[0].get();
    m_saved_index = -1;
    // Measured again, since the document is attached to its new input by now.
    m_base_length = m_doc.m_source.m_input
                        ? static_cast<UInt64>(std::max<Int64>(0, Filters::GetSeekableSize(*m_doc.m_source.m_input)))
                        : 0;
    m_current->start = m_base_length;
    RebuildObjectTable();
}

// Makes step 0 describe the file just written, from the length and offset passed in rather than
// from the document's input.
void CompressedSnapshotList::RebaseAfterFullSave(UInt64 file_length, UInt64 xref_offset) {
    m_base_length = file_length;
    m_base_xref_offset = xref_offset;
    Snapshot& base = *m_snapshots[0];
    base.start = file_length;
    base.xref_offset = xref_offset;
    base.prev_xref_offset = 0;
    base.data_size = 0;
    m_current_index = 0;
    m_current = &base;
    const UInt32 count = m_doc.m_xref.size();
    // The file now has these changes, so none of them counts as unrecorded any more.
    for (UInt32 num = 0; num < count; ++num) {
        if (Indirect* entry = m_doc.m_xref.Get(num)) entry->ClearModified();
    }
    // The document is attached to the new file only after this call.
    RebuildObjectTable(true);
}

// Readies the history for an incremental save: unrecorded changes become a step of their own,
// flagged automatic so that StateAt passes over it, and whatever changed since the file's step is
// marked dirty for the save to list. Answers true when SetAsideLaterSteps ran.
bool CompressedSnapshotList::PrepareIncrementalSave(UInt32 /*flags*/) {
    bool taken_back = false;
    if (m_doc.NeedsFullSave() || m_doc.HasModifiedEntry()) {
        // Outside a save nothing could put the redo branch back.
        if (m_doc.m_save.m_rollback) {
            SetAsideLaterSteps();
            taken_back = true;
        }
        // If the later steps were set aside, the current step is the last one here and
        // TakeSnapshot finds nothing to truncate.
        const std::size_t before = m_snapshots.size();
        TakeSnapshot();
        // A snapshot that failed adds no step; without the size test the caller's own current step
        // would be flagged automatic.
        if (m_snapshots.size() > before && m_current) m_current->kind.fetch_or(eAutoSnapshot);
    }
    // Every step after the saved one; all of them when the file's step is
    // not known (listing an unchanged entry again is harmless).
    const Int32 saved = m_saved_index >= 0 && m_saved_index <= m_current_index ? m_saved_index : 0;
    MarkChangedSinceSave(saved);
    return taken_back;
}

// Lifts the steps after the current one out of the list without deleting them, so that the save's
// automatic step can take their place. DropSetAside ends them when the save attaches;
// PutBackSetAside returns them when it fails.
void CompressedSnapshotList::SetAsideLaterSteps() {
    // There is room for one set-aside branch, so one left from before is dropped first.
    DropSetAside();
    const Int32 index = m_current_index;
    const std::size_t later = m_snapshots.size() - static_cast<std::size_t>(index) - 1;
    // Everything that can fail first: the list is untouched until the
    // copies and the save's two actions are in place.
    auto aside = std::make_unique<SetAside>();
    aside->kept_count = static_cast<std::size_t>(index) + 1;
    aside->current_index = index;
    aside->later_steps = (m_current->kind.load() & eLaterSteps) != 0;
    aside->steps.reserve(later);
    aside->states.reserve(later);
    aside->pieces.reserve(later);
    aside->groups.reserve(m_groups.size());
    // Worked out now, because StateAt searches backwards through steps that are about to leave the
    // list.
    for (std::size_t i = aside->kept_count; i < m_snapshots.size(); ++i) {
        aside->states.push_back(StateAt(static_cast<Int32>(i)));
    }
    aside->object_table = m_object_table;
    aside->object_snapshots = m_object_snapshots;
    aside->last_entries = m_last_entries;
    aside->saved_points = m_saved_points;
    aside->saved_index = m_saved_index;
    // The automatic step may need a slot more than the list had.
    m_snapshots.reserve(m_snapshots.size() + 1);
    SDFDocImpl& doc = m_doc;
    doc.AtSaveAttach([&doc]() {
        if (CompressedSnapshotList* undo = doc.m_history.m_undo.load()) undo->DropSetAside();
    });
    doc.AtSaveFailure([&doc]() {
        if (CompressedSnapshotList* undo = doc.m_history.m_undo.load()) undo->PutBackSetAside();
    });

    // As TruncateAfter, keeping what it would delete. A group that also
    // holds steps that stay is read back and goes, as there.
    if (index < m_saved_index) m_saved_index = -2;
    m_saved_points.erase(std::remove_if(m_saved_points.begin(), m_saved_points.end(),
                                        [index](Int32 point) { return point > index; }),
                         m_saved_points.end());
    // Goes forward to keep the set-aside groups in index order; after an erase the next group
    // stands at i, so i is not advanced.
    for (std::size_t i = 0; i < m_groups.size();) {
        std::shared_ptr<Group> group = m_groups[i];
        if (group->last_index <= index) {
            ++i;
            continue;
        }
        m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(i));
        if (group->first_index <= index) {
            Decompress(*group);
            DiscardGroup(group);
        } else {
            aside->groups.push_back(std::move(group));
        }
    }
    UInt32 pieces = 0;
    // Unlike DropViewPiecesAfter, this leaves in_view set, because the pieces return to the input
    // together with their steps.
    for (std::size_t i = aside->kept_count; i < m_snapshots.size(); ++i) {
        if (m_snapshots[i]->in_view && m_snapshots[i]->data_size > 0) ++pieces;
    }
    if (pieces > 0) {
        std::lock_guard<std::recursive_mutex> lock(m_doc.GetLoadMutex());
        if (Filters::MultipleFilterAdaptor* view = AsAdaptor(m_doc.m_source.m_input.get())) {
            for (; pieces > 0 && view->GetFilterCount() > 1; --pieces) aside->pieces.push_back(view->PopBackFilter());
            // Pieces come off newest first and are turned round, so that they can later be
            // appended one after another.
            std::reverse(aside->pieces.begin(), aside->pieces.end());
            view->Seek(0, Filters::e_begin);
            if (ObjParser* parser = m_doc.GetParser()) parser->SetInput(m_doc.m_source.m_input.get());
        }
    }
    while (m_snapshots.size() > aside->kept_count) {
        // Newest first, as ForgetRecordsOf requires, and before the step is moved away.
        ForgetRecordsOf(*m_snapshots.back());
        aside->steps.push_back(std::move(m_snapshots.back()));
        m_snapshots.pop_back();
    }
    std::reverse(aside->steps.begin(), aside->steps.end());
    m_current = m_snapshots[m_current_index].get();
    // Installed last: until then both callbacks find m_set_aside null and do nothing.
    m_set_aside = std::move(aside);
}

// Ends the set-aside branch for good. Listeners hear of its steps newest first, as they would from
// DeleteLast, and the groups let go of the steps before aside frees them on return.
void CompressedSnapshotList::DropSetAside() {
    std::unique_ptr<SetAside> aside = std::move(m_set_aside);
    if (!aside) return;
    for (auto it = aside->states.rbegin(); it != aside->states.rend(); ++it) {
        for (iSnapshotListener* listener : m_listeners) listener->OnSnapshotDiscarded(*it);
    }
    for (const std::shared_ptr<Group>& group : aside->groups) DiscardGroup(group);
    for (const SnapshotPtr& step : aside->steps) {
        if (!step->data.Empty()) m_data_in_memory->fetch_sub(step->data_size);
    }
}

// Reverses SetAsideLaterSteps after a failed save. A group that was dissolved at the cut does not
// come back; its steps simply keep their bytes in memory.
void CompressedSnapshotList::PutBackSetAside() noexcept {
    std::unique_ptr<SetAside> aside = std::move(m_set_aside);
    if (!aside) return;
    std::lock_guard<std::recursive_mutex> lock(m_doc.GetLoadMutex());
    Filters::MultipleFilterAdaptor* view = AsAdaptor(m_doc.m_source.m_input.get());
    // The automatic step goes; its objects are read where they were before
    // (the save's rollback has put the table back).
    while (m_snapshots.size() > aside->kept_count) {
        const Snapshot& step = *m_snapshots.back();
        if (step.in_view && step.data_size > 0 && view && view->GetFilterCount() > 1) view->PopBackFilter();
        if (!step.data.Empty()) m_data_in_memory->fetch_sub(step.data_size);
        m_snapshots.pop_back();
    }
    // Every container below held as much before: nothing allocates.
    m_object_table.swap(aside->object_table);
    m_object_snapshots.swap(aside->object_snapshots);
    m_last_entries.swap(aside->last_entries);
    m_saved_points.swap(aside->saved_points);
    m_saved_index = aside->saved_index;
    for (SnapshotPtr& step : aside->steps) m_snapshots.push_back(std::move(step));
    // Pieces with no adaptor to take them would leave steps whose objects cannot be read.
    bool readable = view || aside->pieces.empty();
    if (view) {
        std::size_t appended = 0;
        try {
            for (Filters::FilterPtr& piece : aside->pieces) {
                view->AppendFilter(std::move(piece));
                ++appended;
            }
        } catch (...) {
            readable = false;
            // The branch returns whole or not at all: pieces already appended are taken off again,
            // so the input ends where the kept steps end.
            for (; appended > 0; --appended) view->PopBackFilter();
        }
        view->Seek(0, Filters::e_begin);
    }
    if (readable) {
        for (std::shared_ptr<Group>& group : aside->groups) m_groups.push_back(std::move(group));
    } else {
        // Without its pieces the redo branch cannot be read: it goes.
        for (const std::shared_ptr<Group>& group : aside->groups) DiscardGroup(group);
        // The method is noexcept, so whatever DeleteLast or a listener throws has to end here.
        try {
            while (m_snapshots.size() > aside->kept_count) DeleteLast();
        } catch (...) {
        }
    }
    m_current_index = aside->current_index;
    m_current = m_snapshots[static_cast<std::size_t>(m_current_index)].get();
    if (aside->later_steps) m_current->kind.fetch_or(eLaterSteps);
    if (ObjParser* parser = m_doc.GetParser()) parser->SetInput(m_doc.m_source.m_input.get());
}

// Marks the objects changed by the steps after the saved one, touching the entry itself once per
// object number.
void CompressedSnapshotList::MarkChangedSinceSave(Int32 saved_index) {
    if (saved_index == m_current_index) return;
    std::unordered_set<UInt32> seen;
    for (Int32 i = std::max<Int32>(saved_index, 0) + 1; i <= m_current_index; ++i) {
        for (ChangeRecord& record : m_snapshots[i]->records) {
            if (record.obj_num == 0) continue;
            // The first step after the save that touches an object marks its after state, later
            // ones their before state. With object 7 changed in steps 3 and 4 and step 2 saved,
            // the after state in 3 and the before state in 4 are marked; both describe the object
            // between the two steps.
            if (!seen.insert(record.obj_num).second) {
                record.before.flags |= Indirect::kDirty;
                continue;
            }
            record.after.flags |= Indirect::kDirty;
            Indirect* entry = m_doc.m_xref.Get(record.obj_num);
            if (!entry || entry->IsDummyPage()) continue;
            // Listing an entry for the save must not make it look like an unrecorded change, so a
            // modified mark that was not there before is cleared again.
            const bool modified = entry->IsModified();
            entry->SetDirty(true, nullptr);
            if (!modified) entry->ClearModified();
        }
    }
}

// Writes the bytes of the steps still in view, oldest first, up to the current step; steps that a
// save has recorded are out of view and skipped. The answer is 0 whether or not something was
// written.
UInt64 CompressedSnapshotList::WriteIncrements(Filters::Filter& output) {
    Int32 first = -1;
    for (Int32 i = 1; i <= m_current_index; ++i) {
        if (m_snapshots[i]->in_view && m_snapshots[i]->data_size > 0) {
            first = i;
            break;
        }
    }
    if (first < 0) return 0;
    // Parked steps have no bytes in memory and would fail the check in the loop, so the groups
    // from here on are read back first.
    LoadCompressedGroups(first);
    Filters::FilterWriter writer(&output);
    for (Int32 i = first; i <= m_current_index; ++i) {
        const Snapshot& step = *m_snapshots[i];
        if (!step.in_view || step.data_size == 0) continue;
        KZR_VERIFY(!step.data.Empty(), "The bytes of undo step %d are missing.", static_cast<int>(i));
        // Committed before Tell, so that what the writer still holds counts. If one step starts at
        // 1000 with 200 bytes, the output must stand at 1200 for a next one that starts there.
        writer.Commit();
        const UInt64 position = static_cast<UInt64>(output.Tell());
        // The entries name these places: bytes anywhere else would be read
        // as the wrong objects.
        KZR_VERIFY(position == step.start, "Undo step %d belongs at %llu, the output stands at %llu",
                   static_cast<int>(i), static_cast<unsigned long long>(step.start),
                   static_cast<unsigned long long>(position));
        const std::pair<const UInt8*, UInt32> bytes = step.data.Data();
        writer.WriteBuffer(bytes.first, bytes.second);
    }
    writer.Flush();
    return 0;
}

// True when the object already lies in the file at the entry's offset and has not changed since.
// With the new section at 5000, an unmodified used entry at 4200 keeps its offset, while one at
// 5000 does not.
bool CompressedSnapshotList::KeepsWrittenOffset(const Indirect& entry, UInt64 section_start) const {
    return !entry.IsModified() && entry.GetEntryType() == Indirect::e_used && entry.GetOffset() < section_start;
}

void CompressedSnapshotList::RecordSavedPoint(UInt64 end_offset, UInt64 xref_offset) {
    // Later steps would have followed the current one in the file, where
    // the new section now lies.
    TruncateAfter(m_current_index);
    for (Int32 i = 1; i <= m_current_index; ++i) {
        Snapshot& step = *m_snapshots[i];
        // Steps recorded by an earlier save are out of view already, so their bytes are not taken
        // off the counter twice.
        if (!step.in_view) continue;
        if (!step.data.Empty()) {
            m_data_in_memory->fetch_sub(step.data_size);
            step.data.Reset();
        }
        // The bytes are part of the file from now on. The records and start offsets stay, so undo
        // can still go back past the save.
        step.in_view = false;
        step.kind.fetch_or(eSaveMarker);
    }
    m_saved_points.push_back(m_current_index);
    m_saved_index = m_current_index;
    m_base_length = end_offset;
    m_base_xref_offset = xref_offset;
    const UInt32 count = m_doc.m_xref.size();
    for (UInt32 num = 0; num < count; ++num) {
        if (Indirect* entry = m_doc.m_xref.Get(num)) entry->ClearModified();
    }
    // Takes up the states that the entries have after the save as the new starting point.
    RebuildObjectTable();
}

// Compressed groups ----------------------------------------------------------------------------

UInt32 CompressedSnapshotList::CompressOlderThan(UInt32 keep_recent) {
    // With step 10 current and keep_recent 3, steps up to 7 are taken. The 64-bit type makes a
    // keep_recent above the current index give a negative limit, and so no steps.
    const Int64 limit = static_cast<Int64>(m_current_index) - keep_recent;
    // Begins after the last grouped step, or after the base, so no step lands in two groups and
    // m_groups stays in index order. The backward walk in PrefetchDecompression stops early on the
    // strength of that order.
    const Int32 from = m_groups.empty() ? 1 : m_groups.back()->last_index + 1;
    auto group = std::make_shared<Group>();
    group->data_in_memory = m_data_in_memory;
    for (Int64 i = from; i <= limit && i < static_cast<Int64>(m_snapshots.size()); ++i) {
        Snapshot* step = m_snapshots[static_cast<std::size_t>(i)].get();
        // Steps already in the file, empty ones and ones without bytes in memory have nothing to
        // park.
        if (!step->in_view || step->data_size == 0 || step->data.Empty()) continue;
        group->snapshots.push_back(step);
        group->size += step->data_size;
    }
    if (group->snapshots.empty()) return 0;
    group->first_index = group->snapshots.front()->index;
    group->last_index = group->snapshots.back()->index;
    // Listed before its task starts, so the list can find and discard the group while the task
    // runs.
    m_groups.push_back(group);
    auto task = std::make_shared<CompressionTask>(group);
    group->compression = task;
    try {
        StartNamedTask(task, "UndoCompress");
    } catch (const Common::Exception& e) {
        // The steps stay in memory; the group is read back (a no-op) when needed.
        KZR_WARN("false", "Undo snapshots stay in memory: %s", e.GetMessage());
    }
    return static_cast<UInt32>(group->snapshots.size());
}

// An index past the last group makes at() throw std::out_of_range.
int CompressedSnapshotList::GetGroupState(UInt32 group) const { return m_groups.at(group)->state.load(); }

// Starts background read-backs from the newest group towards older ones. It is a head start only:
// LoadCompressedGroups still calls Decompress on the groups it needs.
void CompressedSnapshotList::PrefetchDecompression(Int32 target) {
    UInt64 counted = 0;
    for (std::size_t i = m_groups.size(); i-- > 0;) {
        const std::shared_ptr<Group>& group = m_groups[i];
        // For target 10, a group that ends at step 8 gives 8 + 1 + 1 = 10 and is fetched while
        // little was counted; after that a group has to end at step 9 or later.
        const Int64 reach = static_cast<Int64>(group->last_index) + 1 + (counted < kPrefetchNear ? 1 : 0);
        if (reach < target) break;
        if (group->state.load() > kCompressed) continue;
        // The raise settles who starts the task: finding kDecompressing or more means that another
        // call was first.
        if (RaiseState(group->state, kDecompressing) >= kDecompressing) continue;
        if (auto old = group->decompression.lock()) old->Cancel();
        auto task = std::make_shared<DecompressionTask>(group);
        group->decompression = task;
        try {
            StartNamedTask(task, "UndoDecompress");
        } catch (const Common::Exception&) {
            // Read back on this thread when it is needed.
        }
        counted += group->size;
        if (counted > kPrefetchLimit) break;
    }
}

// Reads back the groups that end at target or later and dissolves them, so their steps own their
// bytes again. While this thread handles one group, prefetch tasks may work on others; Decompress
// then waits on the group's mutex or finds the work done. Groups ending before target stay listed,
// even if the prefetch reached them.
void CompressedSnapshotList::LoadCompressedGroups(Int32 target) {
    if (m_groups.empty()) return;
    PrefetchDecompression(target);
    for (std::size_t i = m_groups.size(); i-- > 0;) {
        std::shared_ptr<Group> group = m_groups[i];
        if (group->last_index < target) continue;
        Decompress(*group);
        m_groups.erase(m_groups.begin() + static_cast<std::ptrdiff_t>(i));
        DiscardGroup(group);
    }
}

}  // namespace kzr::SDF
