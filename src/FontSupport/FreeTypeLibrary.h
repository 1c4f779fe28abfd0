#pragma once
// The process-wide FreeType library object: one FT_Library handle, the font
// folders the font look-ups walk and the web-font provider. Initialise
// creates it (CreateFreeTypeLibrary) and terminate drops it
// (ReleaseFreeTypeLibrary); users hold a shared reference, so an object in
// use outlives the release and is freed by its last user.
//
// FreeType itself stays inside FreeTypeLibrary.cpp. Failures of FreeType
// throw kzr::Common::Exception "Freetype Library Inititialization Failed: "
// followed by FreeType's error text.
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/UString.h"

namespace kzr::PDF {
class TaskPool;  // the document layer's task-pool object; only held here
}

namespace kzr::FT {

class FreeTypeHandle;

// Fonts that documents name but do not embed are fetched through this
// provider once a fetcher exists; for now it holds nothing.
class WebFontProvider {
public:
    WebFontProvider() = default;
    WebFontProvider(const WebFontProvider&) = delete;
    WebFontProvider& operator=(const WebFontProvider&) = delete;
};

// The cache of fonts that providers have loaded; made with the web-font
// provider. Holds nothing yet.
class CachedFontProvider {
public:
    CachedFontProvider() = default;
    CachedFontProvider(const CachedFontProvider&) = delete;
    CachedFontProvider& operator=(const CachedFontProvider&) = delete;
};

class FreeTypeLibrary {
public:
    // Opens a FreeType library handle; throws when FreeType refuses.
    FreeTypeLibrary(UString cache_path, PDF::TaskPool* task_pool);
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;
    ~FreeTypeLibrary();

    // The FT_Library handle (an opaque pointer outside the wrapper).
    void* GetHandle() const noexcept;
    // The handle's owner, which faces opened on it share.
    std::shared_ptr<FreeTypeHandle> GetFreeTypeHandle() const { return m_handle; }
    // Faces of this library open and close under `mutex` (the process-wide
    // FreeType mutex; CreateFreeTypeLibrary gives it to the global library).
    void SetFreeTypeMutex(std::recursive_mutex* mutex) noexcept;
    // FreeType's version as "major.minor.patch".
    std::string GetFreeTypeVersion() const;
    const UString& GetCachePath() const noexcept { return m_cache_path; }
    PDF::TaskPool* GetTaskPool() const noexcept { return m_task_pool; }

    // The font-file mutex that guards the folder list (null: the library's
    // own member mutex is used).
    void SetFontLibraryMutex(std::mutex* font_file_mutex) noexcept;
    // Records the folders the font look-ups walk; true when they were taken.
    bool SetFontFolders(const std::vector<UString>& folders);
    std::vector<UString> GetFontFolders() const;

    // Created on first use under the library's mutex, with the cached font
    // provider; the library keeps both.
    WebFontProvider& GetWebFontProvider();
    bool HasWebFontProvider() const;

private:
    std::mutex& FolderMutex() const noexcept;

    UString m_cache_path;
    PDF::TaskPool* m_task_pool = nullptr;
    std::shared_ptr<FreeTypeHandle> m_handle;

    mutable std::mutex m_mutex;  // web-font provider; folders when no font-file mutex is set
    // Set at initialisation while the object may already be visible to others.
    std::atomic<std::mutex*> m_font_file_mutex{nullptr};
    std::vector<UString> m_font_folders;
    std::unique_ptr<WebFontProvider> m_web_font_provider;
    std::unique_ptr<CachedFontProvider> m_cached_font_provider;
};

// The process-wide font-file mutex, built before main; the library object
// receives it at initialisation.
std::mutex& GetFontFileMutex() noexcept;

// Creates a new library object and makes it the process-wide one, dropping
// the previous one. Throws as the constructor does (the old one then stays).
void CreateFreeTypeLibrary(const UString& cache_path, PDF::TaskPool* task_pool);
// Drops the process-wide reference.
void ReleaseFreeTypeLibrary() noexcept;
// The process-wide object, or null.
std::shared_ptr<FreeTypeLibrary> GetFreeTypeLibrary();

// Initialise's hooks around the web-font provider: the gates answer true and
// the hook does nothing yet.
bool AlwaysTrue() noexcept;
bool AlwaysTrue2() noexcept;
void WebFontHook(WebFontProvider& provider) noexcept;

}  // namespace kzr::FT
