/*
 * Keeps the process-wide state behind the start-up services and wraps the libraries they start.
 * The task pool is one object in a static slot, which GetTaskPool makes, returns or deletes under
 * a mutex of its own. The XMP part is a flag that pairs a successful xmp_init with one
 * xmp_terminate. The OpenSSL, library-folder and colour-management functions keep no state here
 * and pass the call on.
 */
#include "PDF/Startup/StartupServices.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <exempi/xmp.h>

#include "Common/Format.h"
#include "Common/GlobalMutex.h"
#include "Common/PathRegistry.h"
#include "Filters/OpenSSLProviders.h"
#include "CMS/LittleCMS.h"

namespace kzr::PDF {

// OpenSSL -------------------------------------------------------------------

void InitOpenSSL() { Filters::EnsureOpenSSLProviders(); }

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
    // A first call with kTaskPoolDestroy thus makes the object and deletes it again below. Later
    // calls fill an empty slot only with kTaskPoolCreate.
    if (!made_once) {
        made_once = true;
        if (!slot) slot = new TaskPool(4, "Norvance");
    }
    if (mode == kTaskPoolDestroy) {
        // The slot owns the object: pointers returned by earlier calls are invalid from here on.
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
    // Repeated calls succeed without a second xmp_init, so one TerminateXMP balances them all.
    if (g_xmp_initialised) return true;
    if (!xmp_init()) {
        const int code = xmp_get_error();
        std::string message;
        Common::FormatString(message, "The XMP toolkit could not be initialised (error %d)", code);
        Common::ReportText<XMPException>(KZR_SITE("xmp_init()", "InitXMP"), message.c_str(), code);
    }
    // Set only after success: a failed start leaves the flag clear, so a later call tries again
    // and TerminateXMP does nothing.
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

// Colour management ---------------------------------------------------------

void SetColorManagementMode(int mode) {
    CMS::SetColorManagement(mode);
}

}  // namespace kzr::PDF
