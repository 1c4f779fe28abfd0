#include "PDF/AnnotOptions.h"

#include <algorithm>
#include <cstring>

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

bool KeyedOptionSet::ReadBool(StringRef key, bool absent) const {
    if (!HasKey(key)) return absent;
    OptionValue value;
    m_opts->GetValue(key, value);
    return GetBool(value);
}

StringRef KeyedOptionSet::ReadString(StringRef key) const {
    if (!HasKey(key)) return StringRef();
    OptionValue value;
    m_opts->GetValue(key, value);
    const StringRef text = GetString(value);
    if (text.data()) return text;
    return StringRef(kAnnotOptionsEmptyText, kAnnotOptionsEmptyText);
}

bool AppearanceRefreshOptions::GetUseRoundedCorners() const { return ReadBool("UseRoundedCorners", false); }
bool AppearanceRefreshOptions::GetBackgroundOnly() const { return ReadBool("BackgroundOnly", false); }
bool AppearanceRefreshOptions::GetActiveOnly() const { return ReadBool("ActiveOnly", false); }
StringRef AppearanceRefreshOptions::GetStateToRefresh() const { return ReadString("StateToRefresh"); }
bool AppearanceRefreshOptions::GetRefreshExisting() const { return ReadBool("RefreshExisting", true); }
bool AppearanceRefreshOptions::GetUseNonStandardRotation() const { return ReadBool("UseNonStandardRotation", false); }

bool XFDFExportOptions::GetWriteAnnotationAppearance() const { return ReadBool("WriteAnnotationAppearance", false); }
bool XFDFExportOptions::GetWriteImagedata() const { return ReadBool("WriteImagedata", true); }

bool MergeXFDFOptions::GetForce() const { return ReadBool("Force", false); }
bool MergeXFDFOptions::GetUseNonStandardRotation() const { return ReadBool("UseNonStandardRotation", false); }

}  // namespace kzr::PDF
