// Placeholder handlers of clip regions and region painting: each record is reported as not converted
// and the conversion goes on; the real handlers replace this file.
#include "PDF/EMF/EMF_ConvertBase.h"

namespace kzr::PDF::EMF {

int EMF_ConvertBase::Process_EMR_OFFSETCLIPRGN(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_SETMETARGN(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_EXCLUDECLIPRECT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_INTERSECTCLIPRECT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_SELECTCLIPPATH(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_EXTSELECTCLIPRGN(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_FILLRGN(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_FRAMERGN(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_PAINTRGN(const EmfRecord& record) { return NotConvertedYet(record); }

// No clip is written yet, so a level has no clip state to save or close.
void EMF_ConvertBase::SaveRegionState() {}

void EMF_ConvertBase::RestoreRegionStates(UInt32) {}

void EMF_ConvertBase::InitRegionStates() {}

void EMF_ConvertBase::CloseOpenClip() {}

}  // namespace kzr::PDF::EMF
