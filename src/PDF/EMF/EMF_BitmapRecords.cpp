// Placeholder handlers of bitmaps and raster operations: each record is reported as not converted
// and the conversion goes on; the real handlers replace this file.
#include "PDF/EMF/EMF_ConvertBase.h"

namespace kzr::PDF::EMF {

int EMF_ConvertBase::Process_EMR_BITBLT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_STRETCHBLT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_MASKBLT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_PLGBLT(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_SETDIBITSTODEVICE(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_STRETCHDIBITS(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_ALPHABLEND(const EmfRecord& record) { return NotConvertedYet(record); }

int EMF_ConvertBase::Process_EMR_TRANSPARENTBLT(const EmfRecord& record) { return NotConvertedYet(record); }

}  // namespace kzr::PDF::EMF

namespace kzr::PDF::EMF {

void EMF_ConvertBase::ApplyPenAndBrush(ElementBuilderImpl& builder, bool fill) {
    ApplyPenAsStroke(builder);
    if (fill) ApplyBrushAsFill(builder);
}

}  // namespace kzr::PDF::EMF
