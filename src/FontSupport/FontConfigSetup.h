#pragma once
// The process-wide fontconfig set-up and the waits for it.
//
// fontconfig is set up once per initialise, in the background, by
// fc_impl::FontConfigInitTask on a thread named "FontConfig Setup": with a
// working folder it writes the private configuration "font.conf" there (the
// font folders, the cache folder "fontcache" and two family rules) and loads
// only that; without one it loads the system's configuration with the same
// two rules and the font folders it does not list. It then lists every
// installed font into the global font set and builds the family index that
// the fontconfig provider (FontSupport/FontConfigFontProvider.h) matches
// against.
//
// Safety: only absolute folders take part (a relative one would be read
// against wherever the program was started), names go into the XML escaped,
// names that XML cannot carry are left out, and "font.conf" is replaced in
// one rename when its content changes. The working folder must be absolute
// and this user's alone (owned, not writable by group or others), as must
// its "fontcache"; otherwise the system's configuration serves instead.
// Nothing is ever written into the current folder.
//
// Failures of the set-up never reach a caller: they leave fontconfig
// unavailable, and every lookup then answers at once with nothing.
//
// Threads: the set-up holds the fontconfig mutex for its whole run; every
// other use of fontconfig takes the same mutex.
#include <string>
#include <vector>

#include "Common/Task.h"
#include "Common/UString.h"

namespace kzr::PDF {

namespace fc_impl {

class FontConfigInitTask final : public iTask {
public:
    // working_folder: where "font.conf" and "fontcache" go (empty: the
    // system's configuration); font_folders: the folders to search (empty:
    // the system's font folder).
    FontConfigInitTask(UString working_folder, std::vector<UString> font_folders);
    ~FontConfigInitTask() override;
    // One pass, always the last: sets fontconfig up, or marks it unavailable.
    bool Run() override;
    void OnCancel() override;

    const UString& GetConfigPath() const noexcept { return m_config_path; }
    const std::vector<UString>& GetFontFolders() const noexcept { return m_font_folders; }

private:
    UString m_config_path;
    std::vector<UString> m_font_folders;
};

// The text of "font.conf" for a cache folder and font folders (UTF-8, used
// as given: callers pass only absolute folders that XML can carry).
std::string BuildPrivateConfigText(const std::string& cache_folder, const std::vector<std::string>& font_folders);

// The folders of the list that take part in a configuration: absolute, more
// than 2 bytes, existing, valid UTF-8 without control characters; at most
// kMaxConfiguredFontFolders, in order, repeats left out.
std::vector<std::string> UsableFontFolders(const std::vector<UString>& folders);

}  // namespace fc_impl

// Starts the set-up task on a thread named "FontConfig Setup"; only the first
// call after start-up (or after ResetFontConfigState) does anything; true for
// the call that started it.
bool StartFontConfigSetup(const UString& working_folder, const std::vector<UString>& font_folders);

// Waits until a started set-up has finished; true when fontconfig is ready.
// Answers false at once when no set-up was started.
bool WaitForFontConfig();
// The set-up finished and fontconfig can be used / the set-up failed.
// Neither is set before the set-up ends or when none was started.
bool IsFontConfigReady() noexcept;
bool IsFontConfigUnavailable() noexcept;

// The file of the font that fontconfig's own match picks for a fontconfig
// name ("Sans:bold"), after waiting for the set-up; empty when fontconfig is
// not set up or picks nothing.
std::string FindFontFileWithFontConfig(const char* family);

// Terminate: cancels a set-up that has not begun, waits for one that runs,
// frees the font set, the family index, the configuration and fontconfig's
// own state, and re-arms the start, so that a later initialise sets
// fontconfig up again.
void ResetFontConfigState() noexcept;

}  // namespace kzr::PDF
