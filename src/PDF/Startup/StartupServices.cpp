#include "PDF/Startup/StartupServices.h"

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <exempi/xmp.h>
#include <fontconfig/fontconfig.h>

#include "Common/Format.h"
#include "Common/GlobalMutex.h"
#include "Common/PathRegistry.h"
#include "Common/XMLUtils.h"
#include "Filters/OpenSSLProviders.h"
#include "CMS/LittleCMS.h"

namespace kzr::PDF {

// OpenSSL -------------------------------------------------------------------

void InitOpenSSL() {
    if (!Filters::load_legacy_and_default_provider()) {
        Common::ReportText({"load_legacy_and_default_provider()", __LINE__, "PDF/Norvance", "InitOpenSSL"},
                           "Failed to load providers");
    }
}

// Task pool -----------------------------------------------------------------

TaskPool::TaskPool(int worker_count, const char* name) : m_worker_count(worker_count), m_name(name ? name : "") {}
TaskPool::~TaskPool() = default;

namespace {
std::mutex& TaskPoolMutex() noexcept {
    static std::mutex m;
    return m;
}
}  // namespace

TaskPool* GetTaskPool(int mode) {
    std::lock_guard<std::mutex> lock(TaskPoolMutex());
    static TaskPool* slot = nullptr;
    static bool made_once = false;
    if (!made_once) {
        made_once = true;
        if (!slot) slot = new TaskPool(4, "Norvance");
    }
    if (mode == kTaskPoolDestroy) {
        delete slot;
        slot = nullptr;
    } else if (mode == kTaskPoolCreate && !slot) {
        slot = new TaskPool(4, "Norvance");
    }
    return slot;
}

// The toolkit's library folder ----------------------------------------------

// The registry's reader of the process maps does the parsing.
UString FindToolkitLibraryFolder() { return FindToolkitLibraryFolderInMaps(); }

UString GetLibraryFolder() { return FindToolkitLibraryFolder(); }

// XMP toolkit ---------------------------------------------------------------

namespace {
// Whether this process's InitXMP succeeded and TerminateXMP has not run yet:
// the toolkit's terminate must balance exactly one initialise.
bool g_xmp_initialised = false;
}  // namespace

bool InitXMP(int /*options*/) {
    if (g_xmp_initialised) return true;
    if (!xmp_init()) {
        const int code = xmp_get_error();
        std::string message;
        Common::FormatString(message, "The XMP toolkit could not be initialised (error %d)", code);
        Common::ReportText<XMPException>(KZR_SITE("xmp_init()", "InitXMP"), message.c_str(), code);
    }
    g_xmp_initialised = true;
    return true;
}

void TerminateXMP() noexcept {
    if (!g_xmp_initialised) return;
    g_xmp_initialised = false;
    xmp_terminate();
}

void InitXMPToolkit(int options) { InitXMP(options); }
void TerminateXMPToolkit() noexcept { TerminateXMP(); }

// Fontconfig ----------------------------------------------------------------

namespace {

// The process-wide fontconfig state. `running` is true from the start of
// the set-up task until its work is over; `config` is ours alone (never
// fontconfig's current configuration), so nothing else in the process sees
// or frees it.
struct FontConfigState {
    std::mutex mutex;
    std::condition_variable done;
    bool started = false;
    bool running = false;
    bool used_fontconfig = false;  // a task called into fontconfig: FcFini at reset
    FcConfig* config = nullptr;
    std::shared_ptr<fc_impl::FontConfigInitTask> task;
};

// Never destroyed: a set-up thread may still run while the process exits
// without a terminate.
FontConfigState& FcState() noexcept {
    static FontConfigState* state = new FontConfigState();
    return *state;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// A private configuration in config_path: the system's configuration, the
// font folders and a cache folder of our own.
FcConfig* LoadPrivateConfig(const std::string& config_path, const std::vector<std::string>& folders) {
    const std::string folder = WithSlash(config_path);
    std::string xml =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n";
    for (const std::string& dir : folders) xml += "  <dir>" + XMLEscape(dir) + "</dir>\n";
    xml += "  <cachedir>" + XMLEscape(folder + "fontconfig-cache") + "</cachedir>\n</fontconfig>\n";

    const std::string file = folder + "kzr-fonts.conf";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return nullptr;
    const bool written = std::fwrite(xml.data(), 1, xml.size(), out) == xml.size();
    if (std::fclose(out) != 0 || !written) return nullptr;

    FcConfig* config = FcConfigCreate();
    if (!config) return nullptr;
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

// The system's configuration (with its caches), plus the font folders that
// it does not list already.
FcConfig* LoadSystemConfig(const std::vector<std::string>& folders) {
    FcConfig* config = FcInitLoadConfig();
    if (!config) return nullptr;
    if (!FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    std::vector<std::string> known;
    if (FcStrList* dirs = FcConfigGetFontDirs(config)) {
        while (FcChar8* dir = FcStrListNext(dirs)) known.push_back(WithSlash(reinterpret_cast<const char*>(dir)));
        FcStrListDone(dirs);
    }
    for (const std::string& dir : folders) {
        bool listed = false;
        for (const std::string& k : known) listed = listed || WithSlash(dir).compare(0, k.size(), k) == 0;
        if (!listed) FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dir.c_str()));
    }
    return config;
}

}  // namespace

namespace fc_impl {

FontConfigInitTask::FontConfigInitTask(UString config_path, std::vector<UString> font_folders)
    : m_config_path(std::move(config_path)), m_font_folders(std::move(font_folders)) {}

FontConfigInitTask::~FontConfigInitTask() = default;

bool FontConfigInitTask::Run() {
    FontConfigState& state = FcState();
    std::vector<std::string> folders;
    for (const UString& f : m_font_folders) {
        std::string dir = f.ConvertToUtf8();
        // Only absolute folders: a relative one would depend on where the
        // program happens to be started.
        if (!dir.empty() && dir[0] == '/' && IsFolder(dir)) folders.push_back(dir);
    }
    FcConfig* config = nullptr;
    try {
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.used_fontconfig = true;
        }
        const std::string config_path = m_config_path.ConvertToUtf8();
        config = config_path.empty() ? LoadSystemConfig(folders) : LoadPrivateConfig(config_path, folders);
    } catch (...) {
        // Finish the state below whatever happened, so that nobody waits forever.
    }
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.config = config;
        state.running = false;
    }
    state.done.notify_all();
    return false;
}

void FontConfigInitTask::OnCancel() {}

}  // namespace fc_impl

