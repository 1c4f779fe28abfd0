#include "FontSupport/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "Common/Exception.h"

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

const char* FreeTypeErrorText(FT_Error error) noexcept {
    const char* text = FT_Error_String(error);
    return text ? text : "unknown error";
}

}  // namespace

FreeTypeLibrary::FreeTypeLibrary(UString cache_path, PDF::TaskPool* task_pool)
    : m_cache_path(std::move(cache_path)), m_task_pool(task_pool) {
    FT_Library library = nullptr;
    const FT_Error error = FT_Init_FreeType(&library);
    if (error != 0) {
        Common::ReportText(KZR_SITE("error == 0", "CreateFreeTypeLibrary"),
                           ("Freetype Library Inititialization Failed: " +
                            std::string(FreeTypeErrorText(error))).c_str(),
                           static_cast<int>(error));
    }
    m_library = library;
}

FreeTypeLibrary::~FreeTypeLibrary() {
    // The providers may hold faces of this library: they go first.
    m_cached_font_provider.reset();
    m_web_font_provider.reset();
    if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

std::string FreeTypeLibrary::GetFreeTypeVersion() const {
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(static_cast<FT_Library>(m_library), &major, &minor, &patch);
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
