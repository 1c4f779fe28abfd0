#include "FontSupport/FontConfigSetup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fontconfig/fontconfig.h>

#include "Common/ClientInfoFetcher.h"
#include "Common/Exception.h"
#include "Common/XMLUtils.h"
#include "FontSupport/FontConfigLimits.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "SDF/ReplacingFile.h"

namespace kzr::PDF {

namespace fc_impl {

namespace {

// The site texts of the set-up's failures.
constexpr const char* kSetupFile = "FontConfigFontProvider";
constexpr const char* kSetupFunction = "Run";

[[noreturn]] void SetupFailure(const char* condition, const char* message) {
    Common::ReportText({condition, __LINE__, kSetupFile, kSetupFunction}, message);
}

// The configuration's fonts listed, or the configuration freed and the
// failure reported.
void BuildFontsOrFail(FcConfig* config) {
    if (FcConfigBuildFonts(config)) return;
    FcConfigDestroy(config);
    SetupFailure("FcConfigBuildFonts(config)", "Failed to build fontconfig fonts");
}

// The two family rules: a request for Times New Roman looks for a serif face
// first, one for any Courier for a monospaced face. The equality test is
// written compare="eq": fontconfig knows no "mode" on a test and warns about
// it on standard error at every load.
constexpr const char kFamilyRules[] =
    "<match target=\"pattern\">\n\t\t<test name=\"family\" compare=\"eq\">\n\t\t\t<string>Times New "
    "Roman</string>\n\t\t</test>\n\t\t<edit name=\"family\" mode=\"prepend\" "
    "binding=\"same\">\n\t\t\t<string>Serif</string>\n\t\t</edit>\n </match>\n <match "
    "target=\"pattern\">\n\t\t<test name=\"family\" "
    "compare=\"contains\">\n\t\t\t<string>Courier</string>\n\t\t</test>\n\t\t<edit name=\"family\" "
    "mode=\"prepend\" binding=\"same\">\n\t\t\t<string>Mono</string>\n\t\t</edit>\n </match>\n</fontconfig>\n";
constexpr const char kConfigHead[] = "<?xml version=\"1.0\"?><fontconfig>\n";

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string JoinPath(std::string folder, const char* name) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + name;
}

std::string WithSlash(std::string path) {
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

// Valid UTF-8 without control characters: anything else cannot be written
// into the configuration as the same name (XML 1.0 has no way to carry
// controls, and fontconfig's parser refuses bad UTF-8).
bool IsXmlSafe(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x20 || c == 0x7F) return false;
        int extra = c < 0x80 ? 0 : c >= 0xC2 && c < 0xE0 ? 1 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xF0 && c < 0xF5 ? 3 : -1;
        if (extra < 0 || end - p <= extra) return false;
        for (int k = 1; k <= extra; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += extra + 1;
    }
    return true;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool MakeFolder(const std::string& path) { return IsFolder(path) || ::mkdir(path.c_str(), 0700) == 0 || IsFolder(path); }

// A folder only this user can change: anyone else who could write there
// could swap "font.conf" or plant caches between our runs.
bool IsPrivateFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The private configuration in the working folder; throws when it cannot be
// written or loaded.
FcConfig* LoadPrivateConfig(const std::string& working, const std::vector<std::string>& folders) {
    if (!MakeFolder(working) || !IsPrivateFolder(working))
        SetupFailure("IsPrivateFolder(working_folder)", "The fontconfig working folder is not private");
    const std::string cache = JoinPath(working, "fontcache");
    const std::string file = JoinPath(working, "font.conf");
    const std::string text = BuildPrivateConfigText(cache, folders);
    // Rewritten only when it changed, so that its date and fontconfig's
    // cache stay as they are from run to run.
    if (ReadWholeFile(file) != text) {
        SDF::ReplacingFile out(file);
        const bool written = std::fwrite(text.data(), 1, text.size(), out.Stream()) == text.size();
        if (!written) SetupFailure("fwrite(config)", "Failed to write the FontConfig config file");
        out.Finish();
        std::string error;
        if (!out.Replace(error)) SetupFailure("Replace(config)", "Failed to write the FontConfig config file");
    }
    // fontconfig works without it, only slower; one that others can write
    // is not given to it.
    if (!MakeFolder(cache) || !IsPrivateFolder(cache))
        SetupFailure("IsPrivateFolder(cache_folder)", "The fontconfig cache folder is not private");

    FcConfig* config = FcConfigCreate();
    if (!config) SetupFailure("config", "Failed to create fontconfig instance");
    if (!FcConfigParseAndLoad(config, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue)) {
        FcConfigDestroy(config);
        SetupFailure("FcConfigParseAndLoad(config, file, FcTrue)", "Failed to load FontConfig config file");
    }
    BuildFontsOrFail(config);
    return config;
}

// The system's configuration (with its caches) and the two family rules,
// plus the font folders that it does not list already.
FcConfig* LoadSystemConfig(const std::vector<std::string>& folders) {
    FcConfig* config = FcInitLoadConfig();
    if (!config) SetupFailure("config", "Failed to create fontconfig instance");
    const std::string rules = std::string(kConfigHead) + kFamilyRules;
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(rules.c_str()), FcTrue)) {
        FcConfigDestroy(config);
        SetupFailure("FcConfigParseAndLoadFromMemory(config, rules, FcTrue)", "Failed to load FontConfig config file");
    }
    BuildFontsOrFail(config);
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

std::string BuildPrivateConfigText(const std::string& cache_folder, const std::vector<std::string>& font_folders) {
    std::string xml = kConfigHead;
    for (const std::string& dir : font_folders) {
        if (dir.size() <= 2) continue;
        xml += "<dir>";
        xml += XMLEscape(dir);
        xml += "</dir>\n";
    }
    xml += "<cachedir>";
    xml += XMLEscape(cache_folder);
    xml += "</cachedir>\n";
    xml += kFamilyRules;
    return xml;
}

std::vector<std::string> UsableFontFolders(const std::vector<UString>& folders) {
    std::vector<std::string> usable;
    for (const UString& f : folders) {
        if (usable.size() >= kMaxConfiguredFontFolders) break;
        std::string dir = f.ConvertToUtf8();
        // Only absolute folders: a relative one ("./", "fonts") would be
        // searched wherever the program happens to be started.
        if (dir.size() <= 2 || dir[0] != '/' || !IsXmlSafe(dir) || !IsFolder(dir)) continue;
        bool seen = false;
        for (const std::string& u : usable) seen = seen || WithSlash(u) == WithSlash(dir);
        if (!seen) usable.push_back(std::move(dir));
    }
    return usable;
}

void BuildFamilyIndex(_FcFontSet* set, FontconfigFamilyIndex& index) {
    index.Clear();
    if (!set || set->nfont <= 0) return;
    index.Reserve(static_cast<UInt32>(set->nfont));
    for (int pos = set->nfont - 1; pos >= 0; --pos) {
        FcChar8* family = nullptr;
        for (int k = 0; FcPatternGetString(set->fonts[pos], FC_FAMILY, k, &family) == FcResultMatch; ++k)
            index.Set(StringRef(reinterpret_cast<const char*>(family)), static_cast<UInt32>(pos));
    }
    index.Consolidate();
}

FontConfigState& GetFontConfigState() noexcept {
    static FontConfigState* state = new FontConfigState();
    return *state;
}

void WaitForSetupLocked(FontConfigState& state, std::unique_lock<std::mutex>& lock, bool launch) {
    if (launch && state.task && !state.launched) {
        state.launched = true;
        state.running = true;
        try {
            StartNamedTask(state.task, "FontConfig Setup");
        } catch (...) {
            state.running = false;
            state.launched = false;
            throw;
        }
    }
    // A task cancelled before its pass never runs its work: its finished flag
    // ends the wait instead of a broadcast.
    while (state.running && !(state.task && state.task->IsFinished()))
        state.done.wait_for(lock, std::chrono::milliseconds(2));
    state.running = false;
}

FontConfigInitTask::FontConfigInitTask(UString working_folder, std::vector<UString> font_folders)
    : m_config_path(std::move(working_folder)), m_font_folders(std::move(font_folders)) {}

FontConfigInitTask::~FontConfigInitTask() = default;

bool FontConfigInitTask::Run() {
    FontConfigState& state = GetFontConfigState();
    std::unique_lock<std::mutex> lock(state.mutex);
    state.used_fontconfig = true;
    FcConfig* config = nullptr;
    FcFontSet* set = nullptr;
    try {
        std::vector<std::string> folders = UsableFontFolders(m_font_folders);
        if (folders.empty()) {
            folders = UsableFontFolders({GetPlatformInfo()->GetSystemFontFolder()});
            if (folders.empty()) SetupFailure("!folders.empty()", "Failed to load default font dir");
        }
        const std::string working = m_config_path.ConvertToUtf8();
        if (!working.empty()) {
            // Never the current folder: a relative working folder is no
            // place of ours.
            try {
                if (working[0] != '/' || !IsXmlSafe(working))
                    SetupFailure("IsAbsolute(working_folder)", "Failed to load FontConfig config file");
                config = LoadPrivateConfig(working, folders);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                // The system's fonts are still there to be found.
                KZR_WARN("LoadPrivateConfig", "%s; the system configuration is used", e.GetMessage());
            }
        }
        if (!config) config = LoadSystemConfig(folders);

        FcPattern* empty = FcPatternCreate();
        if (!empty) SetupFailure("gl_all_set", "Failed to create global font set");
        FcResult result = FcResultNoMatch;
        set = FcFontSort(config, empty, FcFalse, nullptr, &result);
        FcPatternDestroy(empty);
        if (!set) SetupFailure("gl_all_set", "Failed to create global font set");
        BuildFamilyIndex(set, state.family_index);
    } catch (...) {
        // Finished either way below, so that nobody waits forever; the
        // lookups then answer with nothing.
        state.family_index.Clear();
        if (set) FcFontSetDestroy(set);
        if (config) FcConfigDestroy(config);
        set = nullptr;
        config = nullptr;
    }
    state.config = config;
    state.font_set = set;
    state.ready = set != nullptr;
    state.unavailable = set == nullptr;
    state.running = false;
    lock.unlock();
    state.done.notify_all();
    return false;
}

void FontConfigInitTask::OnCancel() {}

}  // namespace fc_impl

bool StartFontConfigSetup(const UString& working_folder, const std::vector<UString>& font_folders) {
    fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.started) return false;
    // Launched by the first wait (WaitForSetupLocked).
    state.task = std::make_shared<fc_impl::FontConfigInitTask>(working_folder, font_folders);
    state.started = true;
    state.launched = false;
    return true;
}

