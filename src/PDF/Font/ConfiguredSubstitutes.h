#pragma once
// Font files that the user names for fonts a PDF does not embed, and for the
// CID character collections: the configured-substitute table (font name to
// style to font file and face index) and the six collection files. The
// configuration file fills them at start-up (SubstConfigReader.h and
// PDF/Startup/NorvanceConfig.h); the font layer asks them before the
// substitution chain.
//
// Names are keyed by NormalizeFontName, so the spellings of one family
// (ABCDEF+Arial,BoldItalic, Arial-BoldItalicMT, Arial Bold) meet; a name is
// also entered as registered, and that entry answers first.
//
// File names are taken as paths and handed to open() and FreeType only,
// never to a shell or to fontconfig's configuration. A relative name is
// looked for in the given folders, in order, and never in the current
// folder. Only regular files are taken (a FIFO or a device would hang the
// start-up). Entries are never removed; the table is bounded by
// SubstituteLimits.h. Registration and look-up may run on any threads: the
// table has its own reader/writer lock, taken after every other lock.
#include <array>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UString.h"

namespace kzr::PDF {

// The index of the first case-insensitive occurrence of word in text (ASCII
// letters compared after upper-casing), 0 for an empty word, or npos when it
// is absent or the text is empty.
std::size_t FindIgnoreCase(StringRef text, StringRef word) noexcept;

// The key and style of a font name: a subset prefix is dropped, the text
// after the first ',' (else '-') is the style, and when that style names
// bold or italic (or the caller preset either flag) it is cut off; the rest
// keeps letters, digits and '_' (a dropped character makes the next letter
// capital) in at most 31 bytes; a trailing "MS", then "PSMT", is dropped,
// and every Trebuchet is "TrebuchetMS". The flags are only ever set.
void NormalizeFontName(std::string& name, std::string& style, bool& bold, bool& italic);

// The collection slots, in the order of the configuration's names.
enum CollectionSlot : int {
    e_collection_identity = 0,
    e_collection_japan1 = 1,
    e_collection_japan2 = 2,
    e_collection_gb1 = 3,
    e_collection_cns1 = 4,
    e_collection_korea1 = 5,
};
constexpr int kCollectionSlotCount = 6;
// The slot of a collection name in any case ("Japan1"), or -1.
int CollectionSlotOf(StringRef name) noexcept;

struct ConfiguredFace {
    UString path;
    Int32 index = 0;
};

// A file name as given, made a path: an absolute name when it names a
// regular file, else the first folder (in order) holding a regular file of
// that relative name; nullopt when none does.
std::optional<std::string> ResolveFontFile(const std::string& name, const std::vector<std::string>& folders);
// The folders relative names resolve against by default: the resource path
// and the resource search list of the path registry.
std::vector<std::string> DefaultFontFileFolders();

class SubstituteRegistry {
public:
    SubstituteRegistry() = default;
    SubstituteRegistry(const SubstituteRegistry&) = delete;
    SubstituteRegistry& operator=(const SubstituteRegistry&) = delete;

    // Enters every face of the font file at path under its normalised family
    // and style, and the name itself (as given) when it has no entry yet,
    // answering the face whose family and style match the name best. False
    // when the path is no regular file, FreeType cannot open it, it has no
    // faces, or the process-wide FreeType library is not there.
    bool AddSubstituteFaces(const std::string& name, const std::string& path);
    // Resolves file against folders, then AddSubstituteFaces; false when
    // nothing resolves or the registration fails.
    bool RegisterSubstituteFile(const std::string& name, const std::string& file,
                                const std::vector<std::string>& folders);
    // Sets the collection file of a collection name (any case) to file,
    // resolved against folders; false (and nothing changes) for an unknown
    // collection or a file that does not resolve.
    bool SetCollectionFile(const std::string& collection, const std::string& file,
                           const std::vector<std::string>& folders);

    // The configured face of a font name: the entry of the name as given,
    // else of its key; the name's style, else by its bold and italic flags,
    // else the entry's first style.
    std::optional<ConfiguredFace> Lookup(const std::string& name) const;
    // A collection file, empty when none is set (or the slot is out of range).
    UString GetCollectionFile(int slot) const;
    std::size_t GetNameCount() const;
    // Terminate: every entry and collection file goes.
    void Clear() noexcept;

    // Enters one face under a key and style, creating the key (its first
    // face also answers "Regular"); false when the table is full.
    bool AddFace(const std::string& key, const std::string& style, const ConfiguredFace& face);

private:
    using StyleMap = std::map<std::string, ConfiguredFace>;
    // Creates the key with {"Regular": face} unless it exists; false when full.
    bool EnsureKey(const std::string& key, const ConfiguredFace& face);

    mutable std::shared_mutex m_mutex;
    std::map<std::string, StyleMap> m_table;
    std::array<UString, kCollectionSlotCount> m_collections;
};

// The process-wide registry, made empty on first use and kept for the life
// of the process; terminate empties it, so that a configuration loaded for
// one initialisation does not outlive it.
SubstituteRegistry& GetSubstituteRegistry();

// The operations on the process-wide registry, relative file names resolved
// against DefaultFontFileFolders(). Registration runs under the toolkit's
// global lock.
bool RegisterSubstituteFile(const std::string& name, const std::string& file);
bool AddSubstituteFaces(const std::string& name, const std::string& path);

struct ConfiguredSubstitute {
    bool found = false;
    UString path;
    Int32 index = 0;
};
ConfiguredSubstitute LookupConfiguredSubstitute(const std::string& name);
// The collection file of a slot (CollectionSlot), empty when none is set.
UString GetConfiguredCollectionFile(int slot);

}  // namespace kzr::PDF
