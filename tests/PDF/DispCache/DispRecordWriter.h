#pragma once
// Test helpers of the display-list reader: a writer of record bytes by
// hand, and a one-line description of an element (kind, geometry, state)
// that two readers must agree on.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Common/ColorComponents.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/GState.h"
#include "PDF/DispCache/DispListRecord.h"
#include "SDF/Obj.h"

namespace kzr::PDF::testing {

class RecordWriter {
public:
    RecordWriter& Op(DispRecord code) {
        m_starts.push_back(m_bytes.size());
        return Byte(static_cast<UInt8>(code));
    }
    // The offsets at which records start (Op calls), the first excluded.
    std::vector<std::size_t> RecordStarts() const {
        return m_starts.size() > 1 ? std::vector<std::size_t>(m_starts.begin() + 1, m_starts.end())
                                   : std::vector<std::size_t>();
    }
    RecordWriter& Byte(UInt8 b) {
        m_bytes.push_back(b);
        return *this;
    }
    RecordWriter& F(float value) { return Raw(&value, sizeof(value)); }
    RecordWriter& Fs(std::initializer_list<float> values) {
        for (float v : values) F(v);
        return *this;
    }
    RecordWriter& I(Int32 value) { return Raw(&value, sizeof(value)); }
    RecordWriter& Ref(const SDF::Obj* obj) {
        const UInt64 raw = reinterpret_cast<UInt64>(obj);
        return Raw(&raw, sizeof(raw));
    }
    RecordWriter& RawRef(UInt64 raw) { return Raw(&raw, sizeof(raw)); }
    RecordWriter& M(double a, double b, double c, double d, double h, double v) {
        const double m[6] = {a, b, c, d, h, v};
        return Raw(m, sizeof(m));
    }
    RecordWriter& Raw(const void* data, std::size_t size) {
        const UInt8* p = static_cast<const UInt8*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
        return *this;
    }
    RecordWriter& Append(const RecordWriter& other) { return Raw(other.m_bytes.data(), other.m_bytes.size()); }
    // The inline-image record of a w x h image.
    RecordWriter& InlineImage(Int32 w, Int32 h, Int32 bpc, Int32 comps, const SDF::Obj* resolved_cs,
                              const SDF::Obj* cs, const SDF::Obj* decode, UInt8 mask, UInt8 interpolate,
                              UInt8 intent, const std::vector<UInt8>& data) {
        Op(DispRecord::kInlineImage).I(w).I(h).I(bpc).I(comps).I(static_cast<Int32>(data.size()));
        Ref(resolved_cs).Ref(cs).Ref(decode).Byte(mask).Byte(interpolate).Byte(intent);
        return Raw(data.data(), data.size());
    }

    const std::vector<UInt8>& Bytes() const noexcept { return m_bytes; }
    std::size_t Size() const noexcept { return m_bytes.size(); }
    // The bytes split after each of the given record ends (offsets).
    std::vector<std::vector<UInt8>> Split(const std::vector<std::size_t>& cuts) const {
        std::vector<std::vector<UInt8>> out;
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            out.emplace_back(m_bytes.begin() + static_cast<long>(at), m_bytes.begin() + static_cast<long>(cut));
            at = cut;
        }
        out.emplace_back(m_bytes.begin() + static_cast<long>(at), m_bytes.end());
        return out;
    }

private:
    std::vector<UInt8> m_bytes;
    std::vector<std::size_t> m_starts;
};

inline void AppendNums(std::string& out, const char* label, const double* values, int count) {
    out += label;
    char buf[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof(buf), "%s%.6g", i ? "," : "=", values[i]);
        out += buf;
    }
    out += ' ';
}

inline void AppendColor(std::string& out, const char* label, const ColorSpace& cs,
                        const Common::ColorComponents& color) {
    out += label;
    out += "cs" + std::to_string(cs.IsEmpty() ? -1 : cs.GetType());
    std::vector<double> values;
    for (int i = 0; i < color.GetCount(); ++i) values.push_back(color[i]);
    AppendNums(out, "", values.data(), static_cast<int>(values.size()));
}

