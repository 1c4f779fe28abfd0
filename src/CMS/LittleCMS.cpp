#include "CMS/LittleCMS.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <lcms2.h>
#include <lcms2_plugin.h>

#include "CMS/CMSLimits.h"
#include "Common/ColorComponents.h"
#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Filters/FilterReader.h"
#include "CMYKToRGBTable.h"
#include "GrayToRGBTable.h"
#include "RGBToCMYKTable.h"

namespace kzr::CMS {

namespace {

constexpr const char* kSource = "CMS/LittleCMS";

// lcms2's messages are warnings: a profile it refuses is answered as null
// by the caller, never a stopped conversion.
void LogToWarningReport(cmsContext, cmsUInt32Number, const char* text) {
    Common::Warn(Common::ReportSite{"", 0, "", ""}, "%s", text ? text : "");
}

}  // namespace

// The lcms2 context every profile and transform of one engine is made in.
// Profiles and transforms keep it alive: a shared default transform may
// outlive its engine.
// Made on the engine's first profile or transform rather than with the
// engine: most documents need neither, and the program then never opens
// lcms2 (src/Apps/LazyLcms.cpp). A private context: the error handler and
// plug-ins of other lcms2 users in the process do not reach ours.
struct LittleCMS::Context {
    cmsContext Handle() {
        std::call_once(once, [this] {
            handle = cmsCreateContext(nullptr, nullptr);
            KZR_VERIFY(handle != nullptr, "Could not create the colour-management context");
            cmsSetLogErrorHandlerTHR(handle, LogToWarningReport);
        });
        return handle;
    }
    ~Context() {
        if (handle) cmsDeleteContext(handle);
    }

private:
    std::once_flag once;
    cmsContext handle = nullptr;
};

namespace {

// Numbers no two profiles of the process share, not even one made after
// another was freed.
std::atomic<UInt64> g_next_profile_serial{1};

class LCMSColorProfile final : public ColorProfile {
public:
    LCMSColorProfile(std::shared_ptr<void> context, cmsHPROFILE handle)
        : m_context(std::move(context)), m_handle(handle), m_serial(g_next_profile_serial.fetch_add(1)) {}
    ~LCMSColorProfile() override { cmsCloseProfile(m_handle); }

    bool IsValid() const override { return true; }
    int GetNumComps() const override { return static_cast<int>(cmsChannelsOf(cmsGetColorSpace(m_handle))); }
    void GetVersion(unsigned char& major, unsigned char& minor) const override {
        const cmsUInt32Number v = cmsGetEncodedICCversion(m_handle);
        major = static_cast<unsigned char>(v >> 24);
        minor = static_cast<unsigned char>(v >> 16);
    }
    int GetDeviceClass() const override {
        switch (cmsGetDeviceClass(m_handle)) {
            case cmsSigInputClass: return e_class_input;
            case cmsSigDisplayClass: return e_class_display;
            case cmsSigOutputClass: return e_class_output;
            case cmsSigColorSpaceClass: return e_class_colorspace;
            case cmsSigLinkClass: return e_class_link;
            case cmsSigAbstractClass: return e_class_abstract;
            case cmsSigNamedColorClass: return e_class_named;
            default:
                Common::Warn(Common::ReportSite{"false", __LINE__, kSource, "GetDeviceClass"},
                             "Invalid ICC Profile Class");
                return e_class_invalid;
        }
    }
    int GetColorSpace() const override {
        switch (cmsGetColorSpace(m_handle)) {
            case cmsSigGrayData: return e_space_gray;
            case cmsSigRgbData: return e_space_rgb;
            case cmsSigCmykData: return e_space_cmyk;
            case cmsSigLabData: return e_space_lab;
            default: return e_space_other;
        }
    }
    cmsHPROFILE Handle() const noexcept { return m_handle; }
    UInt64 Serial() const noexcept { return m_serial; }
    // The bytes the profile was parsed from; empty for one built in code
    // and for one above kMaxSharedProfileBytes.
    const std::vector<UInt8>& Bytes() const noexcept { return m_bytes; }
    void KeepBytes(const void* data, std::size_t size) {
        m_bytes.assign(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + size);
    }

private:
    std::shared_ptr<void> m_context;  // declared first: outlives the handle
    cmsHPROFILE m_handle;
    UInt64 m_serial;
    std::vector<UInt8> m_bytes;
};

// TransformColor through TransformBytes of one pixel. A template so that
// the final transforms call their own TransformBytes directly: the device
// spaces convert one colour at a time, a shading every pixel.
template <class Transform>
void TransformOneColor(const Transform& transform, int in_channels, int out_channels,
                       const Common::ColorComponents& in, Common::ColorComponents& out) {
    UInt8 scratch[kMaxTransformColorChannels] = {};
    UInt8* bytes_in = scratch;
    UInt8* bytes_out = scratch + in_channels;
    // A value holds four components inline and its count on the heap;
    // channels past what it holds are 0 (the scratch is zeroed).
    const int have = std::min(in_channels, in.GetCount());
    for (int i = 0; i < have; ++i) {
        // The low eight bits of the truncated value; NaN (no integer at
        // all) counts as 0 rather than an undefined conversion.
        // Below 2^32 in magnitude the remainder is v itself (and the
        // conversion truncates): the library call only for larger values.
        const double v = 255.0 * in.Get(i);
        if (std::fabs(v) < 4294967296.0) {
            bytes_in[i] = static_cast<UInt8>(static_cast<Int64>(v) & 0xFF);
            continue;
        }
        const double t = std::isfinite(v) ? std::trunc(std::fmod(v, 4294967296.0)) : 0.0;
        bytes_in[i] = static_cast<UInt8>(static_cast<Int64>(t) & 0xFF);
    }
    transform.TransformBytes(bytes_in, in_channels, bytes_out);
    // Read before growing: in and out may be one value.
    if (out.GetCount() < out_channels) out.SetCount(out_channels);
    for (int i = 0; i < out_channels; ++i) out.Set(i, bytes_out[i] / 255.0);
}

class LCMSTransform final : public ColorTransform {
public:
    LCMSTransform(std::shared_ptr<void> context, cmsHTRANSFORM handle, int in_channels, int out_channels)
        : m_context(std::move(context)), m_handle(handle), m_in(in_channels), m_out(out_channels) {}
    ~LCMSTransform() override { cmsDeleteTransform(m_handle); }

