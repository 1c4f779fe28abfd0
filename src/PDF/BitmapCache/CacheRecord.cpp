/*
 * Turns the record's text into entries and back, and turns arbitrary keys into names that can
 * serve as file names. ParseRecordFile walks the bytes line by line, checks two header lines,
 * passes over the total and hands the entry lines to ParseIndexLine, which takes the fields from
 * left to right and accepts a name only if EntryNameIsPlain does. The formatting functions write
 * the same layout, so their output reads back as long as the names are plain and the limits are
 * kept. The functions keep no state between calls.
 */
#include "PDF/BitmapCache/CacheRecord.h"

#include <set>

#include "Common/StartupConstants.h"

namespace kzr::PDF {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NeedsEscape(unsigned char c, bool first) {
    return c < 0x21 || c == 0x7F || c == '/' || c == '%' || (first && c == '.');
}

// An unsigned decimal of at most 32 bits; no sign, at least one digit.
bool ParseUInt32(StringRef text, UInt32& value) {
    // The largest value, 4294967295, has ten digits, so a longer text is refused unread and the
    // 64-bit sum cannot wrap: 9999999999 still fits it and fails the range check below. Leading
    // zeros count towards the ten.
    if (text.empty() || text.size() > 10) return false;
    UInt64 v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<UInt64>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    value = static_cast<UInt32>(v);
    return true;
}

// The next field of the line from pos on, skipping blanks before it.
StringRef NextField(StringRef line, UInt32& pos) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    const UInt32 start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) ++pos;
    return StringRef(line.data() + start, pos - start);
}

}  // namespace

std::string EncodeEntryName(StringRef utf8) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(utf8.size());
    for (UInt32 i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Escaping '%' itself keeps two keys from meeting in one name: "a/b" becomes "a%2Fb",
        // while a key that already reads "a%2Fb" becomes "a%252Fb".
        if (NeedsEscape(c, i == 0)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool EntryNameIsPlain(StringRef name) {
    if (name.empty() || name.size() > kMaxEntryNameBytes || name[0] == '.') return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c == 0x7F || c == '/') return false;
    }
    return true;
}

bool ParseIndexLine(StringRef line, RecentlyUsedEntry& entry) {
    if (line.size() > kMaxRecordLineBytes) return false;
    UInt32 pos = 0;
    const StringRef name = NextField(line, pos);
    if (!EntryNameIsPlain(name)) return false;
    // Filled aside and moved out at the end, so a refused line leaves the caller's entry as it
    // was.
    RecentlyUsedEntry parsed;
    parsed.name.assign(name.data(), name.size());
    UInt32* const numbers[4] = {&parsed.reserved[0], &parsed.reserved[1], &parsed.reserved[2], &parsed.size};
    for (UInt32* number : numbers) {
        if (!ParseUInt32(NextField(line, pos), *number)) return false;
    }
    if (!NextField(line, pos).empty()) return false;
    entry = std::move(parsed);
    return true;
}

ParsedRecord ParseRecordFile(StringRef bytes) {
    ParsedRecord result;
    UInt64 size = bytes.size();
    if (size > kMaxRecordFileBytes) {
        size = kMaxRecordFileBytes;
        result.cut = true;
    }
    const char* const data = bytes.data();
    UInt64 pos = 0;
    // The next whole line; false at the end or for a last line without its
    // line feed (the writer ends every line with one).
    auto next_line = [&](StringRef& line) {
        if (pos >= size) return false;
        const UInt64 start = pos;
        while (pos < size && data[pos] != '\n') ++pos;
        if (pos >= size) return false;
        line = StringRef(data + start, static_cast<UInt32>(pos - start));
        ++pos;
        return true;
    };

    StringRef line;
    if (!next_line(line) || line != StringRef(kRecentlyUsedTag)) return result;
    // A file that ends after the tag line also lands here, as e_other_version.
    if (!next_line(line) || line != StringRef(kRecentlyUsedFraction)) {
        result.status = RecordStatus::e_other_version;
        return result;
    }
    result.status = RecordStatus::e_read;
    if (!next_line(line)) return result;  // the stored total: ignored

    std::set<std::string> seen;
    while (next_line(line)) {
        // Counts accepted entries, and only once another whole line has been found: a list of
        // exactly 1000 is not marked as cut.
        if (result.entries.size() >= kMaxRecordEntries) {
            result.cut = true;
            break;
        }
        RecentlyUsedEntry entry;
        // A name enters the set only after its whole line has parsed, so a broken line does not
        // shut out a later good one with the same name.
        if (!ParseIndexLine(line, entry) || !seen.insert(entry.name).second) {
            ++result.skipped_lines;
            continue;
        }
        result.total += entry.size;
        result.entries.push_back(std::move(entry));
    }
    return result;
}

std::string FormatIndexLine(const RecentlyUsedEntry& entry) {
    std::string line = entry.name;
    for (UInt32 value : {entry.reserved[0], entry.reserved[1], entry.reserved[2], entry.size}) {
        line += ' ';
        line += std::to_string(value);
    }
    line += '\n';
    return line;
}

std::string FormatRecordFile(const std::vector<RecentlyUsedEntry>& entries, Int64 total) {
    std::string text;
    text += kRecentlyUsedTag;
    text += '\n';
    text += kRecentlyUsedFraction;
    text += '\n';
    text += std::to_string(total);
    text += '\n';
    for (const RecentlyUsedEntry& entry : entries) text += FormatIndexLine(entry);
    return text;
}

}  // namespace kzr::PDF
