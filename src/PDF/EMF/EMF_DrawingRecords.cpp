// Placeholder handlers of drawing: lines, curves, shapes, the current position and path brackets: each record is reported as not converted
// and the conversion goes on; the real handlers replace this file.
#include "PDF/EMF/EMF_ConvertBase.h"

namespace kzr::PDF::EMF {

int EMF_ConvertBase::Process_EMR_POLYBEZIER(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYGON(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYLINE(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYBEZIERTO(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYLINETO(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYPOLYLINE(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYPOLYGON(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_SETPIXELV(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_MOVETOEX(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_ANGLEARC(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_ELLIPSE(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_RECTANGLE(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_ROUNDRECT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_ARC(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_CHORD(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_PIE(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_LINETO(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_ARCTO(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYDRAW(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_BEGINPATH(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_ENDPATH(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_CLOSEFIGURE(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_FILLPATH(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_STROKEANDFILLPATH(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_STROKEPATH(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_ABORTPATH(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYBEZIER16(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYGON16(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYLINE16(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYBEZIERTO16(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYLINETO16(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYPOLYLINE16(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYPOLYGON16(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_POLYDRAW16(const EmfRecord& record) { return NotConvertedYet(record); }

}  // namespace kzr::PDF::EMF
