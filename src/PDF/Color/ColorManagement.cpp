/*
 * Holds one process-wide colour engine and the mode that decides whether it exists. Storing a mode
 * changes only an atomic; the engine follows when RefreshColorManagement next runs and compares
 * the slot with the mode under the global recursive mutex. The slot is a plain pointer, and the
 * functions that read or empty it take no lock, so they rely on their callers to hold that mutex.
 */
#include "PDF/Color/ColorManagement.h"

#include <atomic>
#include <mutex>

#include <lcms2.h>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"

namespace kzr::CMS {

namespace {

iColorManagement*& EngineSlot() noexcept {
    static iColorManagement* slot = nullptr;
    return slot;
}

std::atomic<int>& ModeVariable() noexcept {
    static std::atomic<int> mode{kColorManagementOn};
    return mode;
}

}  // namespace

LittleCMS::LittleCMS(int mode) : m_mode(mode) {
    // A private context: plug-ins and error handlers of other lcms2 users in
    // the process do not reach ours, and ours is freed whole with it.
    cmsContext context = cmsCreateContext(nullptr, nullptr);
    KZR_VERIFY(context != nullptr, "Could not create the colour-management context");
    m_context = context;
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
    cmsHPROFILE lab = srgb ? cmsCreateLab4ProfileTHR(context, nullptr) : nullptr;
    // Each step runs only when the one before it succeeded, so a null transform stands for a
    // failure of any of the three.
    cmsHTRANSFORM transform =
        lab ? cmsCreateTransformTHR(context, srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0)
            : nullptr;
    m_srgb = srgb;
    m_lab = lab;
    m_rgb_to_lab = transform;
    if (!transform) {
        Release();  // no destructor runs for a constructor that throws
        KZR_FAIL("Could not create the built-in colour profiles");
    }
}

LittleCMS::~LittleCMS() { Release(); }

// The context goes last because the transform and the profiles were made in it. Null members are
// skipped, so this also cleans up a half-built engine.
void LittleCMS::Release() noexcept {
    if (m_rgb_to_lab) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(m_rgb_to_lab));
    if (m_lab) cmsCloseProfile(static_cast<cmsHPROFILE>(m_lab));
    if (m_srgb) cmsCloseProfile(static_cast<cmsHPROFILE>(m_srgb));
    if (m_context) cmsDeleteContext(static_cast<cmsContext>(m_context));
    m_rgb_to_lab = m_lab = m_srgb = m_context = nullptr;
}

void LittleCMS::RGBToLab(const double rgb[3], double lab[3]) const {
    cmsCIELab out{};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(m_rgb_to_lab), rgb, &out, 1);
    lab[0] = out.L;
    lab[1] = out.a;
    lab[2] = out.b;
}

int GetColorManagementMode() noexcept { return ModeVariable().load(); }
void StoreColorManagementMode(int mode) noexcept { ModeVariable().store(mode); }

void RefreshColorManagement() {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    iColorManagement*& slot = EngineSlot();
    const int mode = GetColorManagementMode();
    if (mode == kColorManagementOn) {
        if (!slot || slot->GetMode() != mode) {
            // Built before the old engine is deleted: if the constructor throws, the slot is left
            // as it was.
            auto* engine = new LittleCMS(mode);
            delete slot;
            slot = engine;
        }
    } else if (mode == kColorManagementOff) {
        delete slot;
        slot = nullptr;
    }
}

iColorManagement* GetColorManagementEngine() noexcept { return EngineSlot(); }

void FreeColorManagementEngine() noexcept {
    delete EngineSlot();
    EngineSlot() = nullptr;
}

}  // namespace kzr::CMS
