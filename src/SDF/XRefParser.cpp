/*
 * Fills the document's XRefTable from the file: it locates the header and the last "startxref",
 * reads the newest section there, then follows Prev from trailer to trailer, taking a trailer's
 * XRefStm section before its Prev. A section is a classic table or a cross-reference stream, and
 * both fill a slot only while it is absent or its offset is kUnknownOffset, so what a newer
 * section said stands. Entry 0 of the table holds the newest trailer, while a TrailerHolder keeps
 * an older one just as long as its offsets are needed. The sections share the parser's value stack
 * and stream position, so each step clears the stack and seeks before it reads.
 */
#include "SDF/XRefParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/HeaderScan.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"

namespace kzr::SDF {
namespace {

// Bytes the opening's header scan reads, and the longest header it takes.
constexpr UInt32 kHeaderScanBytes = 1024;
constexpr UInt32 kHeaderMaxLength = 30;
// Most digits of the first object number after the header.
constexpr UInt32 kFirstObjectDigits = 15;
// The end of the file is searched for "startxref" in chunks of this size.
constexpr UInt32 kChunkSize = 16384;
constexpr UInt32 kKeywordLength = 9;  // "startxref"
// The shortest classic entry, "0 0 n", with the separator in front of the
// next one: a subsection of n entries needs at least 5(n - 1) more bytes
// after its first entry.
constexpr UInt64 kMinTableEntryBytes = 5;
// Offsets that no file reaches; the file positions of the parser are signed.
constexpr UInt64 kMaxOffset = 0x7FFFFFFFFFFFFFFFull;

constexpr const char* kSourceFile = "SDF/XRefParser";

bool IsWhite(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// A number read from the file as an offset: negative, NaN and values past
// every file saturate to kMaxOffset, where reading fails.
UInt64 ToOffset(double value) {
    // The negated test also catches NaN, which compares false with everything. The upper test has
    // to come before the cast, because converting a double outside the integer's range is
    // undefined. So -1 gives kMaxOffset and 12.7 gives 12.
    if (!(value >= 0) || value >= static_cast<double>(kMaxOffset)) return kMaxOffset;
    return static_cast<UInt64>(value);
}

// Saturates instead of wrapping: an offset that ToOffset has already raised to kMaxOffset stays
// there when the header's position is added, and cannot come round to a small offset inside the
// file.
UInt64 AddOffsets(UInt64 a, UInt64 b) {
    UInt64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum) || sum > kMaxOffset) return kMaxOffset;
    return sum;
}

// A direct number of a dictionary as a non-negative 32-bit integer.
UInt32 NonNegativeInt(Obj* obj) { return static_cast<UInt32>(Parser::ToNonNegativeInt(obj->GetNumber())); }

// A reference, as the array or as one of its strings, counts as a mismatch and is not followed.
// Null is accepted and gives false.
bool IsTwoStringArray(Obj* id) {
    return id && !id->IsIndirect() && id->IsArray() && id->Size() == 2 && !id->GetAt(0)->IsIndirect() &&
           id->GetAt(0)->IsString() && !id->GetAt(1)->IsIndirect() && id->GetAt(1)->IsString();
}

// Copies by length, so zero bytes inside an ID survive. A null buffer is paired with length 0 and
// gives an empty string.
std::string StringBytes(Obj* str) {
    const UInt8* bytes = str->GetBuffer();
    return std::string(reinterpret_cast<const char*>(bytes), bytes ? str->Size() : 0);
}

// Searches bytes[0, size) backwards for "startxref"; the index or -1.
Int64 FindKeywordBackwards(const unsigned char* bytes, UInt64 size) {
    // Without this test the unsigned subtraction below would wrap for a short buffer.
    if (size < kKeywordLength) return -1;
    // The index is lowered after the comparison, so 0 is tried as well: with 9 bytes, i starts at
    // 1 and the one position tested is 0. Going backwards makes the last keyword in the buffer
    // win.
    for (UInt64 i = size - kKeywordLength + 1; i-- > 0;) {
        if (std::memcmp(bytes + i, "startxref", kKeywordLength) == 0) return static_cast<Int64>(i);
    }
    return -1;
}

// What decoding a stream whose /Length is a reference to an object not in
// memory loads: that object and, when it lies in an object stream, that
// stream and every other object it holds. They are read before the
// document's security is set up, and while the sections older than the one
// being read are not in the table yet: their references to objects only an
// older section lists find no entry and read as the placeholder for good.
// So the containers among them are dropped from memory again once the data
// is decoded, and read anew on their next use. Objects in memory before (the
// trailer, the stream itself, whose /Length may name them in a damaged file)
// stay, and so do scalars (a plain number, as /Length normally is).
// fuzz/crashers/XRefFuzzer/length-names-own-stream
class LengthLoads {
public:
    // Notes the entries in memory, without loading the /Length.
    LengthLoads(Obj& stream, XRefTable& table) : m_table(table) {
        Obj* length = nullptr;
        for (auto it = stream.DictBegin(); it != stream.DictEnd(); ++it) {
            if (std::strcmp(it->first->GetName(), "Length") == 0) length = it->second;
        }
        // A direct /Length, or one whose object is in memory already, loads nothing that would
        // have to be dropped, so m_watching stays false and Release does nothing.
        if (!length || !length->IsIndirect() || length->GetIndirect()->IsLoaded()) return;
        const UInt32 size = table.size();
        // One flag for each object number, taken before decoding; an empty slot counts as not
        // loaded.
        m_loaded.resize(size);
        for (UInt32 n = 0; n < size; ++n) {
            const Indirect* entry = table.Get(n);
            m_loaded[n] = entry && entry->IsLoaded();
        }
        m_watching = true;
    }
    // A decoding that failed drops what it loaded too; nothing may escape.
    ~LengthLoads() {
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        // After an explicit Release this call finds m_watching false and returns at once.
        try {
            Release();
        } catch (...) {
        }
    }
    LengthLoads(const LengthLoads&) = delete;
    LengthLoads& operator=(const LengthLoads&) = delete;

