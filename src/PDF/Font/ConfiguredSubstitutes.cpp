#include "PDF/Font/ConfiguredSubstitutes.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>

#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Common/PathRegistry.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/SubstituteLimits.h"

namespace kzr::PDF {

namespace {

constexpr std::size_t kMaxKeyBytes = 31;

char AsciiUpper(char c) noexcept { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EndsWith(const std::string& s, const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// One code point of well-formed UTF-8 (no overlong forms, surrogates or
// values above 0x10FFFF); used 0 when the bytes at i are not one.
UInt32 DecodeUtf8(const std::string& s, std::size_t i, std::size_t& used) noexcept {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    used = 0;
    const unsigned char lead = b(0);
    if (lead < 0x80) {
        used = 1;
        return lead;
    }
    std::size_t n;
    UInt32 cp, min;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    used = n;
    return cp;
}

bool IsWellFormedUtf8(const std::string& s) noexcept {
    for (std::size_t i = 0, used = 0; i < s.size(); i += used) {
        DecodeUtf8(s, i, used);
        if (used == 0) return false;
    }
    return true;
}

// Letters and digits by the C library's wide-character classes, taken from
// its C.UTF-8 locale whatever the process locale is: in the "C" locale that
// start-up sets, every letter beyond ASCII would count as punctuation, and
// all names in other scripts would share one empty key.
bool IsAlnum(UInt32 cp) noexcept {
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z');
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    // Without that locale a letter beyond ASCII is kept rather than dropped.
    return unicode ? iswalnum_l(static_cast<wint_t>(cp), unicode) != 0 : true;
}

// Step 4 of the normalisation: letters, digits and '_' in at most 31 bytes.
std::string Compact(const std::string& n) {
    if (!IsWellFormedUtf8(n)) return n.substr(0, kMaxKeyBytes);
    std::string out;
    bool capital = false;
    for (std::size_t i = 0, used = 0; i < n.size(); i += used) {
        const UInt32 cp = DecodeUtf8(n, i, used);
        if (cp != '_' && !IsAlnum(cp)) {
            capital = true;
            continue;
        }
        if (out.size() + used > kMaxKeyBytes) break;
        if (capital && cp >= 'a' && cp <= 'z') {
            out += AsciiUpper(static_cast<char>(cp));
        } else {
            out.append(n, i, used);
        }
        capital = false;
    }
    return out;
}

bool IsRegularFile(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return false;
    // Not blocking: opening a FIFO for reading would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    return regular;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The face that stands for a style the entry lacks: its regular face, else
// its first style in byte order ("Bold" would otherwise answer an italic
// request that a regular face serves better).
template <class StyleMap>
const ConfiguredFace& Plain(const StyleMap& styles) {
    auto regular = styles.find("Regular");
    return regular != styles.end() ? regular->second : styles.begin()->second;
}

struct ScannedFace {
    std::string key;
    std::string style;
    Int32 index;
};

}  // namespace

std::size_t FindIgnoreCase(StringRef text, StringRef word) noexcept {
    if (word.empty()) return 0;
    if (text.size() < word.size()) return std::string::npos;
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        std::size_t k = 0;
        while (k < word.size() && AsciiUpper(static_cast<char>(text[static_cast<UInt32>(at + k)])) ==
                                      AsciiUpper(static_cast<char>(word[static_cast<UInt32>(k)])))
            ++k;
        if (k == word.size()) return at;
    }
    return std::string::npos;
}

void NormalizeFontName(std::string& name, std::string& style, bool& bold, bool& italic) {
    style.clear();
    if (name.find('+') == 6 && name.size() > 7) name.erase(0, 7);
    std::size_t separator = name.find(',');
    if (separator == std::string::npos || separator == 0) separator = name.find('-');
    if (separator != std::string::npos && separator > 0) style = name.substr(separator + 1);
    if (!style.empty()) {
        const auto has = [&style](const char* word) { return FindIgnoreCase(style, word) != std::string::npos; };
        if (has("Bold") || has("Black") || has("Demi")) bold = true;
        if (has("Italic") || has("Oblique")) italic = true;
        if (bold || italic) name.resize(separator);
    }
    name = Compact(name);
    if (EndsWith(name, "MS")) name.resize(name.size() - 2);
    if (EndsWith(name, "PSMT")) name.resize(name.size() - 4);
    if (FindIgnoreCase(name, "Trebuchet") != std::string::npos) name = "TrebuchetMS";
}

int CollectionSlotOf(StringRef name) noexcept {
    static const char* const kNames[kCollectionSlotCount] = {"identity", "japan1", "japan2", "gb1", "cns1", "korea1"};
    for (int slot = 0; slot < kCollectionSlotCount; ++slot) {
        const StringRef known(kNames[slot]);
        if (name.size() == known.size() && FindIgnoreCase(name, known) == 0) return slot;
    }
    return -1;
}

std::optional<std::string> ResolveFontFile(const std::string& name, const std::vector<std::string>& folders) {
    if (name.empty()) return std::nullopt;
    if (name[0] == '/') return IsRegularFile(name) ? std::optional<std::string>(name) : std::nullopt;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string path = JoinPath(folder, name);
        if (IsRegularFile(path)) return path;
    }
    return std::nullopt;
}

std::vector<std::string> DefaultFontFileFolders() {
    std::vector<std::string> folders;
    auto add = [&folders](const UString& folder) {
        std::string utf8 = folder.ConvertToUtf8();
        if (!utf8.empty() && std::find(folders.begin(), folders.end(), utf8) == folders.end())
            folders.push_back(std::move(utf8));
    };
    add(GetResourcesPath());
    for (const UString& folder : GetResourceSearchPaths()) add(folder);
    return folders;
}

// The registry ------------------------------------------------------------------

bool SubstituteRegistry::EnsureKey(const std::string& key, const ConfiguredFace& face) {
    if (m_table.count(key)) return true;
    if (m_table.size() >= kMaxConfiguredNames) {
        KZR_WARN("names < kMaxConfiguredNames", "Font substitute table is full: %s is not entered", key.c_str());
        return false;
    }
    m_table[key].emplace("Regular", face);
    return true;
}

bool SubstituteRegistry::AddFace(const std::string& key, const std::string& style, const ConfiguredFace& face) {
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    if (!EnsureKey(key, face)) return false;
    m_table[key][style] = face;
    return true;
}

bool SubstituteRegistry::AddSubstituteFaces(const std::string& name, const std::string& path) {
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetFreeTypeLibrary();
    if (!library || !IsRegularFile(path)) return false;
    const auto ft = static_cast<FT_Library>(library->GetHandle());

    std::string given_key = name, given_style;
    bool given_bold = false, given_italic = false;
    NormalizeFontName(given_key, given_style, given_bold, given_italic);

    // The faces are read under the FreeType lock and entered afterwards, so
    // that the table's lock is never held around FreeType.
    std::vector<ScannedFace> faces;
    Int32 best = -1;
    {
        FT::FreeTypeLock lock;
        FT_Face face = nullptr;
        if (FT_New_Face(ft, path.c_str(), -1, &face) != 0) return false;
        const FT_Long count = face->num_faces;
        FT_Done_Face(face);
        if (count <= 0) return false;
        if (count > kMaxFacesPerFontFile)
            KZR_WARN("count <= kMaxFacesPerFontFile", "Font file %s claims %ld faces; the first %d are read",
                     path.c_str(), static_cast<long>(count), kMaxFacesPerFontFile);
        const Int32 faces_read = static_cast<Int32>(std::min<FT_Long>(count, kMaxFacesPerFontFile));
        for (Int32 i = 0; i < faces_read; ++i) {
            if (FT_New_Face(ft, path.c_str(), i, &face) != 0) continue;
            std::string key = face->family_name && *face->family_name ? face->family_name : name;
            std::string style;
            bool bold = false, italic = false;
            NormalizeFontName(key, style, bold, italic);
            const bool is_bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
            const bool is_italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
            bold = bold || is_bold;
            italic = italic || is_italic;
            FT_Done_Face(face);
            style = is_bold && is_italic ? "BoldItalic" : is_bold ? "Bold" : is_italic ? "Italic" : "Regular";
            if (key == given_key) {
                if (best == -1 || (bold == given_bold && italic == given_italic)) best = i;
            }
            faces.push_back({std::move(key), std::move(style), i});
        }
    }

    const UString upath = UString::FromStdStringUtf8(path);
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    for (const ScannedFace& f : faces) {
        const ConfiguredFace entry{upath, f.index};
        if (EnsureKey(f.key, entry)) m_table[f.key][f.style] = entry;
    }
    EnsureKey(name, ConfiguredFace{upath, best == -1 ? 0 : best});
    return true;
}

bool SubstituteRegistry::RegisterSubstituteFile(const std::string& name, const std::string& file,
                                                const std::vector<std::string>& folders) {
    const std::optional<std::string> path = ResolveFontFile(file, folders);
    if (!path) {
        KZR_WARN("path", "Substitute font file %s of %s was not found", file.c_str(), name.c_str());
        return false;
    }
    return AddSubstituteFaces(name, *path);
}

bool SubstituteRegistry::SetCollectionFile(const std::string& collection, const std::string& file,
                                           const std::vector<std::string>& folders) {
    const int slot = CollectionSlotOf(collection);
    if (slot < 0) return false;
    const std::optional<std::string> path = ResolveFontFile(file, folders);
    if (!path) {
        KZR_WARN("path", "Collection font file %s of %s was not found", file.c_str(), collection.c_str());
        return false;
    }
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_collections[static_cast<std::size_t>(slot)] = UString::FromStdStringUtf8(*path);
    return true;
}

std::optional<ConfiguredFace> SubstituteRegistry::Lookup(const std::string& name) const {
    std::string key = name, style;
    bool bold = false, italic = false;
    NormalizeFontName(key, style, bold, italic);
    if (style.empty()) style = "Regular";

    std::shared_lock<std::shared_mutex> lock(m_mutex);
    auto exact = m_table.find(name);
    if (exact != m_table.end()) {
        const StyleMap& styles = exact->second;
        auto it = styles.find(style);
        return it != styles.end() ? it->second : Plain(styles);
    }
    auto keyed = m_table.find(key);
    if (keyed == m_table.end()) return std::nullopt;
    const StyleMap& styles = keyed->second;
    auto it = styles.find(style);
    if (it != styles.end()) return it->second;
    std::vector<const char*> tries;
    if (bold && italic) tries = {"BoldItalic", "Italic", "Bold"};
    else if (bold) tries = {"Bold"};
    else if (italic) tries = {"Italic"};
    for (const char* t : tries) {
        it = styles.find(t);
        if (it != styles.end()) return it->second;
    }
    return Plain(styles);
}

UString SubstituteRegistry::GetCollectionFile(int slot) const {
    if (slot < 0 || slot >= kCollectionSlotCount) return UString();
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_collections[static_cast<std::size_t>(slot)];
}

std::size_t SubstituteRegistry::GetNameCount() const {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_table.size();
}

void SubstituteRegistry::Clear() noexcept {
    std::unique_lock<std::shared_mutex> lock(m_mutex);
    m_table.clear();
    for (UString& file : m_collections) file = UString();
}

// The process-wide registry ------------------------------------------------------

SubstituteRegistry& GetSubstituteRegistry() {
    // Never destroyed: fonts may still ask while other statics go at exit.
    static SubstituteRegistry* const registry = new SubstituteRegistry();
    return *registry;
}

bool RegisterSubstituteFile(const std::string& name, const std::string& file) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    return GetSubstituteRegistry().RegisterSubstituteFile(name, file, DefaultFontFileFolders());
}

bool AddSubstituteFaces(const std::string& name, const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(GetGlobalRecursiveMutex());
    return GetSubstituteRegistry().AddSubstituteFaces(name, path);
}

ConfiguredSubstitute LookupConfiguredSubstitute(const std::string& name) {
    ConfiguredSubstitute result;
    if (std::optional<ConfiguredFace> face = GetSubstituteRegistry().Lookup(name)) {
        result.found = true;
        result.path = face->path;
        result.index = face->index;
    }
    return result;
}

UString GetConfiguredCollectionFile(int slot) { return GetSubstituteRegistry().GetCollectionFile(slot); }

}  // namespace kzr::PDF
