/*
 * Converts Separation and DeviceN colours to gray, RGB or CMYK. The usual way evaluates the tint
 * transform and passes its result to the alternate space. A DeviceN space whose colorants are all
 * known instead mixes them one by one; BuildColorants decides this at construction by filling
 * m_colorants or leaving it empty, and ConvertValue picks the way from that. Colorants may lead to
 * further DeviceN spaces, so a per-thread depth counter limits nested mixing. Byte buffers run
 * through the same value conversions, pixel by pixel.
 */
#include "PDF/Color/Separation.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Color/ColorLimits.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocInternal.h"

namespace kzr::PDF::Color {

namespace {

// The conversion through `space` that `target` names (both classes' Target
// enums have the three same values).
template <class Space, class Target>
void ConvertThrough(const Space& space, Target target, const Common::ColorComponents& in,
                    Common::ColorComponents& out) {
    switch (target) {
        case Target::e_gray:
            space.Convert2Gray(in, out);
            break;
        case Target::e_rgb:
            space.Convert2RGB(in, out);
            break;
        case Target::e_cmyk:
            space.Convert2CMYK(in, out);
            break;
    }
}

// 1 / 255, so byte 255 becomes 1 and byte 51 becomes 0.2.
constexpr double kByteToUnit = 0.00392156862745098;

// Mixing conversions under way on this thread (kMaxColorantMixingDepth).
thread_local int t_mixing_depth = 0;

// Counts one mixing conversion for the life of a scope, so the counter also drops when a
// conversion throws. Copying is disabled because a copy would lower the counter without having
// raised it.
struct MixingDepthGuard {
    MixingDepthGuard() noexcept { ++t_mixing_depth; }
    ~MixingDepthGuard() { --t_mixing_depth; }
    MixingDepthGuard(const MixingDepthGuard&) = delete;
    MixingDepthGuard& operator=(const MixingDepthGuard&) = delete;
};

// The order is the channel number used throughout: it indexes cmyk_map, fills channel_map and
// picks the component of a CMYK colour.
const char* const kProcessColorants[4] = {"Cyan", "Magenta", "Yellow", "Black"};

// The process channel (0 cyan .. 3 black) of a colorant name, -1 for none.
int ProcessChannelOf(const char* name) noexcept {
    if (name == nullptr) return -1;
    for (int c = 0; c < 4; ++c) {
        // An exact, case-sensitive match: "cyan" is a spot colour here.
        if (std::strcmp(name, kProcessColorants[c]) == 0) return c;
    }
    return -1;
}

// The text of a name object (resolved), null for anything else.
const char* NameOf(SDF::Obj* obj) {
    SDF::Obj* value = obj ? obj->Resolve(true) : nullptr;
    return value != nullptr && value->IsName() ? value->GetName() : nullptr;
}

SDF::Obj* ResolvedAt(SDF::Obj* array, UInt32 index) {
    SDF::Obj* element = array->GetAt(index);
    return element ? element->Resolve(true) : nullptr;
}

// Both constructors call this first, so later code can evaluate the tint without checking for an
// empty function. The caller's name goes into the report.
Function TintOf(SDF::Obj* element, const char* function) {
    Function tint(element);
    if (tint.IsEmpty()) {
        Common::ReportText(Common::ReportSite{"tint", __LINE__, __FILE__, function}, "Missing tint transform");
    }
    return tint;
}

// Evaluates the tint transform at n inputs into tint_out. The function may
// read more inputs than the space has components (the rest are 0) and
// write more outputs than four; the value is sized for what it writes and
// what the alternate reads, and outputs it does not produce stay 0.
void EvalTint(const Function& tint, const ColorSpace& alternate, const double* in, int n,
              Common::ColorComponents& tint_out) {
    // A function with two inputs under a Separation gets the tint and a 0; sizing by n alone would
    // let it read beyond the arguments.
    const int n_in = std::max(n, static_cast<int>(tint.GetInputCardinality()));
    Common::ColorComponents args;
    args.SetCount(n_in);
    for (int i = 0; i < std::max(n_in, 4); ++i) args[i] = i < n ? in[i] : 0.0;

    // A function with three outputs before a CMYK alternate still gets four slots, and black stays
    // 0. One with more outputs than the alternate reads gets room for all of them.
    const int n_out = std::max(static_cast<int>(tint.GetOutputCardinality()), alternate.GetComponentNum());
    tint_out.SetCount(n_out);
    // Must precede Eval, which may fill only part of the value. At least four slots are cleared
    // even for a smaller count.
    for (int i = 0; i < std::max(n_out, 4); ++i) tint_out[i] = 0;
    tint.Eval(args.GetData(), tint_out.GetData());
}

void WriteBytes(const Common::ColorComponents& value, int count, UInt8* out) noexcept {
    for (int k = 0; k < count; ++k) out[k] = ToByte(value[k]);
}

}  // namespace

bool IsProcessColorant(const std::string& name) noexcept { return ProcessChannelOf(name.c_str()) >= 0; }

// Separation

Separation::Separation(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    // The array itself may be reached through a reference, so its elements are read from the
    // resolved object.
    SDF::Obj* cs = obj->Resolve(true);
    m_tint = TintOf(cs->GetAt(3), "Separation");
    m_alternate = ColorSpace(cs->GetAt(2));
    SDF::Obj* colorant = ResolvedAt(cs, 1);
    if (colorant == nullptr) Common::ReportText(KZR_SITE("colorant", "Separation"), "Missing colorant name");
    m_colorant = colorant->GetName();
    m_is_all = std::strcmp(m_colorant, "All") == 0;
    m_is_none = std::strcmp(m_colorant, "None") == 0;

    // channel_map leads from component to process channel, -1 for none; cmyk_map leads from
    // channel to component, counted from 1. A "Black" Separation gets channel_map[0] = 3,
    // cmyk_map[3] = 1 and found = 1.
    m_maps.channel_map.assign(1, -1);
    const int channel = ProcessChannelOf(m_colorant);
    if (channel >= 0) {
        m_maps.cmyk_map[static_cast<std::size_t>(channel)] = 1;
        m_maps.channel_map[0] = channel;
        m_maps.found = 1;
    }
    // "All" is left out because ConvertValue uses neither tint transform nor alternate for it. Too
    // few outputs are only worth a warning, as EvalTint fills the gap with 0.
    if (!m_is_all && m_tint.GetOutputCardinality() < m_alternate.GetComponentNum()) {
        Common::Warn(KZR_SITE("tint outputs >= alternate components", "Separation"),
                     "Tint transform gives %d of the %d alternate components; the rest are 0",
                     static_cast<int>(m_tint.GetOutputCardinality()), m_alternate.GetComponentNum());
    }
}

Separation::~Separation() = default;

void Separation::ConvertValue(double t, Common::ColorComponents& out, Target target) const {
    if (m_is_all) {
        // All colorants at once: no tint transform, no alternate.
        switch (target) {
            case Target::e_gray:
                // Gray and RGB count light while a tint counts ink, hence the inversion: t = 0.25
                // gives 0.75 in gray and RGB but 0.25 in each CMYK channel.
                out[0] = 1 - t;
                break;
            case Target::e_rgb:
                out[0] = out[1] = out[2] = 1 - t;
                break;
            case Target::e_cmyk:
                out.Set4(t, t, t, t);
                break;
        }
        return;
    }
    Common::ColorComponents alt;
    // The single tint is passed as an array of one; inputs beyond it are set to 0 by EvalTint.
    EvalTint(m_tint, m_alternate, &t, 1, alt);
    ConvertThrough(m_alternate, target, alt, out);
}

void Separation::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    ConvertValue(in[0], out, Target::e_gray);
}