    // Drops the containers loaded since construction.
    void Release() {
        if (!m_watching) return;
        // Cleared before the loop, so that the destructor does not start over if the loop fails
        // halfway.
        m_watching = false;
        // Decoding can change the table's size; the smaller size keeps the index valid for both
        // the table and the flags.
        const UInt32 size = std::min<UInt32>(m_table.size(), static_cast<UInt32>(m_loaded.size()));
        for (UInt32 n = 0; n < size; ++n) {
            Indirect* entry = m_table.Get(n);
            if (m_loaded[n] || !entry || !entry->IsLoaded()) continue;
            const Obj* target = entry->Resolve(false);
            if (target && (target->IsDict() || target->IsArray() || target->IsStream())) entry->ReleaseRefObj();
        }
    }

private:
    XRefTable& m_table;
    std::vector<bool> m_loaded;
    bool m_watching = false;
};

}  // namespace

// An older section's trailer with a holder entry outside the table.
class XRefParser::TrailerHolder {
public:
    explicit TrailerHolder(SDFDocImpl* doc) : m_doc(doc) {}
    ~TrailerHolder() { Reset(); }
    TrailerHolder(const TrailerHolder&) = delete;
    TrailerHolder& operator=(const TrailerHolder&) = delete;

    // Takes the object (a direct dictionary or stream).
    Obj* Hold(Obj* obj, UInt32 obj_num, UInt16 gen_num) {
        // A holder keeps one object at a time: a pointer returned by an earlier Hold is dead from
        // here on.
        Reset();
        // Owns the object while the entry is being allocated, so that a failed allocation frees
        // it. Ownership passes on only once the entry exists.
        std::unique_ptr<Obj> owned(obj);
        m_entry = std::make_unique<Indirect>(m_doc, nullptr, Indirect::kUnknownOffset, obj_num, gen_num,
                                             Indirect::e_used);
        m_entry->SetRefObj(owned.release());
        return obj;
    }
    void Reset() {
        if (!m_entry) return;
        // The object is released through its entry, so this must come before the entry itself
        // goes.
        m_entry->ReleaseRefObj();
        m_entry.reset();
    }

private:
    SDFDocImpl* m_doc;
    std::unique_ptr<Indirect> m_entry;
};

XRefParser::XRefParser(SDFDocImpl* doc, Filters::Filter* input) : Parser(doc, input) {}

XRefParser::~XRefParser() = default;

// Reading as a whole ---------------------------------------------------------------

void XRefParser::Parse() {
    // An empty correction marks the first run; ParseImpl calls itself at most once more, with a
    // real one.
    ParseImpl(Correction{});
    // Entry 0 keeps kUnknownOffset as long as sections are being read, so that one listing object
    // 0 can still fill it. Only when the whole chain is done may the mark be replaced by a plain
    // 0.
    if (Indirect* zero = mp_doc->m_xref.Get(0); zero && zero->GetOffset() == Indirect::kUnknownOffset) {
        zero->SetOffset(0);
    }
}

void XRefParser::ParseImpl(Correction correction) {
    SDFDocImpl& doc = *mp_doc;
    XRefTable& xref = doc.m_xref;
    // This function can run twice on one parser. Offsets left over from the first run would make
    // the second report a reference loop at the first Prev.
    m_visited.Clear();
    m_visited.Rehash(16);
    m_sections_read = 0;
    m_older_id_valid = false;

    const UInt64 header = ScanHeader();
    const UInt64 startxref = FindXRefOffset();
    xref.m_section_info = static_cast<UInt32>(header);
    xref.m_startxref = startxref;

    // Only fills the parameter: the newest section puts its trailer in entry 0 of the table and
    // leaves the holder alone.
    TrailerHolder unused(mp_doc);
    const UInt64 newest_offset = AddOffsets(header, startxref);
    const Section newest = ParseXRef(newest_offset, header, true, correction, unused);
    if (!newest.trailer) {
        Common::ReportText({"trailer1.m_obj", __LINE__, kSourceFile, "ParseImpl"}, "Could not read the trailer.");
    }
    Visit(newest_offset);
    GrowToClaimedSize(newest.trailer);

    // The Prev chain, each section's XRefStm first. An older trailer is
    // needed only for its offsets: it goes when the next section is read.
    Obj* trailer = newest.trailer;
    TrailerHolder current(mp_doc);
    bool older_read = false;
    for (;;) {
        // Both offsets are copied out of the trailer before anything else is read, because the
        // trailer may be gone by the time Prev is followed.
        UInt64 prev = 0;
        UInt64 stm = 0;
        const bool has_prev = GetChainOffset(trailer, "Prev", prev);
        const bool has_stm = GetChainOffset(trailer, "XRefStm", stm);
        // Offsets are compared with the header's position added, as they were when stored. A
        // section at 100 whose Prev is 100 again, with the header at 0, ends here and not in an
        // endless walk.
        if (has_prev && Visited(AddOffsets(header, prev))) {
            Common::Warn({"false", __LINE__, kSourceFile, "ParseImpl"}, "XRef reference loop");
            Common::ReportText({"false", __LINE__, kSourceFile, "ParseImpl"},
                               "XRef reference loop detected. The file is not a valid PDF document.");
        }
        if (has_stm) {
            const UInt64 at = AddOffsets(header, stm);
            if (Visited(at)) {
                // A section read before adds nothing the second time.
                Common::Warn({"!visited", __LINE__, kSourceFile, "ParseImpl"}, "XRefStm section read before");
            } else {
                // This trailer lives only to the end of the block. A Prev in it is not followed;
                // the chain goes on from the trailer that named the XRefStm. Its entries are read
                // before the older section's, so they win over those.
                TrailerHolder stm_trailer(mp_doc);
                ParseXRef(at, header, false, correction, stm_trailer);
                Visit(at);
            }
        }
        if (!has_prev) break;
        const UInt64 at = AddOffsets(header, prev);
        // From the second older section on, trailer points at the object freed here, so it must
        // not be used again until it is set below.
        current.Reset();
        const Section older = ParseXRef(at, header, false, correction, current);
        if (!older.trailer) {
            Common::ReportText({"trailer", __LINE__, kSourceFile, "ParseImpl"}, "Could not read the trailer.");
        }
        Visit(at);
        trailer = older.trailer;
        older_read = true;
        // Each call overwrites the last, so after the loop the oldest trailer's ID is left for
        // CheckIDs.
        NoteOlderID(trailer);
    }

    // A first subsection numbered from 1 that lists objects from 0 is read
    // again, once, with its numbers lowered.
    const UInt32 mode = doc.m_conformance.m_conformance_mode;
    // The test on correction.number keeps the second run from starting a third. Example: a
    // subsection "1 5" begins with object 0's free entry, and the next entry, taken as object 2,
    // points at "1 0 obj". 1 is not 2, so the section is read again with every number lowered by
    // 1, as objects 0 to 4.
    if (correction.number == 0 && newest.start != 0 && !FirstSubsectionMatches(newest.start, newest.first_count)) {
        if (IsRecordingMode(mode)) doc.m_conformance.m_conformance_log.AddIssue(kIssueDamagedFile);
        // Values on the stack and in the held trailer can refer to entries of the table, so they
        // go before the table is cleared. Entry 0 held newest.trailer, which is not used after
        // this; start and offset are plain numbers and stay valid.
        ClearValues();
        current.Reset();
        xref.Clear();
        // Set again by the second run if its newest section is a stream.
        doc.m_source.m_has_xref_stream = false;
        ParseImpl(Correction{static_cast<UInt32>(newest.start), newest.offset});
        return;
    }

    // Reached only by the run whose table stays, so these issues are logged once even when the
    // file was read twice.
    if (IsCheckingMode(mode)) {
        if (doc.m_source.m_has_xref_stream && mode <= 2) doc.m_conformance.m_conformance_log.AddIssue(kIssueXRefStream);
        CheckIDs(doc.GetTrailer(), older_read);
    }
}

