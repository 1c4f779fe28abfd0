/*
 * Answers look-ups in constant tables and guards one small table that can change. The colour words
 * and the bit-expansion bytes are fixed at compile time. The enum names are loaded on the first
 * request for any of them: each table's rows go into a registry and into a mapper, both are closed
 * to further entries, and later calls just return references to them. The settings paths are read
 * and written under a mutex that lives beside them.
 */
#include "Common/StartupConstants.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Common/EnumIDRegistry.h"
#include "Common/EnumNameTables.h"
#include "Common/Exception.h"

namespace kzr {

// Colour-name patterns -------------------------------------------------------------

namespace {

constexpr const char* kColorNamePatterns[kColorNamePatternCount] = {
    "red", "green", "white", "blue", "magenta", "yellow", "cyan", "black",
};

// The patterns are plain words: matching one is comparing the whole text
// with it, ASCII letters in either case.
bool EqualsIgnoringAsciiCase(StringRef text, const char* word) noexcept {
    const UInt32 n = static_cast<UInt32>(std::strlen(word));
    if (text.size() != n) return false;
    for (UInt32 i = 0; i < n; ++i) {
        char c = text.data()[i];
        // Only the text is folded, so the word passed in must already be in lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

}  // namespace

const char* GetColorNamePattern(UInt32 index) noexcept {
    return index < kColorNamePatternCount ? kColorNamePatterns[index] : nullptr;
}

bool ColorNamePatternMatches(UInt32 index, StringRef text) {
    if (index >= kColorNamePatternCount) return false;
    return EqualsIgnoringAsciiCase(text, kColorNamePatterns[index]);
}

// Tries the patterns in table order through ColorNamePatternMatches, so "Blue" gives 3 and "blue "
// gives -1, as the lengths differ.
int FindColorNamePattern(StringRef text) {
    for (UInt32 i = 0; i < kColorNamePatternCount; ++i) {
        if (ColorNamePatternMatches(i, text)) return static_cast<int>(i);
    }
    return -1;
}

// Bit expansion ---------------------------------------------------------------------

namespace {

// The 16 bytes of an entry are the 8 expanded pixels written twice. In table 0, byte 0xA0 gives
// 255, 0, 255, 0, 0, 0, 0, 0 and then the same eight again.
struct BitExpansionTables {
    UInt8 table[4][256][16];
    constexpr BitExpansionTables() : table() {
        constexpr UInt8 kPairs[4][2] = {{255, 0}, {0, 255}, {1, 0}, {0, 1}};
        for (int t = 0; t < 4; ++t) {
            for (int byte = 0; byte < 256; ++byte) {
                for (int bit = 0; bit < 8; ++bit) {
                    // Bit 0 of the loop is the most significant bit of the byte, so the leftmost
                    // pixel comes first in the entry.
                    const bool set = (byte >> (7 - bit)) & 1;
                    const UInt8 v = set ? kPairs[t][0] : kPairs[t][1];
                    table[t][byte][bit] = v;
                    table[t][byte][bit + 8] = v;
                }
            }
        }
    }
};

// Being constexpr, the 16384 bytes are constant data and no code runs at start-up to fill them.
constexpr BitExpansionTables kBitExpansion;

}  // namespace

const BitExpansionTable& GetBitExpansionTable(BitExpansion which) noexcept {
    // The mask keeps any value cast to the enum within the four tables.
    return kBitExpansion.table[static_cast<UInt8>(which) & 3];
}

// Enum-name registry ------------------------------------------------------------------

struct EnumNameRegistry::Impl {
    // The name is kept as a pointer with its length measured once, so comparisons during sorting
    // and searching need no strlen.
    struct Entry {
        Int32 value;
        const char* name;
        UInt32 length;
    };
    std::vector<Entry> by_value;
    // Empty until Finish fills it; Register adds to by_value alone.
    std::vector<Entry> by_name;
};

EnumNameRegistry::EnumNameRegistry() : m_impl(new Impl) {}

EnumNameRegistry::~EnumNameRegistry() { delete m_impl; }

void EnumNameRegistry::Register(Int32 value, const char* name) {
    // An entry added after Finish would sit outside the sorted order that the binary searches rely
    // on, and would be absent from by_name.
    KZR_VERIFY(!m_finished, "An enum-name registry takes no registration after it is finished");
    KZR_VERIFY(name != nullptr, "An enum name may not be null");
    const StringRef text(name);
    m_impl->by_value.push_back(Impl::Entry{value, name, text.size()});
}

void EnumNameRegistry::Finish() {
    // A second call changes nothing.
    if (m_finished) return;
    auto& by_value = m_impl->by_value;
    // Stable sorts, so the first registration of a value or name is found.
    std::stable_sort(by_value.begin(), by_value.end(),
                     [](const Impl::Entry& a, const Impl::Entry& b) { return a.value < b.value; });
    m_impl->by_name = by_value;
    std::stable_sort(m_impl->by_name.begin(), m_impl->by_name.end(), [](const Impl::Entry& a, const Impl::Entry& b) {
        return StringRef(a.name, a.length) < StringRef(b.name, b.length);
    });
    m_finished = true;
}

// Counts registrations, so a value registered twice counts twice. It also works before Finish.
UInt32 EnumNameRegistry::GetCount() const noexcept { return static_cast<UInt32>(m_impl->by_value.size()); }

const char* EnumNameRegistry::FindName(Int32 value) const noexcept {
    // Until Finish has sorted the entries a binary search would be meaningless, so nothing is
    // found.
    if (!m_finished) return nullptr;
    const auto& v = m_impl->by_value;
    auto it = std::lower_bound(v.begin(), v.end(), value,
                               [](const Impl::Entry& e, Int32 x) { return e.value < x; });
    // lower_bound gives the first entry whose value is not less than the one sought, which may be
    // a larger one or the end; hence both checks.
    return it != v.end() && it->value == value ? it->name : nullptr;
}

bool EnumNameRegistry::FindValue(StringRef name, Int32& value) const noexcept {
    if (!m_finished) return false;
    const auto& v = m_impl->by_name;
    auto it = std::lower_bound(v.begin(), v.end(), name,
                               [](const Impl::Entry& e, StringRef x) { return StringRef(e.name, e.length) < x; });
    if (it == v.end() || !(StringRef(it->name, it->length) == name)) return false;
    // The output is written on success only; after a false return the caller's variable still
    // holds what it held.
    value = it->value;
    return true;
}

namespace {

// Built once, on first use, from the generated rows.
struct StartupEnumNames {
    EnumNameRegistry tables[kEnumNameTableCount];
    SimpleEnumMapper mappers[kEnumNameTableCount];
    StartupEnumNames() {
        for (UInt32 t = 0; t < kEnumNameTableCount; ++t) {
            RegisterEnumNameRows(t, tables[t]);
            tables[t].Finish();
            // The mapper takes its rows between Initialize and Finalize; the registry beside it
            // needs only Finish.
            mappers[t].Initialize();
            RegisterEnumNameRows(t, mappers[t]);
            mappers[t].Finalize();
        }
    }
};

const StartupEnumNames& GetStartupEnumNames(EnumNameTable which) {
    const UInt32 index = static_cast<UInt32>(which);
    // Checked before the static is reached, so a bad index throws without building the tables. The
    // callers index their arrays with the same value and rely on this check.
    KZR_VERIFY(index < kEnumNameTableCount, "No enum-name table %u", index);
    // The language makes this initialization run once even when threads race to it. If it throws,
    // the next call tries again.
    static const StartupEnumNames all;
    return all;
}

}  // namespace

const EnumNameRegistry& GetEnumNames(EnumNameTable which) {
    return GetStartupEnumNames(which).tables[static_cast<UInt32>(which)];
}

const SimpleEnumMapper& GetEnumMapper(EnumNameTable which) {
    return GetStartupEnumNames(which).mappers[static_cast<UInt32>(which)];
}

// Settings-file table ------------------------------------------------------------------

namespace {

struct SettingsFiles {
    std::mutex mutex;
    UString paths[kSettingsFileCount];
};

SettingsFiles& GetSettingsFiles() {
    // Made on first use, so it is ready even for a caller that runs during the start-up of another
    // source file.
    static SettingsFiles files;
    return files;
}

}  // namespace

UString GetSettingsFile(UInt32 index) {
    KZR_VERIFY(index < kSettingsFileCount, "No settings file %u", index);
    SettingsFiles& files = GetSettingsFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    // The returned string is made while the lock is still held, so a concurrent SetSettingsFile
    // cannot change the path halfway through.
    return files.paths[index];
}

void SetSettingsFile(UInt32 index, const UString& path) {
    KZR_VERIFY(index < kSettingsFileCount, "No settings file %u", index);
    SettingsFiles& files = GetSettingsFiles();
    std::lock_guard<std::mutex> lock(files.mutex);
    files.paths[index] = path;
}

}  // namespace kzr