bool WaitForFontConfig() {
    fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
    std::unique_lock<std::mutex> lock(state.mutex);
    fc_impl::WaitForSetupLocked(state, lock);
    return state.ready;
}

bool IsFontConfigReady() noexcept { return fc_impl::GetFontConfigState().ready; }

bool IsFontConfigUnavailable() noexcept { return fc_impl::GetFontConfigState().unavailable; }

std::string FindFontFileWithFontConfig(const char* family) {
    fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
    std::unique_lock<std::mutex> lock(state.mutex);
    fc_impl::WaitForSetupLocked(state, lock);
    if (!state.ready || !state.config || !family) return std::string();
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
    fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
    std::unique_lock<std::mutex> lock(state.mutex);
    // A task never launched is dropped; one that has not begun its pass
    // never will; one that has is waited for, since fontconfig's state may
    // only be freed when nobody uses it.
    if (state.running && state.task) state.task->Cancel();
    fc_impl::WaitForSetupLocked(state, lock, false);
    state.family_index.Clear();
    if (state.font_set) FcFontSetDestroy(state.font_set);
    state.font_set = nullptr;
    if (state.config) FcConfigDestroy(state.config);
    state.config = nullptr;
    if (state.used_fontconfig) FcFini();
    state.used_fontconfig = false;
    state.ready = false;
    state.unavailable = false;
    state.task.reset();
    // Re-armed: an initialise after this terminate sets fontconfig up again.
    state.started = false;
    state.launched = false;
}

}  // namespace kzr::PDF