// Has three outcomes: an absent key gives false and leaves offset untouched, a direct number gives
// true, and anything else is reported as a bad table. A negative number becomes kMaxOffset, which
// SeekTo turns into the end of the file.
bool XRefParser::GetChainOffset(Obj* trailer, const char* key, UInt64& offset) {
    Obj* value = trailer->FindObj(Name(key));
    if (!value) return false;
    // A reference here would load an object before the table is read.
    if (value->IsIndirect() || !value->IsNumber()) {
        Common::ReportText({"value->IsNumber()", __LINE__, kSourceFile, "ParseImpl"}, "Bad xref");
    }
    offset = ToOffset(value->GetNumber());
    return true;
}

void XRefParser::GrowToClaimedSize(Obj* trailer) {
    Obj* size = trailer->FindObj(Name("Size"));
    if (!size || size->IsIndirect() || !size->IsNumber()) return;
    const double claimed = size->GetNumber();
    XRefTable& xref = mp_doc->m_xref;
    // Size is only the file's claim, so one call adds at most kMaxXRefUnlistedEntries to what the
    // table already has, however large the number is.
    const UInt64 bound = UInt64{xref.size()} + kMaxXRefUnlistedEntries;
    // Written as a negation so that NaN returns here too, as does a Size that is no larger than
    // the table.
    if (!(claimed > xref.size())) return;
    // The comparison is made in double, before the cast, so that a huge claim never reaches the
    // conversion.
    const UInt64 target = claimed >= static_cast<double>(bound) ? bound : static_cast<UInt64>(claimed);
    // A fraction can pass the test above and still ask for nothing: with 10 entries, a Size of
    // 10.5 is cut to 10 and the table keeps its size.
    if (target > xref.size()) xref.Resize(std::min<UInt64>(target, kMaxXRefSize));
}

bool XRefParser::FirstSubsectionMatches(UInt64 first, UInt64 count) {
    XRefTable& xref = mp_doc->m_xref;
    // The first entry in use must lie at its own object's header. A free
    // entry's offset names the next free object, not a position, so the
    // first used entry after it is compared instead; a subsection of free
    // entries (an update that only frees objects) is trusted. Object 0's
    // free entry (generation 65535) heading a subsection numbered from 1 is
    // then caught by the entries after it.
    for (UInt64 k = 0; k < count; ++k) {
        // The numbers are those the file gave, uncorrected; an entry that is not in the table
        // counts as a mismatch.
        const UInt64 number = first + k;
        Indirect* entry = number < xref.size() ? xref.Get(static_cast<UInt32>(number)) : nullptr;
        if (!entry) return false;
        if (entry->GetEntryType() != Indirect::e_used) continue;
        if (entry->GetOffset() >= FileSize()) return false;
        // Moves the shared stream position, which does no harm here since the sections have all
        // been read by now.
        SeekTo(entry->GetOffset());
        char bytes[16] = {};
        // Fifteen bytes are enough for some white space and the object number; near the end of the
        // file fewer may come, so got bounds the scans below.
        const UInt64 got = m_stream.Read(reinterpret_cast<unsigned char*>(bytes), 15);
        UInt64 at = 0;
        while (at < got && IsWhite(bytes[at])) ++at;
        UInt64 value = 0;
        UInt64 digits = 0;
        for (; at < got && IsDigit(bytes[at]) && digits < 15; ++at, ++digits) value = value * 10 + (bytes[at] - '0');
        // The digits must end at white space or where the bytes read end: "12 0 obj" matches
        // object 12, while "12abc" matches none.
        const bool piece_ends = at == got || IsWhite(bytes[at]);
        return digits > 0 && piece_ends && value == number;
    }
    // No entry in use was found, which includes an empty subsection; there is nothing to
    // contradict the numbering.
    return true;
}

void XRefParser::NoteOlderID(Obj* trailer) {
    Obj* id = trailer->FindObj(Name("ID"));
    // Set anew for each section: an older trailer without a proper ID also discards what a newer
    // one had left, and CheckIDs then makes no comparison.
    m_older_id_valid = IsTwoStringArray(id);
    if (!m_older_id_valid) return;
    // The bytes are copied because the trailer is freed before the next section is read.
    m_older_id[0] = StringBytes(id->GetAt(0));
    m_older_id[1] = StringBytes(id->GetAt(1));
}

