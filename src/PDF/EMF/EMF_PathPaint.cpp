// The path bracket and the painting every drawing, text, bitmap and region
// record shares. Placeholders until the drawing records land: nothing is
// painted, and each use marks the run partial.
#include "Common/ColorComponents.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/EMF/EMF_ConvertBase.h"

namespace kzr::PDF::EMF {

ElementBuilderImpl& EMF_ConvertBase::PathBuilder() noexcept { return mp_builder->GetBuilder(); }

bool EMF_ConvertBase::BeginPathIfNeeded(ElementBuilderImpl& builder) {
    if (&builder == &PathBuilder()) {
        if (m_inPath) return false;
        builder.ResetElement();
        m_inPath = true;
        return true;
    }
    builder.ResetElement();
    return true;
}

ElementBuilderImpl* EMF_ConvertBase::EndPathBracket() {
    if (!m_inPath) return nullptr;
    m_inPath = false;
    return &PathBuilder();
}

ElementBuilderImpl* EMF_ConvertBase::FinishPathAndPaint(bool) {
    ReportNotConverted("Painting a path is not converted yet");
    return EndPathBracket();
}

ElementBuilderImpl* EMF_ConvertBase::AddClosedQuad(ElementBuilderImpl& builder, double, double, double, double,
                                                   double, double, double, double) {
    ReportNotConverted("A closed quadrilateral is not converted yet");
    if (&builder != &PathBuilder()) return &builder;
    return EndPathBracket();
}

void EMF_ConvertBase::ApplyBrushAsFill(ElementBuilderImpl&) { ReportNotConverted("Brush fills are not converted yet"); }

void EMF_ConvertBase::ApplyColourAsFill(ElementBuilderImpl&, bool, const Common::ColorComponents&,
                                        const PatternColor*, const EMF_ObjectEntry*) {
    ReportNotConverted("Colour fills are not converted yet");
}

bool EMF_ConvertBase::ApplyRop2ToColour(Common::ColorComponents&) { return true; }

void EMF_ConvertBase::ApplyPenAsStroke(ElementBuilderImpl&) { ReportNotConverted("Pens are not converted yet"); }

void EMF_ConvertBase::ApplyStrokeSource(ElementBuilderImpl&, int) {
    ReportNotConverted("Strokes are not converted yet");
}

void EMF_ConvertBase::WriteSaveState() {
    WriteSaveGroup();
    ++m_DebugGroupDepth;
}

void EMF_ConvertBase::WriteRestoreState() {
    WriteRestoreGroup();
    if (m_DebugGroupDepth > 0) --m_DebugGroupDepth;
}

void EMF_ConvertBase::PaintWithSources(bool, ElementWriter&, ElementBuilderImpl&, int, int) {
    ReportNotConverted("Painting from sources is not converted yet");
}

void EMF_ConvertBase::PaintTextRun(bool in_path, ElementWriter& writer, ElementBuilderImpl& builder,
                                   int fill_source) {
    PaintWithSources(in_path, writer, builder, 0, fill_source);
}

}  // namespace kzr::PDF::EMF
