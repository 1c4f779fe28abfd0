#pragma once
// kzr::FontSupport::WebFontProvider: faces from a web-font collection, a
// folder of font files described by a "fonts.json" index under a base URL.
//
// The index is of one of two kinds. A rule-set index (a "fontList" array and
// "versionMajor" above 1) is handed to a FontMatcher, which turns a request
// into a file URL. An older index lists CSS stylesheets ("fonts": css file,
// family prefix, language, serif and mono flags, coverage); a request picks a
// stylesheet and then its best "@font-face" rule (FontFaceStylesheet).
//
// The provider serves the face data itself (it is the faces' data provider):
// only "file:" URLs are read, so with the default base URL (the server
// address of the font-support settings) nothing is found. Files ending
// ".brotli" or ".lzma" are decompressed as they are read. Every size read is
// bounded (kMaxFontDataBytes); a damaged index, stylesheet or font ends in no
// face, never in a report.
//
// The cache folder (the given folder joined with kWebFontCacheFolderName) is
// made with a "version.id" stamp; only a folder of that name is ever
// deleted.
//
// Made with std::make_shared only: the face sources it makes hold it weakly
// (FindFont on a provider not held by a shared pointer throws
// std::bad_weak_ptr). Lookups change the provider's state: one at a time;
// GetDataForPath may run beside them.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "Common/EventHandler.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Filters/iDataProvider.h"
#include "FontSupport/CodepointSet.h"
#include "FontSupport/FaceSource.h"
#include "FontSupport/iFontProvider.h"

namespace kzr::FontSupport {

class CachedFontProvider;
class FontFaceStylesheet;
class FontMatcher;

// The folder the provider keeps under the folder it is given; it also
// guards every deletion.
inline constexpr const char kWebFontCacheFolderName[] = "kzrWebFontCache2";

// One stylesheet of an older index.
struct FontListEntry {
    enum : UInt8 { kSerif = 0x40, kMono = 0x80 };

    std::string css;
    std::string starts_with;
    char lang[8] = {};
    UInt8 flags = 0;
    CodepointSet coverage;
};

struct FontList {
    std::vector<std::unique_ptr<FontListEntry>> entries;
    bool failed = false;
};

class WebFontProvider : public iFontProvider,
                        public iEventSource,
                        public Filters::iDataProvider,
                        public std::enable_shared_from_this<WebFontProvider> {
public:
    // cached_provider is the library's (not owned); an empty folder keeps no
    // cache folder; context is kept and not used.
    WebFontProvider(CachedFontProvider* cached_provider, StringRef folder, void* context);
    WebFontProvider(const WebFontProvider&) = delete;
    WebFontProvider& operator=(const WebFontProvider&) = delete;
    ~WebFontProvider() override;

    FT::FreeTypeFacePtr FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) override;
    StringRef GetName() const override { return "WebFontProvider"; }
    // The bytes of a font URL (a face source's path), decompressed by its
    // suffix; null when nothing can be read.
    Filters::FilterPtr GetDataForPath(const char* path) override;

    // "https:" and "http:" URLs also set the scheme put before absolute paths.
    void SetBaseURL(StringRef url);
    // The base URL, or the settings' server address when none was set.
    std::string GetBaseURL() const;
    // Reads the index when needed: true when it lists a font.
    bool HasFonts();

    void LoadFontList();
    // The font list of an index text; a rule-set index also fills rule_set
    // (local: the collection is a "file:" folder). Never throws for bad text.
    static std::unique_ptr<FontList> ReadIndex(StringRef text, bool local, std::unique_ptr<FontMatcher>& rule_set);
    // The URL of the file for the request; empty when there is none.
    // Leaves the symbol mapping of the font chosen.
    std::string ResolveFontURL(const FontRequest& request);
    // The stylesheet URL for the request, empty when none fits.
    std::string ChooseStylesheet(const FontRequest& request);
    // Reads a "file:" URL whole into the buffer; false for other URLs, for
    // nothing read and for a file beyond the size limit.
    static bool Fetch(StringRef url, AlignedBuffer<16>& buffer);
    void SetCacheFolder(StringRef folder);

    const std::string& GetCacheFolder() const noexcept { return m_cache_folder; }
    StringRef GetScheme() const noexcept { return m_scheme; }
    const FT::SymbolMapping& GetSymbolMapping() const noexcept { return m_symbol_mapping; }
    const FontList* GetFontList() const noexcept { return m_font_list.get(); }
    const FontMatcher* GetRuleSet() const noexcept { return m_rule_set.get(); }
    void* GetContext() const noexcept { return mp_context; }

private:
    std::string StylesheetRoute(const FontRequest& request);
    static void CleanFolder(const std::string& folder) noexcept;

    StringRef m_scheme;
    std::map<std::string, std::unique_ptr<FontFaceStylesheet>> m_stylesheets;
    CachedFontProvider* mp_cached_provider = nullptr;
    void* mp_context = nullptr;
    std::string m_cache_folder;
    FT::SymbolMapping m_symbol_mapping;
    std::unique_ptr<FontList> m_font_list;
    std::unique_ptr<FontMatcher> m_rule_set;
    std::string m_base_url;
    // Face sources of symbol fonts are keyed by the URL and the mapping's
    // name; their data is read from the URL. Faces may load their data on
    // another thread than the lookup's, hence the mutex.
    std::map<std::string, std::string> m_source_urls;
    std::mutex m_source_urls_mutex;
};

}  // namespace kzr::FontSupport