void XRefParser::CheckIDs(Obj* newest, bool older_read) {
    ConformanceLog& log = mp_doc->m_conformance.m_conformance_log;
    Obj* id = newest ? newest->FindObj(Name("ID")) : nullptr;
    // At most one issue is logged, in the order missing, empty, changed. A null trailer counts as
    // a missing ID.
    if (!IsTwoStringArray(id)) {
        log.AddIssue(kIssueTrailerID);
        return;
    }
    const std::string first = StringBytes(id->GetAt(0));
    const std::string second = StringBytes(id->GetAt(1));
    const UInt32 mode = mp_doc->m_conformance.m_conformance_mode;
    if (mode >= 3 && (first.empty() || second.empty())) {
        log.AddIssue(kIssueEmptyID);
    } else if (older_read && m_older_id_valid && (m_older_id[0] != first || m_older_id[1] != second)) {
        log.AddIssue(kIssueIDChanged);
    }
}

// The header and "startxref" ----------------------------------------------------------

UInt64 XRefParser::ScanHeader() {
    SDFDocImpl& doc = *mp_doc;
    const UInt32 mode = doc.m_conformance.m_conformance_mode;
    SeekTo(0);
    FlexVector<unsigned char, 0> buffer;
    buffer.Resize(kHeaderScanBytes);
    // A small file gives fewer bytes than asked for, so the scans below are bounded by size and
    // not by the buffer.
    const UInt32 size = static_cast<UInt32>(m_stream.Read(buffer.data(), kHeaderScanBytes));
    const unsigned char* bytes = buffer.data();

    if (mode >= 3 && mode <= 11) {
        const UInt32 part = GetConformancePart(mode);
        // The checks below look no further than index 10, which 14 bytes cover.
        bool exact = size >= 14;
        // Parts 2 and 3 take versions 1.0 to 1.7, any other part 2.0 alone.
        if (exact && (part == 2 || part == 3)) {
            exact = std::memcmp(bytes, "%PDF-1.", 7) == 0 && bytes[7] >= '0' && bytes[7] <= '7';
        } else if (exact) {
            exact = std::memcmp(bytes, "%PDF-2.", 7) == 0 && bytes[7] == '0';
        }
        if (exact) {
            // Index 8 follows the version digit. One line end must come next and then a comment:
            // in "%PDF-1.7\r\n%" the second '%' is at index 10, and with a single '\n' it is at 9.
            UInt32 at = 8;
            if (bytes[at] == '\r' && bytes[at + 1] == '\n') {
                at += 2;
            } else if (bytes[at] == '\r' || bytes[at] == '\n') {
                ++at;
            } else {
                exact = false;
            }
            exact = exact && bytes[at] == '%';
        }
        if (!exact) doc.m_conformance.m_conformance_log.AddIssue(kIssueHeaderVersion);
    }

    const HeaderMatch match = FindHeader(bytes, size, kHeaderMaxLength);
    if (!match.found) {
        // A missing header is no failure: positions are then counted from the start of the file,
        // and m_header and m_header_info are left as they were.
        if (IsCheckingMode(mode)) doc.m_conformance.m_conformance_log.AddIssue(kIssueHeaderNotAtStart);
        return 0;
    }
    doc.m_source.m_header.assign(reinterpret_cast<const char*>(bytes) + match.start, match.length);
    UInt32 at = match.start + match.length;
    if (IsCheckingMode(mode)) {
        if (match.start > 0) {
            doc.m_conformance.m_conformance_log.AddIssue(kIssueHeaderNotAtStart);
        } else {
            while (at < size && IsWhite(bytes[at])) ++at;
            // At least five bytes must follow the '%', so the four tested next lie inside the
            // buffer. The subtraction cannot wrap, as at < size is tested first.
            bool binary = at < size && bytes[at] == '%' && size - (at + 1) > 4;
            for (UInt32 k = 1; binary && k <= 4; ++k) binary = bytes[at + k] >= 128;
            if (!binary) doc.m_conformance.m_conformance_log.AddIssue(kIssueNoBinaryComment);
        }
    }

    // The first object number: the first digits outside comments.
    while (at < size && !IsDigit(bytes[at])) {
        if (bytes[at] == '%') {
            while (at < size && bytes[at] != '\r' && bytes[at] != '\n') ++at;
        } else {
            ++at;
        }
    }
    UInt64 number = 0;
    // Fifteen digits stay far below the 64-bit limit, so the sum cannot overflow. With no digit in
    // the scanned bytes the number is 0.
    for (UInt32 digits = 0; at < size && IsDigit(bytes[at]) && digits < kFirstObjectDigits; ++at, ++digits) {
        number = number * 10 + (bytes[at] - '0');
    }
    // No object carries a number past 32 bits: such a value matches none.
    doc.m_source.m_header_info = number > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<UInt32>(number);
    return match.start;
}

