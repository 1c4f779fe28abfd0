// The element side of the content writer: paths, text runs, XObjects,
// inline images and marked content.
#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "PDF/Color/ColorSpaceImpl.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

namespace kzr::PDF {
namespace {

constexpr const char* kSourceFile = "PDF/ElementWriterImpl";

void NeedValues(const double* at, const double* end, int n, const char* cond) {
    if (end - at < n) Common::ReportText({cond, __LINE__, kSourceFile, "WritePath"}, "Corrupted path data.");
}

}  // namespace

void ElementWriterImpl::WritePath(Element& element) {
    const UInt8* types = element.GetPathTypes();
    const Int32 type_count = types ? element.GetPathTypesCount() : 0;
    const double* at = element.GetPathPoints();
    const double* end = at ? at + std::max<Int32>(element.GetPathPointCount(), 0) : at;
    for (Int32 i = 0; i < type_count; ++i) {
        switch (types[i]) {
            case Element::e_moveto:
            case Element::e_lineto:
                NeedValues(at, end, 2, "data_itr+2<=data_end");
                NumSp(at[0]);
                Num(at[1]);
                Op(types[i] == Element::e_moveto ? " m" : " l");
                at += 2;
                break;
            case Element::e_cubicto:
                NeedValues(at, end, 6, "data_itr+6<=data_end");
                for (int k = 0; k < 5; ++k) NumSp(at[k]);
                Num(at[5]);
                Op(" c");
                at += 6;
                break;
            case Element::e_rect:
                NeedValues(at, end, 4, "data_itr+4<=data_end");
                for (int k = 0; k < 3; ++k) NumSp(at[k]);
                Num(at[3]);
                Op(" re");
                at += 4;
                break;
            case Element::e_closepath: Op("h"); break;
            default: break;  // no operator of content streams
        }
    }
    if (element.IsClippingPath()) Op(element.IsClipWindingFill() ? "W" : "W*");
    const bool fill = element.IsFilled();
    const bool stroke = element.IsStroked();
    if (fill && stroke) Op(element.IsWindingFill() ? "B" : "B*");
    else if (fill) Op(element.IsWindingFill() ? "f" : "f*");
    else if (stroke) Op("S");
    else Op("n");
}

void ElementWriterImpl::WriteTextNewLine(Element& element) {
    const std::pair<double, double> offset = element.GetNewTextLineOffset();
    const double leading = element.GetGState().GetLeading();
    // A positioned run's TD may have left the stream another leading.
    if (offset.first == 0 && -offset.second == leading && mp_written->GetLeading() == leading) {
        Op("T*");
        return;
    }
    NumSp(offset.first);
    Num(offset.second);
    Op(" Td");
}

void ElementWriterImpl::AppendTextElement(Element& element) {
    RecordUsedCodes(element);
    const UInt8* data = element.GetTextData();
    const Int32 size = data ? std::max<Int32>(element.GetTextDataSize(), 0) : 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const double adjustment = element.GetPosAdjustment();
    const bool positioned = element.IsPositionedRun();
    // A pending run is all positioned or all plain: mixed, the per-string
    // vectors would fall out of step and a plain string could be joined to
    // a positioned one, taking its move and its ActualText.
    if (!m_runs.empty() && positioned != !m_position_flags.empty()) FlushText();
    if (positioned) {
        double x = 0;
        double y = 0;
        // A move that is not a number cannot be written; the string then
        // follows the one before it.
        const bool has_position = element.GetRunPosition(x, y) && std::isfinite(x) && std::isfinite(y);
        m_position_flags.push_back(has_position ? 1 : 0);
        m_positions.emplace_back(has_position ? x : 0, has_position ? y : 0);
        m_actual_texts.emplace_back();
        SDF::Obj* actual = element.GetActualText();
        actual = actual ? actual->Resolve(true) : nullptr;
        if (actual && actual->IsString() && actual->Size() > 0) {
            m_actual_texts.back().assign(reinterpret_cast<const char*>(actual->GetBuffer()), actual->Size());
        }
        m_adjustments.push_back(adjustment);
        m_runs.emplace_back(bytes, static_cast<std::size_t>(size));
    } else if (adjustment != 0 || (m_keep_strings && !m_runs.empty())) {
        m_adjustments.push_back(adjustment);
        m_runs.emplace_back(bytes, static_cast<std::size_t>(size));
    } else if (m_runs.empty()) {
        m_runs.emplace_back(bytes, static_cast<std::size_t>(size));
    } else {
        m_runs.back().append(bytes, static_cast<std::size_t>(size));
    }
}

void ElementWriterImpl::RecordUsedCodes(Element& element) {
    const Font font = element.GetGState().GetFont();
    SDF::Obj* dict = font.IsEmpty() ? nullptr : font.GetImpl()->GetSDFObj();
    dict = dict ? dict->Resolve(true) : nullptr;
    if (!dict || !dict->IsDict()) return;
    SDF::Obj* used = dict->FindObj(SDF::Name("_Subst"));
    used = used ? used->Resolve(true) : nullptr;
    if (!used || !used->IsArray()) return;
    for (CharIterator it = element.GetCharIterator(); !it.IsEnd(); it.Next()) {
        const Int32 n = std::clamp<Int32>(it.GetCodeLength(), 1, 4);
        // Left-aligned in 32 bits, so that codes of one length sort together.
        const double key = static_cast<double>(n) * 4294967296.0 +
                           static_cast<double>(static_cast<UInt64>(it.GetCharCode()) << (8 * (4 - n)) & 0xFFFFFFFFu);
        const UInt32 size = used->Size();
        if (size == 0) {
            used->PushBack(new SDF::Number(key));
            continue;
        }
        UInt32 lo = 0, hi = size;
        while (hi - lo > 1) {
            const UInt32 mid = lo + (hi - lo) / 2;
            if (key < used->GetAt(mid)->GetNumber()) hi = mid;
            else lo = mid;
        }
        const double at = used->GetAt(lo)->GetNumber();
        if (key == at) continue;
        used->Insert(key < at ? lo : lo + 1, new SDF::Number(key));
    }
}

void ElementWriterImpl::WriteTextString(const std::string& bytes) {
    // A string of its own document-free object: written escaped, never
    // encrypted (the content stream is encrypted as a whole).
    const SDF::Str str(reinterpret_cast<const UInt8*>(bytes.data()), static_cast<UInt32>(bytes.size()));
    Obj(str);
}

void ElementWriterImpl::WriteTJGroup(std::size_t begin, std::size_t end) {
    mp_out->WriteUChar('[');
    for (std::size_t i = begin; i < end; ++i) {
        if (m_adjustments[i] != 0) Num(m_adjustments[i]);
        WriteTextString(m_runs[i]);
    }
    Op("] TJ");
}

void ElementWriterImpl::WriteActualTextBegin(const std::string& utf16) {
    static const char kHex[] = "0123456789ABCDEF";
    // Hex digits only: no byte of the text can end the string or the
    // dictionary. The mark is written here, so a text that has its own is
    // not given a second one.
    std::size_t at = 0;
    if (utf16.size() >= 2 && static_cast<unsigned char>(utf16[0]) == 0xFE &&
        static_cast<unsigned char>(utf16[1]) == 0xFF) {
        at = 2;
    }
    Raw("/Span<</ActualText<FEFF");
    for (; at < utf16.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(utf16[at]);
        mp_out->WriteUChar(static_cast<unsigned char>(kHex[c >> 4]));
        mp_out->WriteUChar(static_cast<unsigned char>(kHex[c & 15]));
    }
    Op(">>> BDC");
}

void ElementWriterImpl::FlushPositionedText() {
    const std::size_t n = m_runs.size();
    std::size_t i = 0;
    // An adjusted first string goes into a TJ group: as Tj it would lose
    // its adjustment.
    if (!m_position_flags[0] && m_actual_texts[0].empty() && m_adjustments[0] == 0) {
        WriteTextString(m_runs[0]);
        Op(" Tj");
        i = 1;
    }
    while (i < n) {
        const bool has_actual = !m_actual_texts[i].empty();
        if (has_actual) WriteActualTextBegin(m_actual_texts[i]);
        if (m_position_flags[i]) {
            NumSp(m_positions[i].first);
            Num(m_positions[i].second);
            Op(" TD");
            // TD sets the leading too: what later elements compare with.
            mp_written->SetLeading(-m_positions[i].second);
            WriteTextString(m_runs[i]);
            Op(" Tj");
            ++i;
        } else {
            // A string with an ActualText of its own is a group of one, so
            // the span covers it alone.
            std::size_t end = i + 1;
            while (!has_actual && end < n && !m_position_flags[end] && m_actual_texts[end].empty()) ++end;
            WriteTJGroup(i, end);
            i = end;
        }
        if (has_actual) Op("EMC");
    }
}

void ElementWriterImpl::FlushText() {
    if (m_runs.empty()) return;
    if (!m_position_flags.empty()) {
        FlushPositionedText();
    } else if (m_adjustments.empty()) {
        WriteTextString(m_runs.front());
        Op(" Tj");
    } else {
        mp_out->WriteUChar('[');
        std::size_t r = 0;
        if (m_runs.size() > m_adjustments.size()) WriteTextString(m_runs[r++]);
        for (std::size_t a = 0; a < m_adjustments.size() && r < m_runs.size(); ++a, ++r) {
            // Only strings kept apart have none.
            if (m_adjustments[a] != 0) Num(m_adjustments[a]);
            WriteTextString(m_runs[r]);
        }
        Op("] TJ");
    }
    m_runs.clear();
    m_adjustments.clear();
    m_position_flags.clear();
    m_positions.clear();
    m_actual_texts.clear();
}

void ElementWriterImpl::WriteMarkedContent(Element& element, bool point) {
    SDF::Obj* tag = element.GetMCTag();
    if (tag && tag->Resolve(true)->IsName()) Obj(*tag->Resolve(true));
    else Raw("/null");
    SDF::Obj* props = element.GetMCPropertyDict();
    if (!props) {
        Op(point ? " MP" : " BMC");
        return;
    }
    mp_out->WriteUChar(' ');
    if (props->GetDoc()) Name(GetResourceName("Properties", "Pr", props));
    else Obj(*props);
    Op(point ? " DP" : " BDC");
}

void ElementWriterImpl::WriteInlineImage(Element& element) {
    Op("BI");
    Raw("/W ");
    Int(element.GetImageWidth());
    Raw("/H ");
    Int(element.GetImageHeight());
    Raw("/BPC ");
    Int(element.GetBitsPerComponent());
    if (!element.IsImageMask()) {
        const ColorSpace cs = element.GetImageColorSpace();
        SDF::Obj* cos = cs.GetImpl() ? cs.GetImpl()->GetSDFObj() : nullptr;
        const int family = cs.IsEmpty() ? ColorSpace::e_null : cs.GetType();
        if (cos) {
            Raw("/CS ");
            if (cos->GetDoc()) Name(GetResourceName("ColorSpace", "CS", cos));
            else Obj(*cos);
            Op("");
        } else if (family == ColorSpace::e_device_gray || family == ColorSpace::e_device_rgb ||
                   family == ColorSpace::e_device_cmyk) {
            // A device space made in code has no object; an image without
            // /CS cannot be read back.
            static const char* const kDevice[] = {"/CS /DeviceGray", "/CS /DeviceRGB", "/CS /DeviceCMYK"};
            Op(kDevice[family]);
        }
    }
    if (SDF::Obj* decode = element.GetDecodeArray()) {
        Raw("/D ");
        Obj(*decode->Resolve(true));
        Op("");
    }
    if (element.IsImageMask()) Op("/IM true");
    if (element.IsImageInterpolate()) Op("/I true");
    switch (element.GetImageRenderingIntent()) {
        case GState::e_absolute_colorimetric: Op("/Intent /AbsoluteColorimetric"); break;
        case GState::e_relative_colorimetric: Op("/Intent /RelativeColorimetric"); break;
        case GState::e_saturation: Op("/Intent /Saturation"); break;
        case GState::e_perceptual: Op("/Intent /Perceptual"); break;
        default: break;
    }
    Op("ID");
    if (Filters::FilterPtr data = element.GetImageData()) {
        Filters::FilterReader reader(data.get());
        mp_out->WriteFilter(reader);
    }
    mp_out->WriteUChar('\r');
    Op("EI");
}

}  // namespace kzr::PDF
