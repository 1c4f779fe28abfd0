// Fuzz target for the annotation kinds: the input is the text of one PDF
// object, object 4 of a file whose one page (object 3) lists it in /Annots
// (it may refer to itself, the page, the page tree, the catalog or object
// 5). Input after a line "%%second" is object 5 instead, a second
// dictionary ("<< >>" without one). The page's annotations are taken
// through the page annotation source, and on each entry every getter of the
// annotation handle and of every kind class is called: through the kind
// object that CreateAnnotObject makes for each subtype value (every kind
// class, from the values 0 to 28 and beyond, whatever /Subtype says; the
// line and polyline objects may repair the dictionary), through the one of
// its own /Subtype, and through the Markup and TextMarkup bases made
// directly. Then both annotation contexts count the differences of the
// entry against itself and against object 5, both ways, and say whether
// they import it.
// Contract: opening returns a document or throws kzr::Common::Exception;
// every getter returns or throws kzr::Common::Exception (caught here, each
// on its own); no sanitizer report; time and memory in proportion to the
// input (the index loops below are capped).
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FuzzDocs.h"
#include "PDF/Action.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/AnnotationContext.h"
#include "PDF/Annots/AnnotationSource.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/Ink.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/Link.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/Annots/Widget.h"
#include "PDF/AnnotsUtil.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

// Paths, points and quadrilaterals read by index (one more than there are,
// to read past the end).
constexpr int kMaxIndex = 64;

template <class Step>
void AnnotKindsAttempt(Step&& step) {
    try {
        step();
    } catch (const Common::Exception&) {
    }
}

int AnnotKindsCap(int count) { return count < 0 ? 0 : count > kMaxIndex ? kMaxIndex : count; }

// The virtual reading operations, as the kind object answers them.
void ReadVirtual(const Annot& a) {
    AnnotKindsAttempt([&] { a.GetStrokeOpacity(); });
    AnnotKindsAttempt([&] { a.GetFillOpacity(); });
    AnnotKindsAttempt([&] { a.GetBlendMode(); });
    AnnotKindsAttempt([&] { a.HasValidRect(); });
    AnnotKindsAttempt([&] { a.IsButtonWidget(); });
    AnnotKindsAttempt([&] { a.GetTargetRect(nullptr); });
    AnnotKindsAttempt([&] { a.GetTargetUnnormalizedRect(nullptr); });
    AnnotKindsAttempt([&] { a.SupportsNonStandardRotation(); });
}

// Every reading operation of the handle.
void ReadCommon(const Annot& a, SDF::Obj* page) {
    ReadVirtual(a);
    AnnotKindsAttempt([&] { a.IsValid(); });
    AnnotKindsAttempt([&] { a.GetType(); });
    AnnotKindsAttempt([&] { a.GetUnnormalizedRect(); });
    AnnotKindsAttempt([&] { a.GetRect(); });
    for (int flag = -1; flag <= 10; ++flag) AnnotKindsAttempt([&] { a.GetFlag(flag); });
    AnnotKindsAttempt([&] { a.GetFlags(); });
    AnnotKindsAttempt([&] { a.GetColor(); });
    AnnotKindsAttempt([&] { a.GetColorAsRGB(); });
    AnnotKindsAttempt([&] { a.GetColorCompNum(); });
    for (int kind = 0; kind <= 3; ++kind) {
        AnnotKindsAttempt([&] { a.GetAppearance(kind); });
        AnnotKindsAttempt([&] { a.GetAppearance(kind, "Off"); });
        AnnotKindsAttempt([&] {
            std::vector<std::string> states;
            a.GetAppearanceStateList(states, kind);
        });
    }
    AnnotKindsAttempt([&] { a.GetActiveAppearanceState(); });
    AnnotKindsAttempt([&] { a.GetCurrentAppearanceStateName(); });
    AnnotKindsAttempt([&] { a.GetContents(); });
    AnnotKindsAttempt([&] { a.GetPage(); });
    AnnotKindsAttempt([&] { a.HasPageDict(); });
    AnnotKindsAttempt([&] { a.GetOptionalContent(); });
    AnnotKindsAttempt([&] { a.GetCustomData(UString("no_zoom_rotate_anchor")); });
    AnnotKindsAttempt([&] { GetNoZoomRotateAnchor(a); });
    AnnotKindsAttempt([&] { a.GetBorderStyle(); });
    AnnotKindsAttempt([&] { a.GetRotationInternal(); });
    AnnotKindsAttempt([&] { a.GetRotation(); });
    AnnotKindsAttempt([&] { a.GetDisplayRect(page); });
    AnnotKindsAttempt([&] { Annots::GetAnnotDisplayRect(a, page); });
    AnnotKindsAttempt([&] { GetAppearanceMatrix(a); });
    AnnotKindsAttempt([&] { GetAppearanceBBox(a, nullptr); });
    AnnotKindsAttempt([&] { Annots::GetMKDict(a.GetSDFObj(), false); });
    AnnotKindsAttempt([&] { Annots::GetMKColor(a.GetSDFObj(), "BC"); });
    AnnotKindsAttempt([&] { Annots::GetMKColor(a.GetSDFObj(), "BG"); });
}

