#pragma once
// Routines of the linearized save: writing objects and rows in the fixed
// forms of a linearized file, counting groups of objects, and placing one
// object at the next number of the linearized order.
#include <vector>

#include "Common/Types.h"

namespace kzr::Filters {
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::SDF {
class Indirect;
class SDFDocImpl;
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
// Generation 0 for every listed object that is not free.
void ResetGenerations(const ObjGroupList* groups);
// Exchanges the table slots of two numbers (SDFDocImpl::SwapObjectNumbers).
void SwapObjNums(SDF::SDFDocImpl& doc, UInt32 i, UInt32 j);
// Moves the object at `position` to `next` (with its flag byte) and
// advances `next`.
void MoveToNext(UInt32& next, UInt32 position, SDF::SDFDocImpl& doc, std::vector<UInt8>& flags);
// Gives the object the next number unless it already has an earlier one
// (then false and nothing changes).
bool PlaceObjectNext(UInt32& next, SDF::Indirect& entry, SDF::SDFDocImpl& doc, std::vector<UInt8>& flags);

}  // namespace kzr::PDF