UInt64 XRefParser::FindXRefOffset() {
    const UInt64 size = FileSize();
    // The odd-sized piece at the end is read first, so that the later reads are whole chunks
    // starting at multiples of kChunkSize. A file of 40000 bytes is read from 32768 (7232 bytes),
    // then from 16384, then from 0.
    UInt64 last = size % kChunkSize;
    // A tail of 8 bytes or fewer cannot hold the keyword, nor the 9 bytes that are carried into
    // the next round, so it is read together with the chunk before it. That makes at most 16392
    // bytes, which the buffer holds.
    if (last <= kKeywordLength - 1) last += kChunkSize;
    FlexVector<unsigned char, 0> buffer;
    buffer.Resize(kChunkSize + kKeywordLength);
    // True for files of up to 8 bytes; the subtraction below would wrap for them.
    if (last > size) {
        Common::ReportText({"read_bytes == last_chunk_size", __LINE__, kSourceFile, "FindXRefOffset"},
                           "Backing Filter failed to return the expected bytes. Document failed to load.");
    }
    UInt64 chunk_start = size - last;
    SeekTo(chunk_start);
    if (m_stream.Read(buffer.data(), last) != last) {
        Common::ReportText({"read_bytes == last_chunk_size", __LINE__, kSourceFile, "FindXRefOffset"},
                           "Backing Filter failed to return the expected bytes. Document failed to load.");
    }
    Int64 found = FindKeywordBackwards(buffer.data(), last);
    while (found < 0) {
        // chunk_start is a multiple of kChunkSize, so a smaller value is 0: the whole file has
        // been searched.
        if (chunk_start < kChunkSize) {
            Common::ReportText({"seek_offset >= 0", __LINE__, kSourceFile, "FindXRefOffset"},
                               "PDF startxref not found. The file is not a valid PDF document.");
        }
        // The first bytes of the chunk just searched follow the new one, so
        // that a keyword across the boundary is found.
        std::memmove(buffer.data() + kChunkSize, buffer.data(), kKeywordLength);
        chunk_start -= kChunkSize;
        SeekTo(chunk_start);
        if (m_stream.Read(buffer.data(), kChunkSize) != kChunkSize) {
            Common::ReportText({"read_bytes == full_chunk_size", __LINE__, kSourceFile, "FindXRefOffset"},
                               "Backing Filter failed to return the expected bytes. Document failed to load.");
        }
        // Covers the new chunk and the 9 bytes moved behind it. The first search covered just the
        // tail, which had nothing behind it.
        found = FindKeywordBackwards(buffer.data(), kChunkSize + kKeywordLength);
    }

    // Parsing resumes right after the keyword, where the one number is expected.
    SeekTo(chunk_start + static_cast<UInt64>(found) + kKeywordLength);
    ClearValues();
    ResetNesting();
    GetObj();
    if (GetValueCount() != 1) {
        Common::ReportText({"m_operand_stack.size() == 1", __LINE__, kSourceFile, "FindXRefOffset"},
                           "startxref expects a single argument");
    }
    const UInt64 offset = ToOffset(GetNumberAt(0));
    ClearValues();

    const UInt32 mode = mp_doc->m_conformance.m_conformance_mode;
    if (IsCheckingMode(mode)) {
        // After the number only white space, "%%EOF" and what SkipEOLAndPeek passes over may come
        // before the end of the data. The result is logged and has no effect on the offset
        // returned.
        bool ok = true;
        SkipEOLAndPeek();
        while (IsWhite(m_stream.Peek())) m_stream.Get();
        for (const char* p = "%%EOF"; ok && *p; ++p) ok = m_stream.Get() == static_cast<unsigned char>(*p);
        if (ok) ok = SkipEOLAndPeek() < 0;
        if (!ok) mp_doc->m_conformance.m_conformance_log.AddIssue(kIssueDataAfterEOF);
    }
    return offset;
}

// One section ---------------------------------------------------------------------

XRefParser::Section XRefParser::ParseXRef(UInt64 offset, UInt64 header, bool newest, Correction correction,
                                          TrailerHolder& holder) {
    // Counts XRefStm sections too, and starts from 0 in each run of ParseImpl.
    if (++m_sections_read > kMaxXRefSections) {
        Common::ReportText({"sections <= kMaxXRefSections", __LINE__, kSourceFile, "ParseXRef"},
                           "Too many cross-reference sections");
    }
    Section result;
    result.offset = offset;
    ClearValues();
    ResetNesting();
    SeekTo(offset);
    // The first character decides the form: 'x' can only begin "xref", while a stream section
    // begins with its object number. The character is only looked at here, as the reads below
    // expect the 'x' again.
    if (SkipWhiteAndComments() == 'x') {
        if (!(m_stream.Get() == 'x' && m_stream.Get() == 'r' && m_stream.Get() == 'e' && m_stream.Get() == 'f')) {
            Common::ReportText(
                {"m_stream.Get() == 'x' && m_stream.Get() == 'r' && m_stream.Get() == 'e' && m_stream.Get() == 'f'",
                 __LINE__, kSourceFile, "ParseXRef"},
                "xref table not found");
        }
        ParseTable(result, header, newest, correction, holder);
    } else {
        ParseStreamSection(result, header, newest, holder);
    }
    return result;
}

