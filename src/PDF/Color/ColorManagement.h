#pragma once
// Colour management: the process-wide colour-management engine (a Little CMS
// context with its built-in profiles) chosen by the colour-management mode.
//
// It is a lazily created singleton guarded by the global recursive mutex
// (Common/GlobalMutex.h): initialise creates it, terminate frees it.
// lcms2 stays inside ColorManagement.cpp.
#include <memory>

#include "Common/Types.h"

namespace kzr::CMS {

// The engine interface the colour conversions will call.
class iColorManagement {
public:
    virtual ~iColorManagement() = default;
    // The mode the engine was made for.
    virtual int GetMode() const noexcept = 0;
    // sRGB (0..1 components) to CIE L*a*b* through the engine's profiles.
    virtual void RGBToLab(const double rgb[3], double lab[3]) const = 0;
};

// The engine over a private lcms2 context. The constructor throws
// kzr::Common::Exception when lcms2 cannot make the context or a profile.
class LittleCMS final : public iColorManagement {
public:
    explicit LittleCMS(int mode);
    LittleCMS(const LittleCMS&) = delete;
    LittleCMS& operator=(const LittleCMS&) = delete;
    ~LittleCMS() override;

    int GetMode() const noexcept override { return m_mode; }
    void RGBToLab(const double rgb[3], double lab[3]) const override;
    // The cmsContext (an opaque pointer outside the wrapper).
    void* GetContext() const noexcept { return m_context; }

private:
    void Release() noexcept;

    int m_mode;
    void* m_context = nullptr;
    void* m_srgb = nullptr;
    void* m_lab = nullptr;
    void* m_rgb_to_lab = nullptr;
};

// Colour-management modes: 0 on, 1 off (the engine is dropped), 2 off
// without touching an engine that exists.
enum : int { kColorManagementOn = 0, kColorManagementOff = 1, kColorManagementNone = 2 };

// Under the global recursive mutex: for the current mode (PDF/StartupServices
// SetColorManagementMode) creates the engine when there is none or it was
// made for another mode (mode 0), drops it (mode 1), or leaves it (mode 2).
void RefreshColorManagement();
// The engine, or null; read under the global recursive mutex.
iColorManagement* GetColorManagementEngine() noexcept;
// Terminate: deletes the engine and empties its slot.
void FreeColorManagementEngine() noexcept;

// The mode RefreshColorManagement acts on; stored by SetColorManagementMode.
int GetColorManagementMode() noexcept;
void StoreColorManagementMode(int mode) noexcept;

}  // namespace kzr::CMS
