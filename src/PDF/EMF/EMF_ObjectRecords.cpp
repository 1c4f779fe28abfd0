// Placeholder handlers of GDI objects: creation, selection and deletion of pens, brushes and fonts' table side, and the brush origin: each record is reported as not converted
// and the conversion goes on; the real handlers replace this file.
#include "PDF/EMF/EMF_ConvertBase.h"

namespace kzr::PDF::EMF {

int EMF_ConvertBase::Process_EMR_SETBRUSHORGEX(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_SELECTOBJECT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_CREATEPEN(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_CREATEBRUSHINDIRECT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_DELETEOBJECT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_CREATEMONOBRUSH(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_CREATEDIBPATTERNBRUSHPT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_EXTCREATEPEN(const EmfRecord& record) { return NotConvertedYet(record); }

// No table yet: the handlers above do not use one.
void EMF_ConvertBase::InitObjectTable() {}

}  // namespace kzr::PDF::EMF