bool StartFontConfigSetup(const UString& config_path, const std::vector<UString>& font_folders) {
    FontConfigState& state = FcState();
    std::shared_ptr<fc_impl::FontConfigInitTask> task;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.started) return false;
        state.started = true;
        task = std::make_shared<fc_impl::FontConfigInitTask>(config_path, font_folders);
        state.task = task;
        state.running = true;
    }
    try {
        StartNamedTask(task, "FontConfig Setup");
    } catch (...) {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.running = false;
        state.started = false;
        state.task.reset();
        throw;
    }
    return true;
}

namespace {
// Waits, with state.mutex held in `lock`, until no set-up task is between its
// start and the end of its work. A task cancelled before its first pass never
// runs its work: its finished flag ends the wait instead.
void WaitForTask(FontConfigState& state, std::unique_lock<std::mutex>& lock) {
    while (state.running && !(state.task && state.task->IsFinished()))
        state.done.wait_for(lock, std::chrono::milliseconds(2));
    state.running = false;
}
}  // namespace

bool WaitForFontConfig() {
    FontConfigState& state = FcState();
    std::unique_lock<std::mutex> lock(state.mutex);
    WaitForTask(state, lock);
    return state.config != nullptr;
}

std::string FindFontFileWithFontConfig(const char* family) {
    FontConfigState& state = FcState();
    std::unique_lock<std::mutex> lock(state.mutex);
    WaitForTask(state, lock);
    if (!state.config || !family) return std::string();
    std::string file;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern) return file;
    FcConfigSubstitute(state.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(state.config, pattern, &result)) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

void ResetFontConfigState() noexcept {
    FontConfigState& state = FcState();
    std::unique_lock<std::mutex> lock(state.mutex);
    // A task that has not begun its pass never will; one that has is waited
    // for, since fontconfig's state may only be freed when nobody uses it.
    if (state.running && state.task) state.task->Cancel();
    WaitForTask(state, lock);
    if (state.config) FcConfigDestroy(state.config);
    state.config = nullptr;
    if (state.used_fontconfig) FcFini();
    state.used_fontconfig = false;
    state.task.reset();
    // Re-armed: an initialise after this terminate sets fontconfig up again.
    state.started = false;
}

// Colour management ---------------------------------------------------------

void SetColorManagementMode(int mode) {
    CMS::SetColorManagement(mode);
}

}  // namespace kzr::PDF
