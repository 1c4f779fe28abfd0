#pragma once
// The option sets of an appearance refresh (AppearanceRefreshOptions), of
// the XFDF export (XFDFExportOptions) and of the XFDF merge
// (MergeXFDFOptions): typed readers over a kzr::JSONOptionsBase.
//
// Whether a setting was given is decided by the wrapper's own list of present
// keys, never by asking the set: an absent key reads as the setting's fixed
// default, a present one is converted strictly and a value of another JSON
// kind fails ("value must be a bool", "value must be a string"). Keys compare
// as bytes (no case folding, no trimming).
//
// A wrapper made over a caller's set lists that set's keys at once, which is
// the set's first read: puts made on the set afterwards are not seen. The set
// must outlive the wrapper. One thread at a time per wrapper and its set.
//
// The refresh setters write the set and also keep the value they wrote: a
// set that has been read once shows no later puts, and the readers take a
// value written through the wrapper before the set's own.
#include <memory>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class JSONOptionsBase;
struct OptionValue;
}  // namespace kzr

namespace kzr::PDF {

// The first item in [first, last) whose text equals key, else last.
const FlexString* FindOptionKey(const FlexString* first, const FlexString* last, StringRef key) noexcept;
// As above with a NUL-terminated key; a null pointer is the empty key.
const FlexString* FindOptionKey(const FlexString* first, const FlexString* last, const char* key) noexcept;

// The part the three wrappers share: the set in use and its present keys.
class KeyedOptionSet {
public:
    KeyedOptionSet(const KeyedOptionSet&) = delete;
    KeyedOptionSet& operator=(const KeyedOptionSet&) = delete;

    // The present keys, sorted by bytes.
    const FlexVector<FlexString>& GetPresentKeys() const noexcept { return m_keys; }
    bool HasKey(StringRef key) const noexcept;
    // The same answer by binary search of the sorted keys.
    bool HasSortedKey(StringRef key) const noexcept;
    // Adds the key to the present keys (once); the set is not written.
    void RecordKey(StringRef key);
    JSONOptionsBase& GetOptions() const noexcept { return *m_opts; }

protected:
    // With no set given, an empty one is made and owned.
    explicit KeyedOptionSet(JSONOptionsBase* options);
    ~KeyedOptionSet();

    bool ReadBool(StringRef key, bool absent) const;
    // Null when absent; a present empty text is a non-null empty view.
    StringRef ReadString(StringRef key) const;
    // A present key whose value is not a JSON Boolean fails with message
    // (condition "type.m_val_type == kJsonBool") from source and function.
    void RequireBoolWhenSet(StringRef key, const char* source, const char* function, const char* message) const;

    // Records the key, writes the set and keeps the value for the readers.
    void WriteBool(StringRef key, bool value);
    void WriteString(StringRef key, StringRef value);

    std::unique_ptr<JSONOptionsBase> m_owned;
    JSONOptionsBase* m_opts;
    FlexVector<FlexString> m_keys;

private:
    struct WrittenValue {
        std::string key;
        bool is_string = false;
        bool flag = false;
        std::string text;
    };
    // The value last written through the wrapper under key, as the set
    // would give it; false when none was.
    bool ReadWritten(StringRef key, OptionValue& value) const;
    WrittenValue& Written(StringRef key);

    std::vector<WrittenValue> m_written;
};

class AppearanceRefreshOptions : public KeyedOptionSet {
public:
    // The values of the known refresh keys present are fetched, but nothing
    // is rejected: a value of the wrong kind fails only when read.
    explicit AppearanceRefreshOptions(JSONOptionsBase* options = nullptr);

    // Setters record the key, then write the set; they return *this.
    AppearanceRefreshOptions& SetBool(StringRef key, bool value);
    AppearanceRefreshOptions& SetUseNonStandardRotation(bool value);
    // A null state stores the empty text.
    AppearanceRefreshOptions& SetStateToRefresh(const char* state);

    bool GetUseRoundedCorners() const;  // false when absent
    bool GetBackgroundOnly() const;     // false when absent
    bool GetActiveOnly() const;         // false when absent
    // Null when absent (the generator then takes the current state). The
    // text belongs to the set. A present empty text is a non-null view built
    // from begin and end: a StringRef copy normalises it to null, so callers
    // that pass it on test HasKey("StateToRefresh") instead.
    StringRef GetStateToRefresh() const;
    bool GetRefreshExisting() const;         // true when absent
    bool GetUseNonStandardRotation() const;  // false when absent

    // Where the generators write; null for the annotation itself.
    SDF::Obj* GetRefreshTarget() const noexcept { return m_refresh_target; }
    void SetRefreshTarget(SDF::Obj* target) noexcept { m_refresh_target = target; }

private:
    SDF::Obj* m_refresh_target = nullptr;
};

// The name the appearance generators use.
using RefreshOptions = AppearanceRefreshOptions;

// Both XFDF classes fail while built ("Wrong <key> Type!") when a key they
// know holds anything but a Boolean.
class XFDFExportOptions : public KeyedOptionSet {
public:
    explicit XFDFExportOptions(JSONOptionsBase* options = nullptr);

    bool GetWriteAnnotationAppearance() const;  // false when absent
    bool GetWriteImagedata() const;             // false when absent
};

class MergeXFDFOptions : public KeyedOptionSet {
public:
    explicit MergeXFDFOptions(JSONOptionsBase* options = nullptr);

    bool GetForce() const;                   // false when absent
    bool GetUseNonStandardRotation() const;  // false when absent
};

}  // namespace kzr::PDF