void Separation::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    ConvertValue(in[0], out, Target::e_rgb);
}

void Separation::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    ConvertValue(in[0], out, Target::e_cmyk);
}

// One byte is one pixel, so out needs 3 or 4 bytes for each input byte.
void Separation::ConvertBytes(const UInt8* in, int num_bytes, UInt8* out, Target target) const {
    const int out_n = target == Target::e_rgb ? 3 : 4;
    Common::ColorComponents value;
    for (int i = 0; i < num_bytes; ++i, out += out_n) {
        ConvertValue(in[i] / 255.0, value, target);
        WriteBytes(value, out_n, out);
    }
}

void Separation::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    ConvertBytes(in, num_bytes, out, Target::e_rgb);
}

void Separation::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    ConvertBytes(in, num_bytes, out, Target::e_cmyk);
}

// DeviceN

DeviceN::DeviceN(SDF::Obj* obj) : ColorSpaceImpl(obj) {
    SDF::Obj* cs = obj->Resolve(true);
    m_tint = TintOf(cs->GetAt(3), "DeviceN");
    m_alternate = ColorSpace(cs->GetAt(2));

    SDF::Obj* names = ResolvedAt(cs, 1);
    const UInt32 size = names->Size();
    // This limit also protects ConvertByMixing, which keeps its tints in a fixed array of
    // kMaxDeviceNColorants. It has to hold before m_component_num is set.
    if (size > static_cast<UInt32>(kMaxDeviceNColorants)) {
        Common::ReportText(KZR_SITE("m_component_num <= 32", "DeviceN"),
                           "Corrupt DeviceN ColorSpace - too many channels");
    }
    m_component_num = static_cast<Int32>(size);

    // Elements that are not names are passed over; no names at all is not None.
    m_is_none = size > 0;
    for (UInt32 i = 0; i < size; ++i) {
        const char* name = NameOf(names->GetAt(i));
        if (name != nullptr && std::strcmp(name, "None") != 0) m_is_none = false;
    }

    m_maps.channel_map.assign(static_cast<std::size_t>(m_component_num), -1);
    // For the names Black, Gold, Cyan this gives channel_map = 3, -1, 0, cmyk_map[0] = 3,
    // cmyk_map[3] = 1 and found = 2. The break makes the first component of a repeated process
    // name count; later ones keep -1.
    for (int c = 0; c < 4; ++c) {
        for (UInt32 i = 0; i < size; ++i) {
            const char* name = NameOf(names->GetAt(i));
            if (name != nullptr && std::strcmp(name, kProcessColorants[c]) == 0) {
                m_maps.cmyk_map[static_cast<std::size_t>(c)] = static_cast<Int32>(i + 1);
                m_maps.channel_map[i] = c;
                ++m_maps.found;
                break;
            }
        }
    }

    // The attributes are the optional fifth element; without them m_colorants stays empty and the
    // tint transform does the conversions.
    if (cs->Size() > 4) {
        SDF::Obj* attributes = ResolvedAt(cs, 4);
        if (attributes != nullptr && attributes->IsDict()) BuildColorants(names, attributes);
    }
    // Comes after BuildColorants, because it counts the entries made there.
    RecordConformance();

    // With colorants the space is normally mixed, so the number of outputs matters mainly when
    // there are none.
    if (m_colorants.empty() && m_tint.GetOutputCardinality() < m_alternate.GetComponentNum()) {
        Common::Warn(KZR_SITE("tint outputs >= alternate components", "DeviceN"),
                     "Tint transform gives %d of the %d alternate components; the rest are 0",
                     static_cast<int>(m_tint.GetOutputCardinality()), m_alternate.GetComponentNum());
    }
}