void XRefParser::ParseTable(Section& result, UInt64 header, bool newest, Correction correction,
                            TrailerHolder& holder) {
    SDFDocImpl& doc = *mp_doc;
    XRefTable& xref = doc.m_xref;
    const UInt32 mode = doc.m_conformance.m_conformance_mode;
    if (IsCheckingMode(mode) && !IsDigit(SkipEOLAndPeek())) {
        doc.m_conformance.m_conformance_log.AddIssue(kIssueXRefKeywordLine);
    }

    // Numbers are lowered only in the section that the correction names by its offset; older
    // sections keep theirs. In the first run the correction's number is 0, so nothing changes
    // whichever section matches.
    const UInt64 lowered = correction.offset == result.offset ? correction.number : 0;
    const UInt64 file_size = FileSize();
    bool first_subsection = true;
    for (;;) {
        ClearValues();
        ResetNesting();
        // At "trailer" there is no object to read, so the loop ends with that word as the current
        // token. It is tested again after the loop.
        if (!GetObj()) break;
        if (IsCheckingMode(mode) && !(m_stream.Peek() == ' ' && IsDigit(PeekSecond()))) {
            doc.m_conformance.m_conformance_log.AddIssue(kIssueXRefSubsectionSpacing);
        }
        // A subsection's header and its first entry are read in one go: "0 6 0000000000 65535 f"
        // leaves four values and the keyword "f". That is why four values are expected below and
        // the first entry is at indexes 2 and 3.
        while (GetObj()) {
        }
        const char* keyword = GetToken();
        // An empty subsection before the trailer, "0 0 trailer", also ends here, before the count
        // of values is tested.
        if (keyword[0] == '\0' || keyword[0] == 't') break;
        if (GetValueCount() != 4) {
            Common::ReportText({"m_operand_stack.size() == 4", __LINE__, kSourceFile, "ParseXRef"}, "Bad xref");
        }
        const UInt64 start = static_cast<UInt32>(GetNonNegativeIntAt(0));
        const UInt64 count = static_cast<UInt32>(GetNonNegativeIntAt(1));
        if (first_subsection) {
            result.start = start;
            result.first_count = count;
        }
        first_subsection = false;
        // Only the section being renumbered can start below the correction.
        if (start < lowered) {
            Common::ReportText({"sect_start >= correction", __LINE__, kSourceFile, "ParseXRef"}, "Bad xref");
        }
        const UInt64 first = start - lowered;
        const UInt64 end = first + count;
        // With the end inside 32 bits, the casts of entry numbers below lose nothing. The sum
        // itself is made in 64 bits from two 32-bit values.
        if (end > 0xFFFFFFFFu) {
            Common::ReportText({"sect_start <= sect_end", __LINE__, kSourceFile, "ParseXRef"}, "Bad xref");
        }
        // The entries must fit in the rest of the file before the table
        // grows for them.
        const UInt64 here = static_cast<UInt64>(m_stream.Tell());
        const UInt64 left = file_size > here ? file_size - here : 0;
        // Divides the bytes left rather than multiplying the count. With 100 bytes left, count - 1
        // may be 20 at most, so 21 entries pass and 22 are refused.
        if (count > 1 && (count - 1) > left / kMinTableEntryBytes) {
            Common::ReportText({"count <= bytes left / entry size", __LINE__, kSourceFile, "ParseXRef"}, "Bad xref");
        }
        if (end > xref.size()) xref.Resize(end);

        UInt64 entry_offset = ToOffset(GetNumberAt(2));
        // Keeps the low 16 bits. A negative generation has been raised to kMaxOffset by then and
        // reads as 65535.
        UInt32 gen = static_cast<UInt32>(ToOffset(GetNumberAt(3)) & 0xFFFFu);
        bool free_entry = keyword[0] == 'f';
        for (UInt64 i = 0; i < count; ++i) {
            if (i > 0) {
                ClearValues();
                while (GetObj()) {
                }
                const char* opr = GetToken();
                if (!((opr[0] == 'f' || opr[0] == 'n') && opr[1] == '\0')) {
                    Common::ReportText({"(opr_str[0] == 'f' || opr_str[0] == 'n') && opr_str[1] == '\\0'", __LINE__,
                                        kSourceFile, "ParseXRef"},
                                       "Cross reference table is corrupt.");
                }
                // Later entries carry only offset and generation, as the subsection's header was
                // consumed with the first.
                if (GetValueCount() != 2) {
                    Common::ReportText({"m_operand_stack.size() == 2", __LINE__, kSourceFile, "ParseXRef"},
                                       "Cross reference table is corrupt.");
                }
                free_entry = opr[0] == 'f';
                entry_offset = ToOffset(GetNumberAt(0));
                gen = static_cast<UInt32>(ToOffset(GetNumberAt(1)) & 0xFFFFu);
            }
            const UInt32 number = static_cast<UInt32>(first + i);
            // An object at offset 0 would be the header: the entry is free,
            // unless it is the object the file starts with.
            if (!free_entry && entry_offset == 0 && number != doc.m_source.m_header_info) free_entry = true;
            const UInt32 type = free_entry ? Indirect::e_free : Indirect::e_used;
            const UInt64 position = AddOffsets(entry_offset, header);
            // An absent slot gets a new entry. One that a reference made earlier is filled in
            // place, because the reference points at that very object. A slot with a known offset
            // belongs to a section read before and stays.
            Indirect* slot = xref.Get(number);
            if (!slot) {
                xref.Set(number, new Indirect(&doc, nullptr, position, number, gen, type));
            } else if (slot->GetOffset() == Indirect::kUnknownOffset) {
                slot->SetOffset(position);
                slot->SetGenWord(gen);
                slot->SetEntryType(type);
            }
        }
    }

    if (xref.empty()) xref.Resize(1);
    // Entry 0 has to exist because it holds the newest trailer. kUnknownOffset leaves it open to
    // an older section that does list object 0.
    if (!xref.Get(0)) xref.Set(0, new Indirect(&doc, nullptr, Indirect::kUnknownOffset, 0, 65535, Indirect::e_free));
    // Looks at the token that ended the loop. Seven characters are compared, so a longer word
    // beginning with "trailer" passes as well.
    if (std::strncmp(GetToken(), "trailer", 7) != 0) {
        Common::ReportText({"false", __LINE__, kSourceFile, "ParseXRef"}, "Missing trailer.");
    }
    ClearValues();
    ResetNesting();
    GetObj();
    // The type must be settled before the object is taken off the stack: a reference there is an
    // entry of the table, which must not be owned twice.
    if (!(GetValueCount() == 1 && GetValue(0).m_type == eObject && GetValue(0).m_obj &&
          !GetValue(0).m_obj->IsIndirect() && GetValue(0).m_obj->IsDict())) {
        Common::ReportText(
            {"m_operand_stack.size() == 1 && m_operand_stack[0]->IsDict()", __LINE__, kSourceFile, "ParseXRef"},
            "Operator trailer expects a single dictionary");
    }
    // From here the caller's side owns the dictionary, and both branches below hand it on at once.
    Obj* dict = TakeTopObj();
    if (newest) {
        Indirect* zero = xref.Get(0);
        zero->SetRefObj(dict);
        // Object 0 listed as in use would clash with the trailer kept in this entry, so the entry
        // is made free and the file noted as damaged.
        if (zero->GetEntryType() != Indirect::e_free) {
            zero->SetEntryType(Indirect::e_free);
            if (IsRecordingMode(mode)) doc.m_conformance.m_conformance_log.AddIssue(kIssueDamagedFile);
        }
        result.trailer = dict;
    } else {
        result.trailer = holder.Hold(dict, 0, 0);
    }
}

