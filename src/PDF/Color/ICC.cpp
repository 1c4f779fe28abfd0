/*
 * Turns colours given in an embedded ICC profile into gray, RGB or CMYK. Construction settles the
 * component count first, then an alternate space with that same count, then the ranges, and reads
 * the profile header only when /N is absent. The first conversion to a target makes GetTransform
 * load the profile through GetProfile and build that target's transform; later ones reuse the
 * cached result, or the alternate if the attempt failed. Single colours pass through Convert,
 * which rescales Lab input, while byte runs go straight to the transform.
 */
#include "PDF/Color/ICC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CMS/LittleCMS.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorLimits.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Color {

namespace {

constexpr const char* kMalformed = "ICCBased color profile is malformed";

// Written so that NaN fails the first test and becomes 0.
double Clamp01(double v) noexcept { return v > 0 ? (v < 1 ? v : 1) : 0; }

int CompsOfSignature(const UInt8 sig[4]) {
    struct Entry {
        const char* sig;
        int comps;
    };
    static constexpr Entry kSignatures[] = {
        {"GRAY", 1}, {"CMYK", 4}, {"CMY ", 3}, {"RGB ", 3}, {"XYZ ", 3}, {"Lab ", 3}, {"Luv ", 3},
        {"HSV ", 3}, {"HLS ", 3}, {"YCbr", 3}, {"Yxy ", 3}, {"3CLR", 3}, {"4CLR", 4},
    };
    // Signatures are four bytes padded with spaces, compared without a terminator; an unlisted one
    // gives 0, which the caller reports as malformed.
    for (const Entry& e : kSignatures) {
        if (std::memcmp(sig, e.sig, 4) == 0) return e.comps;
    }
    return 0;
}

}  // namespace

ICC::ICC(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    SDF::Obj* cs = obj->Resolve(true);
    SDF::Obj* dict = cs->IsArray() ? cs->GetAt(1)->Resolve(true) : cs;

    SDF::Obj* n = dict->FindObj(SDF::Name(SDF::BuiltinName::kN));
    n = n ? n->Resolve(true) : nullptr;
    if (n && !n->IsNull()) {
        // Decided on the double: a huge or NaN /N never reaches an int.
        const double count = std::trunc(n->GetNumber());
        // Negated so that NaN, for which both comparisons are false, is rejected too. A /N of 3.7
        // has been cut to 3 by now.
        if (!(count >= 1 && count <= kMaxICCComponents)) {
            Common::ReportText(KZR_SITE("m_comp_num >= 1 && m_comp_num <= kMaxICCComponents", "ICC"),
                               "N in ICC is out of range");
        }
        m_comp_num = static_cast<int>(count);
    } else {
        m_comp_num = NumCompsFromProfileHeader();
    }

    SDF::Obj* alt = dict->FindObj(SDF::Name(SDF::BuiltinName::kAlternate));
    if (alt && !alt->Resolve(true)->IsNull()) {
        m_alternate = ColorSpace(alt);
        // Conversions through the alternate read and write pixels of its own
        // component count: one that disagrees with N would read or write past
        // the caller's buffers. The device space for N stands in.
        if (m_alternate.GetComponentNum() != m_comp_num) {
            Common::Warn(KZR_SITE("m_alternate.GetComponentNum() == m_comp_num", "ICC"),
                         "ICCBased alternate has %d components, not N = %d; using the device space",
                         m_alternate.GetComponentNum(), m_comp_num);
            // Works only for an N of 1, 3 or 4; with another N, a mismatched alternate ends
            // construction here.
            SetAltCSFromCompNum();
        }
    } else {
        SetAltCSFromCompNum();
    }

    SDF::Obj* range = dict->FindObj(SDF::Name(SDF::BuiltinName::kRange));
    range = range ? range->Resolve(true) : nullptr;
    if (range && !range->IsNull()) {
        // Every pair must be there; components past the fourth keep no range.
        for (int i = 0; i < m_comp_num; ++i) {
            // Pairs lie flat as low, high: component 2 sits at indices 4 and 5.
            const double low = range->GetAt(static_cast<UInt32>(2 * i))->GetNumber();
            const double high = range->GetAt(static_cast<UInt32>(2 * i + 1))->GetNumber();
            if (i < 4) m_range_low[i] = low, m_range_high[i] = high;
        }
    }
}

