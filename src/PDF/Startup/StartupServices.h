#pragma once
// The document layer's start-up services, called by Norvance::Initialize and
// Norvance::Terminate in their order: the OpenSSL providers, the task-pool
// object, the folder of the toolkit's own library, the XMP toolkit, the
// fontconfig set-up task (started and reset here, built in
// FontSupport/FontConfigSetup.h) and the colour-management mode.
//
// Threads: everything here is called under the init mutex except the
// fontconfig queries, which any thread may make.
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/Task.h"
#include "Common/UString.h"
#include "FontSupport/FontConfigSetup.h"

namespace kzr::PDF {

// The XMP toolkit's own failure: the code is the toolkit's error identifier.
KZR_DECLARE_EXCEPTION(XMPException, "XMPException");

// Loads OpenSSL's "legacy" and "default" providers now, unless they are
// loaded. Throws kzr::Common::Exception "Failed to load providers" when that
// fails. Initialize leaves them to the first cipher, digest or signature
// (Filters/OpenSSLProviders.h), which loads them the same way.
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

// Initialises the XMP toolkit (options: 1), for its first user: Initialize
// does not start it. Throws XMPException with the toolkit's error code when
// it refuses. Balanced by TerminateXMP.
bool InitXMP(int options);
void TerminateXMP() noexcept;
void InitXMPToolkit(int options);
void TerminateXMPToolkit() noexcept;

// Stores the colour-management mode (0 on) and rebuilds the engine for it,
// under the global recursive mutex.
void SetColorManagementMode(int mode);

// Path registry to font layer (called by Initialize): the folder list is the
// resource search list followed by the platform's system font folder.
std::vector<UString> GetFontFolderList();
// Gives the folders to the FreeType library object, when there is one; a
// standard exception on the way is swallowed.
void ConfigureFontLibraryFolders() noexcept;
// Starts the fontconfig set-up task with the folders and no working folder:
// the system's configuration then serves, and nothing is written.
void StartFontConfigSetupFromPaths();
// Points the library's web-font provider at the first web-font folder among
// the resource folders and the system font folder; swallows a standard
// exception.
void SetUpLocalWebFontsFromPaths() noexcept;

}  // namespace kzr::PDF
