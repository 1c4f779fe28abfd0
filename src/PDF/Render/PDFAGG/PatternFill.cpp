#include "PDF/Render/PDFAGG/PatternFill.h"

#include "Common/Exception.h"

namespace kzr::PDF {

namespace {
constexpr const char* kPatternFillFile = "PDF/Render/PDFAGG/PatternFill";
}  // namespace

void BitmapSpanSource::Generate(NColor*, Int32, Int32, UInt32) const {
    Common::ReportText({"false", __LINE__, kPatternFillFile, "BitmapSpanSource::Generate"}, "not yet drawn");
}

void SeparationBitmapSpanSource::Generate(NColor*, Int32, Int32, UInt32) const {
    Common::ReportText({"false", __LINE__, kPatternFillFile, "SeparationBitmapSpanSource::Generate"},
                       "not yet drawn");
}

void FillCoverage(PageRenderContext&, const BitmapSpanSource&, bool, bool, const GState*, const ColorSpace*, Int32,
                  AggRasterizer*) {
    Common::ReportText({"false", __LINE__, kPatternFillFile, "FillCoverage"}, "not yet drawn");
}

void FillWithPattern(PageRenderContext&, Element&, bool, const Common::Matrix2D&, AggRasterizer*) {
    Common::ReportText({"false", __LINE__, kPatternFillFile, "FillWithPattern"}, "not yet drawn");
}

}  // namespace kzr::PDF