void ReadMarkup(const Annots::Markup& m) {
    AnnotKindsAttempt([&] { m.GetOpacity(); });
    AnnotKindsAttempt([&] { m.GetBorderEffect(); });
    AnnotKindsAttempt([&] { m.HasBorderEffectIntensity(); });
    AnnotKindsAttempt([&] { m.GetBorderEffectIntensity(); });
    AnnotKindsAttempt([&] { m.GetInteriorColor(); });
    AnnotKindsAttempt([&] { m.GetInteriorColorCompNum(); });
    AnnotKindsAttempt([&] { m.GetInnerRect(); });
}

void AnnotKindsReadLine(const Annots::Line& line) {
    AnnotKindsAttempt([&] { line.GetStartPoint(); });
    AnnotKindsAttempt([&] { line.GetEndPoint(); });
    AnnotKindsAttempt([&] { line.GetStartStyle(); });
    AnnotKindsAttempt([&] { line.GetEndStyle(); });
    AnnotKindsAttempt([&] { line.GetLeaderLineLength(); });
    AnnotKindsAttempt([&] { line.GetLeaderLineExtensionLength(); });
    AnnotKindsAttempt([&] { line.GetLeaderLineOffset(); });
    AnnotKindsAttempt([&] { line.GetShowCaption(); });
    AnnotKindsAttempt([&] { line.GetCaptionPosition(); });
    AnnotKindsAttempt([&] { line.GetTextHOffset(); });
    AnnotKindsAttempt([&] { line.GetTextVOffset(); });
}

void AnnotKindsReadPolyLine(const Annots::PolyLine& poly) {
    int count = 0;
    AnnotKindsAttempt([&] { count = poly.GetVertexCount(); });
    for (int i = -1; i <= AnnotKindsCap(count); ++i) AnnotKindsAttempt([&] { poly.GetVertex(i); });
    AnnotKindsAttempt([&] { poly.GetVertex(INT_MAX); });
}

void AnnotKindsReadFreeText(const Annots::FreeText& text) {
    AnnotKindsAttempt([&] {
        Point p1, p2, p3;
        text.GetCalloutLinePoints(p1, p2, p3);
    });
    AnnotKindsAttempt([&] { text.GetIntentName(); });
    AnnotKindsAttempt([&] { text.GetEndingStyle(); });
    AnnotKindsAttempt([&] { text.GetDefaultAppearance(); });
}

void ReadInk(const Annots::Ink& ink) {
    int paths = 0;
    AnnotKindsAttempt([&] { paths = ink.GetPathCount(); });
    for (int i = -1; i <= AnnotKindsCap(paths); ++i) {
        int points = 0;
        AnnotKindsAttempt([&] { points = ink.GetPointCount(i); });
        for (int j = -1; j <= AnnotKindsCap(points); ++j) AnnotKindsAttempt([&] { ink.GetPoint(i, j); });
        AnnotKindsAttempt([&] { ink.GetPoint(i, INT_MAX); });
    }
    AnnotKindsAttempt([&] { ink.GetPointCount(INT_MAX); });
    AnnotKindsAttempt([&] { ink.GetSmoothing(); });
    AnnotKindsAttempt([&] { ink.GetHighlightIntent(); });
    AnnotKindsAttempt([&] { ink.GetBlendMode(); });
}

// The quadrilaterals of links, text markup and redactions.
template <class Kind>
void ReadQuads(const Kind& kind) {
    int count = 0;
    AnnotKindsAttempt([&] { count = kind.GetQuadPointCount(); });
    for (int i = -1; i <= AnnotKindsCap(count); ++i) AnnotKindsAttempt([&] { kind.GetQuadPoint(i); });
    AnnotKindsAttempt([&] { kind.GetQuadPoint(INT_MAX); });
}

void ReadWidget(const Annots::Widget& w) {
    AnnotKindsAttempt([&] { w.GetField(); });
    AnnotKindsAttempt([&] { w.GetNormalCaption(); });
    AnnotKindsAttempt([&] { w.GetDefaultAppearance(); });
    AnnotKindsAttempt([&] { Annots::GetWidgetHighlightInfo(w); });
    AnnotKindsAttempt([&] { Annots::GetMKColorComponentCount(w.GetSDFObj(), "BC"); });
    AnnotKindsAttempt([&] { Annots::GetMKColorComponentCount(w.GetSDFObj(), "BG"); });
}

