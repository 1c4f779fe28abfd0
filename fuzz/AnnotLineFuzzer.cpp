// Fuzz target for line, polyline and polygon annotations: the input is a
// PDF file; for every annotation of its first pages the factory makes the
// kind object of its subtype (repairing a missing /L or "Vertices"), and of
// line kinds every entry is read, and the end points and a vertex are
// written and read back.
// Contract: opening, every read and every write return or throw
// kzr::Common::Exception (caught here); a point written reads back as
// written, the start point staying where it was when the end point is
// written; no sanitizer report; time and memory in proportion to the input
// (capped at 64 KiB, at most 16 pages of 256 annotations).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "FuzzDocs.h"
#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/Line.h"
#include "PDF/PDFDoc.h"

namespace {

using namespace kzr;
using PDF::Point;

bool SamePoint(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

template <class Read>
void AnnotLineFuzzRead(const Read& read) {
    try {
        read();
    } catch (const Common::Exception&) {
    }
}

void AnnotLineFuzzLine(PDF::Annots::Line& line) {
    AnnotLineFuzzRead([&] { line.GetStartPoint(); });
    AnnotLineFuzzRead([&] { line.GetEndPoint(); });
    AnnotLineFuzzRead([&] { line.GetStartStyle(); });
    AnnotLineFuzzRead([&] { line.GetEndStyle(); });
    AnnotLineFuzzRead([&] { line.GetLeaderLineLength(); });
    AnnotLineFuzzRead([&] { line.GetLeaderLineExtensionLength(); });
    AnnotLineFuzzRead([&] { line.GetLeaderLineOffset(); });
    AnnotLineFuzzRead([&] { line.GetShowCaption(); });
    AnnotLineFuzzRead([&] { line.GetCaptionPosition(); });
    AnnotLineFuzzRead([&] { line.GetTextHOffset(); });
    AnnotLineFuzzRead([&] { line.GetTextVOffset(); });
    AnnotLineFuzzRead([&] {
        const Point before = line.GetStartPoint();
        const Point end(before.x + 1, 7);
        line.SetEndPoint(end);
        if (!SamePoint(line.GetEndPoint(), end)) std::abort();
        if (before.x != -1 || before.y != -1) {
            if (!SamePoint(line.GetStartPoint(), before)) std::abort();
        }
        const Point start(3, -4);
        line.SetStartPoint(start);
        if (!SamePoint(line.GetStartPoint(), start) || !SamePoint(line.GetEndPoint(), end)) std::abort();
    });
}

void AnnotLineFuzzPolyLine(PDF::Annots::PolyLine& poly) {
    AnnotLineFuzzRead([&] {
        const int count = poly.GetVertexCount();
        if (count < 0) std::abort();
        for (int i = 0; i < count; ++i) AnnotLineFuzzRead([&] { poly.GetVertex(i); });
        AnnotLineFuzzRead([&] { poly.GetVertex(count); });
        // One past the last vertex: the array grows by exactly one.
        const Point p(count, -count);
        poly.SetVertex(count, p);
        if (poly.GetVertexCount() != count + 1 || !SamePoint(poly.GetVertex(count), p)) std::abort();
    });
}

void AnnotLineFuzzAnnot(SDF::Obj* obj) {
    try {
        const PDF::Annot annot(obj);
        const int type = annot.GetType();
        const PDF::Annots::AnnotObjectPtr made = PDF::Annots::CreateAnnotObject(type, obj);
        AnnotLineFuzzRead([&] { made->SupportsNonStandardRotation(); });
        AnnotLineFuzzRead([&] { made->GetBlendMode(); });
        if (auto* poly = dynamic_cast<PDF::Annots::PolyLine*>(made.get())) {
            AnnotLineFuzzPolyLine(*poly);
        }
        if (auto* line = dynamic_cast<PDF::Annots::Line*>(made.get())) AnnotLineFuzzLine(*line);
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ForEachAnnotOfInput(data, size, AnnotLineFuzzAnnot);
    return 0;
}
