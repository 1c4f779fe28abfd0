#include "PDF/Foreleaf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "Common/Exception.h"
#include "Common/Format.h"
#include "Common/Matrix2D.h"
#include "Filters/CountFilter.h"
#include "Filters/FilterWriter.h"
#include "PDF/Linearization.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

// CompactJsonWriter ----------------------------------------------------------------

void CompactJsonWriter::AppendQuoted(StringRef text) {
    m_text += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text.data()[i]);
        if (ch == '"' || ch == '\\') {
            m_text += '\\';
            m_text += static_cast<char>(ch);
        } else if (ch < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", ch);
            m_text += escape;
        } else {
            m_text += static_cast<char>(ch);
        }
    }
    m_text += '"';
}

void CompactJsonWriter::Begin(StringRef key) {
    if (!m_first) m_text += ',';
    m_first = false;
    if (!key.empty()) {
        AppendQuoted(key);
        m_text += ':';
    }
}

CompactJsonWriter& CompactJsonWriter::PutString(StringRef key, StringRef value) {
    Begin(key);
    AppendQuoted(value);
    return *this;
}

CompactJsonWriter& CompactJsonWriter::PutNull(StringRef key) {
    Begin(key);
    m_text += "null";
    return *this;
}

CompactJsonWriter& CompactJsonWriter::PutBool(StringRef key, bool value) {
    Begin(key);
    m_text += value ? "true" : "false";
    return *this;
}

CompactJsonWriter& CompactJsonWriter::PutInt32(StringRef key, Int32 value) {
    Begin(key);
    m_text += std::to_string(value);
    return *this;
}

CompactJsonWriter& CompactJsonWriter::PutUInt32(StringRef key, UInt32 value) {
    Begin(key);
    m_text += std::to_string(value);
    return *this;
}

CompactJsonWriter& CompactJsonWriter::PutUInt64(StringRef key, UInt64 value) {
    Begin(key);
    m_text += std::to_string(value);
    return *this;
}

CompactJsonWriter& CompactJsonWriter::PutDouble(StringRef key, double value) {
    Begin(key);
    if (!std::isfinite(value)) value = 0.0;
    std::string text;
    Common::FormatDouble(text, -1, value);
    if (text.empty() || text == "-0") text = "0";
    m_text += text;
    return *this;
}

CompactJsonWriter& CompactJsonWriter::StartArray(StringRef key) {
    Begin(key);
    m_text += '[';
    m_open += ']';
    m_first = true;
    return *this;
}

CompactJsonWriter& CompactJsonWriter::StartObject(StringRef key) {
    Begin(key);
    m_text += '{';
    m_open += '}';
    m_first = true;
    return *this;
}

CompactJsonWriter& CompactJsonWriter::EndArray() {
    if (!m_open.empty()) {
        m_text += m_open.back();
        m_open.pop_back();
    }
    m_first = false;
    return *this;
}

CompactJsonWriter& CompactJsonWriter::EndObject() { return EndArray(); }

const std::string& CompactJsonWriter::GetText() {
    while (!m_open.empty()) EndObject();
    return m_text;
}

// Pages --------------------------------------------------------------------------

namespace {

// Four coordinates scaled by 432 and rounded half to even, so that pages
// differing by less than that grid compare equal.
using GeometryKey = std::array<double, 4>;

GeometryKey MakeKey(double left, double bottom, double width, double height) {
    return {std::nearbyint(left * 432.0), std::nearbyint(bottom * 432.0), std::nearbyint(width * 432.0),
            std::nearbyint(height * 432.0)};
}

struct PageGeometry {
    GeometryKey box_key;
    GeometryKey unit_key;
    double width = 0.0;
    double height = 0.0;
    Common::Matrix2D matrix;
};

PageGeometry MeasurePage(SDF::Obj* page) {
    PageGeometry g;
    Rect box = Page::GetCropBox(page);
    box.Normalize();
    g.matrix = Page::GetRotationMatrix(Page::GetRotation(page), true, box, 0);
    g.width = Page::GetPageWidthRotated(page);
    g.height = Page::GetPageHeightRotated(page);
    g.box_key = MakeKey(box.x1, box.y1, box.Width(), box.Height());
    double xs[4] = {0, 1, 0, 1}, ys[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k) g.matrix.Mult(xs[k], ys[k]);
    const double left = *std::min_element(xs, xs + 4), right = *std::max_element(xs, xs + 4);
    const double bottom = *std::min_element(ys, ys + 4), top = *std::max_element(ys, ys + 4);
    g.unit_key = MakeKey(left, bottom, right - left, top - bottom);
    return g;
}

void WriteRun(CompactJsonWriter& json, UInt32 first, UInt32 count, const PageGeometry& g) {
    json.StartObject(StringRef());
    json.PutUInt32("i", first);
    json.PutUInt32("n", count);
    json.PutDouble("w", g.width);
    json.PutDouble("h", g.height);
    json.StartArray("mtx");
    for (double v : {g.matrix.a, g.matrix.b, g.matrix.c, g.matrix.d, g.matrix.h, g.matrix.v})
        json.PutDouble(StringRef(), v);
    json.EndArray();
    json.EndObject();
}

// Where the data of a stream object lies in its written form, and how long
// that form is, its numbers written through the save's context; the data
// itself is not read.
struct StreamPlacement {
    UInt64 data_pos = 0;
    UInt64 data_size = 0;
    UInt64 total = 0;
};

bool MeasureStreamObject(SDF::Indirect& entry, StreamPlacement& out, SDF::SaveContext* context) {
    auto* stream = dynamic_cast<SDF::FileStream*>(entry.GetRefObj());
    if (!stream) return false;
    Filters::CountFilter counter;
    Filters::FilterWriter writer(&counter);
    // The frame of the linearized writer: "n g obj", CR, ..., CR, "endobj", CR.
    writer.WriteUInt32(entry.GetObjNum());
    writer.WriteUChar(' ');
    writer.WriteUInt32(entry.GetGenNum());
    writer.WriteString(" obj\r");
    out.data_pos = stream->WriteMeasured(writer, context, false);
    writer.Commit();
    static constexpr UInt64 kEndStream = sizeof("\nendstream") - 1;
    const UInt64 after = counter.Count();
    out.data_size = after - kEndStream - out.data_pos;
    out.total = after + (sizeof("\rendobj\r") - 1);
    return true;
}

}  // namespace