void XRefParser::ParseStreamSection(Section& result, UInt64 header, bool newest, TrailerHolder& holder) {
    SDFDocImpl& doc = *mp_doc;
    XRefTable& xref = doc.m_xref;
    // Collects the object and generation numbers; GetObj returns false at the keyword, which
    // GetToken then gives.
    while (GetObj()) {
    }
    if (std::strncmp(GetToken(), "obj", 3) != 0) {
        Common::ReportText({"false", __LINE__, kSourceFile, "ParseXRef"}, "Object header not found");
    }
    if (GetValueCount() != 2) {
        Common::ReportText({"m_operand_stack.size() == 2", __LINE__, kSourceFile, "ParseXRef"},
                           "Operator obj expects two arguments");
    }
    const UInt32 obj_num = static_cast<UInt32>(GetIntAt(0));
    const UInt16 gen_num = static_cast<UInt16>(GetNonNegativeIntAt(1));

    ClearValues();
    ResetNesting();
    while (GetObj()) {
    }
    if (std::strcmp(GetToken(), "stream") != 0) {
        Common::ReportText({"strcmp(opr_str, \"stream\") == 0", __LINE__, kSourceFile, "ParseXRef"},
                           "PDF 1.5 XRef table is not a stream object");
    }
    // Takes the line end after "stream", one byte or "\r\n", so that Tell below gives the first
    // byte of the data. One byte off, and decoding would start in the wrong place.
    if (m_stream.Get() == '\r' && m_stream.Peek() == '\n') m_stream.Get();
    if (GetValueCount() != 1) {
        Common::ReportText({"m_operand_stack.size() == 1", __LINE__, kSourceFile, "ParseXRef"},
                           "Stream expects a dictionary as an argument");
    }
    Obj* top = GetObjAt(0);
    // static_cast below checks nothing, so the value must be known to be a direct dictionary
    // first.
    if (!(top && !top->IsIndirect() && top->IsDict())) {
        Common::ReportText({"dict != NULL && dict->IsDict()", __LINE__, kSourceFile, "ParseXRef"},
                           "Stream expects a dictionary as an argument");
    }
    std::unique_ptr<Dict> dict(static_cast<Dict*>(TakeTopObj()));
    auto made = std::make_unique<FileStream>(std::move(dict), static_cast<UInt64>(m_stream.Tell()), obj_num, gen_num);
    FileStream* stream = made.get();

    const UInt32 size = NonNegativeInt(stream->Get(Name("Size"))->second);
    if (newest) {
        // Entries made for references in the dictionary stay: the table
        // only grows here.
        if (xref.empty()) xref.Resize(1);
        Indirect* zero = xref.Get(0);
        if (!zero) {
            zero = new Indirect(&doc, nullptr, Indirect::kUnknownOffset, 0, 65535, Indirect::e_free);
            xref.Set(0, zero);
        } else {
            // A "0 0 R" in the dictionary may have made this entry already. It is reset rather
            // than replaced, and its offset is left open for the stream's own entry 0.
            zero->SetOffset(Indirect::kUnknownOffset);
            zero->SetGenWord(65535);
            zero->SetEntryType(Indirect::e_free);
        }
        // The stream gets its owner before it is decoded, here or in the holder, so a failure
        // further down does not leak it. The plain pointer in stream stays valid as long as that
        // owner keeps it.
        zero->SetRefObj(made.release());
        doc.m_source.m_has_xref_stream = true;
    } else {
        holder.Hold(made.release(), obj_num, gen_num);
    }
    result.trailer = stream;

    Obj* index = stream->FindObj(Name("Index"));
    Obj* widths = stream->Get(Name("W"))->second;
    const UInt32 w0 = NonNegativeInt(widths->GetAt(0));
    const UInt32 w1 = NonNegativeInt(widths->GetAt(1));
    const UInt32 w2 = NonNegativeInt(widths->GetAt(2));
    // Must be made before decoding and released before the entries are read. The newest stream is
    // in entry 0 by now and counts as loaded, so Release leaves it in place.
    LengthLoads length_loads(*stream, xref);
    Filters::FilterPtr decoded = stream->GetDecodedStream();
    length_loads.Release();
    Filters::FilterReader reader(decoded.get());
    if (index) {
        const UInt32 n = index->Size();
        // Index holds pairs of first number and count: [0 3 10 2] stands for objects 0 to 2 and
        // then 10 and 11. Their entries follow one another in the data, so one reader runs through
        // all the calls.
        for (UInt32 i = 0; i < n; i += 2) {
            const UInt32 first = NonNegativeInt(index->GetAt(i));
            const UInt32 count = NonNegativeInt(index->GetAt(i + 1));
            ReadXRefStream(reader, w0, w1, w2, first, count, header);
        }
    } else {
        // Without an Index the entries run from object 0 up to Size.
        ReadXRefStream(reader, w0, w1, w2, 0, size, header);
    }
    // /Size beyond the listed entries (the table never shrinks here).
    GrowToClaimedSize(stream);
}