DeviceN::~DeviceN() = default;

void DeviceN::InitColor(Common::ColorComponents& color) const {
    // The count only ever grows here; a value that already has more components keeps them.
    if (color.GetCount() < m_component_num) color.SetCount(m_component_num);
    // Full tint of each colorant is the initial colour PDF prescribes for DeviceN.
    for (int i = 0; i < m_component_num; ++i) color[i] = 1;
}

// Fills m_colorants or leaves it empty; empty is the sign for ConvertValue to use the tint
// transform. It gives up as soon as one colorant cannot be resolved, since a partial mix would
// drop an ink.
void DeviceN::BuildColorants(SDF::Obj* names, SDF::Obj* attributes) {
    bool process_nchannel = false;
    // Four process inks over a CMYK alternate can be mixed without a Colorants dictionary, as each
    // ink's colour is known. One other name among the four cancels this.
    if (m_alternate.GetType() == ColorSpace::e_device_cmyk && m_component_num == 4) {
        const char* subtype = NameOf(attributes->FindObj(SDF::Name("Subtype")));
        process_nchannel = subtype != nullptr && std::strcmp(subtype, "NChannel") == 0;
        for (UInt32 i = 0; process_nchannel && i < 4; ++i) {
            process_nchannel = ProcessChannelOf(NameOf(names->GetAt(i))) >= 0;
        }
    }
    SDF::Obj* colorants = attributes->FindObj(SDF::Name("Colorants"));
    colorants = colorants ? colorants->Resolve(true) : nullptr;
    if (colorants != nullptr && !colorants->IsDict()) colorants = nullptr;
    // Neither a dictionary nor the pure process case: nothing to mix from.
    if (colorants == nullptr && !process_nchannel) return;

    SDF::Obj* solidities = nullptr;
    if (SDF::Obj* hints = attributes->FindObj(SDF::Name("MixingHints"))) {
        hints = hints->Resolve(true);
        if (hints != nullptr && hints->IsDict()) {
            solidities = hints->FindObj(SDF::Name("Solidities"));
            solidities = solidities ? solidities->Resolve(true) : nullptr;
            if (solidities != nullptr && !solidities->IsDict()) solidities = nullptr;
        }
    }

    for (Int32 i = 0; i < m_component_num; ++i) {
        const char* name = NameOf(names->GetAt(static_cast<UInt32>(i)));
        SDF::Obj* entry = nullptr;
        if (name != nullptr && name[0] != '\0' && colorants != nullptr) {
            entry = colorants->FindObj(SDF::Name(name));
        }
        const int channel = ProcessChannelOf(name);
        // A process ink without an entry goes on, as its unit colour will do; "None" leaves no
        // mark and is skipped.
        if (entry == nullptr && channel < 0) {
            if (name != nullptr && std::strcmp(name, "None") == 0) continue;
            // A colorant whose appearance is unknown: mixing cannot be done.
            m_colorants.clear();
            return;
        }
        Colorant colorant;
        if (entry != nullptr) {
            // The entry's own alternate may again be a DeviceN space that mixes; ConvertValue
            // bounds that nesting.
            colorant.separation = std::make_unique<Separation>(entry);
            Common::ColorComponents full(1, 0, 0, 0);
            // Records the colorant at full tint. ConvertByMixing scales this colour only for
            // entries without a separation; the others are evaluated at the actual tint.
            colorant.separation->Convert2CMYK(full, colorant.cmyk);
        } else {
            // channel cannot be -1 here: without an entry, such a name has already left the loop
            // body above.
            colorant.cmyk[channel] = 1;
        }
        if (solidities != nullptr) {
            // name is not null here, since both an entry and a process channel require one.
            SDF::Obj* solidity = solidities->FindObj(SDF::Name(name));
            solidity = solidity ? solidity->Resolve(true) : nullptr;
            // Anything but a number leaves the solidity at its default.
            if (solidity != nullptr && solidity->IsNumber()) colorant.solidity = solidity->GetNumber();
        }
        m_colorants.push_back(std::move(colorant));
    }
}