void WriteForeleafPages(SDF::SDFDoc& doc, CompactJsonWriter& json) {
    json.StartArray("pages");
    PageIterator itr = PDFDoc::GetPageIterator(doc);
    const PageIterator end = PDFDoc::GetPageEnd(doc);
    UInt32 run_first = 0, run_count = 0;
    PageGeometry previous;
    for (; itr != end; itr.Next()) {
        const UInt32 number = static_cast<UInt32>(itr.GetPageNumber());
        PageGeometry g = MeasurePage(itr.Current().GetSDFObj());
        if (run_count != 0 && g.box_key == previous.box_key && g.unit_key == previous.unit_key) {
            ++run_count;
        } else {
            if (run_count != 0) WriteRun(json, run_first, run_count, previous);
            run_first = number;
            run_count = 1;
        }
        previous = g;
    }
    if (run_count != 0) WriteRun(json, run_first, run_count, previous);
    json.EndArray();
}

UInt64 CreateForeleafJson(SDF::SDFDoc& doc, LinInfo& info, SDF::Indirect& foreleaf, SDF::SaveContext* context) {
    CompactJsonWriter json;
    json.StartObject(StringRef());
    WriteForeleafPages(doc, json);

    json.StartObject("thumbs");
    for (SDF::Indirect* thumb : info.thumb_objects) {
        SDF::Obj* page_entry = thumb->IsStream() ? thumb->FindObj(SDF::Name("__kzrPrimePg")) : nullptr;
        if (!page_entry || !page_entry->IsNumber()) continue;
        const double page_value = std::nearbyint(page_entry->GetNumber());
        StreamPlacement placement;
        if (!MeasureStreamObject(*thumb, placement, context) || placement.data_size == 0) continue;
        // Records are counted from 1 in the order of page_ranges. Looked up
        // by index, so thumbnails met out of page order still find theirs.
        if (!(page_value >= 1.0 && page_value <= static_cast<double>(info.page_ranges.size()))) {
            Common::ReportText(KZR_SITE("pages_object_itr != pages_object_end", "CreateForeleafJson"),
                               "Failed to save viewer optimized PDF. There was a page data mismatch.");
        }
        const size_t record = static_cast<size_t>(page_value) - 1;
        const std::string key = std::to_string(static_cast<UInt64>(page_value));
        json.StartObject(key);
        json.PutUInt64("start", thumb->GetOffset() + placement.data_pos);
        json.PutInt32("size", static_cast<Int32>(placement.data_size));
        json.PutInt32("page_objnum", static_cast<Int32>(info.page_ranges[record].page->GetObjNum()));
        json.EndObject();
    }
    json.EndObject();
    const std::string& text = json.GetText();

    foreleaf.SetStreamData(reinterpret_cast<const UInt8*>(text.data()), text.size(), nullptr);
    StreamPlacement placement;
    KZR_VERIFY(MeasureStreamObject(foreleaf, placement, context), "The Foreleaf object is not a stream");
    info.foreleaf_start = foreleaf.GetOffset() + placement.data_pos;
    info.foreleaf_size = static_cast<UInt32>(placement.data_size);
    return placement.total;
}

}  // namespace kzr::PDF
