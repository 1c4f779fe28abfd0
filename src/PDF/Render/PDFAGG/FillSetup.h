#pragma once
// FillSetup: the path pipeline of a page render context, through which its
// fills and strokes reach the rasteriser (PageRenderContext::PrepareFill,
// PrepareStroke and TestClipCoverage):
//
//   path  --> curve source (render matrix) ---------------------> fills
//   path  --> stroke curves --> stroke converter --------------> strokes
//                          \--> dash converter --> stroke converter
//
// The path source points at the element's path data (or the hinter's) for
// one call; the arrays are borrowed. The stroke parameters and dash values
// are those of the last stroke set up.
//
// It also carries what the context does not hold itself: the hinter used
// when the context has none, and the coverage-test switch with its
// threshold.

#include <vector>

#include "PDF/Render/PDFAGG/AggPathSources.h"
#include "PDF/Render/PDFAGG/AggRasterizer.h"
#include "PDF/Render/PDFAGG/AggStroke.h"
#include "PDF/Render/PDFAGG/PathHinter.h"

namespace kzr { namespace PDF {

struct FillSetup
{
    FillSetup();
    FillSetup(const FillSetup&) = delete;
    FillSetup& operator=(const FillSetup&) = delete;

    // Cursors over the operator bytes and points of the current path.
    PathDataIterator m_path;
    // Fills: the path through the render matrix, curves in incremental
    // steps (the curve source's default, which follows curved edges closer
    // than subdivision at approximation scale 1).
    AggCurveSource m_curve_source;
    // Strokes: the path flattened in user space, with the approximation
    // scale and angle tolerance the stroke set-up gives.
    AggConvCurve m_stroke_curves;
    AggStrokeGenerator m_stroke_generator;
    AggStrokeSource m_stroke_source;
    AggDashGenerator m_dash_generator;
    AggConvDash m_dash_source;
    AggStrokeSource m_dashed_stroke_source;

    AggStroke m_stroke;
    std::vector<double> m_dashes;

    // Used while the context has no hinter of its own.
    UnhintedPathHinter m_unhinted;
    // The rasterizer's coverage-test switch and threshold: with the switch
    // on, an element whose outline lies more than the threshold (a share
    // of its coverage) outside the clip is marked.
    bool m_coverage_test = false;
    double m_coverage_threshold = 0.0;
};

}}  // namespace kzr::PDF