void DeviceN::RecordConformance() const {
    SDF::SDFDoc* doc = GetDoc();
    SDF::SDFDocImpl* impl = doc ? doc->GetImpl() : nullptr;
    if (impl == nullptr) return;
    const UInt32 mode = SDF::GetConformanceMode(*impl);
    const std::size_t entries = m_colorants.size();
    // Counts usable colorants rather than components, so a space that falls back to its tint
    // transform logs nothing. In modes 1 and 2 eight entries pass and a ninth logs an issue.
    if ((mode == 1 || mode == 2) && entries > 8) {
        SDF::GetConformanceLog(*impl).AddIssue(SDF::kIssueDeviceNColorantsPart1);
    } else if (mode >= 3 && mode <= 8 && entries > 32) {
        SDF::GetConformanceLog(*impl).AddIssue(SDF::kIssueDeviceNColorants);
    }
}

// Keeps reads within what the caller supplied; EvalTint and ConvertByMixing both take the missing
// components as 0.
int DeviceN::ComponentsIn(const Common::ColorComponents& in) const noexcept {
    return std::min<int>(m_component_num, in.GetCount());
}

void DeviceN::ConvertByTint(const Common::ColorComponents& in, Common::ColorComponents& out, Target target) const {
    Common::ColorComponents alt;
    // The result goes to a local value first, so in and out may be the same object.
    EvalTint(m_tint, m_alternate, in.GetData(), ComponentsIn(in), alt);
    ConvertThrough(m_alternate, target, alt, out);
}

