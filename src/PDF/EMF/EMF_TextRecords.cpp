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

namespace kzr::PDF::EMF {

void EMF_ConvertBase::EmitTextRun(ElementBuilderImpl&, const UString&, bool, double) {
    ReportNotConverted("Text runs are not converted yet");
}

void EMF_ConvertBase::AppendTextOutlinesToPath(ElementBuilderImpl&) {
    ReportNotConverted("Text outlines are not converted yet");
}

}  // namespace kzr::PDF::EMF
