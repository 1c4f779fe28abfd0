#pragma once
// Constant tables and small process-wide objects that several modules read:
// the characters replaced in safe file names, the colour-name patterns of
// number formats, the bit-expansion tables of 1-bit image rows, the
// enum-name tables of annotations and actions, the names of the
// recently-used cache, the rich-text body prefix, the EMF constants and the
// settings-file table.
//
// The tables are constant data; the enum-name registries are built on first
// use (thread-safe, once), so nothing here costs start-up time. Only the settings-file table changes, under its own
// mutex. Nothing throws except where a function says so.
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/UString.h"

namespace kzr {

class SimpleEnumMapper;

// Safe file names: each run of these characters becomes one "_" (question
// mark, percent, asterisk, colon, vertical bar, double quote, less-than,
// greater-than, full stop, space, backslash, slash).
inline constexpr char kSafeFileNameCharacters[] = "?%*:|\"<>. \\/";
inline constexpr Unicode kSafeFileNameReplacement = '_';
// Longest safe name in UTF-16 units; longer ones are hashed.
inline constexpr UInt32 kSafeFileNameMaxLength = 100;

// Colour-name patterns of number-format colour sections, in this order: red,
// green, white, blue, magenta, yellow, cyan, black. Each is a plain word; a
// text matches it when it is that word with ASCII letters in any case.
inline constexpr UInt32 kColorNamePatternCount = 8;
// The pattern text; null for an index past the end.
const char* GetColorNamePattern(UInt32 index) noexcept;
// Whether the whole text matches the pattern (false past the end).
bool ColorNamePatternMatches(UInt32 index, StringRef text);
// The index of the first pattern that matches the whole text, or -1.
int FindColorNamePattern(StringRef text);

// Bit expansion of 1-bit image rows: each of the 256 entries holds, twice,
// the eight bytes given by the index's bits from the most significant on, a
// set bit giving the first value of the table's pair, a clear bit the second.
enum class BitExpansion : UInt8 {
    k255_0 = 0,  // set 255, clear 0
    k0_255 = 1,
    k1_0 = 2,
    k0_1 = 3,
};
using BitExpansionTable = UInt8[256][16];
const BitExpansionTable& GetBitExpansionTable(BitExpansion which) noexcept;

// Maps integer values to names and back. Filled by Register, then fixed by
// Finish; look-ups work only after Finish. A value or name registered twice
// keeps its first registration.
class EnumNameRegistry {
public:
    EnumNameRegistry();
    ~EnumNameRegistry();
    EnumNameRegistry(const EnumNameRegistry&) = delete;
    EnumNameRegistry& operator=(const EnumNameRegistry&) = delete;

    // Throws kzr::Common::Exception after Finish. The name must outlive the
    // registry (the tables register string literals).
    void Register(Int32 value, const char* name);
    void Finish();
    bool IsFinished() const noexcept { return m_finished; }
    UInt32 GetCount() const noexcept;

    // The name of a value, or null when the value has none.
    const char* FindName(Int32 value) const noexcept;
    // The value of a name (exact bytes); false when the name is unknown.
    bool FindValue(StringRef name, Int32& value) const noexcept;

private:
    struct Impl;
    Impl* m_impl;
    bool m_finished = false;
};

enum class EnumNameTable : UInt8 {
    kAnnotationType = 0,
    kActionType = 1,
    kLineEnding = 2,
    kRubberStamp = 3,
    kTextAnnotIcon = 4,
    kFileAttachmentIcon = 5,
};
inline constexpr UInt32 kEnumNameTableCount = 6;
// The finished registry of a table, built on first use.
const EnumNameRegistry& GetEnumNames(EnumNameTable which);
// The finalized mapper of a table (Common/EnumIDRegistry.h: unknown names
// give the table's "Unknown" value, unknown values the text "Unknown"),
// built with the registry above. An index past the end throws
// kzr::Common::Exception.
const SimpleEnumMapper& GetEnumMapper(EnumNameTable which);

// The recently-used bitmap cache: its folder, record and lock file names,
// its own name, its tag and its fraction text.
inline constexpr char kRecentlyUsedCacheFolder[] = "recently_used_cache";
inline constexpr char kRecentlyUsedRecordFile[] = "record.kzr";
inline constexpr char kRecentlyUsedLockFile[] = ".lock.kzr";
inline constexpr char kRecentlyUsedName[] = "RecentlyUsed";
inline constexpr char kRecentlyUsedTag[] = "DT_50";
inline constexpr char kRecentlyUsedFraction[] = "0.35";

// The start of a rich-text body, up to the end of the body's attributes
// (the ">" is the writer's).
inline constexpr char kRichTextBodyPrefix[] =
    "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\""
    " xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\""
    " xfa:APIVersion=\"Acrobat:10.1.3\" xfa:spec=\"2.0.2\"";

// EMF conversion.
inline constexpr double kEmfPi = 3.141592653589793;
inline constexpr double kEmfDefaultColor[4] = {1.0, 0.0, 0.0, 0.0};

// The settings-file table: six paths, empty until the font-substitution
// configuration sets them. An index past the end throws
// kzr::Common::Exception.
inline constexpr UInt32 kSettingsFileCount = 6;
UString GetSettingsFile(UInt32 index);
void SetSettingsFile(UInt32 index, const UString& path);

}  // namespace kzr
