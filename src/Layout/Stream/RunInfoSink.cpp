/*
 * Buffers the reports and keyed text lists of a layout run and turns them into JSON through
 * m_json. Incoming texts are copied into m_strings, so the stored references stay valid until the
 * sink is destroyed. Keys are indexed twice over m_groups, in a short unsorted list of recent ones
 * and in a sorted list searched by bisection; FindGroup consults both and merges them when the
 * recent list grows. GetResult drains messages and group items but keeps keys and groups for later
 * use.
 */
#include "Layout/Stream/RunInfoSink.h"

#include <algorithm>
#include <cstring>

#include "Common/Allocators.h"
#include "Common/FormatArg.h"
#include "Common/JsonSerializer.h"
#include "Common/SlabPool.h"
#include "Common/StringStream.h"

namespace kzr::Layout {

namespace {

// Byte order, a key before its extensions; embedded zero bytes compare as bytes.
bool KeyLess(StringRef a, StringRef b) noexcept {
    // "ab" sorts before "abc": they are equal over the 2 common bytes, so the shorter wins. With
    // no common bytes memcmp is skipped, as an empty reference may carry a null pointer.
    const UInt32 common = std::min(a.size(), b.size());
    const int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

constexpr size_t kRecentKeys = 8;

}  // namespace

RunInfoSink::RunInfoSink()
    : m_json(std::make_unique<JsonSerializer>(true, false, true)),
      m_strings(std::make_unique<SlabAllocator>(4096)) {
    m_recent_keys.reserve(kRecentKeys);
    SetImpl(*m_json);
}

// Detaches the base from m_json while it still exists; members are destroyed after this body.
RunInfoSink::~RunInfoSink() { ClearImpl(); }

StringRef RunInfoSink::Keep(StringRef text) { return AllocateStringCopy(text, *m_strings); }

void RunInfoSink::Report(StringRef message, UInt32 code, Int32 line, StringRef file, Int32 severity) {
    const UInt32 slash = file.RFind('/');
    const UInt32 backslash = file.RFind('\\');
    UInt32 cut = StringRef::npos;
    if (slash != StringRef::npos) cut = slash;
    // The later separator wins: "a/b\c.cpp" has them at 1 and 3, so "c.cpp" is kept.
    if (backslash != StringRef::npos && (cut == StringRef::npos || backslash > cut)) cut = backslash;
    if (cut != StringRef::npos) file = file.SubStr(cut + 1);
    Message record{StringRef(), StringRef(), line, severity, code};
    record.m_message = Keep(message);
    record.m_file = Keep(file);
    m_messages.push_back(record);
}

void RunInfoSink::ReportFormatted(const FormatArg& message, UInt32 code, Int32 line, StringRef file,
                                  Int32 severity) {
    FlexStringStream<128> text;
    const StringRef rendered = ReplaceFormatArgs(message, text);
    // The rendered text may point into the local stream, which lives until Report has copied it.
    Report(rendered, code, line, file, severity);
}

void RunInfoSink::ReportText(const char* message, UInt32 code, Int32 line, StringRef file, Int32 severity) {
    Report(StringRef(message), code, line, file, severity);
}

void RunInfoSink::MergeRecentKeys() {
    if (m_recent_keys.empty()) return;
    // The order of insertion does not matter: keys are unique, since AddToGroup adds one only
    // after FindGroup missed.
    m_sorted_keys.insert(m_sorted_keys.end(), m_recent_keys.rbegin(), m_recent_keys.rend());
    m_recent_keys.clear();
    std::sort(m_sorted_keys.begin(), m_sorted_keys.end(),
              [](const KeyEntry& a, const KeyEntry& b) { return KeyLess(a.m_key, b.m_key); });
}

Int64 RunInfoSink::FindGroup(StringRef key) {
    // Nine recent keys trigger the merge, so the scan below meets at most eight.
    if (m_recent_keys.size() > kRecentKeys) MergeRecentKeys();
    for (const KeyEntry& entry : m_recent_keys) {
        if (entry.m_key == key) return entry.m_group;
    }
    const auto found = std::lower_bound(m_sorted_keys.begin(), m_sorted_keys.end(), key,
                                        [](const KeyEntry& a, StringRef k) { return KeyLess(a.m_key, k); });
    if (found != m_sorted_keys.end() && found->m_key == key) return found->m_group;
    return -1;
}

void RunInfoSink::AddToGroup(StringRef key, StringRef text) {
    Int64 index = FindGroup(key);
    if (index < 0) {
        const StringRef kept_key = Keep(key);
        m_groups.push_back(std::make_unique<Group>());
        index = static_cast<Int64>(m_groups.size() - 1);
        m_recent_keys.push_back(KeyEntry{static_cast<UInt32>(index), kept_key});
    }
    m_groups[static_cast<size_t>(index)]->push_back(Keep(text));
}

void RunInfoSink::WriteMessages(StringRef key, Int32 severity) {
    bool started = false;
    for (const Message& record : m_messages) {
        if (record.m_severity != severity) continue;
        // The array opens at the first match, so a severity without messages writes no key.
        if (!started) {
            m_json->StartArray(key);
            started = true;
        }
        m_json->StartObject(StringRef());
        m_json->PutString("msg", record.m_message);
        m_json->PutString("file", record.m_file);
        m_json->PutInt32("line", record.m_line);
        m_json->PutUInt32("code", record.m_code);
        m_json->EndObject();
    }
    if (!started) return;
    m_json->EndArray();
    m_messages.erase(std::remove_if(m_messages.begin(), m_messages.end(),
                                    [severity](const Message& record) { return record.m_severity == severity; }),
                     m_messages.end());
}

StringRef RunInfoSink::GetResult() {
    WriteMessages("Errors", kError);
    WriteMessages("Warnings", kWarning);
    // The loop below walks only m_sorted_keys, so recent keys must be merged first or their groups
    // would be missed.
    MergeRecentKeys();
    for (const KeyEntry& entry : m_sorted_keys) {
        Group& group = *m_groups[entry.m_group];
        if (group.empty()) continue;
        m_json->StartArray(entry.m_key);
        for (const StringRef& item : group) m_json->PutString(StringRef(), item);
        m_json->EndArray();
        // The group stays in place because key entries hold its index; left empty, it is skipped
        // next time unless refilled.
        group.clear();
    }
    m_messages.clear();
    return m_json->GetJsonText();
}

}  // namespace kzr::Layout
