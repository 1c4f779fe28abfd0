#pragma once
// Routines of the linearized save: writing objects and rows in the fixed
// forms of a linearized file, counting groups of objects, and placing one
// object at the next number of the linearized order.
#include <vector>

#include "Common/Types.h"
#include "Filters/Filter.h"

namespace kzr::Filters {
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::SDF {
class Indirect;
class SDFDocImpl;
struct SaveContext;
}  // namespace kzr::SDF

namespace kzr::PDF {

// A group of objects: one object stream to come (at most 100 objects).
using ObjGroup = std::vector<SDF::Indirect*>;
// Groups in a fixed order (a chunk list).
using ObjGroupList = std::vector<ObjGroup>;

// "n g obj", CR, the value in memory (or "null"), CR, "endobj", CR.
void WriteLinearizedObject(Filters::FilterWriter& writer, const SDF::Indirect& entry);
// The 20-byte row of the entry.
void WriteXRefEntry(Filters::FilterWriter& writer, const SDF::Indirect& entry);
// The same with `shift` taken off the offset of an in-use entry.
void WriteXRefEntryShifted(Filters::FilterWriter& writer, const SDF::Indirect& entry, UInt64 shift);
// 0 for a missing or empty list or one whose first group is empty; else
// the sum of (objects + 1) over the groups that hold objects.
UInt32 CountGroupSlots(const ObjGroupList* groups);
// 0 under the same conditions; else the number of groups holding objects.
UInt32 CountNonEmptyGroups(const ObjGroupList* groups);
// Generation 0 for every listed object in use (a linearized file numbers
// all objects with generation 0); null entries are skipped. Compressed
// entries keep their generation word: it is their index in their stream.
void ResetGenerations(const ObjGroupList* groups);
// Exchanges the table slots of two numbers (SDFDocImpl::SwapObjectNumbers).
void SwapObjNums(SDF::SDFDocImpl& doc, UInt32 i, UInt32 j);
// Moves the object at `position` to `next` (with its flag byte) and
// advances `next`. `flags` is indexed by object number and grows (with
// zero bytes) to cover both numbers.
void MoveToNext(UInt32& next, UInt32 position, SDF::SDFDocImpl& doc, std::vector<UInt8>& flags);
// The entry is the document's pending signature dictionary (written by
// the signature manager, with room for the signature).
bool IsPendingSignature(const SDF::Indirect& entry, const SDF::SDFDocImpl& doc);
// Gives the object the next number unless it already has an earlier one
// (then false and nothing changes). A signature widget (/Subtype /Widget,
// /FT /Sig) and the pending signature dictionary are also marked.
bool PlaceObjectNext(UInt32& next, SDF::Indirect& entry, SDF::SDFDocImpl& doc, std::vector<UInt8>& flags);

// Starts a renumbering pass over (SDF/SaveContext.h): every number slot
// becomes -1 and not set, with none counted as set, the counter 0, and every
// object written so far is marked unmodified (null entries skipped). The
// list itself and the slots' count stay, for the next pass to fill again.
void ResetSaveContext(SDF::SaveContext& context);

// Sends a saver's output to another filter for a while: the filter slot's
// own filter is held aside and put back on RestoreOutput or when the guard
// goes. A guard that never redirected leaves the slot alone.
class OutputRedirectGuard {
public:
    explicit OutputRedirectGuard(Filters::FilterPtr& slot) noexcept : mp_slot(&slot) {}
    // Restores when not yet restored; deletes any filter still held.
    ~OutputRedirectGuard();
    OutputRedirectGuard(const OutputRedirectGuard&) = delete;
    OutputRedirectGuard& operator=(const OutputRedirectGuard&) = delete;

    // Holds the slot's filter and puts `filter` into the slot. Redirecting
    // again before restoring deletes the earlier redirection's filter and
    // keeps the original held.
    void RedirectOutput(Filters::FilterPtr filter);
    // Puts the held filter back, deleting the one in the slot; nothing when
    // already restored.
    void RestoreOutput();
    bool IsRestored() const noexcept { return m_restored; }

private:
    Filters::FilterPtr* mp_slot;
    Filters::FilterPtr m_held;
    bool m_restored = true;
};

}  // namespace kzr::PDF
