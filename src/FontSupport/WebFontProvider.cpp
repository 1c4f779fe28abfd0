/*
 * Finds a face by asking a shared cached provider first and, when that has none, by resolving the
 * request to a font URL through a lazily read JSON index. The index yields a stylesheet list, a
 * rule set or both; a list with entries takes precedence. Resolving also leaves a symbol mapping
 * in the provider, which FindFont clears beforehand and passes on with the new face source. That
 * source names this object as its data provider, so the font's bytes come back through
 * GetDataForPath, which translates the source key to the real URL under a mutex. A separate part
 * keeps a stamped private cache folder, which the lookups here do not use.
 */
#include "FontSupport/WebFontProvider.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <exception>

#include "Common/Exception.h"
#include "Common/NormalizedPath.h"
#include "Common/PathOps.h"
#include "Common/RefCounted.h"
#include "Common/StringStream.h"
#include "Common/URIUtil.h"
#include "Common/WorkerVar.h"
#include "Filters/BrotliDecode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/LZMADecode.h"
#include "Filters/StdFile.h"
#include "FontSupport/CachedFontProvider.h"
#include "FontSupport/FontFaceStylesheet.h"
#include "FontSupport/FontMatcher.h"
#include "FontSupport/FontRequest.h"
#include "FontSupport/FontSupportLimits.h"
#include "FontSupport/FontSupportSettings.h"

