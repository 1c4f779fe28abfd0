// Appearances of carets (an insertion mark, with a paragraph sign for /Sy
// /P) and of links (the border of each quadrilateral of the link area).
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Link.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "Common/FloatCompare.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Annots/AnnotColorState.h"
#include "PDF/Annots/AppearanceStream.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/GState.h"
#include "PDF/PDFLimits.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"

namespace kzr::PDF::Annots {

namespace {

constexpr char kCaretLinkAppFile[] = "PDF/Annots/CaretLinkAppearances";

// Smallest width and height a caret is drawn in; a smaller rectangle grows
// by kCaretGrowth on every side first.
constexpr double kCaretMinSide = 1.99;
constexpr double kCaretGrowth = 2;
constexpr double kCaretMargin = 0.5;
constexpr double kCaretLineWidth = 0.5;
// Room the paragraph sign takes right of and below the caret.
constexpr double kParagraphWidth = 10;
constexpr double kParagraphHeight = 15;

// Two curved strokes meeting in a point at the top, closed along the base.
void AddCaretShape(ElementBuilder& builder, const Rect& s) {
    ElementBuilderImpl& path = builder.GetBuilder();
    const double w = s.x2 - s.x1, h = s.y2 - s.y1;
    path.MoveTo(s.x1, s.y1);
    builder.Arc(s.x1 - w / 2, s.y1, w, 2 * h, -90, 90);
    builder.Arc(s.x1 + w / 2, s.y1, w, 2 * h, 180, 90);
    path.l(s.x1, s.y1);
    path.h();
}

// The paragraph sign with its lower right corner at (x, y): the stem, the
// second stem with the top bar, and the filled bowl.
void WriteParagraphSign(AppearanceStream& frame, double x, double y) {
    ElementBuilderImpl& path = frame.GetPath();
    ElementWriter& writer = frame.GetWriter();
    path.ResetElement();
    path.GetGState().SetLineWidth(1);
    path.MoveTo(x - 1, y);
    path.l(x - 1, y + kParagraphHeight);
    path.S();
    writer.WriteElement(path);

    path.ResetElement();
    path.MoveTo(x, y + kParagraphHeight);
    path.l(x - 4, y + kParagraphHeight);
    path.l(x - 4, y);
    path.S();
    writer.WriteElement(path);

    path.ResetElement();
    path.MoveTo(x - 4, y + kParagraphHeight);
    frame.GetBuilder().Arc(x - 7.5, y + 9.5, 6, 6, 90, 180);
    path.f();
    writer.WriteElement(path);
}

// The refresh target when it is a stream that can be written, else null.
SDF::Obj* LiveStreamTarget(SDF::Obj* target) {
    if (!target || target->IsFree()) return nullptr;
    SDF::Obj* stream = target->Resolve(true);
    return stream && stream->IsStream() ? target : nullptr;
}

}  // namespace

void Caret::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    if (!IsValid()) return;
    const AppearanceRefreshOptions defaults;
    const AppearanceRefreshOptions& opts = options ? *options : defaults;
    SDF::Obj* target = opts.GetRefreshTarget();
    const bool local = !target || target->GetDoc() == GetSDFObj()->GetDoc();

    Rect r = GetTargetRect(target);
    if (r.Width() < kCaretMinSide || r.Height() < kCaretMinSide) {
        r.Inflate(kCaretGrowth);
        SetTargetRect(r, target);
    }
    if (local) SDF::PutRect(*GetSDFObj(), "RD", kCaretMargin, kCaretMargin, kCaretMargin, kCaretMargin);
    const Rect content = GetInnerRect();

    AppearanceStream frame(*this, opts);
    ElementBuilderImpl& path = frame.GetPath();
    GState& gs = path.GetGState();
    gs.SetLineWidth(kCaretLineWidth);
    SetStrokeColorOfAnnot(gs, *this);
    SetFillColorOfAnnot(gs, *this);
    ApplyOpacity(gs);
    path.ResetElement();
    AddCaretShape(frame.GetBuilder(), content);
    path.B_star();
    frame.GetWriter().WriteElement(path);

    if (std::strcmp(GetSymbol(), "P") == 0) {
        Rect sign = GetTargetRect(target);
        sign.x2 += kParagraphWidth;
        sign.y1 -= kParagraphHeight;
        SetTargetRect(sign, target);
        if (local) SetInnerRect(content);
        WriteParagraphSign(frame, sign.x2, sign.y1);
    }
    frame.Finish(GetRect());
}

void Link::RefreshAppearanceImpl(const AppearanceRefreshOptions* options) {
    CheckValid(kCaretLinkAppFile, "RefreshAppearanceImpl");
    const BorderStyle border = GetBorderStyle();
    const double w = border.m_width;

    // A target that cannot take the content is no target: a new stream
    // becomes the appearance.
    AppearanceRefreshOptions fresh;
    const bool live = options && LiveStreamTarget(options->GetRefreshTarget());
    AppearanceStream frame(*this, live ? *options : fresh);
    if (!ApproximatelyEqual(w, 0.0)) {
        ElementBuilderImpl& path = frame.GetPath();
        GState& gs = path.GetGState();
        gs.SetLineWidth(w);
        gs.SetDashPattern(border.DrawnDash(), 0);
        SetStrokeColorOfAnnot(gs, *this);
        ApplyOpacity(gs);
        path.ResetElement();
        path.MoveTo(0, 0);
        path.l(0, 0);
        path.n();
        frame.GetWriter().WriteGStateOnly(path);

        const int count = GetQuadPointCount();
        int drawn = count;
        if (UInt64(count) > kMaxAppearanceQuads) {
            KZR_WARN("count <= kMaxAppearanceQuads", "Link appearance draws the first %llu of %d quadrilaterals",
                     static_cast<unsigned long long>(kMaxAppearanceQuads), count);
            drawn = int(kMaxAppearanceQuads);
        }
        const bool underline = border.m_style == BorderStyle::e_underline;
        const double margin = std::max(0.5, w / 2);
        for (int i = 0; i < drawn; ++i) {
            const Quad q = GetQuadPoint(i);
            path.ResetElement();
            path.MoveTo(q.p1.x, q.p1.y);
            path.l(q.p2.x, q.p2.y);
            if (!underline) {
                path.l(q.p3.x, q.p3.y);
                path.l(q.p4.x, q.p4.y);
            }
            path.h();
            path.S();
            frame.GetWriter().WriteElement(path);
            Rect box = q.BoundingRect();
            if (!box.IsFinite()) continue;
            box.Inflate(margin);
            IncludeRectImpl(box);
        }
    }
    frame.Finish();
}

}  // namespace kzr::PDF::Annots
