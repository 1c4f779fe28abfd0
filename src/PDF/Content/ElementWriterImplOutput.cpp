// The element side of the content writer: paths, text runs, XObjects,
// inline images and marked content.
#include <algorithm>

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
    if (offset.first == 0 && -offset.second == element.GetGState().GetLeading()) {
        Op("T*");
        return;
    }
    NumSp(offset.first);
    Num(offset.second);
    Op(" Td");
}

void ElementWriterImpl::AddTextRun(Element& element) {
    RecordUsedCodes(element);
    const UInt8* data = element.GetTextData();
    const Int32 size = data ? std::max<Int32>(element.GetTextDataSize(), 0) : 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const double adjustment = element.GetPosAdjustment();
    if (adjustment != 0) {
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

void ElementWriterImpl::FlushText() {
    if (m_runs.empty()) return;
    auto write_run = [this](const std::string& run) {
        // A string of its own document-free object: written escaped, never
        // encrypted (the content stream is encrypted as a whole).
        const SDF::Str str(reinterpret_cast<const UInt8*>(run.data()), static_cast<UInt32>(run.size()));
        Obj(str);
    };
    if (m_adjustments.empty()) {
        write_run(m_runs.front());
        Op(" Tj");
    } else {
        mp_out->WriteUChar('[');
        std::size_t r = 0;
        if (m_runs.size() > m_adjustments.size()) write_run(m_runs[r++]);
        for (std::size_t a = 0; a < m_adjustments.size() && r < m_runs.size(); ++a, ++r) {
            Num(m_adjustments[a]);
            write_run(m_runs[r]);
        }
        Op("] TJ");
    }
    m_runs.clear();
    m_adjustments.clear();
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
