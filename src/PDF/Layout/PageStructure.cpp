/*
 * Turns the layout rectangles recorded for a page into page-space rectangles, for the serializer
 * and for debug boxes. FinishPageStructure drives it: it ends the open elements, reports, draws,
 * and clears the stream's record last. Both outputs convert through StructRectOnPage, so what is
 * reported and what is drawn agree apart from the box's margin.
 */
#include "PDF/Layout/PageStructure.h"

#include <string>

#include "Common/ColorComponents.h"
#include "Common/KeyValueSerializerBase.h"
#include "PDF/Annot.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/Page.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

// 1/40 point: 1440 units make 36 points.
constexpr double kPointsPerLayoutUnit = 0.025;

void ReportPageStructure(KeyValueSerializerBase& out, const PageStructRecord& record, UInt32 page_number,
                         double page_height) {
    // Each call returns the serializer that takes the next one.
    KeyValueSerializerBase* s = &out.StartArray(std::to_string(page_number));
    for (const auto& entry : record) {
        const Rect r = StructRectOnPage(entry.second, page_height);
        s = &s->StartObject(StringRef());
        s = &s->PutString("StructureID", entry.first);
        s = &s->StartArray("Rect");
        for (double v : {r.x1, r.y1, r.x2, r.y2}) s = &s->PutDouble(StringRef(), v);
        s = &s->EndArray();
        s = &s->EndObject();
    }
    s->EndArray();
}

// Cells first: a cell's identifier may begin with "table" too.
void DrawDebugBox(SDF::SDFDoc& doc, SDF::Obj* page, const std::string& id, const StructRect& rect,
                  double page_height) {
    double grow = 0.0;
    Common::ColorComponents color;
    if (id.find("cell") != std::string::npos) {
        grow = 1.0;
        color = Common::ColorComponents(1.0, 0.0, 0.0, 0.0);
    } else if (id.compare(0, 5, "table") == 0) {
        grow = 2.0;
        color = Common::ColorComponents(0.0, 1.0, 0.0, 0.0);
    } else {
        return;
    }
    Rect box = StructRectOnPage(rect, page_height);
    // Grown after the conversion, so the margin is in points: 1 around a cell and 2 around a
    // table, which keeps the two outlines apart where a cell touches the table's edge.
    box.Inflate(grow);
    Annots::Square square = Annots::Square::Create(doc, box);
    square.SetColor(color);
    BorderStyle border;
    border.m_style = BorderStyle::e_solid;
    border.m_width = 2.0;
    square.SetBorderStyle(border);
    Page::AnnotPushBack(page, square);
}

}  // namespace

Rect StructRectOnPage(const StructRect& rect, double page_height) noexcept {
    // Sums in double: left + width may leave the 32-bit range.
    const double left = rect.left;
    const double top = rect.top;
    // On a page 792 points high, top 400 and height 200 give y 782 and 777: the flip puts the
    // larger value first, which Normalize puts right.
    Rect r(left * kPointsPerLayoutUnit, page_height - top * kPointsPerLayoutUnit,
           (left + rect.width) * kPointsPerLayoutUnit,
           page_height - (top + static_cast<double>(rect.height)) * kPointsPerLayoutUnit);
    r.Normalize();
    return r;
}

void FinishPageStructure(FlowToPDFStream& stream, const Page& page) {
    while (!stream.GetOpenStructElements().empty()) {
        // Copied because ending the element is expected to drop its entry from this list; the loop
        // ends only when the list is empty.
        const std::string name = stream.GetOpenStructElements().back();
        stream.EndStructElement(name);
    }
    PageStructRecord& record = stream.GetPageStructure();
    SDF::Obj* page_obj = page.GetSDFObj();
    // An invalid page is not asked for its document; the null then skips both outputs but not the
    // clearing at the end.
    SDF::SDFDoc* doc = page.IsValid() ? page_obj->GetDoc() : nullptr;
    if (doc && !record.empty()) {
        const double height = stream.GetPageHeight();
        if (KeyValueSerializerBase* out = stream.GetSerializer()) {
            ReportPageStructure(*out, record, stream.GetPageCounter(), height);
        }
        for (auto& entry : record) {
            if (!entry.second.debug) continue;
            DrawDebugBox(*doc, page_obj, entry.first, entry.second, height);
            entry.second = StructRect();
        }
    }
    record.clear();
}

}  // namespace kzr::PDF
