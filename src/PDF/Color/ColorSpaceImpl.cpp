/*
 * Recognises the family of a COS colour-space object, builds the matching implementation and
 * supplies the defaults that the kinds inherit. Create asks GetColorSpaceFamily for a kind code
 * and switches on it; the constructors it calls may come back to Create for nested spaces, which a
 * per-thread depth count limits. The defaults follow two patterns: questions that may be put to
 * any space get a neutral answer (empty, null or false), while the others fail through
 * ReportUnsupported. GrayBufferByValue carries the gray buffer conversion by running each pixel
 * through the kind's own value conversion.
 */
#include "PDF/Color/ColorSpaceImpl.h"

#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "PDF/Color/CIESpaces.h"
#include "PDF/Color/ColorLimits.h"
#include "PDF/Color/DeviceSpaces.h"
#include "PDF/Color/ICC.h"
#include "PDF/Color/Indexed.h"
#include "PDF/Color/Separation.h"
#include "SDF/BuiltinNames.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF::Color {

namespace {

// Depth of the Create calls on this thread: nested spaces are built through
// the same constructor, so a space reaching itself comes back here.
thread_local int t_create_depth = 0;

// Counts one level of Create for as long as it lives, also when a constructor further down throws.
// The limit is tested before the increment: a guard whose constructor throws gets no destructor
// call, so the count stays balanced.
struct CreateDepthGuard {
    CreateDepthGuard() {
        if (t_create_depth >= kMaxColorSpaceNesting) {
            Common::ReportText(KZR_SITE("depth<kMaxColorSpaceNesting", "Create"),
                               "Color spaces nested too deeply.");
        }
        ++t_create_depth;
    }
    ~CreateDepthGuard() { --t_create_depth; }
    CreateDepthGuard(const CreateDepthGuard&) = delete;
    CreateDepthGuard& operator=(const CreateDepthGuard&) = delete;
};

// Compares whole names with case, and accepts the short forms of inline images (G, RGB, CMYK, I)
// beside the full ones. A null or unlisted name gives e_null, which Create turns into an error.
int FamilyOfName(const char* name) {
    struct Entry {
        const char* name;
        int kind;
    };
    static constexpr Entry kNames[] = {
        {"DeviceRGB", ColorSpace::e_device_rgb},   {"RGB", ColorSpace::e_device_rgb},
        {"DeviceGray", ColorSpace::e_device_gray}, {"G", ColorSpace::e_device_gray},
        {"DeviceCMYK", ColorSpace::e_device_cmyk}, {"CMYK", ColorSpace::e_device_cmyk},
        {"ICCBased", ColorSpace::e_icc},           {"Indexed", ColorSpace::e_indexed},
        {"I", ColorSpace::e_indexed},              {"CalGray", ColorSpace::e_cal_gray},
        {"CalRGB", ColorSpace::e_cal_rgb},         {"Lab", ColorSpace::e_lab},
        {"Separation", ColorSpace::e_separation},  {"DeviceN", ColorSpace::e_device_n},
        {"Pattern", ColorSpace::e_pattern},
    };
    if (name == nullptr) return ColorSpace::e_null;
    for (const Entry& e : kNames) {
        if (std::strcmp(name, e.name) == 0) return e.kind;
    }
    return ColorSpace::e_null;
}

}  // namespace

void ReportUnsupported(const char* operation) {
    Common::Report(Common::ReportSite{"false", __LINE__, __FILE__, operation},
                   "%s() can't be applied to this type of color space.", operation);
}

UInt8 ToByte(double v) noexcept {
    // The margin keeps an exact level that rounding left a hair below its
    // integer (255 x 200/255, or gray white as 0.9999999999999999) from
    // losing one; it moves nothing else.
    const double scaled = 255.0 * v + 1e-6;
    if (!(scaled > 0)) return 0;  // also NaN
    if (scaled >= 255.0) return 255;
    // Truncates: 0.5 becomes 127.500001 and so 127, while 200/255 lands just above 200 and stays
    // 200.
    return static_cast<UInt8>(scaled);
}

ColorSpaceImpl::ColorSpaceImpl(SDF::Obj* obj) : m_obj(obj), m_doc(obj ? obj->GetDoc() : nullptr) {}

ColorSpaceImpl::~ColorSpaceImpl() = default;

ColorSpaceImpl* ColorSpaceImpl::Create(SDF::Obj* cs) {
    // Has to live until the return, because nested spaces are built inside the constructors called
    // below.
    CreateDepthGuard guard;
    switch (GetColorSpaceFamily(cs)) {
        case ColorSpace::e_device_gray:
            return new DeviceGray(cs);
        case ColorSpace::e_device_rgb:
            return new DeviceRGB(cs);
        case ColorSpace::e_device_cmyk:
            return new DeviceCMYK(cs);
        case ColorSpace::e_pattern:
            return new Pattern(cs);
        case ColorSpace::e_indexed:
            return new Indexed(cs);
        case ColorSpace::e_cal_gray:
            return new CalGray(cs);
        case ColorSpace::e_cal_rgb:
            return new CalRGB(cs);
        case ColorSpace::e_lab:
            return new Lab(cs);
        case ColorSpace::e_icc:
            return new ICC(cs);
        case ColorSpace::e_separation:
            return new Separation(cs);
        case ColorSpace::e_device_n:
            return new DeviceN(cs);
        default:
            break;
    }
    Common::ReportText(KZR_SITE("false", "Create"), "Unknown color space.");
}

