#pragma once
// The document layer's start-up services, called by Norvance::Initialize and
// Norvance::Terminate in their order: the OpenSSL providers, the task-pool
// object, the folder of the toolkit's own library, the XMP toolkit, the
// fontconfig set-up task and the colour-management mode.
//
// Threads: everything here is called under the init mutex except the
// fontconfig queries, which any thread may make.
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Task.h"
#include "Common/UString.h"

namespace kzr::PDF {

// The XMP toolkit's own failure: the code is the toolkit's error identifier.
KZR_DECLARE_EXCEPTION(XMPException, "XMPException");

// Loads OpenSSL's "legacy" and "default" providers. Throws
// kzr::Common::Exception "Failed to load providers" when that fails.
void InitOpenSSL();

// The process-wide task-pool object. It holds no threads: tasks run on
// threads of their own (Common/Task.h).
class TaskPool {
public:
    TaskPool(int worker_count, const char* name);
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    ~TaskPool();
    int GetWorkerCount() const noexcept { return m_worker_count; }
    const std::string& GetName() const noexcept { return m_name; }

private:
    int m_worker_count;
    std::string m_name;
};

// Modes of GetTaskPool.
enum : int { kTaskPoolGet = 0, kTaskPoolDestroy = 1, kTaskPoolCreate = 2 };
// Mode 1 destroys the object; mode 2 creates it (4 workers, "Norvance") when
// there is none; then the current object (null after mode 1). The very first
// call of the process creates it whatever the mode.
TaskPool* GetTaskPool(int mode);

// The folder (with its trailing "/") of the toolkit's shared library
// "libNorvanceC.so" as "/proc/self/maps" lists it; empty when the library is
// not mapped (the program links the toolkit statically) or the file cannot
// be read. Never fails.
UString FindToolkitLibraryFolder();
UString GetLibraryFolder();

// Initialises the XMP toolkit (options: 1 at start-up); throws XMPException
// with the toolkit's error code when it refuses. Balanced by TerminateXMP.
bool InitXMP(int options);
void TerminateXMP() noexcept;
void InitXMPToolkit(int options);
void TerminateXMPToolkit() noexcept;

namespace fc_impl {

// Builds the toolkit's fontconfig configuration on a thread of its own: the
// system configuration (with its caches) plus the given font folders. The
// state it fills is the process-wide fontconfig state below.
class FontConfigInitTask final : public iTask {
public:
    FontConfigInitTask(UString config_path, std::vector<UString> font_folders);
    ~FontConfigInitTask() override;
    bool Run() override;
    void OnCancel() override;

    const UString& GetConfigPath() const noexcept { return m_config_path; }
    const std::vector<UString>& GetFontFolders() const noexcept { return m_font_folders; }

private:
    UString m_config_path;
    std::vector<UString> m_font_folders;
};

}  // namespace fc_impl

// Starts the fontconfig set-up task on a thread named "FontConfig Setup";
// only the first call after start-up (or after ResetFontConfigState) does
// anything; true for the call that started it. config_path: a folder for a
// private configuration file and its cache (empty: the system's).
bool StartFontConfigSetup(const UString& config_path, const std::vector<UString>& font_folders);

// Waits until a started set-up has finished; true when fontconfig is set up.
// Answers false at once when no set-up was started.
bool WaitForFontConfig();
// The file of the font fontconfig picks for a family name (waits for the
// set-up); empty when fontconfig is not set up or picks nothing.
std::string FindFontFileWithFontConfig(const char* family);

// Terminate: cancels a set-up that has not begun, waits for one that runs,
// frees the configuration and fontconfig's own state, and marks fontconfig as
// not set up, so that a later initialise sets it up again.
void ResetFontConfigState() noexcept;

// Stores the colour-management mode (0 on) and rebuilds the engine for it,
// under the global recursive mutex.
void SetColorManagementMode(int mode);

// Path registry to font layer (called by Initialize): the folder list is the
// resource search list followed by the platform's system font folder.
std::vector<UString> GetFontFolderList();
// Gives the folders to the FreeType library object, when there is one; a
// standard exception on the way is swallowed.
void ConfigureFontLibraryFolders() noexcept;
// Starts the fontconfig set-up task with the folders and no private path.
void StartFontConfigSetupFromPaths();

}  // namespace kzr::PDF
