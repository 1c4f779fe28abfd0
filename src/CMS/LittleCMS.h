#pragma once
// The process-wide colour-management engine on Little CMS 2, and the
// colour-management mode that decides whether it exists.
//
// The engine pointer is read without a lock; it is created, replaced and
// deleted under the global recursive mutex (Common/GlobalMutex.h). lcms2
// stays inside LittleCMS.cpp; its error messages go to the warning report.
// With colour management off there is no engine and every getter here
// answers null: callers fall back to their formulas.
#include <memory>

#include "CMS/CMSBase.h"

namespace kzr::CMS {

// Colour-management modes: 0 on (the LittleCMS engine); 1 drops the engine
// and is set by nothing in the toolkit; 2 off, the mode until the toolkit's
// initialisation turns it on.
enum : int { kColorManagementOn = 0, kColorManagementOff = 1, kColorManagementNone = 2 };

class LittleCMS final : public CMSBase {
public:
    // Throws kzr::Common::Exception when lcms2 cannot make its context.
    LittleCMS();
    ~LittleCMS() override;

    int GetType() const override { return kColorManagementOn; }
    ColorProfile* GetGrayProfile() override;
    ColorProfile* GetXYZProfile() override;
    std::unique_ptr<ColorProfile> CreateProfileFromFilter(Filters::Filter& filter, int chunk) override;
    // A profile from bytes in memory (what CreateProfileFromFilter parses).
    std::unique_ptr<ColorProfile> CreateProfileFromMemory(const void* data, std::size_t size);
    // A transform from a profile parsed from bytes (at most
    // kMaxSharedProfileBytes) is shared with every earlier request for the
    // same bytes and output profile while the engine keeps it (the 16 most
    // recently asked for).
    std::unique_ptr<ColorTransform> CreateTransform(const ColorProfile& in, const ColorProfile& out) override;
    // How many transforms the engine keeps for sharing.
    std::size_t CachedTransformCount();
    std::unique_ptr<ColorProfile> CreateLabProfile(double white_x, double white_y, double white_z) override;

    // The engine, or null. Without an engine in mode 0 it runs Refresh under
    // the global recursive mutex first.
    static CMSBase* GetInstance();
    // With the global recursive mutex held: drops an engine made for another
    // mode, makes one for mode 0 and pre-builds its default transforms.
    static void Refresh();

protected:
    // The table the build made with this engine's profiles and intent.
    std::unique_ptr<ColorTransform> CreateDefaultGrayToRGBTransform() override;
    // The grid the build sampled with this engine's profiles and intent,
    // evaluated by lcms2's interpolation; the transform itself without one.
    std::unique_ptr<ColorTransform> CreateDefaultCMYKToRGBTransform() override;
    std::unique_ptr<ColorTransform> CreateDefaultRGBToCMYKTransform() override;

private:
    struct Context;
    std::shared_ptr<Context> m_context;  // shared with every profile and transform made here
    std::mutex m_standard_mutex;         // first creation of the gray and XYZ profiles
    struct TransformCache;
    std::unique_ptr<TransformCache> m_transform_cache;
};

// The default transforms of the engine, null without one.
ColorTransform* GetDefaultRGBToCMYKTransform();
ColorTransform* GetDefaultGrayToRGBTransform();
// CMYK to RGB.
ColorTransform* GetDefaultCMSTransform();

// Under the global recursive mutex: stores the mode and runs Refresh.
void SetColorManagement(int mode);
int GetColorManagementMode() noexcept;
// The engine as it is, without creating one (GetInstance may create it).
CMSBase* GetColorManagementEngine() noexcept;
// Terminate: under the global recursive mutex deletes the engine; the mode
// stays, so a later GetInstance in mode 0 makes a fresh one.
void FreeColorManagementEngine() noexcept;

}  // namespace kzr::CMS
