#include "FontSupport/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H

#include <cstdlib>
#include <system_error>

#include "Common/Exception.h"
#include "FontSupport/FreeTypeException.h"
#include "FontSupport/FreeTypeHandle.h"
#include "FontSupport/FreeTypeLock.h"

namespace kzr::FT {

namespace {

std::mutex& LibrarySlotMutex() noexcept {
    static std::mutex m;
    return m;
}

std::shared_ptr<FreeTypeLibrary>& LibrarySlot() noexcept {
    static std::shared_ptr<FreeTypeLibrary> slot;
    return slot;
}

void* MemoryAlloc(FT_Memory, long size) { return std::malloc(static_cast<std::size_t>(size)); }
void MemoryFree(FT_Memory, void* block) { std::free(block); }
void* MemoryRealloc(FT_Memory, long, long new_size, void* block) {
    return std::realloc(block, static_cast<std::size_t>(new_size));
}

}  // namespace

FreeTypeHandle::FreeTypeHandle() {
    m_memory = static_cast<FT_Memory>(std::calloc(1, sizeof(FT_MemoryRec_)));
    if (!m_memory) {
        Common::ReportText<Common::BadAllocException>(KZR_SITE("m_memory", "FreeTypeHandle"), "Bad Allocation");
    }
    m_memory->alloc = MemoryAlloc;
    m_memory->free = MemoryFree;
    m_memory->realloc = MemoryRealloc;
    if (const FT_Error error = FT_New_Library(m_memory, &m_library)) {
        std::free(m_memory);
        m_memory = nullptr;
        ReportFreeTypeError(KZR_SITE("Freetype Library Inititialization Failed: ", ""), error);
    }
    FT_Add_Default_Modules(m_library);
    // Stems of CFF glyphs keep their designed weight at every size.
    FT_Bool no_stem_darkening = 1;
    FT_Property_Set(m_library, "cff", "no-stem-darkening", &no_stem_darkening);
}

FreeTypeHandle::~FreeTypeHandle() {
    FT_Done_Library(m_library);
    std::free(m_memory);
}

std::unique_lock<std::recursive_mutex> FreeTypeHandle::LockFaces() {
    std::recursive_mutex* shared = m_shared_mutex.load();
    return std::unique_lock<std::recursive_mutex>(shared ? *shared : m_own_mutex);
}

int FreeTypeHandle::OpenFace(const FT_Open_Args& args, long face_index, FT_Face* face) {
    const std::unique_lock<std::recursive_mutex> lock = LockFaces();
    return FT_Open_Face(m_library, &args, face_index, face);
}

void FreeTypeHandle::DoneFace(FT_Face face) noexcept {
    if (!face) return;
    try {
        const std::unique_lock<std::recursive_mutex> lock = LockFaces();
        FT_Done_Face(face);
    } catch (const std::system_error&) {
        // A mutex that cannot be locked: the face is closed with its handle.
    }
}

FreeTypeLibrary::FreeTypeLibrary(UString cache_path, PDF::TaskPool* task_pool)
    : m_cache_path(std::move(cache_path)), m_task_pool(task_pool), m_handle(std::make_shared<FreeTypeHandle>()) {}

FreeTypeLibrary::~FreeTypeLibrary() {
    // The providers may hold faces of this library: they go first.
    m_cached_font_provider.reset();
    m_web_font_provider.reset();
}

void* FreeTypeLibrary::GetHandle() const noexcept { return m_handle->Get(); }

void FreeTypeLibrary::SetFreeTypeMutex(std::recursive_mutex* mutex) noexcept { m_handle->SetFaceMutex(mutex); }

std::string FreeTypeLibrary::GetFreeTypeVersion() const {
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(m_handle->Get(), &major, &minor, &patch);
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

std::mutex& FreeTypeLibrary::FolderMutex() const noexcept {
    std::mutex* font_file_mutex = m_font_file_mutex.load(std::memory_order_acquire);
    return font_file_mutex ? *font_file_mutex : m_mutex;
}

void FreeTypeLibrary::SetFontLibraryMutex(std::mutex* font_file_mutex) noexcept {
    // Set once at initialisation, before the folders are first given.
    m_font_file_mutex.store(font_file_mutex, std::memory_order_release);
}

bool FreeTypeLibrary::SetFontFolders(const std::vector<UString>& folders) {
    std::vector<UString> copy(folders);
    std::lock_guard<std::mutex> lock(FolderMutex());
    m_font_folders.swap(copy);
    return true;
}

std::vector<UString> FreeTypeLibrary::GetFontFolders() const {
    std::lock_guard<std::mutex> lock(FolderMutex());
    return m_font_folders;
}

WebFontProvider& FreeTypeLibrary::GetWebFontProvider() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_web_font_provider) {
        auto cached = std::make_unique<CachedFontProvider>();
        m_web_font_provider = std::make_unique<WebFontProvider>();
        m_cached_font_provider = std::move(cached);
    }
    return *m_web_font_provider;
}

bool FreeTypeLibrary::HasWebFontProvider() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_web_font_provider != nullptr;
}

std::mutex& GetFontFileMutex() noexcept {
    static std::mutex font_file_mutex;
    return font_file_mutex;
}

void CreateFreeTypeLibrary(const UString& cache_path, PDF::TaskPool* task_pool) {
    auto library = std::make_shared<FreeTypeLibrary>(cache_path, task_pool);
    // The PDF font layer calls FreeType on this library's handle under the
    // process-wide FreeType mutex: its faces open and close under it too.
    library->SetFreeTypeMutex(&GetFreeTypeMutex());
    std::shared_ptr<FreeTypeLibrary> previous;
    {
        std::lock_guard<std::mutex> lock(LibrarySlotMutex());
        previous = std::move(LibrarySlot());
        LibrarySlot() = std::move(library);
    }
    // previous is dropped here, outside the slot's mutex.
}

void ReleaseFreeTypeLibrary() noexcept {
    std::shared_ptr<FreeTypeLibrary> previous;
    {
        std::lock_guard<std::mutex> lock(LibrarySlotMutex());
        previous = std::move(LibrarySlot());
        LibrarySlot().reset();
    }
}

std::shared_ptr<FreeTypeLibrary> GetFreeTypeLibrary() {
    std::lock_guard<std::mutex> lock(LibrarySlotMutex());
    return LibrarySlot();
}

bool AlwaysTrue() noexcept { return true; }
bool AlwaysTrue2() noexcept { return true; }
void WebFontHook(WebFontProvider&) noexcept {}

}  // namespace kzr::FT
