#pragma once
// kzr::SDF::CompressedSnapshotList: the undo history of one document.
//
// Each step (snapshot) is an undo increment: the objects changed since the
// step before, written in object syntax into a memory block that is appended
// to the document's input as a further piece, with one change record per
// object (its cross-reference entry before and after). The document's input
// is therefore a view: the file (base length bytes), then the increments of
// the steps whose bytes are not in the file, back to back in step order.
// Moving to another step re-attaches the document to that step: every entry
// a step between changed takes the recorded state and its object is read
// again from the bytes of the view (MoveTo, Undo, Redo).
//
// Saves consult the list (SDFDocSave.cpp, SDFDocIncremental.cpp): a full save
// keeps one base step and makes the new file the base, once it is complete;
// an incremental save copies the increments the file lacks and lists the
// changed entries.
//
// Older increments can be parked in a compressed group, a temporary file
// written by a task on its own thread (CompressOlderThan); a group is read
// back on the calling thread before its bytes are needed (WriteIncrements,
// TruncateAfter). Groups are shared with their tasks by counted pointers: a
// group discarded (or the list destroyed) while its task runs waits for the
// task to leave it, and a task that starts later finds it discarded and does
// nothing.
//
// The list belongs to the document (SDFDocImpl::m_history.m_undo_list), is used on the
// thread that edits and saves the document, and is destroyed before its
// entries. Objects obtained from the document before MoveTo are not valid
// after it for the entries the move changes. Failures are
// kzr::Common::Exception reports.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"
#include "SDF/IncrementalSaveData.h"

namespace kzr::SDF {

class Indirect;
class SDFDocImpl;

// Which step the document stands at: the id and index of the current step,
// skipping back over steps taken automatically before a save.
struct SnapshotState {
    UInt32 id = 0;
    Int32 index = -1;
    bool operator==(const SnapshotState& other) const noexcept {
        return id == other.id && index == other.index;
    }
};

// The outcome of taking a snapshot.
class iSnapshotTransition {
public:
    virtual ~iSnapshotTransition() = default;
    virtual SnapshotState GetNewState() const = 0;
    virtual SnapshotState GetOldState() const = 0;
    virtual bool HasState() const = 0;
    virtual bool IsUnchanged() const = 0;
};

// Nothing was modified: an empty step (or the automatic one reused).
class NullTransition final : public iSnapshotTransition {
public:
    NullTransition(SnapshotState new_state, SnapshotState old_state) noexcept
        : m_new(new_state), m_old(old_state) {}
    SnapshotState GetNewState() const override { return m_new; }
    SnapshotState GetOldState() const override { return m_old; }
    bool HasState() const override { return true; }
    bool IsUnchanged() const override { return true; }

private:
    SnapshotState m_new;
    SnapshotState m_old;
};

class SnapStateTransition final : public iSnapshotTransition {
public:
    SnapStateTransition(SnapshotState new_state, SnapshotState old_state, bool recorded) noexcept
        : m_new(new_state), m_old(old_state), m_recorded(recorded) {}
    SnapshotState GetNewState() const override { return m_new; }
    SnapshotState GetOldState() const override { return m_old; }
    bool HasState() const override { return m_new.index != -2; }
    bool IsUnchanged() const override { return m_old.id == m_new.id; }
    // A new increment was written.
    bool IsRecorded() const noexcept { return m_recorded; }

private:
    SnapshotState m_new;
    SnapshotState m_old;
    bool m_recorded;
};

// Told the state of every step that is discarded.
class iSnapshotListener {
public:
    virtual ~iSnapshotListener() = default;
    virtual void OnSnapshotDiscarded(const SnapshotState& state) = 0;
};

// A cross-reference entry as recorded: offset (of an in-use entry, relative
// to the start of the increment that holds it, in change records), entry
// type, generation word, and whether there was no entry at all.
struct EntryState {
    Int64 offset = 0;
    UInt32 flags = 0;
    UInt32 gen = 0;
    UInt8 missing = 1;
};

struct ChangeRecord {
    Indirect* entry = nullptr;
    UInt32 obj_num = 0;
    EntryState before;
    EntryState after;
    // The entry differs from the one last recorded for its number.
    bool introduced = false;
};

class CompressedSnapshotList {
public:
    // Kind flags of a step.
    enum Kind : UInt32 {
        eNormalSnapshot = 0,
        // The step's bytes are in the saved file.
        eSaveMarker = 0x1,
        // Taken automatically before an incremental save.
        eAutoSnapshot = 0x2,
        // No object changed.
        eEmptySnapshot = 0x4,
        // Later steps existed when the step was saved.
        eLaterSteps = 0x8,
        // The bytes live in a compressed group's storage.
        eInGroupStorage = 0x20,
    };