    void TransformBytes(const UInt8* src, int num_bytes, UInt8* dst) const override {
        if (num_bytes <= 0 || m_in <= 0) return;
        cmsDoTransform(m_handle, src, dst, static_cast<cmsUInt32Number>(num_bytes / m_in));
    }
    void TransformColor(const Common::ColorComponents& in, Common::ColorComponents& out) const override {
        TransformOneColor(*this, m_in, m_out, in, out);
    }

private:
    std::shared_ptr<void> m_context;
    cmsHTRANSFORM m_handle;
    int m_in;
    int m_out;
};

// A transform of the engine's cache, shared by every caller that asked for it.
class SharedLCMSTransform final : public ColorTransform {
public:
    explicit SharedLCMSTransform(std::shared_ptr<const ColorTransform> shared) : m_shared(std::move(shared)) {}
    void TransformBytes(const UInt8* src, int num_bytes, UInt8* dst) const override {
        m_shared->TransformBytes(src, num_bytes, dst);
    }
    void TransformColor(const Common::ColorComponents& in, Common::ColorComponents& out) const override {
        m_shared->TransformColor(in, out);
    }

private:
    std::shared_ptr<const ColorTransform> m_shared;
};

// The default gray-to-RGB transform: the bytes lcms2 gave each gray byte
// when the build made the same transform (GrayToRGBTableGen).
class GrayToRGBTable final : public ColorTransform {
public:
    void TransformBytes(const UInt8* src, int num_bytes, UInt8* dst) const override {
        for (int i = 0; i < num_bytes; ++i, dst += 3) std::memcpy(dst, kTable + 3 * src[i], 3);
    }
    void TransformColor(const Common::ColorComponents& in, Common::ColorComponents& out) const override {
        TransformOneColor(*this, 1, 3, in, out);
    }

private:
    static constexpr UInt8 kTable[256 * 3] = {KZR_GRAY_TO_RGB_TABLE};
};

// A default transform between the built-in profiles: the grid lcms2
// sampled when the build made the same transform (TransformGridGen),
// evaluated per pixel as that transform does: each byte widened to 16 bits,
// lcms2's own interpolation of the grid, each result rounded back to a byte.
template <int tIn, int tOut>
class GridTransform final : public ColorTransform {
public:
    GridTransform(std::shared_ptr<void> context, cmsStage* grid)
        : m_context(std::move(context)),
          m_grid(grid),
          m_params(static_cast<const _cmsStageCLutData*>(cmsStageData(grid))->Params),
          m_lerp(m_params->Interpolation.Lerp16) {}
    ~GridTransform() override { cmsStageFree(m_grid); }