void ColorSpaceImpl::InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const {
    const int n = GetComponentNum();
    low.assign(static_cast<std::size_t>(n), 0.0);
    range.assign(static_cast<std::size_t>(n), 1.0);
}

void ColorSpaceImpl::Convert2Gray(const UInt8* in, int num_bytes, UInt8* out) const {
    GrayBufferByValue(in, num_bytes, out, false);
}

// Writes one gray byte for each n input bytes. With three components, 7 input bytes give 2 gray
// bytes and the seventh is ignored.
void ColorSpaceImpl::GrayBufferByValue(const UInt8* in, int num_bytes, UInt8* out, bool index_bytes) const {
    const int n = GetComponentNum();
    // A space without components (Pattern) has no pixels to convert.
    if (n <= 0) return;
    Common::ColorComponents value;
    value.SetCount(n);
    // Whole pixels only: a trailing partial pixel would be read past the input.
    for (int start = 0; num_bytes - start >= n; start += n, ++out) {
        for (int i = 0; i < n; ++i) {
            // An index byte 5 stays 5.0, while a sample byte 51 becomes 0.2.
            value[i] = index_bytes ? in[start + i] : in[start + i] / 255.0;
        }
        // The same object is input and output, so a kind's value conversion must have read its
        // components before it overwrites them. The loop above reloads all n for the next pixel.
        Convert2Gray(value, value);
        *out = ToByte(value[0]);
    }
}

// An empty handle rather than a failure, so callers can test the answer with IsEmpty.
ColorSpace ColorSpaceImpl::GetAlternateColorSpace() const { return ColorSpace(); }

void ColorSpaceImpl::SetAlternateColorSpace(const ColorSpace&) {}

ColorSpace ColorSpaceImpl::GetBaseColorSpace() const { return ColorSpace(); }

void ColorSpaceImpl::SetBaseColorSpace(const ColorSpace&) {}

// ReportUnsupported does not return, so this and the similar accessors below need no value after
// it.
int ColorSpaceImpl::GetHighVal() const { ReportUnsupported("GetHighVal"); }

const UInt8* ColorSpaceImpl::GetLookupTable() const { ReportUnsupported("GetLookupTable"); }

void ColorSpaceImpl::GetBaseColor(UInt8, Common::ColorComponents&) const { ReportUnsupported("GetBaseColor"); }

int ColorSpaceImpl::GetBaseCompNum() const { ReportUnsupported("GetBaseCompNum"); }

Function ColorSpaceImpl::GetTintFunction() const { ReportUnsupported("GetTintFunction"); }

bool ColorSpaceImpl::IsAll() const { ReportUnsupported("IsAll"); }

bool ColorSpaceImpl::IsNone() const { return false; }

const Int32* ColorSpaceImpl::GetCmykChannelMap() const { return nullptr; }

const Int32* ColorSpaceImpl::GetChannelCmykMap() const { return nullptr; }

}  // namespace kzr::PDF::Color

namespace kzr::PDF {

// Finds the object that names the family and looks its name up. References are resolved at each
// level, so an indirect array with an indirect first element works too.
int GetColorSpaceFamily(SDF::Obj* cs) {
    if (cs == nullptr) return ColorSpace::e_null;
    SDF::Obj* obj = cs->Resolve(true);
    if (obj == nullptr || obj->IsNull()) return ColorSpace::e_null;
    if (obj->IsArray()) {
        // For an array such as [/Indexed base hival table] the first element decides. An empty
        // array keeps obj as it is and reaches GetName below, where it is not a name.
        if (obj->Size() > 0) {
            SDF::Obj* first = obj->GetAt(0);
            obj = first ? first->Resolve(true) : nullptr;
            if (obj == nullptr || obj->IsNull()) return ColorSpace::e_null;
        }
    } else if (obj->IsStream() && obj->FindObj(SDF::Name(SDF::BuiltinName::kN)) != nullptr) {
        // A bare profile stream has no family name; its N entry, the number of components, marks
        // it as ICC.
        return ColorSpace::e_icc;
    } else if (obj->IsDict()) {
        // The first entry in iteration order whose value is a name decides, whatever its key;
        // entries with other values are passed over.
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it) {
            SDF::Obj* value = it->second ? it->second->Resolve(true) : nullptr;
            if (value != nullptr && value->IsName()) {
                obj = value;
                break;
            }
        }
    }
    return Color::FamilyOfName(obj->GetName());
}

}  // namespace kzr::PDF