ICC::~ICC() = default;

SDF::Obj* ICC::ProfileObj() const {
    SDF::Obj* cs = GetSDFObj()->Resolve(true);
    return cs->IsArray() ? cs->GetAt(1)->Resolve(true) : cs;
}

// Fallback for a missing /N. Forty bytes are just enough to reach the end of the file signature at
// 36..39; the data colour space at 16..19 then decides the count, so "CMYK" gives 4.
int ICC::NumCompsFromProfileHeader() const {
    SDF::Obj* stream = ProfileObj();
    if (!stream->IsStream()) Common::ReportText(KZR_SITE("dict->IsStream()", "NumCompsFromProfileHeader"), kMalformed);
    UInt8 header[40] = {};
    Filters::FilterPtr data = stream->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    // A stream shorter than the header is no profile.
    const UInt64 got = reader.Read(header, sizeof header);
    const UInt8* sig = header + 36;
    if (got < sizeof header || !(sig[0] == 0x61 && sig[1] == 0x63 && sig[2] == 0x73 && sig[3] == 0x70)) {
        Common::ReportText(KZR_SITE("file_signature[0] == 0x61 && file_signature[1] == 0x63 && "
                                    "file_signature[2] == 0x73 && file_signature[3] == 0x70",
                                    "NumCompsFromProfileHeader"),
                           kMalformed);
    }
    const int comps = CompsOfSignature(header + 16);
    if (!(comps > 0)) Common::ReportText(KZR_SITE("m_comp_num > 0", "NumCompsFromProfileHeader"), kMalformed);
    return comps;
}

void ICC::SetAltCSFromCompNum() {
    switch (m_comp_num) {
        case 1: m_alternate = ColorSpace::CreateDeviceGray(); break;
        case 3: m_alternate = ColorSpace::CreateDeviceRGB(); break;
        case 4: m_alternate = ColorSpace::CreateDeviceCMYK(); break;
        default: Common::ReportText(KZR_SITE("false", "SetAltCSFromCompNum"), "N in ICC must be 1, 3, or 4");
    }
}

void ICC::InitColor(Common::ColorComponents& color) const {
    if (m_comp_num == 1 || m_comp_num == 3 || m_comp_num == 4) {
        for (int i = 0; i < m_comp_num; ++i) color.Set(i, 0);
    }
}

void ICC::InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const {
    low.assign(static_cast<std::size_t>(m_comp_num), 0.0);
    range.assign(static_cast<std::size_t>(m_comp_num), 0.0);
    for (int i = 0; i < std::min(m_comp_num, 4); ++i) {
        low[i] = m_range_low[i];
        // The second vector takes the width, not the upper bound: -100..100 gives low -100 and
        // range 200. From the fifth component on both stay 0.
        range[i] = m_range_high[i] - m_range_low[i];
    }
}

// A missing engine or an unusable stream is not remembered here, so a direct call tries again;
// GetTransform's m_tried flag is what limits conversions to one attempt.
CMS::ColorProfile* ICC::GetProfile() const {
    if (m_profile) return m_profile.get();
    CMS::CMSBase* engine = CMS::LittleCMS::GetInstance();
    if (!engine) return nullptr;
    SDF::Obj* stream = ProfileObj();
    if (!stream->IsStream()) return nullptr;
    Filters::FilterPtr data = stream->GetDecodedStream();
    if (!data) return nullptr;
    // The chunk is half as large again as the raw stream, capped at 1048576: a 100000-byte stream
    // gives 150000. Computing in double and capping before the cast keeps a huge length from
    // overflowing int.
    const double chunk = std::min(1.5 * static_cast<double>(stream->GetRawStreamLength()), double{1 << 20});
    m_profile = engine->CreateProfileFromFilter(*data, static_cast<int>(chunk));
    if (!m_profile) return nullptr;
    // Only input, display, output and colour-space profiles of gray, RGB,
    // CMYK or Lab data convert PDF colours.
    if (!m_profile->IsValid() || m_profile->GetColorSpace() > CMS::e_space_lab ||
        m_profile->GetDeviceClass() > CMS::e_class_colorspace) {
        // A rejected profile must not stay cached, or the test at the top would hand it out on the
        // next call.
        m_profile.reset();
        return nullptr;
    }
    if (m_profile->GetColorSpace() == CMS::e_space_lab) m_is_lab_profile = true;
    return m_profile.get();
}