    // Group states; a state is only ever raised.
    enum GroupState : int {
        kInMemory = 0,
        kCompressing = 1,
        kCompressed = 2,
        kDecompressing = 3,
        kDecompressed = 4,
        kDiscarding = 5,
    };

    struct Snapshot {
        std::vector<ChangeRecord> records;
        UInt32 id = 0;
        Int32 index = -2;
        // Written by a group's task under the group's mutex; read by the
        // list's thread only when the step is in no group.
        IncrementalSaveData data;
        UInt32 data_size = 0;
        UInt64 start = 0;
        UInt64 xref_offset = 0;
        UInt64 prev_xref_offset = 0;
        std::atomic<UInt32> kind{eNormalSnapshot};
        // The bytes are a piece of the document's input.
        bool in_view = false;
    };

    struct Group;
    struct SetAside;
    class CompressionTask;
    class DecompressionTask;

    // The list of a document with its base step 0 (the file as it stands),
    // current index 0, saved index -1. Unsaved changes of the document stay
    // unsaved: the caller takes a snapshot for them.
    explicit CompressedSnapshotList(SDFDocImpl& doc);
    // Discards every group (waiting for tasks running on them), then the steps.
    ~CompressedSnapshotList();
    CompressedSnapshotList(const CompressedSnapshotList&) = delete;
    CompressedSnapshotList& operator=(const CompressedSnapshotList&) = delete;

    // History ------------------------------------------------------------------

    // Records the document's changes as a new step after the current one
    // (steps after the current one go first). Never throws for a document
    // that cannot take an increment: the transition then reports no change.
    std::unique_ptr<iSnapshotTransition> TakeSnapshot();
    // Re-attaches the document to step `index` (0 to count - 1). Changes not
    // taken into a snapshot are dropped.
    void MoveTo(Int32 index);
    // One step back or forward; false at either end.
    bool Undo();
    bool Redo();
    // Discards all steps after the index.
    void TruncateAfter(Int32 index);

    // Called by SaveUndoIncrement: the increment just written becomes the
    // next step. The records hold their entries; data starts at data.Start().
    void AddSnapshot(std::vector<ChangeRecord> records, IncrementalSaveData data, UInt64 xref_offset);

    // Saves ------------------------------------------------------------------------

    // Before every save that is not a plain incremental one: when the save
    // attaches the document to its output (SDFDocImpl::AtSaveAttach), every
    // step but the base goes (DropStepsForFullSave); a save that fails
    // leaves the history as it was.
    void ResetForFullSave();
    // After a full save wrote `file_length` bytes ending in the section at
    // `xref_offset` (after the reset's own action).
    void RebaseAfterFullSave(UInt64 file_length, UInt64 xref_offset);
    // Before an incremental save: an automatic step when the document has
    // changes no step holds, then the entries that differ from the file are
    // made dirty. The steps after the current one, which such a step would
    // discard, are set aside until the save attaches the document to its
    // output; a save that fails takes the automatic step back and puts them
    // back, so that the history is as it was. True when an automatic step was
    // taken that way: the save must then restore the table as it stood
    // before the step, not rebase on it.
    bool PrepareIncrementalSave(UInt32 flags);
    // Makes dirty every entry changed between step saved_index and the
    // current one.
    void MarkChangedSinceSave(Int32 saved_index);
    // Copies into the output (positioned at the base length) the increments
    // of the steps up to the current one that the file lacks; answers the
    // cross-reference offset to chain to (0: keep the table's).
    UInt64 WriteIncrements(Filters::Filter& output);
    // Whether an incremental pass lists the dirty entry at its present
    // location instead of writing its object again: the object is unchanged
    // since the last step and lies before `section_start`.
    bool KeepsWrittenOffset(const Indirect& entry, UInt64 section_start) const;
    // After an incremental save ended at end_offset with its section at
    // xref_offset: the steps up to the current one are in the file (their
    // memory is released), later steps are discarded, the file is the base.
    void RecordSavedPoint(UInt64 end_offset, UInt64 xref_offset);
    // Bytes an incremental save appends to: the base length.
    UInt64 GetBaseLength() const noexcept { return m_base_length; }

