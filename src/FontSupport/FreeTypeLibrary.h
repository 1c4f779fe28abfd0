#pragma once
// kzr::FT::FreeTypeLibrary: a FreeType library handle and what makes faces
// cheap to find again. One is process-wide: initialise creates it
// (CreateFreeTypeLibrary) and terminate drops it (ReleaseFreeTypeLibrary);
// users hold a shared reference, so an object in use outlives the release.
// The flow layout and text shaping make private ones.
//
// GetFace is where faces are made. It answers a live face of the right size
// from its records (which source answered which request; the faces opened
// from each source, held weakly; each source's coverage), or loads the
// font's data (from its data cache, else through the source's data provider)
// and opens a FreeTypeFace. The eight most recently used faces are kept
// alive, and up to 100 MiB of font data; the records themselves are bounded
// (FontSupport/FontSupportLimits.h).
//
// Failures: a font that cannot be read or opened, or that does not cover the
// request's code points, is simply not offered (an empty result); only
// allocation failures before a font is read pass on. FreeType's refusal to
// start throws FreeTypeException ("Freetype Library Inititialization
// Failed: ").
//
// Threads: the records are guarded by the library's own mutex, which is not
// held while font data is read or faces are opened or released, so callers
// may hold the process-wide FreeType lock (FontSupport/FreeTypeLock.h) or
// not. Faces themselves are not locked.
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/EventHandler.h"
#include "Common/UString.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/FontDataCache.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/WebFontProvider.h"
#include "FontSupport/iFontProvider.h"

namespace kzr::PDF {
class TaskPool;  // the document layer's task-pool object; only held here
}

namespace kzr::FontSupport {
class CachedFontProvider;
}

namespace kzr::FT {

class FreeTypeHandle;

// The web-font provider lives in the font-support namespace; the library's
// users name it here.
using WebFontProvider = FontSupport::WebFontProvider;

// Sizes of a library's records, for tests and diagnostics.
struct FaceRecordCounts {
    UInt32 requests = 0;
    UInt32 sources = 0;
    UInt32 recent_faces = 0;
    UInt64 data_bytes = 0;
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
    // The library's folder (web-font downloads live under it).
    UString GetCachePath() const { return GetFolder(); }
    UString GetFolder() const;
    // A different folder drops the web-font provider: the next
    // GetWebFontProvider makes one for the new folder.
    void SetFolder(const UString& folder);
    PDF::TaskPool* GetTaskPool() const noexcept { return m_task_pool; }

    // The font-file mutex that guards the folder list (null: the library's
    // own member mutex is used).
    void SetFontLibraryMutex(std::mutex* font_file_mutex) noexcept;
    // Records the folders the font look-ups walk; true when they were taken.
    bool SetFontFolders(const std::vector<UString>& folders);
    std::vector<UString> GetFontFolders() const;

    // Created on first use under the library's mutex, over this library's
    // caching provider, folder and task pool; the library keeps it (a
    // provider dropped by SetFolder, SetWebFontBase or the local set-up stays
    // alive with the library, so a reference handed out never dangles).
    WebFontProvider& GetWebFontProvider();
    bool HasWebFontProvider() const;
    // A web-font provider exists and its index lists fonts.
    bool HasWebFonts();
    // The web-font base address of the font-support settings; a different
    // one drops the web-font provider, as SetFolder does.
    void SetWebFontBase(const UString& base);
    UString GetWebFontBase() const;
    // Looks for a rule-set "fonts.json" in each candidate folder (or at a
    // candidate path ending "fonts.json"), in order; the first that a font
    // matcher accepts gets a new web-font provider with its "file://" base
    // URL. False when none is found, or when the provider already reads
    // local files.
    bool SetUpLocalWebFonts(const std::vector<UString>& candidates);
    // The "file://" address the local set-up found; empty before.
    UString GetLocalWebFontAddress() const;

    // The provider in front of this library's records.
    FontSupport::CachedFontProvider& GetCachedFontProvider() const noexcept { return *m_cached_provider; }

    // Faces ---------------------------------------------------------------
    // A face of `source` for the request at the size: `source` with an empty
    // path is filled from the request's record; `data` (may be empty) is
    // filled when the font is read; `mapping` (may be null) gives a symbol
    // font's byte-code ranges. Empty when no face answers.
    FreeTypeFacePtr GetFace(FaceSource& source, const FontRequest& request, FaceSizeKey key, FontDataPtr& data,
                            const SymbolMapping* mapping);
    // GetFace with the empty source, no data and no mapping: only what the
    // library has recorded can answer.
    FreeTypeFacePtr GetCachedFace(const FontRequest& request, FaceSizeKey key);
    // Forgets which source answered the request, and from that source's faces
    // those that have gone or have the size.
    void ForgetFaces(const FontRequest& request, FaceSizeKey key);

    FaceRecordCounts GetRecordCounts() const;

private:
    struct SourceRecord {
        std::vector<std::weak_ptr<FreeTypeFace>> faces;
        CodepointSet coverage;
        SymbolMapping symbol_mapping;
    };
    using SourceRecords = std::map<FaceSource, SourceRecord>;

    std::shared_ptr<WebFontProvider> MakeWebFontProvider() const;
    void RetireWebFontProvider();
    std::mutex& FolderMutex() const noexcept;
    // The records, under m_records_mutex.
    const FaceSource* FindSourceForRequest(const FontRequest& request);
    FreeTypeFacePtr FindFaceForRequest(const FontRequest& request, FaceSizeKey key);
    static FreeTypeFacePtr FindLiveFace(SourceRecord& record, FaceSizeKey key);
    void RegisterFace(const FontRequest& request, const FreeTypeFacePtr& face, bool add);
    void PushRecent(const FreeTypeFacePtr& face, std::vector<FreeTypeFacePtr>& dropped);
    FontDataPtr ReadFontData(const FaceSource& source);

    UString m_cache_path;
    PDF::TaskPool* m_task_pool = nullptr;
    std::shared_ptr<FreeTypeHandle> m_handle;

    mutable std::mutex m_mutex;  // web-font provider and folder; folders when no font-file mutex is set
    // Set at initialisation while the object may already be visible to others.
    std::atomic<std::mutex*> m_font_file_mutex{nullptr};
    std::vector<UString> m_font_folders;
    std::shared_ptr<WebFontProvider> m_web_font_provider;
    UString m_web_font_base;
    UString m_local_web_font_address;
    std::vector<std::shared_ptr<WebFontProvider>> m_retired_web_font_providers;
    std::unique_ptr<FontSupport::CachedFontProvider> m_cached_provider;

    mutable std::mutex m_records_mutex;  // the four records below
    std::map<FontRequest, FaceSource, FontRequestLess> m_request_sources;
    SourceRecords m_source_records;
    std::deque<FreeTypeFacePtr> m_recent_faces;
    FontDataCache m_font_data;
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

// Initialise's hooks around the web-font provider: the gates answer true;
// the ready hook is handed the library's provider once it is made, and does
// nothing.
bool AlwaysTrue() noexcept;
bool AlwaysTrue2() noexcept;
void WebFontHook(WebFontProvider& provider) noexcept;

}  // namespace kzr::FT
