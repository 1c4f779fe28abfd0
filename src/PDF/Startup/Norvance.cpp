#include "PDF/Startup/Norvance.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "Common/BuildConfig.h"
#include "Common/ClientInfoFetcher.h"
#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/PathRegistry.h"
#include "Common/ProcessInfo.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "JS/JSEngine.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Annots/FormFieldAccessImpl.h"
#include "PDF/Annots/WidgetMerge.h"
#include "CMS/LittleCMS.h"
#include "PDF/Color/StdColorSpaces.h"
#include "PDF/Content/ContentStartup.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/Font/Base14Widths.h"
#include "PDF/Font/ConfiguredSubstitutes.h"
#include "PDF/Font/FontGenerator.h"
#include "PDF/Font/FontSubstFontConfig.h"
#include "PDF/Font/GlyphNames.h"
#include "PDF/Font/NorvanceResources.h"
#include "PDF/Font/StandardFonts.h"
#include "PDF/Font/StringTables.h"
#include "PDF/Layout/BoxTextAppearance.h"
#include "PDF/Startup/StartupServices.h"
#include "PDF/Text/GlyphBox.h"
#include "PDF/XFAParser.h"
#include "PageModel/VqnStatus.h"
#include "PageModel/ZQGlobal.h"
#include "SDF/TempFile.h"

