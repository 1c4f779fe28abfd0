#pragma once
// kzr::Layout::RunInfoSink: collects what one layout run of a flow document
// reports (errors, warnings, named note lists such as the fonts found) and
// renders it as one pretty-printed JSON object. It is a key/value serializer
// itself: whatever other code writes into it goes, in the order written, into
// the same top-level object, before what GetResult adds.
//
// GetResult writes "Errors" (severity 4), then "Warnings" (severity 3), each
// an array of {"msg", "file", "line", "code"} in report order, then one array
// of strings per named group in ascending byte order of the keys. Written
// messages and group items are gone afterwards; messages of any other
// severity are dropped unwritten. Texts, file names and keys are copied, so
// callers may pass temporaries. Nothing is ever rejected; growth failures
// raise the toolkit's container exceptions.
#include <memory>
#include <vector>

#include "Common/KeyValueSerializerWithImpl.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {
class FormatArg;
class JsonSerializer;
class SlabAllocator;
}  // namespace kzr

namespace kzr::Layout {

class RunInfoSink : public KeyValueSerializerWithImpl {
public:
    enum Severity : Int32 {
        kWarning = 3,
        kError = 4,
    };

    RunInfoSink();
    ~RunInfoSink() override;
    RunInfoSink(const RunInfoSink&) = delete;
    RunInfoSink& operator=(const RunInfoSink&) = delete;

    // The JSON text; valid until the next write into the sink or its end.
    virtual StringRef GetResult();
    // The file is cut to its last path component ('/' or '\').
    virtual void Report(StringRef message, UInt32 code, Int32 line, StringRef file, Int32 severity);
    // Both go through Report, so an override there sees every report.
    virtual void ReportFormatted(const FormatArg& message, UInt32 code, Int32 line, StringRef file,
                                 Int32 severity);
    virtual void ReportText(const char* message, UInt32 code, Int32 line, StringRef file, Int32 severity);

    // Appends a copy of the text to the group of that key, made on first use;
    // an equal text added twice is kept twice.
    void AddToGroup(StringRef key, StringRef text);

    // Reports not yet written, of any severity.
    UInt32 PendingMessageCount() const noexcept { return static_cast<UInt32>(m_messages.size()); }

private:
    struct KeyEntry {
        UInt32 m_group;
        StringRef m_key;
    };
    struct Message {
        StringRef m_message;
        StringRef m_file;
        Int32 m_line;
        Int32 m_severity;
        UInt32 m_code;
    };
    using Group = std::vector<StringRef>;

    // The group index of the key, or -1 when it has none.
    Int64 FindGroup(StringRef key);
    void MergeRecentKeys();
    void WriteMessages(StringRef key, Int32 severity);
    StringRef Keep(StringRef text);

    std::unique_ptr<JsonSerializer> m_json;
    std::unique_ptr<SlabAllocator> m_strings;
    std::vector<KeyEntry> m_sorted_keys;
    std::vector<KeyEntry> m_recent_keys;
    std::vector<std::unique_ptr<Group>> m_groups;
    std::vector<Message> m_messages;
};

}  // namespace kzr::Layout
