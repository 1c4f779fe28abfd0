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
#include <memory>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class JSONOptionsBase;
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
    JSONOptionsBase& GetOptions() const noexcept { return *m_opts; }

protected:
    // With no set given, an empty one is made and owned.
    explicit KeyedOptionSet(JSONOptionsBase* options);
    ~KeyedOptionSet();

    bool ReadBool(StringRef key, bool absent) const;
    // Null when absent; a present empty text is a non-null empty view.
    StringRef ReadString(StringRef key) const;

    std::unique_ptr<JSONOptionsBase> m_owned;
    JSONOptionsBase* m_opts;
    FlexVector<FlexString> m_keys;
};

class AppearanceRefreshOptions : public KeyedOptionSet {
public:
    explicit AppearanceRefreshOptions(JSONOptionsBase* options = nullptr) : KeyedOptionSet(options) {}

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

class XFDFExportOptions : public KeyedOptionSet {
public:
    explicit XFDFExportOptions(JSONOptionsBase* options = nullptr) : KeyedOptionSet(options) {}

    bool GetWriteAnnotationAppearance() const;  // false when absent
    bool GetWriteImagedata() const;             // true when absent
};

class MergeXFDFOptions : public KeyedOptionSet {
public:
    explicit MergeXFDFOptions(JSONOptionsBase* options = nullptr) : KeyedOptionSet(options) {}

    bool GetForce() const;                   // false when absent
    bool GetUseNonStandardRotation() const;  // false when absent
};

}  // namespace kzr::PDF