namespace kzr::PDF {

namespace {

// Where the locale failure sends the user (a setting of the build).
constexpr const char* kLocaleHelpAddress = KZR_LOCALE_HELP_ADDRESS;

// The C random generator's seed until Initialize re-seeds it from the clock.
constexpr unsigned kFixedRandomSeed = 0x4B5A52u;

// Both guarded by the init mutex.
// The start-up state lives below every module, which may ask it.
std::atomic<bool>& g_initialised = GetToolkitInitState().initialised;
std::atomic<bool>& g_initialising = GetToolkitInitState().initialising;

// The environment's locale must be constructible: the C++ library's streams
// and the Unicode routines build it later and would fail in the middle of a
// document instead.
// The first locale made is kept for the life of the process instead of
// discarded: discarding it unmaps its files again (a fifth of the cost of
// making it), and while it is kept a later check finds them loaded. Each
// check still makes the locale the environment names now.
// It is never destroyed either: at exit that would only unmap the files
// once more. It lives in static storage, where the copy stays reachable (a
// static pointer to a heap copy that nothing reads may be optimised away,
// and the copy then counts as a leak).
void CheckLocale() {
    try {
        std::locale user_default("");
        alignas(std::locale) static unsigned char storage[sizeof(std::locale)];
        static const std::locale* const kept = new (storage) std::locale(user_default);
        (void)kept;
    } catch (const std::runtime_error& e) {
        const std::string message =
            std::string("An error was detected with your environment's locale configuration. Please refer to ") +
            kLocaleHelpAddress + " for more information. Received exception: " + e.what();
        Common::ReportText(KZR_SITE("localesConfiguredCorrectly", "Initialize"), message.c_str());
    }
}

// Called once terminate has let go of everything; nothing to do yet.
void PostTerminateHook() noexcept {}

}  // namespace

void CreateGlobals() {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    std::srand(kFixedRandomSeed);
    // Each singleton is made when missing, also when the resource document
    // already exists (a font may have loaded it on demand before Initialize).
    CreatePathRegistry();
    CreateStdColorSpaces();
    GetPlatformInfo();
    LoadBuiltInResourceDoc();
    CMS::LittleCMS::Refresh();
}

void FreeGlobalSingletons() noexcept {
    static std::mutex plain;
    std::recursive_mutex& global = GetGlobalRecursiveMutex();
    std::unique_lock<std::recursive_mutex> global_lock(global);
    std::lock_guard<std::mutex> plain_lock(plain);
    CMS::FreeColorManagementEngine();
    FreeResourceDoc();
    DestroyPathRegistry();
    FreeStdColorSpaces();
    FreePlatformInfo();
    // The global mutex itself stays: another thread may be waiting for it.
}

void Norvance::Initialize() {
    CheckLocale();
    EnsureDefaultPaths();

    std::lock_guard<std::recursive_mutex> lock(GetInitMutex());
    struct RestoreInitialising {
        bool saved = g_initialising;
        ~RestoreInitialising() { g_initialising = saved; }
    } restore;
    g_initialising = true;
    if (g_initialised) return;

    std::setlocale(LC_ALL, "C");
    CreateGlobals();
    // After a terminate the registry is new and its defaults not filled yet:
    // the cache path is read next.
    EnsureDefaultPaths();
    // The OpenSSL providers load on the first cipher, digest or signature:
    // most documents need none, and loading them reads OpenSSL's
    // configuration and opens a module.
    // The Unicode routines of UString need no table to be filled.
    TaskPool* task_pool = GetTaskPool(kTaskPoolCreate);
    FT::CreateFreeTypeLibrary(GetCachePath(), task_pool);
    FT::GetFreeTypeLibrary()->SetFontLibraryMutex(&FT::GetFontFileMutex());
    InitStringTables();
    Fnt::BuildBase14WidthTables();
    // The layers below the form layer reach it through their hook: signing
    // walks the form's fields, PDFDoc asks about signatures.
    InstallFormFieldAccess();
    // Documents opened from now on bind their XFA form data to their fields
    // through the form layer.
    InstallXFADataLoader();
    // Page copies merge their widgets into the form through the form layer.
    InstallWidgetMerger();
    // Annotations refresh and turn their appearances through the annotation
    // layer: page forms, the converter's and the rasteriser's scratch
    // appearances.
    Annots::InstallAppearanceRefresh();
    // Free-text and redaction text goes through the flow output.
    InstallRichTextLayout();
    // Form scripts reach the script glue through its hooks; they still run
    // only when the system-wide script setting is on (it is off).
    JS::InstallFormScriptHooks();
    // Type 3 fonts read their glyph procedures through the content layer.
    InstallType3GlyphReader();
    // Boxes of Type 3 text measure their glyphs through the text layer.
    InstallGlyphBoxSource();
    // Saving rebuilds the created fonts through the font layer.
    Fnt::InstallFontRegenerator();
    g_initialised = true;

    // The XMP toolkit is left to its first user (InitXMPToolkit): nothing in
    // the toolkit reads or writes through it, and starting it registers all
    // its file handlers. Terminate ends it when it was started.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    SDF::ProbeTempFolder();
    SDF::RemoveStaleTempFiles();
    ConfigureFontLibraryFolders();
    StartFontConfigSetupFromPaths();
    // Chains built from now on ask the system's fonts after the standard ones.
    InstallFontConfigSubst();
    if (FT::AlwaysTrue2() && FT::AlwaysTrue()) {
        if (std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary()) {
            library->GetWebFontProvider();
            // A web-font folder on disk replaces it with one that reads there.
            SetUpLocalWebFontsFromPaths();
            FT::WebFontHook(library->GetWebFontProvider());
        }
    }
    SetColorManagementMode(CMS::kColorManagementOn);
    InitSharedObjectTable(0);
    // Last, as nothing before needs the page-model engine. Only its editing
    // operations use the record, and none of them is reached by conversion:
    // a failure is worth a warning, not the toolkit.
    if (PageModel::zqdInit() != 0)
        Common::Warn(KZR_SITE("zqdInit() == 0", "Initialize"), "The page-model engine did not start: %s",
                     PageModel::vqnGetErrorMessage());
}

void Norvance::Terminate() noexcept {
    std::unique_lock<std::recursive_mutex> lock(GetInitMutex());
    // Not initialised, or called from inside Initialize on its own thread
    // (the only thread that can hold the mutex then): freeing now would pull
    // the mutex from under the running Initialize.
    if (!g_initialised || g_initialising) return;

    // No font registry and no cache of standard font objects exist: nothing
    // to free for them. The configured substitutes belong to this
    // initialisation (the front end loads them after it).
    GetSubstituteRegistry().Clear();
    GetTaskPool(kTaskPoolDestroy);
    FT::ReleaseFreeTypeLibrary();
    FreeStandardFontImpls();
    Fnt::ReleaseGlyphNameMaps();
    Fnt::FreeBase14WidthTables();
    FreeStringTables();
    // No font-file look-up maps and no digest globals exist yet either.
    FreeGlobalSingletons();
    TerminateXMPToolkit();
    RemoveFontConfigSubst();
    ResetFontConfigState();
    // The display caches' folders are freed on a thread of their own; the
    // last may still be on its way.
    WaitForCacheFolderReleases();
    g_initialised = false;
    // The init mutex stays: a thread asking IsInitialised may wait for it.
    lock.unlock();
    PostTerminateHook();
}

bool IsInitialised() { return IsToolkitInitialised(); }

}  // namespace kzr::PDF