CMS::ColorTransform* ICC::GetTransform(int target) const {
    static constexpr const char* kFunctions[3] = {"GetRGBTransform", "GetCMYKTransform", "GetGrayTransform"};
    // Held to the end because GetProfile changes m_profile and the Lab flag without locking, and
    // two targets may be asked for at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_transforms[target]) return m_transforms[target].get();
    if (m_tried[target]) return nullptr;
    // Set before the work, so every failing exit below, and a null from CreateTransform, is final
    // for this target; the other two targets keep their own flags.
    m_tried[target] = true;
    CMS::CMSBase* engine = CMS::LittleCMS::GetInstance();
    if (!engine) return nullptr;
    CMS::ColorProfile* src = GetProfile();
    CMS::ColorProfile* out = target == e_rgb    ? engine->GetRGBProfile()
                             : target == e_cmyk ? engine->GetCMYKProfile()
                                                : engine->GetGrayProfile();
    if (!src || !out) return nullptr;
    // A transform for another channel count would step through the caller's pixels with the wrong
    // stride.
    if (src->GetNumComps() != m_comp_num) {
        Common::Warn(Common::ReportSite{"src->GetNumComps() == m_comp_num", __LINE__, __FILE__, kFunctions[target]},
                     "ICC component number and ColorSpace component number do not match. Not loading ICC "
                     "transform");
        return nullptr;
    }
    m_transforms[target] = engine->CreateTransform(*src, *out);
    // The space keeps ownership; a stored transform is never replaced, so the pointer lasts as
    // long as the space.
    return m_transforms[target].get();
}

CMS::ColorTransform* ICC::GetRGBTransform() const { return GetTransform(e_rgb); }
CMS::ColorTransform* ICC::GetCMYKTransform() const { return GetTransform(e_cmyk); }
CMS::ColorTransform* ICC::GetGrayTransform() const { return GetTransform(e_gray); }

void ICC::Convert(int target, const Common::ColorComponents& in, Common::ColorComponents& out) const {
    // Must come before m_is_lab_profile is read, since loading the profile inside sets it.
    CMS::ColorTransform* t = GetTransform(target);
    if (!t) {
        if (target == e_rgb) {
            m_alternate.Convert2RGB(in, out);
        } else if (target == e_cmyk) {
            m_alternate.Convert2CMYK(in, out);
        } else {
            m_alternate.Convert2Gray(in, out);
        }
        return;
    }
    // L is scaled from 0..100, a and b from -128..127: (50, 0, -128) becomes about (0.5, 0.502,
    // 0).
    if (m_is_lab_profile) {
        // Limited to 0..1: the engine quantises to a byte, and a component
        // out of range would wrap around instead of saturating.
        const Common::ColorComponents value(Clamp01(in[0] / 100.0), Clamp01((in[1] + 128.0) / 255.0),
                                            Clamp01((in[2] + 128.0) / 255.0), 0);
        t->TransformColor(value, out);
    } else {
        t->TransformColor(in, out);
    }
}

void ICC::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Convert(e_gray, in, out);
}

void ICC::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Convert(e_rgb, in, out);
}

void ICC::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    Convert(e_cmyk, in, out);
}

void ICC::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    if (CMS::ColorTransform* t = GetRGBTransform()) {
        t->TransformBytes(in, num_bytes, out);
    } else {
        // The alternate takes N bytes per pixel as well, which the constructor made sure of.
        m_alternate.Convert2RGB(in, num_bytes, out);
    }
}

void ICC::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    if (CMS::ColorTransform* t = GetCMYKTransform()) {
        t->TransformBytes(in, num_bytes, out);
    } else {
        m_alternate.Convert2CMYK(in, num_bytes, out);
    }
}

}  // namespace kzr::PDF::Color
