// Fuzz target for the entries of markup and free-text annotations: the
// input is a PDF file; for every annotation of its first pages the border
// effect, interior colour, inner rectangle, callout line, intent, line
// ending and default appearance are read, then the inner rectangle is
// written back, the rectangle grown and the callout line rewritten, and
// the bounds of the stroked callout line taken. The same bytes also go
// through the joiner of wrapped text lines as JSON.
// Contract: opening and every read and write return or throw
// kzr::Common::Exception (caught here); a written /RD has no negative
// margin and the joined text is no longer than the input (either aborts);
// no sanitizer report; time and memory in proportion to the input (capped
// at 64 KiB, at most 16 pages of 256 annotations).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "FuzzDocs.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;

void MarkupEntriesFuzzReads(const PDF::Annots::FreeText& annot) {
    try {
        annot.GetBorderEffect();
        annot.GetInteriorColor();
        if (annot.GetInteriorColorCompNum() < 0) std::abort();
    } catch (const Common::Exception&) {
    }
    try {
        annot.GetIntentName();
        annot.GetEndingStyle();
        annot.GetDefaultAppearance();
    } catch (const Common::Exception&) {
    }
}

void MarkupEntriesFuzzWrites(PDF::Annots::FreeText& annot) {
    try {
        const PDF::Rect inner = annot.GetInnerRect();
        annot.SetInnerRect(inner);
        SDF::Obj* rd = annot.GetSDFObj()->FindObj(SDF::Name("RD"));
        for (UInt32 i = 0; rd && i < 4; ++i) {
            if (rd->GetAt(i)->GetNumber() < 0) std::abort();
        }
        annot.IncludeRectangle(PDF::Rect(inner.x1 - 1, inner.y1 - 1, inner.x2 + 1, inner.y2 + 1), nullptr);
    } catch (const Common::Exception&) {
    }
    try {
        PDF::Point p[3];
        annot.GetCalloutLinePoints(p[0], p[1], p[2]);
        PDF::Annots::StrokedPolylineBBox(p, 3, 0, annot.GetBorderStyle().m_width, 10);
        annot.SetCalloutLinePoints(p[0], p[1], p[2]);
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    try {
        const std::string text =
            PDF::Annots::CreateContentsFromKzrWrappedTextLines(StringRef(reinterpret_cast<const char*>(data), UInt32(size)));
        if (text.size() > size) std::abort();
    } catch (const Common::Exception&) {
    }
    fuzz::ForEachAnnotOfInput(data, size, [](SDF::Obj* obj) {
        PDF::Annots::FreeText annot(obj);
        if (!annot.IsValid()) return;
        MarkupEntriesFuzzReads(annot);
        MarkupEntriesFuzzWrites(annot);
    });
    return 0;
}
