// Placeholder handlers of text: fonts and text output: each record is reported as not converted
// and the conversion goes on; the real handlers replace this file.
#include "PDF/EMF/EMF_ConvertBase.h"

namespace kzr::PDF::EMF {

int EMF_ConvertBase::Process_EMR_EXTCREATEFONTINDIRECTW(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_EXTTEXTOUTA(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_EXTTEXTOUTW(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYTEXTOUTA(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYTEXTOUTW(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_SMALLTEXTOUT(const EmfRecord& record) { return NotConvertedYet(record); }

}  // namespace kzr::PDF::EMF
