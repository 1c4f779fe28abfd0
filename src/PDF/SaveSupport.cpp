/*
 * Helpers that renumber a document's objects for a linearized save and write them out. A cursor,
 * next, runs upward through the object numbers: PlaceObjectNext compares an object's number with
 * it, and MoveToNext swaps the object into place, so numbers below the cursor stay settled while
 * callers pass the same cursor on. The group counts, the two resets and the output guard work
 * independently of that cursor.
 */
#include "PDF/SaveSupport.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDocInternal.h"
#include "SDF/SaveContext.h"
#include "SDF/SignatureManager.h"
#include "SDF/XRefWrite.h"

namespace kzr::PDF {

namespace {

bool HasName(SDF::Obj& dict, const char* key, const char* value) {
    SDF::Obj* found = dict.FindObj(SDF::Name(key));
    // The type is tested before GetName, so a missing key or a value of another type is simply no
    // match.
    return found && found->IsName() && std::strcmp(found->GetName(), value) == 0;
}

bool IsSignatureWidget(SDF::Indirect& entry) {
    if (entry.IsFree()) return false;
    SDF::Obj* value = entry.GetRefObj();
    return value->IsDict() && HasName(*value, "Subtype", "Widget") && HasName(*value, "FT", "Sig");
}

bool HasObjects(const ObjGroupList* groups) {
    // Only the first group is looked at: a list that starts with an empty group counts as holding
    // nothing, even if later groups have objects.
    return groups && !groups->empty() && !groups->front().empty();
}

}  // namespace

void WriteLinearizedObject(Filters::FilterWriter& writer, const SDF::Indirect& entry) {
    SDF::WriteIndirectObject(writer, entry, nullptr);
}

void WriteXRefEntry(Filters::FilterWriter& writer, const SDF::Indirect& entry) {
    SDF::WriteXRefRow(writer, entry, 0);
}

void WriteXRefEntryShifted(Filters::FilterWriter& writer, const SDF::Indirect& entry, UInt64 shift) {
    SDF::WriteXRefRow(writer, entry, shift);
}

UInt32 CountGroupSlots(const ObjGroupList* groups) {
    if (!HasObjects(groups)) return 0;
    UInt64 slots = 0;
    for (const ObjGroup& group : *groups) {
        // Groups of 3, 0 and 2 objects give 4 + 3 = 7 slots; the empty group does not even add its
        // extra one.
        if (!group.empty()) slots += UInt64{group.size()} + 1;
    }
    // The sum is kept in 64 bits so that this check sees the true total before it is narrowed.
    KZR_VERIFY(slots <= 0xFFFFFFFFu, "Too many grouped objects: %llu", static_cast<unsigned long long>(slots));
    return static_cast<UInt32>(slots);
}

UInt32 CountNonEmptyGroups(const ObjGroupList* groups) {
    if (!HasObjects(groups)) return 0;
    // The list is smaller than memory; a count of groups fits 32 bits.
    const auto count = std::count_if(groups->begin(), groups->end(), [](const ObjGroup& g) { return !g.empty(); });
    return static_cast<UInt32>(count);
}

void ResetGenerations(const ObjGroupList* groups) {
    if (!groups) return;
    for (const ObjGroup& group : *groups) {
        for (SDF::Indirect* entry : group) {
            if (entry && entry->GetEntryType() == SDF::Indirect::e_used) entry->SetGenWord(0);
        }
    }
}

void SwapObjNums(SDF::SDFDocImpl& doc, UInt32 i, UInt32 j) { SDF::SwapObjectNumbers(doc, i, j); }

void MoveToNext(UInt32& next, UInt32 position, SDF::SDFDocImpl& doc, std::vector<UInt8>& flags) {
    if (position != next) {
        SwapObjNums(doc, position, next);
        // The larger number sets the size: moving object 9 to number 5 needs 10 flag bytes, or the
        // swap below would run past the end.
        const std::size_t needed = std::size_t{std::max(position, next)} + 1;
        if (flags.size() < needed) flags.resize(needed, 0);
        std::swap(flags[position], flags[next]);
    }
    // The swap checked `next` against the table, so it cannot wrap here.
    ++next;
}

bool IsPendingSignature(const SDF::Indirect& entry, const SDF::SDFDocImpl& doc) {
    const SDF::Obj* pending = SDF::GetSignatureManager(doc).GetPendingSignatureDict();
    // Compares identity, not content: another dictionary with equal entries does not match.
    return pending && pending == &entry;
}

bool PlaceObjectNext(UInt32& next, SDF::Indirect& entry, SDF::SDFDocImpl& doc, std::vector<UInt8>& flags) {
    const UInt32 position = entry.GetObjNum();
    // Numbers below the cursor are already given out; moving this object would displace one that
    // was placed before.
    if (position < next) return false;
    if (position == next) {
        ++next;
        return true;
    }
    const bool keep = IsSignatureWidget(entry) || IsPendingSignature(entry, doc);
    MoveToNext(next, position, doc, flags);
    if (keep) entry.SetMark(true);
    return true;
}

void ResetSaveContext(SDF::SaveContext& context) {
    for (SDF::SaveNumberSlot& slot : context.m_numbers) slot = SDF::SaveNumberSlot{};
    context.m_numbers_set = 0;
    context.m_counter = 0;
    for (SDF::Indirect* entry : context.m_objects) {
        if (entry) entry->ClearModified();
    }
}

OutputRedirectGuard::~OutputRedirectGuard() {
    RestoreOutput();
    m_held.reset();
}

void OutputRedirectGuard::RedirectOutput(Filters::FilterPtr filter) {
    // A second redirection replaces the first; the saver's own output stays
    // held, so that restoring always gives it back.
    if (m_restored) m_held = std::move(*mp_slot);
    *mp_slot = std::move(filter);
    m_restored = false;
}

void OutputRedirectGuard::RestoreOutput() {
    // Without this test a guard that never redirected would overwrite the slot with its empty
    // m_held. The slot is borrowed, so it must outlive the guard, whose destructor comes through
    // here.
    if (m_restored) return;
    *mp_slot = std::move(m_held);
    m_restored = true;
}

}  // namespace kzr::PDF