    void TransformBytes(const UInt8* src, int num_bytes, UInt8* dst) const override {
        const int pixels = num_bytes > 0 ? num_bytes / tIn : 0;
        UInt8 last_in[tIn] = {};
        UInt8 last_out[tOut] = {};
        bool have_last = false;
        for (int i = 0; i < pixels; ++i, src += tIn, dst += tOut) {
            // Runs of one colour are common in images: the last pixel's answer.
            if (have_last && std::memcmp(src, last_in, tIn) == 0) {
                std::memcpy(dst, last_out, tOut);
                continue;
            }
            // Read whole before writing: dst may be src, converted in place.
            std::memcpy(last_in, src, tIn);
            cmsUInt16Number wide[tIn];
            for (int c = 0; c < tIn; ++c) wide[c] = static_cast<cmsUInt16Number>((last_in[c] << 8) | last_in[c]);
            cmsUInt16Number out[tOut];
            m_lerp(wide, out, m_params);
            for (int c = 0; c < tOut; ++c)
                last_out[c] = static_cast<UInt8>(((out[c] * 65281u + 8388608u) >> 24) & 0xFFu);
            std::memcpy(dst, last_out, tOut);
            have_last = true;
        }
    }
    void TransformColor(const Common::ColorComponents& in, Common::ColorComponents& out) const override {
        TransformOneColor(*this, tIn, tOut, in, out);
    }

private:
    std::shared_ptr<void> m_context;
    cmsStage* m_grid;
    const cmsInterpParams* m_params;
    _cmsInterpFn16 m_lerp;
};

// The transform of a build-time grid, or null when the build had none or
// lcms2 cannot interpolate it (the caller then makes the transform).
template <int tIn, int tOut>
std::unique_ptr<ColorTransform> MakeGridTransform(const std::shared_ptr<void>& context, cmsContext handle,
                                                  int points, const cmsUInt16Number* table) {
    if (points < 2) return nullptr;
    cmsStage* grid = cmsStageAllocCLut16bit(handle, static_cast<cmsUInt32Number>(points), tIn, tOut, table);
    if (!grid) return nullptr;
    const auto* clut = static_cast<const _cmsStageCLutData*>(cmsStageData(grid));
    if (clut && clut->Params && clut->Params->Interpolation.Lerp16)
        return std::make_unique<GridTransform<tIn, tOut>>(context, grid);
    cmsStageFree(grid);
    return nullptr;
}

// Transforms kept by the engine, the most recently asked for first.
constexpr std::size_t kCachedTransforms = 16;

std::atomic<CMSBase*>& EngineSlot() noexcept {
    static std::atomic<CMSBase*> slot{nullptr};
    return slot;
}

std::atomic<int>& ModeVariable() noexcept {
    static std::atomic<int> mode{kColorManagementNone};
    return mode;
}

cmsUInt32Number PixelFormat(cmsHPROFILE profile) {
    const cmsColorSpaceSignature cs = cmsGetColorSpace(profile);
    return COLORSPACE_SH(static_cast<cmsUInt32Number>(_cmsLCMScolorSpace(cs))) |
           CHANNELS_SH(cmsChannelsOf(cs)) | BYTES_SH(1);
}

}  // namespace

// A profile's transform is made once per engine for each pair of profile
// bytes and output profile: a document repeats one embedded profile in many
// colour spaces, and remakes a space its resource registry let go, and each
// transform costs milliseconds to build.
struct LittleCMS::TransformCache {
    struct Entry {
        std::vector<UInt8> in_bytes;
        UInt64 out_serial;
        std::shared_ptr<const ColorTransform> transform;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
};

LittleCMS::LittleCMS() : m_context(std::make_shared<Context>()), m_transform_cache(std::make_unique<TransformCache>()) {}

// Profiles first (the base destructor would run after this one, but the
// context outlives both through the shared references anyway).
LittleCMS::~LittleCMS() = default;

ColorProfile* LittleCMS::GetGrayProfile() {
    std::lock_guard<std::mutex> lock(m_standard_mutex);
    if (!m_gray_profile) {
        cmsToneCurve* gamma = cmsBuildGamma(m_context->Handle(), 2.2);
        cmsHPROFILE p = gamma ? cmsCreateGrayProfileTHR(m_context->Handle(), cmsD50_xyY(), gamma) : nullptr;
        if (gamma) cmsFreeToneCurve(gamma);
        if (p) m_gray_profile = std::make_unique<LCMSColorProfile>(m_context, p);
    }
    return m_gray_profile.get();
}

ColorProfile* LittleCMS::GetXYZProfile() {
    std::lock_guard<std::mutex> lock(m_standard_mutex);
    if (!m_xyz_profile) {
        if (cmsHPROFILE p = cmsCreateXYZProfileTHR(m_context->Handle()))
            m_xyz_profile = std::make_unique<LCMSColorProfile>(m_context, p);
    }
    return m_xyz_profile.get();
}

std::unique_ptr<ColorProfile> LittleCMS::CreateProfileFromFilter(Filters::Filter& filter, int chunk) {
    Filters::FilterReader reader(&filter);
    std::vector<unsigned char> bytes;
    // The caller's chunk comes from a size the file claims: at most 1 MiB
    // is added at a time, whatever it says.
    const std::size_t step = static_cast<std::size_t>(chunk < 128 ? 128 : std::min(chunk, 1 << 20));
    for (;;) {
        const std::size_t have = bytes.size();
        // Bounded: a stream that decodes past any real profile is no profile.
        if (have >= kMaxProfileBytes) {
            Common::Warn(Common::ReportSite{"size <= kMaxProfileBytes", __LINE__, kSource, "CreateProfileFromFilter"},
                         "ICC profile larger than %llu bytes ignored",
                         static_cast<unsigned long long>(kMaxProfileBytes));
            return nullptr;
        }
        bytes.resize(have + step);
        const UInt64 got = reader.Read(bytes.data() + have, step);
        bytes.resize(have + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    if (bytes.empty()) return nullptr;
    return CreateProfileFromMemory(bytes.data(), bytes.size());
}

std::unique_ptr<ColorProfile> LittleCMS::CreateProfileFromMemory(const void* data, std::size_t size) {
    if (!data || size == 0 || size > kMaxProfileBytes) return nullptr;
    cmsHPROFILE p = cmsOpenProfileFromMemTHR(m_context->Handle(), data, static_cast<cmsUInt32Number>(size));
    if (!p) return nullptr;
    auto profile = std::make_unique<LCMSColorProfile>(m_context, p);
    if (size <= kMaxSharedProfileBytes) profile->KeepBytes(data, size);
    return profile;
}

std::unique_ptr<ColorTransform> LittleCMS::CreateTransform(const ColorProfile& in, const ColorProfile& out) {
    const auto* src = dynamic_cast<const LCMSColorProfile*>(&in);
    const auto* dst = dynamic_cast<const LCMSColorProfile*>(&out);
    if (!src || !dst) return nullptr;
    const int in_channels = src->GetNumComps();
    const int out_channels = dst->GetNumComps();
    // TransformColor's scratch area holds both pixels.
    if (in_channels <= 0 || out_channels <= 0 || in_channels + out_channels > kMaxTransformColorChannels)
        return nullptr;
    const auto make = [&]() -> std::unique_ptr<ColorTransform> {
        cmsHTRANSFORM t = cmsCreateTransformTHR(m_context->Handle(), src->Handle(), PixelFormat(src->Handle()),
                                                dst->Handle(), PixelFormat(dst->Handle()), INTENT_PERCEPTUAL, 0);
        if (!t) return nullptr;
        return std::make_unique<LCMSTransform>(m_context, t, in_channels, out_channels);
    };
    // Profiles built in code, and large ones, have no bytes to compare.
    if (src->Bytes().empty()) return make();
    TransformCache& cache = *m_transform_cache;
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto& entries = cache.entries;
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->out_serial != dst->Serial() || it->in_bytes != src->Bytes()) continue;
        std::rotate(entries.begin(), it, it + 1);
        return std::make_unique<SharedLCMSTransform>(entries.front().transform);
    }
    std::shared_ptr<const ColorTransform> made = make();
    if (!made) return nullptr;
    if (entries.size() >= kCachedTransforms) entries.pop_back();
    entries.insert(entries.begin(), TransformCache::Entry{src->Bytes(), dst->Serial(), made});
    return std::make_unique<SharedLCMSTransform>(std::move(made));
}

std::unique_ptr<ColorTransform> LittleCMS::CreateDefaultGrayToRGBTransform() {
    return std::make_unique<GrayToRGBTable>();
}

std::unique_ptr<ColorTransform> LittleCMS::CreateDefaultCMYKToRGBTransform() {
    static constexpr cmsUInt16Number kTable[] = {KZR_CMYK_TO_RGB_TABLE};
    static_assert(KZR_CMYK_TO_RGB_GRID == 0 || sizeof kTable / sizeof kTable[0] == 3u * KZR_CMYK_TO_RGB_GRID *
                                                   KZR_CMYK_TO_RGB_GRID * KZR_CMYK_TO_RGB_GRID * KZR_CMYK_TO_RGB_GRID);
    if (auto grid = MakeGridTransform<4, 3>(m_context, m_context->Handle(), KZR_CMYK_TO_RGB_GRID, kTable)) return grid;
    return CMSBase::CreateDefaultCMYKToRGBTransform();
}

std::unique_ptr<ColorTransform> LittleCMS::CreateDefaultRGBToCMYKTransform() {
    static constexpr cmsUInt16Number kTable[] = {KZR_RGB_TO_CMYK_TABLE};
    static_assert(KZR_RGB_TO_CMYK_GRID == 0 ||
                  sizeof kTable / sizeof kTable[0] == 4u * KZR_RGB_TO_CMYK_GRID * KZR_RGB_TO_CMYK_GRID * KZR_RGB_TO_CMYK_GRID);
    if (auto grid = MakeGridTransform<3, 4>(m_context, m_context->Handle(), KZR_RGB_TO_CMYK_GRID, kTable)) return grid;
    return CMSBase::CreateDefaultRGBToCMYKTransform();
}

std::size_t LittleCMS::CachedTransformCount() {
    std::lock_guard<std::mutex> lock(m_transform_cache->mutex);
    return m_transform_cache->entries.size();
}

std::unique_ptr<ColorProfile> LittleCMS::CreateLabProfile(double white_x, double white_y, double white_z) {
    const cmsCIEXYZ xyz{white_x, white_y, white_z};
    cmsCIExyY white;
    cmsXYZ2xyY(&white, &xyz);
    cmsHPROFILE p = cmsCreateLab2ProfileTHR(m_context->Handle(), &white);
    if (!p) return nullptr;
    return std::make_unique<LCMSColorProfile>(m_context, p);
}

CMSBase* LittleCMS::GetInstance() {
    CMSBase* engine = EngineSlot().load();
    if (engine || ModeVariable().load() == kColorManagementNone) return engine;
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    Refresh();
    return EngineSlot().load();
}

void LittleCMS::Refresh() {
    const int mode = ModeVariable().load();
    if (CMSBase* engine = EngineSlot().load()) {
        if (engine->GetType() == mode) return;
        EngineSlot().store(nullptr);
        delete engine;
    }
    if (mode != kColorManagementOn) return;
    // The default transforms are made by their getters on first use (under
    // the engine's lock): building all four here cost every run of the
    // program more than its conversion of a small document.
    EngineSlot().store(new LittleCMS());
}

ColorTransform* GetDefaultRGBToCMYKTransform() {
    CMSBase* engine = LittleCMS::GetInstance();
    return engine ? engine->GetRGBToCMYKTransform() : nullptr;
}

ColorTransform* GetDefaultGrayToRGBTransform() {
    CMSBase* engine = LittleCMS::GetInstance();
    return engine ? engine->GetGrayToRGBTransform() : nullptr;
}

ColorTransform* GetDefaultCMSTransform() {
    CMSBase* engine = LittleCMS::GetInstance();
    return engine ? engine->GetCMYKToRGBTransform() : nullptr;
}

void SetColorManagement(int mode) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    ModeVariable().store(mode);
    LittleCMS::Refresh();
}

int GetColorManagementMode() noexcept { return ModeVariable().load(); }

CMSBase* GetColorManagementEngine() noexcept { return EngineSlot().load(); }

void FreeColorManagementEngine() noexcept {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    delete EngineSlot().exchange(nullptr);
}

}  // namespace kzr::CMS
