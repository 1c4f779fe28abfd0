// Fuzz target for the record file of the recently used bitmap cache: the
// input is a record file's bytes. Whatever is accepted must be plain file
// names (nothing outside the cache folder), distinct, at most
// kMaxRecordEntries, and read back unchanged once written.
// Contract: returns; the parser throws nothing but running out of memory
// (not reached: the file is bounded by kMaxRecordFileBytes); no sanitizer
// report; time linear in the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "PDF/BitmapCache/CacheRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kzr;
    if (size > (1u << 21)) return 0;
    const StringRef bytes(reinterpret_cast<const char*>(data), static_cast<UInt32>(size));
    const PDF::ParsedRecord record = PDF::ParseRecordFile(bytes);
    if (record.entries.size() > PDF::kMaxRecordEntries) std::abort();
    std::set<std::string> names;
    UInt64 total = 0;
    for (const PDF::RecentlyUsedEntry& entry : record.entries) {
        if (!PDF::EntryNameIsPlain(entry.name) || entry.name.find('/') != std::string::npos) std::abort();
        if (!names.insert(entry.name).second) std::abort();
        total += entry.size;
    }
    if (total != record.total) std::abort();
    if (record.status == PDF::RecordStatus::e_read) {
        const std::string text = PDF::FormatRecordFile(record.entries, static_cast<Int64>(total));
        const PDF::ParsedRecord again = PDF::ParseRecordFile(text);
        if (again.entries.size() != record.entries.size() || again.skipped_lines != 0) std::abort();
        for (std::size_t i = 0; i < again.entries.size(); ++i) {
            const PDF::RecentlyUsedEntry& a = again.entries[i];
            const PDF::RecentlyUsedEntry& b = record.entries[i];
            if (a.name != b.name || a.size != b.size || a.reserved[0] != b.reserved[0] ||
                a.reserved[1] != b.reserved[1] || a.reserved[2] != b.reserved[2]) {
                std::abort();
            }
        }
    }
    // The name encoder: any bytes give a name that is plain once short enough.
    const std::string encoded = PDF::EncodeEntryName(StringRef(bytes.data(), static_cast<UInt32>(size < 256 ? size : 256)));
    if (!encoded.empty() && encoded.size() <= PDF::kMaxEntryNameBytes && !PDF::EntryNameIsPlain(encoded)) std::abort();
    return 0;
}