void DeviceN::ConvertByMixing(const Common::ColorComponents& in, Common::ColorComponents& out,
                              Target target) const {
    // Copied first: in and out may be the same value. Entry i takes component
    // i, and there are never more entries than components.
    double tints[kMaxDeviceNColorants];
    const std::size_t entries = m_colorants.size();
    const std::size_t have = static_cast<std::size_t>(ComponentsIn(in));
    for (std::size_t i = 0; i < entries; ++i) tints[i] = i < have ? in[static_cast<int>(i)] : 0.0;

    ColorSpace cmyk_space;  // fetched for the first entry without a separation
    // CMYK adds ink to an empty sheet, so it starts at 0. Gray and RGB multiply light, so they
    // start at white, 1.
    double acc[4];
    if (target == Target::e_cmyk) {
        acc[0] = acc[1] = acc[2] = acc[3] = 0;
    } else {
        acc[0] = acc[1] = acc[2] = 1;
    }
    for (std::size_t i = 0; i < entries; ++i) {
        const Colorant& colorant = m_colorants[i];
        const double t = tints[i];
        const double keep = 1 - colorant.solidity;
        Common::ColorComponents own;
        if (colorant.separation) {
            const Common::ColorComponents tint(t, 0, 0, 0);
            // The separation is evaluated in the target space directly, without a detour through
            // CMYK.
            ConvertThrough(*colorant.separation, target, tint, own);
        } else {
            // Without a separation the ink is taken as linear: cyan at tint 0.3 is 0.3 0 0 0.
            const Common::ColorComponents ink(colorant.cmyk[0] * t, colorant.cmyk[1] * t, colorant.cmyk[2] * t,
                                              colorant.cmyk[3] * t);
            if (target == Target::e_cmyk) {
                own = ink;
            } else {
                if (cmyk_space.IsEmpty()) cmyk_space = ColorSpace::CreateDeviceCMYK();
                if (target == Target::e_gray) {
                    cmyk_space.Convert2Gray(ink, own);
                } else {
                    cmyk_space.Convert2RGB(ink, own);
                }
            }
        }
        // With solidity 0, gray shares of 0.5 and 0.4 multiply to 0.2, while black shares of 0.6
        // and 0.7 add up to 1.3 and are capped at 1.
        switch (target) {
            case Target::e_gray:
                acc[0] = std::min(1.0, keep * own[0] * acc[0]);
                break;
            case Target::e_rgb:
                for (int c = 0; c < 3; ++c) acc[c] = std::min(1.0, own[c] * keep * acc[c]);
                break;
            case Target::e_cmyk:
                for (int c = 0; c < 4; ++c) acc[c] = std::min(1.0, own[c] * keep + acc[c]);
                break;
        }
    }
    // Only the components of the target are copied; for gray and RGB the rest of acc was never
    // given a value.
    const int out_n = target == Target::e_gray ? 1 : (target == Target::e_rgb ? 3 : 4);
    for (int c = 0; c < out_n; ++c) out[c] = acc[c];
}

void DeviceN::ConvertValue(const Common::ColorComponents& in, Common::ColorComponents& out, Target target) const {
    // Mixing converts every colorant, so nested levels multiply the work: three levels of 10
    // colorants would take 1000 conversions. At the depth limit the tint transform takes over,
    // which follows a single alternate.
    if (m_colorants.empty() || t_mixing_depth >= kMaxColorantMixingDepth) {
        ConvertByTint(in, out, target);
        return;
    }
    // Declared before the mixing starts, so nested conversions on this thread see the raised
    // depth.
    MixingDepthGuard guard;
    ConvertByMixing(in, out, target);
}

void DeviceN::Convert2Gray(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    ConvertValue(in, out, Target::e_gray);
}

void DeviceN::Convert2RGB(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    ConvertValue(in, out, Target::e_rgb);
}

void DeviceN::Convert2CMYK(const Common::ColorComponents& in, Common::ColorComponents& out) const {
    ConvertValue(in, out, Target::e_cmyk);
}

void DeviceN::ConvertBytes(const UInt8* in, int num_bytes, UInt8* out, Target target) const {
    const int n = m_component_num;
    // No components: no pixels, and nothing of the input is read.
    if (n <= 0) return;
    const int out_n = target == Target::e_rgb ? 3 : 4;
    Common::ColorComponents value;
    value.SetCount(n);
    const UInt8* previous = nullptr;
    // Whole pixels only; flat runs (spot-colour images often are) repeat the
    // previous output.
    for (int start = 0; num_bytes - start >= n; start += n, out += out_n) {
        const UInt8* pixel = in + start;
        if (previous != nullptr && std::memcmp(pixel, previous, static_cast<std::size_t>(n)) == 0) {
            // previous is the last pixel converted, and every pixel since then was equal to it, so
            // the output just before out is its result.
            std::memcpy(out, out - out_n, static_cast<std::size_t>(out_n));
            continue;
        }
        // All components are set again for each converted pixel, because ConvertValue writes its
        // result into the same value.
        for (int i = 0; i < n; ++i) value[i] = pixel[i] * kByteToUnit;
        ConvertValue(value, value, target);
        WriteBytes(value, out_n, out);
        previous = pixel;
    }
}

void DeviceN::Convert2RGB(const UInt8* in, int num_bytes, UInt8* out) const {
    ConvertBytes(in, num_bytes, out, Target::e_rgb);
}

void DeviceN::Convert2CMYK(const UInt8* in, int num_bytes, UInt8* out) const {
    ConvertBytes(in, num_bytes, out, Target::e_cmyk);
}

}  // namespace kzr::PDF::Color