// Kind, geometry and the state the element carries.
inline std::string Describe(const Element& e) {
    std::string out = "kind=" + std::to_string(e.GetType()) + " ";
    const Common::Matrix2D ctm = e.GetCTM();
    const double m[6] = {ctm.a, ctm.b, ctm.c, ctm.d, ctm.h, ctm.v};
    AppendNums(out, "ctm", m, 6);
    const GState& gs = e.GetGState();
    const double line[5] = {gs.GetLineWidth(), static_cast<double>(gs.GetLineCap()),
                            static_cast<double>(gs.GetLineJoin()), gs.GetMiterLimit(), gs.GetFlatness()};
    AppendNums(out, "line", line, 5);
    const double text[7] = {gs.GetCharSpacing(), gs.GetWordSpacing(), gs.GetHorizontalScale(), gs.GetLeading(),
                            gs.GetFontSize(),    gs.GetTextRise(),    static_cast<double>(gs.GetTextRenderMode())};
    AppendNums(out, "textstate", text, 7);
    out += "ri=" + std::to_string(gs.GetRenderingIntent()) + " ";
    out += "alpha=" + std::to_string(gs.GetFillAlpha()) + " ";
    AppendColor(out, "fill:", gs.GetFillColorSpace(), gs.GetFillColor());
    AppendColor(out, "stroke:", gs.GetStrokeColorSpace(), gs.GetStrokeColor());
    out += e.IsOCVisible() ? "visible " : "hidden ";
    switch (e.GetType()) {
        case Element::e_path: {
            out += "path:";
            if (e.IsFilled()) out += e.IsWindingFill() ? "f" : "f*";
            if (e.IsStroked()) out += "s";
            if (e.IsClippingPath()) out += e.IsClipWindingFill() ? "W" : "W*";
            out += " types=";
            for (Int32 i = 0; i < e.GetPathTypesCount(); ++i) out += std::to_string(e.GetPathTypes()[i]);
            out += " ";
            AppendNums(out, "pts", e.GetPathPoints(), e.GetPathPointCount());
            break;
        }
        case Element::e_text: {
            out += "text=" + std::string(reinterpret_cast<const char*>(e.GetTextData()),
                                         static_cast<std::size_t>(e.GetTextDataSize())) + " ";
            const Common::Matrix2D tm = e.GetTextMatrix();
            const double t[6] = {tm.a, tm.b, tm.c, tm.d, tm.h, tm.v};
            AppendNums(out, "tm", t, 6);
            const double pos[2] = {e.GetStartPosition().first, e.GetStartPosition().second};
            AppendNums(out, "start", pos, 2);
            break;
        }
        case Element::e_text_new_line: {
            const double d[2] = {e.GetNewTextLineOffset().first, e.GetNewTextLineOffset().second};
            AppendNums(out, "newline", d, 2);
            break;
        }
        case Element::e_image:
        case Element::e_form:
        case Element::e_shading: {
            char buf[32];
            SDF::Obj* xobject = e.GetXObject();
            std::snprintf(buf, sizeof(buf), "xobj=%p ",
                          static_cast<void*>(xobject ? xobject->Resolve(true) : nullptr));
            out += buf;
            break;
        }
        case Element::e_inline_image: {
            out += "inline=" + std::to_string(e.GetImageWidth()) + "x" + std::to_string(e.GetImageHeight()) + "x" +
                   std::to_string(e.GetBitsPerComponent()) + "x" + std::to_string(e.GetComponentNum()) +
                   " size=" + std::to_string(e.GetImageDataSize()) + " ";
            const ColorSpace cs = e.GetImageColorSpace();
            out += "ics=" + std::to_string(cs.IsEmpty() ? -1 : cs.GetType()) + " ";
            break;
        }
        case Element::e_marked_content_begin:
        case Element::e_marked_content_point: {
            SDF::Obj* tag = e.GetMCTag();
            out += "tag=" + std::string(tag && tag->IsName() ? tag->GetName() : "-") + " ";
            out += e.GetMCPropertyDict() ? "props " : "noprops ";
            break;
        }
        default:
            break;
    }
    return out;
}

}  // namespace kzr::PDF::testing
