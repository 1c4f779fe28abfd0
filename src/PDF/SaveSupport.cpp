// Placeholder until the save support routines land.
#include "PDF/SaveSupport.h"

#include "Common/Exception.h"

namespace kzr::PDF {

void WriteLinearizedObject(Filters::FilterWriter&, const SDF::Indirect&) { KZR_FAIL("Not built yet"); }
void WriteXRefEntry(Filters::FilterWriter&, const SDF::Indirect&) { KZR_FAIL("Not built yet"); }
void WriteXRefEntryShifted(Filters::FilterWriter&, const SDF::Indirect&, UInt64) { KZR_FAIL("Not built yet"); }
UInt32 CountGroupSlots(const ObjGroupList*) { return 0; }
UInt32 CountNonEmptyGroups(const ObjGroupList*) { return 0; }
void ResetGenerations(const ObjGroupList*) {}
void SwapObjNums(SDF::SDFDocImpl&, UInt32, UInt32) { KZR_FAIL("Not built yet"); }
void MoveToNext(UInt32&, UInt32, SDF::SDFDocImpl&, std::vector<UInt8>&) { KZR_FAIL("Not built yet"); }
bool PlaceObjectNext(UInt32&, SDF::Indirect&, SDF::SDFDocImpl&, std::vector<UInt8>&) { KZR_FAIL("Not built yet"); }

}  // namespace kzr::PDF