    // Compressed groups --------------------------------------------------------

    // Puts the steps older than the current index minus keep_recent that
    // hold bytes in memory and are in no group into a new group, and starts
    // its compression on a thread of its own. Answers the number of steps
    // grouped (0: no group).
    UInt32 CompressOlderThan(UInt32 keep_recent);
    // Starts decompression tasks for the groups near the index.
    void PrefetchDecompression(Int32 target);
    // Reads back, on this thread, every group whose last step is at or after
    // the index, and discards it.
    void LoadCompressedGroups(Int32 target);
    UInt32 GetGroupCount() const noexcept { return static_cast<UInt32>(m_groups.size()); }
    int GetGroupState(UInt32 group) const;
    // Tasks of any list alive in the process (tests wait for 0).
    static UInt32 LiveTaskCount() noexcept;

    // Accessors ----------------------------------------------------------------

    UInt32 GetCount() const noexcept { return static_cast<UInt32>(m_snapshots.size()); }
    Int32 GetCurrentIndex() const noexcept { return m_current_index; }
    Int32 GetSavedIndex() const noexcept { return m_saved_index; }
    SnapshotState GetState() const;
    const Snapshot& GetSnapshot(UInt32 index) const { return *m_snapshots.at(index); }
    // Bytes of increments held in memory by the steps.
    UInt64 GetDataInMemory() const noexcept { return m_data_in_memory->load(); }
    void AddListener(iSnapshotListener* listener);
    void RemoveListener(iSnapshotListener* listener);

private:
    using SnapshotPtr = std::unique_ptr<Snapshot>;

    SnapshotState StateAt(Int32 index) const;
    SnapshotState AddEmptySnapshot();
    void AppendSnapshot(SnapshotPtr snapshot);
    void GrowTables(UInt64 size);
    // From the document's entries; a document without a file gets an empty
    // table unless its entries were just written.
    void RebuildObjectTable(bool written = false);
    void DiscardGroup(const std::shared_ptr<Group>& group);
    void DiscardGroupsAfter(Int32 index);
    // The per-number tables forget the step's records (newest first).
    void ForgetRecordsOf(const Snapshot& step);
    void DeleteLast();
    // Pops the document-input pieces of the steps after the index.
    void DropViewPiecesAfter(Int32 index);
    // The reset of ResetForFullSave: the groups discarded unread, the steps
    // after the base deleted, the document's input the base.
    void DropStepsForFullSave();
    // Entries (other than 0) modified since the last step take the state of
    // the object table again.
    void RevertUncommitted();
    // The steps after the current one leave the list for the save in
    // progress (with their pieces of the input and their groups), as
    // TruncateAfter would drop them; DropSetAside drops them for good once
    // the save is complete, PutBackSetAside restores the list when it fails.
    void SetAsideLaterSteps();
    void DropSetAside();
    void PutBackSetAside() noexcept;
    void Apply(UInt32 obj_num, const EntryState& state, UInt64 increment_start);
    UInt64 LastXRefOffset() const;

    SDFDocImpl& m_doc;
    std::vector<SnapshotPtr> m_snapshots;
    Int32 m_current_index = -1;
    Snapshot* m_current = nullptr;
    std::atomic<UInt32> m_id_counter{0};
    std::vector<std::shared_ptr<Group>> m_groups;
    // The document as it stands at the current step, one entry per number.
    std::vector<EntryState> m_object_table;
    // The steps that changed each number.
    std::vector<std::vector<Snapshot*>> m_object_snapshots;
    std::vector<Indirect*> m_last_entries;
    std::vector<Int32> m_saved_points;
    Int32 m_saved_index = -1;
    UInt64 m_base_length = 0;
    UInt64 m_base_xref_offset = 0;
    // Shared with the group tasks, which release and restore bytes.
    std::shared_ptr<std::atomic<UInt64>> m_data_in_memory;
    std::vector<iSnapshotListener*> m_listeners;
    // The steps set aside during an incremental save, or null.
    std::unique_ptr<SetAside> m_set_aside;
};

}  // namespace kzr::SDF
