#pragma once
// The record file of the recently used bitmap cache ("record.kzr"): a text
// of lines ended by a line feed,
//   DT_50
//   0.35
//   <total bytes>
//   <name> <reserved 1> <reserved 2> <reserved 3> <size>      (one per entry)
// most recently used entry first.
//
// The file lies in a folder of this user, but its bytes are still read as
// untrusted input, checked at load: the file is read up to
// kMaxRecordFileBytes, lines up to kMaxRecordLineBytes, entries up to
// kMaxRecordEntries (the rest is ignored); numbers are unsigned decimals
// that fit 32 bits; a name must be a plain file name (EntryNameIsPlain), so
// that no entry can point outside the cache folder; a name listed twice
// keeps its first (most recent) line only, so that trimming the older one
// never deletes a file that the newer one still lists. A line that breaks
// any of these is skipped; a last line without its line feed was cut short
// and is dropped. The total on line 3 is ignored; the sizes are summed in
// 64 bits. Nothing here throws except for running out of memory.
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::PDF {

// Larger records are read up to this many bytes: 25 entries take a few KiB.
inline constexpr UInt64 kMaxRecordFileBytes = 1u << 20;
// A file name of at most 255 bytes and four 10-digit numbers fit easily.
inline constexpr UInt32 kMaxRecordLineBytes = 1024;
// Far more than the cache keeps (25); a longer list is cut here.
inline constexpr UInt32 kMaxRecordEntries = 1000;
// The longest entry name: a file name of 255 bytes less ".png".
inline constexpr UInt32 kMaxEntryNameBytes = 251;

struct RecentlyUsedEntry {
    std::string name;  // encoded (EncodeEntryName), without the extension
    UInt32 reserved[3] = {0, 0, 0};
    UInt32 size = 0;  // bytes of the entry's file; 0: not yet measured
};

// Entry names are keys of any text (document paths among them); the record
// and the folder hold them encoded, so that each is one plain file name:
// '%' and two upper-case hex digits stand for every byte below 0x21, 0x7F,
// '/', '%' and a leading '.'. Names without such bytes stay as they are.
std::string EncodeEntryName(StringRef utf8);

// An encoded name the cache may place in its folder as <name>.png: 1 to
// kMaxEntryNameBytes bytes, none below 0x21, no 0x7F, no '/', no leading
// '.' (which also excludes "." and "..").
bool EntryNameIsPlain(StringRef name);

// One entry line (without its line feed): the name and the four numbers
// separated by runs of blanks (space or tab). False for anything else.
bool ParseIndexLine(StringRef line, RecentlyUsedEntry& entry);

enum class RecordStatus {
    e_read,           // the header matched; entries holds what was accepted
    e_other_tag,      // line 1 is not "DT_50" (not our file): left alone
    e_other_version,  // line 1 matches, line 2 is not "0.35": the folder is wiped
};

struct ParsedRecord {
    RecordStatus status = RecordStatus::e_other_tag;
    std::vector<RecentlyUsedEntry> entries;
    UInt64 total = 0;           // sum of the entries' sizes
    UInt32 skipped_lines = 0;   // entry lines refused
    bool cut = false;           // a bound ended the reading early
};

// Parses the bytes of a record file (at most kMaxRecordFileBytes are looked at).
ParsedRecord ParseRecordFile(StringRef bytes);

// One entry line with its line feed, as the record holds it.
std::string FormatIndexLine(const RecentlyUsedEntry& entry);

// The whole record file for the entries and the total.
std::string FormatRecordFile(const std::vector<RecentlyUsedEntry>& entries, Int64 total);

}  // namespace kzr::PDF
