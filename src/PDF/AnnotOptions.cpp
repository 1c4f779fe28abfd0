#include "PDF/AnnotOptions.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Common/Options/JSONOptionsBase.h"

namespace kzr::PDF {

namespace {
// The bytes a present empty text points at, so that it differs from absent.
constexpr char kAnnotOptionsEmptyText[1] = {'\0'};
}  // namespace

const FlexString* FindOptionKey(const FlexString* first, const FlexString* last, StringRef key) noexcept {
    for (; first != last; ++first) {
        if (CompareToRef(*first, key) == 0) return first;
    }
    return last;
}

const FlexString* FindOptionKey(const FlexString* first, const FlexString* last, const char* key) noexcept {
    return FindOptionKey(first, last, StringRef(key, key ? static_cast<UInt32>(std::strlen(key)) : 0));
}

KeyedOptionSet::KeyedOptionSet(JSONOptionsBase* options) {
    if (!options) {
        m_owned = std::make_unique<JSONOptionsBase>();
        m_opts = m_owned.get();
        return;
    }
    m_opts = options;
    for (const StringRef key : m_opts->GetKeys()) m_keys.PushBack(FlexString(key));
    std::sort(m_keys.begin(), m_keys.end(),
              [](const FlexString& a, const FlexString& b) { return CompareToRef(a, b.AsStringRef()) < 0; });
    // A key written twice is one setting.
    FlexString* kept = std::unique(m_keys.begin(), m_keys.end(), [](const FlexString& a, const FlexString& b) {
        return CompareToRef(a, b.AsStringRef()) == 0;
    });
    m_keys.Resize(static_cast<UInt32>(kept - m_keys.begin()));
}

KeyedOptionSet::~KeyedOptionSet() = default;

bool KeyedOptionSet::HasKey(StringRef key) const noexcept {
    return FindOptionKey(m_keys.begin(), m_keys.end(), key) != m_keys.end();
}

bool KeyedOptionSet::HasSortedKey(StringRef key) const noexcept {
    const FlexString* found = std::lower_bound(m_keys.begin(), m_keys.end(), key,
                                               [](const FlexString& a, StringRef b) { return CompareToRef(a, b) < 0; });
    return found != m_keys.end() && CompareToRef(*found, key) == 0;
}

void KeyedOptionSet::RecordKey(StringRef key) {
    if (HasSortedKey(key)) return;
    m_keys.PushBack(FlexString(key));
    std::sort(m_keys.begin(), m_keys.end(),
              [](const FlexString& a, const FlexString& b) { return CompareToRef(a, b.AsStringRef()) < 0; });
}

void KeyedOptionSet::RequireBoolWhenSet(StringRef key, const char* source, const char* function,
                                        const char* message) const {
    if (!HasSortedKey(key)) return;
    OptionValue value;
    m_opts->GetValue(key, value);
    if (value.m_val_type != kJsonBool) {
        Common::ReportText({"type.m_val_type == kJsonBool", __LINE__, source, function}, message);
    }
}

KeyedOptionSet::WrittenValue& KeyedOptionSet::Written(StringRef key) {
    for (WrittenValue& written : m_written) {
        if (StringRef(written.key.data(), static_cast<UInt32>(written.key.size())) == key) return written;
    }
    m_written.push_back(WrittenValue{key.ToString()});
    return m_written.back();
}

bool KeyedOptionSet::ReadWritten(StringRef key, OptionValue& value) const {
    for (const WrittenValue& written : m_written) {
        if (!(StringRef(written.key.data(), static_cast<UInt32>(written.key.size())) == key)) continue;
        if (written.is_string) {
            value.m_val_type = kJsonString;
            value.m_value.m_chars = written.text.data();
            value.m_value.m_string_length = static_cast<UInt32>(written.text.size());
        } else {
            value.m_val_type = kJsonBool;
            value.m_value.m_bool = written.flag;
        }
        return true;
    }
    return false;
}

void KeyedOptionSet::WriteBool(StringRef key, bool value) {
    RecordKey(key);
    m_opts->PutBool(key, value);
    WrittenValue& written = Written(key);
    written.is_string = false;
    written.flag = value;
}

void KeyedOptionSet::WriteString(StringRef key, StringRef value) {
    RecordKey(key);
    m_opts->PutString(key, value);
    WrittenValue& written = Written(key);
    written.is_string = true;
    written.text = value.ToString();
}

bool KeyedOptionSet::ReadBool(StringRef key, bool absent) const {
    if (!HasKey(key)) return absent;
    OptionValue value;
    if (!ReadWritten(key, value)) m_opts->GetValue(key, value);
    return GetBool(value);
}

StringRef KeyedOptionSet::ReadString(StringRef key) const {
    if (!HasKey(key)) return StringRef();
    OptionValue value;
    if (!ReadWritten(key, value)) m_opts->GetValue(key, value);
    const StringRef text = GetString(value);
    if (text.data()) return text;
    return StringRef(kAnnotOptionsEmptyText, kAnnotOptionsEmptyText);
}

AppearanceRefreshOptions::AppearanceRefreshOptions(JSONOptionsBase* options) : KeyedOptionSet(options) {
    // The keys the framework and generators know, sorted; "ActiveOnly" is
    // set by the entry points and not among them.
    static constexpr const char* kKnownRefreshKeys[] = {"BackgroundOnly", "RefreshExisting", "StateToRefresh",
                                                        "UseNonStandardRotation", "UseRoundedCorners"};
    for (const char* key : kKnownRefreshKeys) {
        if (!HasSortedKey(key)) continue;
        OptionValue value;
        m_opts->GetValue(key, value);
    }
}

AppearanceRefreshOptions& AppearanceRefreshOptions::SetBool(StringRef key, bool value) {
    WriteBool(key, value);
    return *this;
}

AppearanceRefreshOptions& AppearanceRefreshOptions::SetUseNonStandardRotation(bool value) {
    return SetBool("UseNonStandardRotation", value);
}

AppearanceRefreshOptions& AppearanceRefreshOptions::SetStateToRefresh(const char* state) {
    WriteString("StateToRefresh", StringRef(state ? state : "", state ? static_cast<UInt32>(std::strlen(state)) : 0));
    return *this;
}

bool AppearanceRefreshOptions::GetUseRoundedCorners() const { return ReadBool("UseRoundedCorners", false); }
bool AppearanceRefreshOptions::GetBackgroundOnly() const { return ReadBool("BackgroundOnly", false); }
bool AppearanceRefreshOptions::GetActiveOnly() const { return ReadBool("ActiveOnly", false); }
StringRef AppearanceRefreshOptions::GetStateToRefresh() const { return ReadString("StateToRefresh"); }
bool AppearanceRefreshOptions::GetRefreshExisting() const { return ReadBool("RefreshExisting", true); }
bool AppearanceRefreshOptions::GetUseNonStandardRotation() const { return ReadBool("UseNonStandardRotation", false); }

XFDFExportOptions::XFDFExportOptions(JSONOptionsBase* options) : KeyedOptionSet(options) {
    RequireBoolWhenSet("WriteAnnotationAppearance", "FDF/XFDFExportOptions", "XFDFExportOptions",
                       "Wrong WriteAnnotationAppearance Type!");
    RequireBoolWhenSet("WriteImagedata", "FDF/XFDFExportOptions", "XFDFExportOptions",
                       "Wrong WriteImagedata Type!");
}

MergeXFDFOptions::MergeXFDFOptions(JSONOptionsBase* options) : KeyedOptionSet(options) {
    RequireBoolWhenSet("Force", "PDF/MergeXFDFOptions", "MergeXFDFOptions",
                       "Wrong Force Type!");
    RequireBoolWhenSet("UseNonStandardRotation", "PDF/MergeXFDFOptions", "MergeXFDFOptions",
                       "Wrong UseNonStandardRotation Type!");
}

bool XFDFExportOptions::GetWriteAnnotationAppearance() const { return ReadBool("WriteAnnotationAppearance", false); }
bool XFDFExportOptions::GetWriteImagedata() const { return ReadBool("WriteImagedata", false); }

bool MergeXFDFOptions::GetForce() const { return ReadBool("Force", false); }
bool MergeXFDFOptions::GetUseNonStandardRotation() const { return ReadBool("UseNonStandardRotation", false); }

}  // namespace kzr::PDF
