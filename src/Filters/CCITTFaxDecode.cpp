/*
 * Decodes each row into a list of colour-change positions and then paints that list as bits.
 * Process handles EOL codes, the tag bit and the end conditions, a row decoder fills m_cur through
 * ReadRun and ReadMode, FinishRow makes the list fit the row and DrawRow paints it into the output
 * window. The list then becomes m_ref, against which a two-dimensional next row is decoded, so
 * rows can only be decoded in order. Setting m_end stops decoding, but a row already begun is
 * still finished and delivered.
 */
#include "Filters/CCITTFaxDecode.h"

#include <algorithm>
#include <cstring>

#include "Common/Exception.h"
#include "Filters/CCITTFaxTables.h"
#include "Filters/FilterLimits.h"

namespace kzr::Filters {

namespace {

// Negative, so one int can carry either a run length or mode, or the reason there is none. Callers
// test kEndOfData before the general check for a negative result.
constexpr int kBadCode = -1;
constexpr int kEndOfData = -2;
constexpr int kEOLCode = -3;

struct Entry {
    std::uint8_t length = 0;  // 0: no code starts with these bits
    std::int16_t value = 0;
};

// Lookup of every code of a table by its first `Bits` bits.
template <int Bits>
struct Lookup {
    Entry entries[1 << Bits];
    // Fills every slot whose leading bits equal the code, so one index finds it whatever bits
    // follow. In a 7-bit table a 3-bit code 011 has 4 spare bits and takes slots 48 to 63.
    void Add(const ccitt::Code& code) {
        const int spare = Bits - code.length;
        const int first = code.bits << spare;
        for (int i = 0; i < (1 << spare); ++i) entries[first + i] = {code.length, code.value};
    }
};

using RunLookup = Lookup<ccitt::kMaxRunCodeBits>;

RunLookup MakeRunLookup(const ccitt::Code* terminating, const ccitt::Code* make_up) {
    RunLookup lookup;
    for (int i = 0; i < 64; ++i) lookup.Add(terminating[i]);
    for (int i = 0; i < 27; ++i) lookup.Add(make_up[i]);
    for (const ccitt::Code& code : ccitt::kExtendedMakeUp) lookup.Add(code);
    return lookup;
}

const RunLookup& WhiteRuns() {
    // Built on the first call and shared by all decoders; C++ makes the initialisation of a local
    // static thread-safe.
    static const RunLookup lookup = MakeRunLookup(ccitt::kWhiteTerminating, ccitt::kWhiteMakeUp);
    return lookup;
}

const RunLookup& BlackRuns() {
    static const RunLookup lookup = MakeRunLookup(ccitt::kBlackTerminating, ccitt::kBlackMakeUp);
    return lookup;
}

const Lookup<7>& Modes() {
    static const Lookup<7> lookup = [] {
        Lookup<7> l;
        for (const ccitt::Code& code : ccitt::kModes) l.Add(code);
        return l;
    }();
    return lookup;
}

}  // namespace

CCITTFaxDecode::CCITTFaxDecode(FilterPtr source, int k, bool end_of_line, bool byte_align, int columns, int rows,
                               bool end_of_block, bool black_is_1, int damaged_rows_limit)
    : BufFilter(true), m_k(k), m_end_of_line(end_of_line), m_byte_align(byte_align), m_columns(columns),
      m_rows(rows < 0 ? 0 : rows), m_end_of_block(end_of_block || rows <= 0), m_black_is_1(black_is_1),
      m_damaged_limit(end_of_line && k >= 0 ? damaged_rows_limit : 0), m_two_d(k < 0) {
    // Checked before Columns sizes any memory.
    if (columns < 1 || columns > kMaxCCITTColumns) {
        Common::Report(KZR_SITE("columns > 0 && columns <= kMaxCCITTColumns", "CCITTFaxDecode"),
                       "CCITTFaxDecode Columns %d out of range", columns);
    }
    m_attached_filter = std::move(source);
    m_reader.AttachFilter(m_attached_filter.get());
    // Rounded up to whole bytes: 1728 columns take 216 bytes, 1729 take 217.
    const UInt64 row = (UInt64(columns) + 7) / 8;
    m_row_buf = std::make_unique<unsigned char[]>(row);
    // The row handed out when the data ends before any row: white.
    std::memset(m_row_buf.get(), m_black_is_1 ? 0x00 : 0xFF, row);
    SetExternalBuffer(m_row_buf.get(), row, 0);
    ResetBuffer();
    // Room for the columns + 2 changes DecodeRow2D allows and the two end marks Process appends.
    m_ref.reserve(columns + 4);
    m_cur.reserve(columns + 4);
    m_ref.assign({columns, columns});  // the imaginary white row before the first
}

void CCITTFaxDecode::AttachFilter(FilterPtr filter) {
    // The reader takes the raw pointer first; after the move, filter no longer holds it.
    m_reader.AttachFilter(filter.get());
    BufFilter::AttachFilter(std::move(filter));
}

void CCITTFaxDecode::Flush() {
    m_reader.Commit();
    if (m_attached_filter) m_attached_filter->Flush();
}

bool CCITTFaxDecode::Fill(int n) {
    // Requests go up to 13 bits, so at most 20 unread bits are held and the 32-bit m_bits never
    // loses one. Bits already used stay above them until shifted out, which is why Peek masks.
    // After a false return the remaining bits are still usable.
    while (m_bit_count < n) {
        if (m_source_end) return false;
        const int byte = m_reader.Get();
        if (byte < 0) {
            m_source_end = true;
            return false;
        }
        m_bits = (m_bits << 8) | static_cast<UInt32>(byte);
        m_bit_count += 8;
    }
    return true;
}

UInt32 CCITTFaxDecode::Peek(int n) const {
    const UInt32 mask = (UInt32{1} << n) - 1;
    if (m_bit_count >= n) return (m_bits >> (m_bit_count - n)) & mask;
    // With only 101 left, Peek(7) gives 1010000. Callers compare the code length with m_bit_count
    // to refuse a match that needed the padding.
    return (m_bits << (n - m_bit_count)) & mask;
}

bool CCITTFaxDecode::AtEOL() {
    Fill(ccitt::kEOLBits);
    // Eleven 0 bits and a 1 read as the number 1. The code is only looked at, so the caller has to
    // drop it.
    return m_bit_count >= ccitt::kEOLBits && Peek(ccitt::kEOLBits) == 1;
}

bool CCITTFaxDecode::OnlyPaddingLeft() {
    Fill(8);
    // Also true when no bits are left at all, since Peek(0) is 0.
    return m_source_end && m_bit_count < 8 && Peek(m_bit_count) == 0;
}

// Adds up make-up codes until a value below 64 ends the run: 2000 is 1984 + 16, and 64 is 64 + 0.
// An EOL met instead of a code stays unread for SkipToEOL or Process to find.
int CCITTFaxDecode::ReadRun(bool white) {
    const RunLookup& lookup = white ? WhiteRuns() : BlackRuns();
    int total = 0;
    for (;;) {
        Fill(ccitt::kMaxRunCodeBits);
        if (m_bit_count == 0) return kEndOfData;
        const Entry& e = lookup.entries[Peek(ccitt::kMaxRunCodeBits)];
        if (e.length == 0 || e.length > m_bit_count) {
            // Fewer bits than the longest code, all of them 0, are the padding of the last byte
            // and not damage.
            if (m_bit_count < ccitt::kMaxRunCodeBits && Peek(m_bit_count) == 0) return kEndOfData;
            return AtEOL() ? kEOLCode : kBadCode;
        }
        Drop(e.length);
        total += e.value;
        if (e.value < 64) return total;
        // Make-up codes alone never make a row: far more than a row is damage.
        if (total > m_columns + 2560) return kBadCode;
    }
}

int CCITTFaxDecode::ReadMode() {
    Fill(7);
    if (m_bit_count == 0) return kEndOfData;
    const Entry& e = Modes().entries[Peek(7)];
    if (e.length == 0 || e.length > m_bit_count) {
        if (m_bit_count < 7 && Peek(m_bit_count) == 0) return kEndOfData;
        return AtEOL() ? kEOLCode : kBadCode;  // 0000001xxx is the extension code
    }
    Drop(e.length);
    return e.value;
}

// Runs alternate from white, so a row that starts black begins with a white run of 0. With 8
// columns, runs of 3 and 5 give m_cur {3, 8}. A run past the row's end is kept here and cut by
// FinishRow.
bool CCITTFaxDecode::DecodeRow1D() {
    int pos = 0;
    bool white = true;
    while (pos < m_columns) {
        const int run = ReadRun(white);
        if (run == kEndOfData) {
            m_end = true;
            return true;
        }
        if (run < 0) return false;
        pos += run;
        m_cur.push_back(pos);
        white = !white;
    }
    return true;
}

bool CCITTFaxDecode::DecodeRow2D() {
    const std::vector<int>& ref = m_ref;
    const int columns = m_columns;
    // A row has at most one change per pixel; more is damage, and bounds the loop.
    const std::size_t limit = static_cast<std::size_t>(columns) + 2;
    // One pixel left of the row, so a reference change at position 0 still counts as right of a0.
    int a0 = -1;
    int color = 0;  // of a0: 0 white, 1 black
    std::size_t bi = 0;
    while (a0 < columns) {
        // b1: the first change of the reference row right of a0 to the colour
        // opposite to a0's (even entries change to black).
        while (bi + 2 < ref.size() && ref[bi] <= a0) ++bi;
        // Entry parity gives the colour changed to. With ref {3, 6, 10, 10}, a white a0 of -1
        // finds b1 = 3 and b2 = 6; a black a0 of 3 finds b1 = 6 and b2 = 10. The search stops at
        // the second-last entry, so b2 can always be read.
        if ((bi & 1) != static_cast<std::size_t>(color) && bi + 2 < ref.size()) ++bi;
        const int b1 = ref[bi];
        const int b2 = ref[bi + 1 < ref.size() ? bi + 1 : bi];
        const int start = a0 < 0 ? 0 : a0;
        const int mode = ReadMode();
        if (mode == kEndOfData) {
            m_end = true;
            return true;
        }
        if (mode < 0 || mode == ccitt::kExtension) return false;
        // Pass mode moves a0 below b2 without a colour change, so nothing is recorded in m_cur.
        if (mode == ccitt::kPass) {
            if (b2 < start) Common::ReportText(KZR_SITE("int(b2 - a0)>=0", "Process"), "Bad stream");
            a0 = b2;
            if (m_cur.size() + 2 > limit) return false;
            continue;
        }
        // Two runs, the first in a0's colour, counted from pixel 0 when a0 is still -1. Runs of 4
        // and 3 at the row start record 4 and 7, and the colour after them is again a0's.
        if (mode == ccitt::kHorizontal) {
            const int r1 = ReadRun(color == 0);
            if (r1 == kEndOfData) {
                m_end = true;
                return true;
            }
            if (r1 < 0) return false;
            const int r2 = ReadRun(color != 0);
            if (r2 == kEndOfData) {
                // The first run was complete, so its change is kept although the data ended.
                m_cur.push_back(start + r1);
                m_end = true;
                return true;
            }
            if (r2 < 0) return false;
            if (m_cur.size() + 2 > limit) return false;
            m_cur.push_back(start + r1);
            m_cur.push_back(start + r1 + r2);
            a0 = start + r1 + r2;
            continue;
        }
        // The change lies up to 3 pixels to either side of b1: mode 4 is offset -1, so a b1 of 10
        // puts it at 9.
        const int offset = mode - ccitt::kVertical0;
        if (b1 + offset < start) {
            Common::Report(KZR_SITE("int(b1 - a0 + offset)>=0", "Process"), "Bad stream");
        }
        if (m_cur.size() + 1 > limit) return false;
        a0 = b1 + offset;
        m_cur.push_back(a0);
        color ^= 1;
        // An offset to the left can leave a0 before the previous reference change, which may then
        // be the next b1, so the search backs up one entry.
        if (bi > 0) --bi;
    }
    return true;
}

void CCITTFaxDecode::Unexpected() {
    KZR_WARN("false", "CCITTFaxDecode::Unexpected");
    // The old count is compared: with a limit of 0 the first call sets m_end, with 2 the third
    // does.
    if (m_damaged++ >= m_damaged_limit) m_end = true;
}

void CCITTFaxDecode::SkipToEOL() {
    // Stops in front of the EOL, which Process consumes when it starts the next row.
    while (!AtEOL()) {
        if (!Fill(1)) return;
        Drop(1);
    }
}

// Makes the list ascending and within the row, which DrawRow relies on. With 10 columns, {4, 13}
// is cut to {4, 10}, and {4} becomes {4, 4}, an empty black span that leaves the rest white. An
// empty list is a white row.
void CCITTFaxDecode::FinishRow() {
    std::vector<int>& cur = m_cur;
    const int total = cur.empty() ? 0 : cur.back();
    bool ordered = true;
    for (std::size_t i = 1; i < cur.size(); ++i) ordered = ordered && cur[i - 1] <= cur[i];
    if (total != m_columns || !ordered) {
        Unexpected();
        // Runs that start beyond the row (or run backwards) are dropped, the
        // last one kept is cut at the row's end.
        std::size_t keep = 0;
        while (keep < cur.size() && (keep == 0 || (cur[keep - 1] < m_columns && cur[keep - 1] <= cur[keep]))) ++keep;
        cur.resize(keep);
        if (!cur.empty() && cur.back() > m_columns) cur.back() = m_columns;
        // The shortfall is white: after an odd count the next run would be black.
        if (cur.size() % 2 == 1 && cur.back() < m_columns) cur.push_back(cur.back());
    }
}

void CCITTFaxDecode::DrawRow() {
    unsigned char* row = mp_buf_begin;
    const UInt64 bytes = m_buf_size;
    std::memset(row, 0, bytes);
    // Black spans are [cur[2i], cur[2i + 1]).
    for (std::size_t i = 0; i < m_cur.size(); i += 2) {
        const int from = m_cur[i];
        const int to = i + 1 < m_cur.size() ? m_cur[i + 1] : m_columns;
        for (int x = from; x < to;) {
            // A span from 6 to 17 sets pixels 6 and 7 singly, byte 1 at once and pixel 16 singly.
            if ((x & 7) == 0 && to - x >= 8) {
                const int whole = (to - x) / 8;
                std::memset(row + x / 8, 0xFF, whole);
                x += whole * 8;
            } else {
                row[x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7));
                ++x;
            }
        }
    }
    // Inverts the padding bits after the last column as well, so they have the value of white.
    if (!m_black_is_1) {
        for (UInt64 i = 0; i < bytes; ++i) row[i] = static_cast<unsigned char>(~row[i]);
    }
}