void XRefParser::ReadXRefStream(Filters::FilterReader& reader, UInt32 w0, UInt32 w1, UInt32 w2, UInt32 first,
                                UInt32 count, UInt64 header) {
    // Also keeps an entry within the fixed buffer below, which has room for three fields of the
    // greatest width.
    if (!(w0 <= kMaxXRefFieldBytes && w1 <= kMaxXRefFieldBytes && w2 <= kMaxXRefFieldBytes)) {
        Common::ReportText({"field1_sz<=8 && field2_sz<=8 && field3_sz<=8", __LINE__, kSourceFile, "ReadXRefStream"},
                           "Bad xref");
    }
    const UInt32 entry_bytes = w0 + w1 + w2;
    // Entries of no bytes would let a claimed count stand without data.
    if (entry_bytes == 0) {
        Common::ReportText({"field1_sz + field2_sz + field3_sz > 0", __LINE__, kSourceFile, "ReadXRefStream"},
                           "Bad xref");
    }
    const UInt64 end = UInt64{first} + count;
    if (end > 0xFFFFFFFFu) {
        Common::ReportText({"first + count <= 0xFFFFFFFF", __LINE__, kSourceFile, "ReadXRefStream"}, "Bad xref");
    }

    SDFDocImpl& doc = *mp_doc;
    XRefTable& xref = doc.m_xref;
    unsigned char bytes[3 * kMaxXRefFieldBytes];
    for (UInt64 n = first; n < end; ++n) {
        // The entry's bytes first: the table grows only for entries the
        // decoded data holds.
        if (reader.Read(bytes, entry_bytes) != entry_bytes) {
            Common::ReportText({"entries <= decoded data", __LINE__, kSourceFile, "ReadXRefStream"}, "Bad xref");
        }
        if (n >= xref.size()) {
            // Doubling spares a resize for every entry, and end caps it. With 100 slots, n at 100
            // and end at 1000, the table grows to 200. The n + 1 makes sure that an empty table
            // grows too.
            const UInt64 doubled = std::min<UInt64>(UInt64{xref.size()} * 2, kMaxXRefSize);
            xref.Resize(std::min<UInt64>(end, std::max<UInt64>(n + 1, doubled)));
        }

        const unsigned char* p = bytes;
        // A type field of width 0 means type 1, an object in use, by the PDF standard.
        UInt32 type = 1;
        // Fields are big-endian, so the last byte is the low one; higher bytes of a wider type
        // field are ignored.
        if (w0) type = p[w0 - 1];
        p += w0;
        UInt64 field2 = 0;
        // With widths 1, 2, 1 the bytes 01 12 34 00 give type 1, field2 0x1234 and field3 0. A
        // third field wider than 4 bytes keeps its low 32 bits.
        for (UInt32 k = 0; k < w1; ++k) field2 = (field2 << 8) | *p++;
        UInt32 field3 = 0;
        for (UInt32 k = 0; k < w2; ++k) field3 = (field3 << 8) | *p++;

        const UInt32 number = static_cast<UInt32>(n);
        Indirect* slot = xref.Get(number);
        if (type > 2) {
            Common::Warn({"false", __LINE__, kSourceFile, "ReadXRefStream"}, "Bad fld");
            // The entry gets offset 0 and not kUnknownOffset, so an older section cannot fill it
            // later. A slot that is already there is left as it is.
            if (!slot) xref.Set(number, new Indirect(&doc, nullptr, 0, number, 0, Indirect::e_used, true));
            continue;
        }
        // Only an entry in use carries a file position, which needs the header's offset. For type
        // 2 the field is the number of an object stream, and for a free entry the next free
        // object.
        const UInt64 offset = type == Indirect::e_used ? AddOffsets(field2, header) : std::min(field2, kMaxOffset);
        if (!slot) {
            xref.Set(number, new Indirect(&doc, nullptr, offset, number, field3, type));
        } else if (slot->GetOffset() == Indirect::kUnknownOffset) {
            // The same rule as in ParseTable: only a slot made by a reference is still open, and
            // it is filled in place.
            slot->SetOffset(offset);
            slot->SetGenWord(field3);
            slot->SetEntryType(type);
        }
    }
}

// References -----------------------------------------------------------------------

bool XRefParser::ContainerOperator(const char* keyword) {
    // Another keyword only brings a warning and is then handled as if it were R.
    if (std::strcmp(keyword, "R") != 0) {
        Common::Warn({"false", __LINE__, kSourceFile, "ContainerOperator"}, "Unexpected keyword");
    }
    const UInt32 stack_size = GetValueCount();
    if (stack_size < 2) {
        Common::ReportText({"stack_size>=2", __LINE__, kSourceFile, "ContainerOperator"}, "R takes 2 args");
    }
    // Takes the top two values, since earlier elements of the same container may lie beneath: in
    // "[5 6 0 R" the stack is 5, 6, 0, and 6 and 0 are used while 5 stays.
    const UInt32 obj_num = static_cast<UInt32>(GetNonNegativeIntAt(static_cast<Int32>(stack_size - 2)));
    const UInt32 gen_num = static_cast<UInt32>(GetNonNegativeIntAt(static_cast<Int32>(stack_size - 1)));
    PopValue();
    PopValue();
    XRefTable& xref = mp_doc->m_xref;
    // A trailer or stream dictionary can name objects that no section has listed so far, so the
    // table grows to make room for them.
    if (obj_num >= xref.size()) xref.Resize(UInt64{obj_num} + 1);
    Indirect* slot = xref.Get(obj_num);
    if (!slot) {
        // A placeholder: free and without an offset, so that the section listing the object can
        // fill it. When the slot exists already, the generation written in the reference is not
        // used.
        slot = new Indirect(mp_doc, nullptr, Indirect::kUnknownOffset, obj_num, gen_num, Indirect::e_free);
        xref.Set(obj_num, slot);
    }
    // Pushes the table's own entry, so what a section writes into it later is seen by every
    // reference to it.
    PushObject(slot);
    return true;
}

// Helpers --------------------------------------------------------------------------

UInt64 XRefParser::FileSize() {
    // A negative value means not yet asked, so the filter is queried once for each parser. With no
    // filter, or a failed query, the size is 0 and FindXRefOffset reports the file.
    if (m_file_size < 0) {
        Filters::Filter* input = m_stream.GetFilter();
        m_stream.Commit();
        m_file_size = input ? Filters::GetSeekableSize(*input) : 0;
        if (m_file_size < 0) m_file_size = 0;
    }
    return static_cast<UInt64>(m_file_size);
}

// Any offset past the end lands on the end, where a read finds nothing. This also keeps kMaxOffset
// from reaching the stream as a position.
void XRefParser::SeekTo(UInt64 offset) { m_stream.Seek(static_cast<Int64>(std::min(offset, FileSize()))); }

// Reads two characters and seeks back, so the caller's position does not change.
int XRefParser::PeekSecond() {
    const Int64 at = m_stream.Tell();
    m_stream.Get();
    const int second = m_stream.Get();
    m_stream.Seek(at);
    return second;
}

void XRefParser::Visit(UInt64 offset) {
    const UInt32 key = static_cast<UInt32>(offset);
    // The empty-slot key cannot be stored; the section limit bounds the
    // chain all the same.
    if (key != HashTableProbing<UInt32, UInt8>::kEmptyKey) m_visited.Insert(key);
}

// Cuts the offset to 32 bits exactly as Visit does; otherwise a stored section would not be found
// again.
bool XRefParser::Visited(UInt64 offset) const { return m_visited.Contains(static_cast<UInt32>(offset)); }

}  // namespace kzr::SDF