namespace kzr::FontSupport {

namespace {

const char kIndexName[] = "fonts.json";
const char kFallbackStylesheet[] = "OpenSans.css";
const char kVersionFile[] = "version.id";
// WriteStamp and SetCacheFolder both count exactly 3 bytes, without the terminating null, so a
// stamp of another length needs those counts changed too.
const char kVersionStamp[] = "2.0";

// The local file a "file:" URL names: "file:///p", "file://localhost/p" or
// "file:/p", percent escapes decoded. False for any other URL, another host
// or a malformed escape.
bool FilePathOfURL(StringRef url, std::string& path) {
    if (!url.StartsWith(StringRef("file:/"))) return false;
    StringRef rest = url.SubStr(5);
    if (rest.StartsWith(StringRef("//"))) {
        rest = rest.SubStr(2);
        const UInt32 slash = rest.Find('/');
        if (slash == StringRef::npos) return false;
        const StringRef host = rest.SubStr(0, slash);
        if (!host.empty() && !host.EqualsIgnoreCase(StringRef("localhost"))) return false;
        rest = rest.SubStr(slash);
    }
    // A query or fragment is no part of the file's name.
    const UInt32 end = rest.FindFirstOf(StringRef("?#"));
    // The cut comes before the decoding, so an escaped "%3F" stays in the file name as a question
    // mark instead of ending it.
    if (end != StringRef::npos) rest = rest.SubStr(0, end);
    StackString128 decoded;
    const StringRef bytes = rest.PercentDecoded(decoded);
    // A decoded null byte would end the path early in the C calls that take it, and another file
    // than the one checked could be opened.
    if (bytes.empty() || bytes.Contains('\0')) return false;
    path = bytes.ToString();
    return true;
}

std::string JoinRelative(StringRef base, StringRef url) {
    return base.TrimRight(StringRef("/")).ToString() + "/" + url.TrimLeft(StringRef("/")).ToString();
}

// Whether the path is one of ours: its last segment is the cache folder name.
bool IsCacheFolderPath(StringRef path) noexcept {
    return GetFileNamePart(path.TrimRight(StringRef("/"))) == StringRef(kWebFontCacheFolderName);
}

// The cache folder has a fixed name in a folder others may write (the
// temporary folder by default): it is read, emptied or written only when it
// is a real folder of this user that nobody else may write, so that a link
// or a folder planted there by someone else is never followed.
bool IsPrivateFolder(const std::string& path) noexcept {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return false;
    // Mode 0755 passes and 0775 does not, since the group may write there. A symbolic link fails
    // S_ISDIR because lstat describes the link itself, not its target.
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A dangling link counts as present, because lstat does not look at the target.
bool PathIsPresent(const std::string& path) noexcept {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The stamp, written without following a link that may stand in its place.
bool WriteStamp(const std::string& path) noexcept {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = ::write(fd, kVersionStamp, 3) == 3;
    // close stands first in the condition so that the descriptor is released even when the write
    // failed or was short.
    return ::close(fd) == 0 && written;
}

}  // namespace

WebFontProvider::WebFontProvider(CachedFontProvider* cached_provider, StringRef folder, void* context)
    : m_scheme("https:"), mp_cached_provider(cached_provider), mp_context(context) {
    // No former folder is known yet, so this first call has none to replace.
    SetCacheFolder(folder);
}

// Defined here because the header only declares FontFaceStylesheet and FontMatcher, and the
// unique_ptr members need the complete types to delete them.
WebFontProvider::~WebFontProvider() = default;

void WebFontProvider::SetBaseURL(StringRef url) {
    m_base_url = url.ToString();
    if (url.StartsWith(StringRef("https:"))) {
        // The member is a view, so it is given a literal and not a part of the caller's url. A
        // base of another kind, such as "file:", leaves the scheme as it was.
        m_scheme = StringRef("https:");
    } else if (url.StartsWith(StringRef("http:"))) {
        m_scheme = StringRef("http:");
    }
}

std::string WebFontProvider::GetBaseURL() const {
    if (!m_base_url.empty()) return m_base_url;
    return GetFontSupportSettings().web_font_server;
}

bool WebFontProvider::HasFonts() {
    LoadFontList();
    if (m_font_list && !m_font_list->entries.empty()) return true;
    return m_rule_set && m_rule_set->GetFontCount() > 0;
}

bool WebFontProvider::Fetch(StringRef url, AlignedBuffer<16>& buffer) {
    // Freed before anything can fail, so a false return does not leave the caller with bytes of an
    // earlier read.
    buffer.Free();
    std::string path;
    try {
        if (!FilePathOfURL(url, path)) return false;
        // Missing files are common (later lookups try again): no report.
        const StringRef file(path);
        if (!PathOps::Exists(file) || PathOps::IsDirectory(file)) return false;
        // The size first: a file is only read when it can be a font or index.
        if (PathOps::GetFileSize(file) > FT::kMaxFontDataBytes) return false;
        Filters::FileIntoBufferChecked(path.c_str(), buffer);
    } catch (const std::exception&) {
        buffer.Free();
        return false;
    }
    // An empty file counts as nothing read.
    return buffer.GetCapacity() != 0;
}

void WebFontProvider::LoadFontList() {
    if (m_font_list || m_rule_set) return;
    const std::string base = GetBaseURL();
    AlignedBuffer<16> bytes;
    // A failed read leaves both members null, so the next lookup tries again. A damaged index that
    // could be read is kept as a failed list and is not read again.
    if (!Fetch(StringRef(base + kIndexName), bytes)) return;
    m_font_list = ReadIndex(StringRef(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCapacity()),
                            StringRef(base).StartsWith(StringRef("file:")), m_rule_set);
}

std::unique_ptr<FontList> WebFontProvider::ReadIndex(StringRef text, bool local,
                                                     std::unique_ptr<FontMatcher>& rule_set) {
    auto list = std::make_unique<FontList>();
    const WorkerVar json = WorkerVar::FromJson(text);
    if (!json.IsDict()) {
        list->failed = true;
        return list;
    }
    // A major version of 1 stays with the stylesheet list; 2 builds the matcher. The code below
    // still runs afterwards, so a rule-set index without a "fonts" array returns a failed, empty
    // list beside its matcher, and ResolveFontURL then uses the matcher.
    if (json.GetByKey(StringRef("fontList")).IsArray() && json.GetByKey(StringRef("versionMajor")).AsDouble() > 1) {
        try {
            rule_set = std::make_unique<FontMatcher>(json);
            if (local) {
                // Local folders hold plain files: "otf", then "ttf", first.
                rule_set->PreferExtension(StringRef("ttf"));
                rule_set->PreferExtension(StringRef("otf"));
            }
        } catch (const Common::Exception&) {
            // A matcher that failed to build is not kept; one built stays.
        }
    }
    const WorkerVar fonts = json.GetByKey(StringRef("fonts"));
    if (!fonts.IsArray()) {
        list->failed = true;
        return list;
    }
    for (UInt32 i = 0; i < fonts.Size(); ++i) {
        const WorkerVar& element = fonts.At(i);
        if (!element.IsDict()) {
            // Entries read so far stay in the list. With at least one of them, ResolveFontURL
            // still takes the stylesheet route, where the failed mark selects the fallback
            // stylesheet; with none, that route is not taken.
            list->failed = true;
            break;
        }
        auto entry = std::make_unique<FontListEntry>();
        entry->css = element.GetByKey(StringRef("css")).AsStdString();
        entry->coverage = CodepointSet::FromString(element.GetByKey(StringRef("coverage")).AsStringRef());
        entry->starts_with = element.GetByKey(StringRef("startsWith")).AsStdString();
        if (element.GetByKey(StringRef("serif")).AsBool()) entry->flags |= FontListEntry::kSerif;
        if (element.GetByKey(StringRef("mono")).AsBool()) entry->flags |= FontListEntry::kMono;
        const WorkerVar lang = element.GetByKey(StringRef("lang"));
        // At most 7 characters are copied into the zeroed 8-byte array, which keeps it
        // null-terminated: "zh-Hant-TW" is stored as "zh-Hant".
        const StringRef tag = lang.AsStringRef().SubStr(0, sizeof(entry->lang) - 1);
        if (!tag.empty()) std::memcpy(entry->lang, tag.data(), tag.size());
        list->entries.push_back(std::move(entry));
    }
    return list;
}

// Tries language, fixed pitch, family prefix and serif in that order, each step only while no
// candidate is found. Coverage has the last word: a candidate lacking a requested code point gives
// way to the first entry that covers them all, or to no stylesheet.
std::string WebFontProvider::ChooseStylesheet(const FontRequest& request) {
    if (!m_font_list || m_font_list->failed) return GetBaseURL() + kFallbackStylesheet;
    const auto& entries = m_font_list->entries;
    // Ties go to index order, so the order of the entries in the index matters.
    const auto first = [&](const auto& wanted) -> const FontListEntry* {
        for (const auto& e : entries)
            if (wanted(*e)) return e.get();
        return nullptr;
    };
    const FontListEntry* candidate = nullptr;
    const StringRef language(request.GetLanguageTag());
    if (!language.empty()) candidate = first([&](const FontListEntry& e) { return StringRef(e.lang) == language; });
    if (!candidate && request.HasStyle(StyleBits::kFixedPitch))
        candidate = first([](const FontListEntry& e) { return (e.flags & FontListEntry::kMono) != 0; });
    if (!candidate) {
        candidate = first([&](const FontListEntry& e) {
            return !e.starts_with.empty() && request.GetFamilyName().StartsWith(StringRef(e.starts_with));
        });
    }
    if (!candidate && request.HasStyle(StyleBits::kSerif)) {
        // The last serif entry.
        for (const auto& e : entries)
            if (e->flags & FontListEntry::kSerif) candidate = e.get();
    }
    const CodepointSet& codepoints = request.GetCodepoints();
    if (!candidate || !candidate->coverage.Covers(codepoints))
        candidate = first([&](const FontListEntry& e) { return e.coverage.Covers(codepoints); });
    if (!candidate || candidate->css.empty()) return std::string();
    // This name alone does not make a symbol font; FindFont decides that by the ranges, which
    // StylesheetRoute sets later.
    if (!candidate->starts_with.empty()) m_symbol_mapping.name = candidate->starts_with;
    return GetBaseURL() + EscapeURIPath(StringRef(candidate->css));
}

std::string WebFontProvider::StylesheetRoute(const FontRequest& request) {
    const std::string css_url = ChooseStylesheet(request);
    if (css_url.empty()) return std::string();
    // Sheets are kept per URL. The slot may hold a sheet without text after a failed read, which
    // is read again next time, or one marked failed after a parse error, which is not.
    std::unique_ptr<FontFaceStylesheet>& slot = m_stylesheets[css_url];
    if (!slot) slot = std::make_unique<FontFaceStylesheet>();
    FontFaceStylesheet& sheet = *slot;
    if (sheet.IsFailed()) return std::string();
    if (!sheet.HasText()) {
        AlignedBuffer<16> bytes;
        // Not there yet: the next lookup tries again.
        if (!Fetch(StringRef(css_url), bytes)) return std::string();
        if (!sheet.Parse(StringRef(reinterpret_cast<const char*>(bytes.GetData()),
                                   static_cast<UInt32>(bytes.GetCapacity())))) {
            sheet.SetFailed();
            return std::string();
        }
    }
    if (sheet.GetRules().empty()) return std::string();
    if (sheet.RejectsCodepoints(request.GetCodepoints())) return std::string();
    // Set after the sheet has accepted the code points, so a rejected sheet does not leave its
    // ranges in the mapping.
    m_symbol_mapping.ranges = sheet.GetSymbolRanges();
    return sheet.PickRule(request).ToString();
}

std::string WebFontProvider::ResolveFontURL(const FontRequest& request) {
    LoadFontList();
    std::string url;
    if (m_font_list && !m_font_list->entries.empty()) {
        url = StylesheetRoute(request);
    } else if (m_rule_set) {
        const SubstituteFont* entry = nullptr;
        url = m_rule_set->FindSubstituteURL(request, StringRef(GetBaseURL()), &entry).GetStringRef().ToString();
        // The count stays 0 when no substitute entry was reported, and the mapping is then left
        // untouched.
        UInt32 count = 0;
        const RemappedRange* ranges = entry ? entry->GetRemappedRanges(count) : nullptr;
        if (ranges && count) {
            m_symbol_mapping.name = entry->GetFamilyName().ToString();
            m_symbol_mapping.ranges.clear();
            for (UInt32 i = 0; i < count; ++i) {
                // Keeps the low byte of start and length, as the mapping is over byte codes: a
                // start of 0xF041 becomes 0x41. The target is passed on unmasked.
                m_symbol_mapping.ranges.push_back(FT::SymbolRange{static_cast<UInt8>(ranges[i].start & 0xFF),
                                                                  static_cast<UInt8>(ranges[i].length & 0xFF),
                                                                  ranges[i].target});
            }
        }
    }
    if (url.empty()) return url;
    const StringRef u(url);
    if (!u.StartsWith('/') && !u.StartsWith(StringRef("http")) && !u.StartsWith(StringRef("file:")))
        url = JoinRelative(StringRef(GetBaseURL()), u);
    const StringRef joined(url);
    if (joined.StartsWith('/')) return m_scheme.ToString() + url;
    if (joined.StartsWith(StringRef("http:"))) return m_scheme.ToString() + url.substr(5);
    return url;
}

FT::FreeTypeFacePtr WebFontProvider::FindFont(const FontRequest& request, UInt32 char_size, UInt32 resolution) {
    if (!mp_cached_provider) return nullptr;
    FT::FreeTypeFacePtr face = mp_cached_provider->FindFont(request, char_size, resolution);
    if (!face) {
        // Resolving sets the mapping only for some fonts, so without this reset an ordinary font
        // would inherit the ranges of the symbol font looked up before it.
        m_symbol_mapping.name.clear();
        m_symbol_mapping.ranges.clear();
        const std::string url = ResolveFontURL(request);
        if (url.empty()) return nullptr;
        const bool symbol = !m_symbol_mapping.ranges.empty();
        // The mapping's name is part of the key, so one file used under two symbol names gives two
        // distinct sources.
        const std::string key = symbol ? url + m_symbol_mapping.name : url;
        const std::weak_ptr<Filters::iDataProvider> self(
            std::static_pointer_cast<Filters::iDataProvider>(shared_from_this()));
        if (key != url) {
            std::lock_guard<std::mutex> lock(m_source_urls_mutex);
            // Recorded before the face is looked up, because GetDataForPath may be asked for this
            // key from then on and could not read the data under the key itself.
            m_source_urls[key] = url;
        }
        const FT::FaceSource source(self, StringRef(key));
        face = CachedFontProvider::FindFaceForSource(*mp_cached_provider, source, request, char_size, resolution,
                                                     nullptr, symbol ? &m_symbol_mapping : nullptr);
        if (!face) return nullptr;
    }
    // Applies to a face from the cached provider as well as to a new one. A face lacking a
    // requested code point is not returned, and the cached provider is told to release the faces
    // of this request.
    if (face->CoversCodepoints(request.GetCodepoints())) return face;
    mp_cached_provider->ReleaseFaces(request, char_size, resolution);
    return nullptr;
}

Filters::FilterPtr WebFontProvider::GetDataForPath(const char* path) {
    if (!path) return nullptr;
    std::string url(path);
    {
        // The lock covers the map lookup only, so reading a large file does not hold up a lookup
        // that records a key.
        std::lock_guard<std::mutex> lock(m_source_urls_mutex);
        const auto known = m_source_urls.find(url);
        if (known != m_source_urls.end()) url = known->second;
    }
    AlignedBuffer<16> bytes;
    if (!Fetch(StringRef(url), bytes)) return nullptr;
    const Common::CountedRef<RefCountedLargeBuffer> shared =
        Common::CountedRef<RefCountedLargeBuffer>::Adopt(RefCountedLargeBuffer::Create(bytes.GetCapacity()));
    if (!shared) {
        Common::ReportText<Common::BadAllocException>(KZR_SITE("shared", "GetDataForPath"), "Bad Allocation");
    }
    // The local buffer ends with this call while the returned filter is read afterwards, so the
    // bytes move into reference-counted storage.
    std::memcpy(shared->GetData(), bytes.GetData(), bytes.GetCapacity());
    Filters::FilterPtr input = std::make_unique<Filters::ExtSharedBufInputFilter>(shared.Get());
    // The suffix is taken from the URL and not from path: a symbol font's key has the mapping's
    // name after ".lzma", which would hide the compression.
    const StringRef name(url);
    if (name.EndsWith(StringRef(".brotli"))) return std::make_unique<Filters::BrotliDecode>(std::move(input), 65536);
    if (name.EndsWith(StringRef(".lzma"))) return std::make_unique<Filters::LZMADecode>(std::move(input), 16384);
    return input;
}

void WebFontProvider::CleanFolder(const std::string& folder) noexcept {
    // Does nothing for an empty path, a foreign name or a folder failing the ownership test, so
    // callers may pass the former folder without checking it.
    if (folder.empty() || !IsCacheFolderPath(StringRef(folder)) || !IsPrivateFolder(folder)) return;
    PathOps::Remove(StringRef(folder));
}

void WebFontProvider::SetCacheFolder(StringRef folder) {
    try {
        if (folder.empty()) {
            CleanFolder(m_cache_folder);
            m_cache_folder.clear();
            return;
        }
        NormalizedPath joined(folder);
        joined.Append(StringRef(kWebFontCacheFolderName));
        // Normalized so that another spelling of the same folder compares equal below; otherwise
        // the folder in use would be deleted and made anew.
        const std::string target = NormalizedPath(joined.AsStringRef()).AsStringRef().ToString();
        if (target != m_cache_folder) {
            CleanFolder(m_cache_folder);
            m_cache_folder = target;
        }
        // Presence is tested separately because a missing folder also fails the privacy test, yet
        // that is the ordinary first use and must go on to be created.
        if (PathIsPresent(m_cache_folder) && !IsPrivateFolder(m_cache_folder)) {
            m_cache_folder.clear();
            return;
        }
        const std::string stamp = m_cache_folder + "/" + kVersionFile;
        bool current = false;
        struct stat st;
        // The type and size are checked before reading, so a link, a folder or a file of another
        // length is treated as no stamp and is not opened.
        if (::lstat(stamp.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 3) {
            AlignedBuffer<16> bytes;
            current = Filters::FileIntoBuffer(stamp.c_str(), bytes) && bytes.GetCapacity() == 3 &&
                      std::memcmp(bytes.GetData(), kVersionStamp, 3) == 0;
        }
        // A missing or different stamp discards the whole folder, not just the stamp, so contents
        // of another format do not survive.
        if (!current) CleanFolder(m_cache_folder);
        // Made for this user alone, then checked again: someone may have put
        // something in its place meanwhile.
        const std::string parent = GetDirectoryPart(StringRef(m_cache_folder)).ToString();
        // Parents are made first because mkdir creates one level. EEXIST is accepted since a
        // folder with a current stamp was kept; the privacy test then decides for both the new and
        // the existing one.
        if ((!parent.empty() && !PathOps::CreateDirectories(StringRef(parent))) ||
            (::mkdir(m_cache_folder.c_str(), 0700) != 0 && errno != EEXIST) || !IsPrivateFolder(m_cache_folder)) {
            m_cache_folder.clear();
            return;
        }
        // Written last, once the folder has passed its checks. If that fails the path is cleared,
        // and the provider goes on without a cache folder.
        if (!current && !WriteStamp(stamp)) m_cache_folder.clear();
    } catch (const std::exception&) {
        m_cache_folder.clear();
    }
}

}  // namespace kzr::FontSupport