UInt64 CCITTFaxDecode::Process() {
    for (;;) {
        if (m_end) {
            // The last row is repeated up to the rows the image was said to have.
            if (m_rows > 0 && m_row < m_rows) {
                // The window still holds the last row, or the constructor's white one if none was
                // decoded, so counting it is enough to deliver it again.
                ++m_row;
                return m_buf_size;
            }
            return 0;
        }
        if (m_rows > 0 && m_row >= m_rows) return 0;

        bool eol = false;
        if (AtEOL()) {
            eol = true;
            // Fill bits before the EOL are zeros; so is the EOL up to its 1.
            Drop(ccitt::kEOLBits);
        }
        if (!Fill(1) || OnlyPaddingLeft()) {
            m_end = true;
            // Back to the m_end branch, so rows still missing from Rows are delivered.
            continue;
        }
        if (m_k > 0) {
            Fill(1);
            // With K > 0 a tag bit precedes each row: 1 means one-dimensional, 0 two-dimensional.
            m_two_d = Peek(1) == 0;
            Drop(1);
        }
        // One EOL only introduces a row; another directly after it marks the end of the block.
        // With K > 0 each EOL carries a tag bit, dropped so that the next one lines up.
        if (m_end_of_block && eol) {
            int more = 0;
            while (AtEOL()) {
                Drop(ccitt::kEOLBits);
                if (m_k > 0 && Fill(1)) Drop(1);
                ++more;
            }
            if (more > 0 || !Fill(1) || OnlyPaddingLeft()) {
                m_end = true;
                return 0;
            }
        }
        if (m_row == 0 && m_k > 0 && m_two_d) {
            m_end = true;
            return 0;
        }
        break;
    }

    m_cur.clear();
    const bool ok = m_two_d ? DecodeRow2D() : DecodeRow1D();
    if (!ok) {
        Unexpected();
        // Only Group 3 data has EOL codes to resume at; once m_end is set there is no next row to
        // look for.
        if (m_k >= 0 && !m_end) SkipToEOL();
    }
    // Has to precede DrawRow, which writes at these positions without a bounds check.
    FinishRow();
    ++m_row;
    DrawRow();
    // The decoded row is the next one's reference, with its two end marks.
    m_ref.swap(m_cur);
    m_ref.push_back(m_columns);
    m_ref.push_back(m_columns);
    // Bits arrive in whole bytes, so the remainder is the unused part of the current byte: of 13
    // unread bits 5 are dropped and 8 stay.
    if (m_byte_align && !m_end_of_line) m_bit_count -= m_bit_count % 8;
    return m_buf_size;
}

}  // namespace kzr::Filters