// The getters of the kind's own class and of its bases (the handle's
// others are read once, on the plain handle).
void ReadKind(const Annot& a, SDF::Obj* page) {
    ReadVirtual(a);
    using namespace Annots;
    if (auto* m = dynamic_cast<const Markup*>(&a)) ReadMarkup(*m);
    if (auto* ink = dynamic_cast<const Ink*>(&a)) ReadInk(*ink);
    if (auto* line = dynamic_cast<const Line*>(&a)) AnnotKindsReadLine(*line);
    if (auto* poly = dynamic_cast<const PolyLine*>(&a)) AnnotKindsReadPolyLine(*poly);
    if (auto* text = dynamic_cast<const FreeText*>(&a)) AnnotKindsReadFreeText(*text);
    if (auto* text = dynamic_cast<const Text*>(&a)) AnnotKindsAttempt([&] { text->GetIcon(); });
    if (auto* caret = dynamic_cast<const Caret*>(&a)) AnnotKindsAttempt([&] { caret->GetSymbol(); });
    if (auto* sound = dynamic_cast<const Sound*>(&a)) AnnotKindsAttempt([&] { sound->GetIcon(); });
    if (auto* file = dynamic_cast<const FileAttachment*>(&a)) AnnotKindsAttempt([&] { file->GetIcon(); });
    if (auto* stamp = dynamic_cast<const RubberStamp*>(&a)) {
        AnnotKindsAttempt([&] { stamp->GetIcon(); });
        AnnotKindsAttempt([&] { stamp->GetIconName(); });
    }
    if (auto* popup = dynamic_cast<const Popup*>(&a)) {
        AnnotKindsAttempt([&] {
            const Annot parent = popup->GetParent();
            if (parent.IsValid()) ReadCommon(parent, page);
        });
    }
    if (auto* link = dynamic_cast<const Link*>(&a)) {
        AnnotKindsAttempt([&] { link->GetAction(); });
        ReadQuads(*link);
    }
    if (auto* markup = dynamic_cast<const TextMarkup*>(&a)) {
        ReadQuads(*markup);
        AnnotKindsAttempt([&] { markup->GetQuadCornerOrder(); });
    }
    if (auto* redaction = dynamic_cast<const Redaction*>(&a)) {
        ReadQuads(*redaction);
        AnnotKindsAttempt([&] { redaction->GetOverlayText(); });
    }
    if (auto* widget = dynamic_cast<const Annots::Widget*>(&a)) ReadWidget(*widget);
}

// The kind object of a subtype value; its constructor may fail.
void AnnotKindsReadAs(int type, SDF::Obj* obj, SDF::Obj* page) {
    AnnotKindsAttempt([&] {
        const Annots::AnnotObjectPtr kind = Annots::CreateAnnotObject(type, obj);
        ReadKind(*kind, page);
    });
}

// Both contexts on the entry, alone and with the second dictionary.
void AnnotKindsReadContexts(SDF::Obj* obj, SDF::Obj* second) {
    AnnotationContext annotation;
    WidgetContext widget;
    for (AnnotationContextBase* context : {static_cast<AnnotationContextBase*>(&annotation),
                                           static_cast<AnnotationContextBase*>(&widget)}) {
        AnnotKindsAttempt([&] { context->GetNumAnnotationDifferences(obj, obj); });
        AnnotKindsAttempt([&] { context->GetNumAnnotationDifferences(obj, second); });
        AnnotKindsAttempt([&] { context->GetNumAnnotationDifferences(second, obj); });
        AnnotKindsAttempt([&] { context->ImportSupportsAnnot(Annot(obj)); });
        AnnotKindsAttempt([&] { context->ImportSupportsAnnot(Annot(second)); });
    }
}

void ReadAnnotation(SDF::Obj* obj, SDF::Obj* page) {
    ReadCommon(Annot(obj), page);
    // Every getter of an invalid handle fails at its first step (and an
    // object that does not parse is parsed again on every look).
    bool valid = false;
    AnnotKindsAttempt([&] { valid = Annot(obj).IsValid(); });
    if (!valid) return;
    // Through the kind object of every subtype value, the one /Subtype
    // names among them.
    for (int type = -1; type <= Annot::e_Unknown + 1; ++type) AnnotKindsReadAs(type, obj, page);
    // The two base classes that no subtype value makes.
    ReadKind(Annots::Markup(obj), page);
    ReadKind(Annots::TextMarkup(obj), page);
    AnnotKindsAttempt([&] { AnnotKindsReadAs(Annot(obj).GetType(), obj, page); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto [first, second] = fuzz::TwoObjectsOfInput(input);
    const std::string file = fuzz::FileOfObjects({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Rotate 90 /Annots [4 0 R] >>",
        first,
        second,
    });
    try {
        PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        PageIterator it = doc.GetPageIterator();
        if (it == doc.GetPageEnd()) return 0;
        SDF::Obj* page = it.Current().GetSDFObj();
        const PageAnnotationSource source(page);
        AnnotKindsAttempt([&] { source.GetAnnotationsOfPage(0); });
        AnnotKindsAttempt([&] { source.GetAnnotationsOfPage(2); });
        AnnotKindsAttempt([&] { source.GetAnnotations(nullptr); });
        AnnotationList annots;
        AnnotKindsAttempt([&] { annots = source.GetAnnotationsOfPage(1); });
        AnnotKindsAttempt([&] { annots = source.GetAnnotations(page); });
        SDF::Obj* other = nullptr;
        AnnotKindsAttempt([&] { other = doc.GetSDFDoc()->GetObj(5); });
        for (SDF::Obj* obj : annots) {
            ReadAnnotation(obj, page);
            AnnotKindsReadContexts(obj, other);
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
