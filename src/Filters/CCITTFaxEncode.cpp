/*
 * Codes each bitmap row by its differences from the row before. Process gathers the bytes written
 * in m_pending and hands complete rows to Fax4Encode; the Encoder lists a row's colour changes,
 * compares them with ref and packs the codes into out, which goes to the writer when full. The
 * list then becomes ref, so rows must arrive in order. After Flush, Process does nothing.
 */
#include "Filters/CCITTFaxEncode.h"

#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "Filters/CCITTFaxTables.h"
#include "Filters/FilterLimits.h"
#include "Filters/FilterWriter.h"

namespace kzr::Filters {

// Coding state that lasts from row to row. Attaching a sink builds a new one, which starts again
// from a white reference row and an empty accumulator.
struct CCITTFaxEncode::Encoder {
    std::vector<unsigned char> out;  // coded bytes not yet written
    FilterWriter writer;
    std::vector<int> ref;  // change positions of the previous row, two end marks
    std::vector<int> cur;
    int columns;
    UInt64 row_bytes;
    unsigned accumulator = 0;
    int free_bits = 8;

    Encoder(Filter* sink, UInt64 buf_size, int columns_)
        : writer(sink), columns(columns_), row_bytes((UInt64(columns_) + 7) / 8) {
        // PutByte writes out when size reaches capacity, so the capacity must be at least 1; clear
        // keeps it.
        out.reserve(buf_size ? buf_size : 1);
        ref.assign({columns, columns});
    }

    void Put(const ccitt::Code& code) {
        for (int i = code.length - 1; i >= 0; --i) {
            accumulator = (accumulator << 1) | ((code.bits >> i) & 1u);
            if (--free_bits == 0) {
                PutByte(static_cast<unsigned char>(accumulator));
                accumulator = 0;
                free_bits = 8;
            }
        }
    }

    void PutByte(unsigned char byte) {
        out.push_back(byte);
        if (out.size() == out.capacity()) WriteOut();
    }

    void WriteOut() {
        if (!out.empty()) writer.WriteBuffer(out.data(), out.size());
        out.clear();
    }

    // 2623 is 2560 + 63, the longest run one make-up and one terminating code can hold. A run of
    // 2700 becomes 2560, 128 and 12. The terminating code is written even for 0, because it is
    // what ends the run.
    void PutRun(bool white, int run) {
        while (run > 2623) {
            Put(ccitt::MakeUpCode(white, 2560));
            run -= 2560;
        }
        if (run > 63) {
            Put(ccitt::MakeUpCode(white, run / 64 * 64));
            run %= 64;
        }
        Put(ccitt::TerminatingCode(white, run));
    }

    // The positions where the row's colour changes (1 bits are black), white
    // first, then two end marks.
    void Changes(const unsigned char* row) {
        // With 8 columns, the byte 0x3C gives {2, 6, 8, 8}.
        cur.clear();
        bool black = false;
        for (int x = 0; x < columns;) {
            const unsigned char byte = row[x >> 3];
            // Whole bytes of the current colour.
            if ((x & 7) == 0 && byte == (black ? 0xFF : 0x00) && x + 8 <= columns) {
                x += 8;
                continue;
            }
            const bool bit = (byte >> (7 - (x & 7))) & 1;
            if (bit != black) {
                cur.push_back(x);
                black = bit;
            }
            ++x;
        }
        cur.push_back(columns);
        cur.push_back(columns);
    }

    void EncodeRow(const unsigned char* row) {
        Changes(row);
        // Starts left of the row, as in the decoder, so a change at pixel 0 is found.
        int a0 = -1;
        int color = 0;
        std::size_t ai = 0;
        std::size_t bi = 0;
        while (a0 < columns) {
            while (cur[ai] <= a0 && ai + 2 < cur.size()) ++ai;
            while (bi + 2 < ref.size() && ref[bi] <= a0) ++bi;
            if ((bi & 1) != static_cast<std::size_t>(color) && bi + 2 < ref.size()) ++bi;
            const int a1 = cur[ai];
            const int b1 = ref[bi];
            const int b2 = ref[bi + 1];
            if (b2 < a1) {
                // The reference run b1 to b2 ends before the row's next change, so a0 moves past
                // it and keeps its colour.
                Put(ccitt::kModes[ccitt::kPass]);
                a0 = b2;
            } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
                // With a1 = 4 and b1 = 3 the index is 6, one pixel to the right; an unchanged
                // position gives index 5.
                Put(ccitt::kModes[ccitt::kVertical0 + (a1 - b1)]);
                a0 = a1;
                color ^= 1;
                if (bi > 0) --bi;
            } else {
                // The search for a1 stops at the second-last entry, so a2 exists; at the row's end
                // it is Columns and the second run may be 0.
                const int a2 = cur[ai + 1];
                const int start = a0 < 0 ? 0 : a0;
                Put(ccitt::kModes[ccitt::kHorizontal]);
                PutRun(color == 0, a1 - start);
                PutRun(color != 0, a2 - a1);
                a0 = a2;
            }
        }
        ref.swap(cur);
    }
};

CCITTFaxEncode::CCITTFaxEncode(FilterPtr sink, int columns, UInt64 buf_size)
    : BufFilter(nullptr, buf_size, false), m_columns(columns) {
    if (columns < 1 || columns > kMaxCCITTColumns) {
        Common::Report(KZR_SITE("columns > 0 && columns <= kMaxCCITTColumns", "CCITTFaxEncode"),
                       "CCITTFaxEncode Columns %d out of range", columns);
    }
    // Attached only after the range check, because the Encoder sizes its rows from Columns.
    AttachFilter(std::move(sink));
}

CCITTFaxEncode::~CCITTFaxEncode() = default;

void CCITTFaxEncode::AttachFilter(FilterPtr filter) {
    m_encoder = std::make_unique<Encoder>(filter.get(), m_buf_size, m_columns);
    BufFilter::AttachFilter(std::move(filter));
}

UInt64 CCITTFaxEncode::Process() {
    if (m_finished) return 0;
    m_pending.insert(m_pending.end(), mp_buf_begin, mp_begin);
    const UInt64 row = m_encoder->row_bytes;
    // With rows of 216 bytes, 500 pending bytes code 432 and keep 68 for the next call.
    const UInt64 whole = m_pending.size() / row * row;
    if (whole) {
        Fax4Encode(m_pending.data(), whole);
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(whole));
    }
    return m_buf_size;
}

void CCITTFaxEncode::Fax4Encode(const unsigned char* rows, UInt64 n) {
    const UInt64 row = m_encoder->row_bytes;
    if (n % row != 0) {
        KZR_WARN("false", "CCITTFaxEncode: Fractional scanlines cannot be written");
        return;
    }
    for (UInt64 at = 0; at < n; at += row) m_encoder->EncodeRow(rows + at);
}

void CCITTFaxEncode::Flush() {
    if (m_finished) return;
    // Must run before m_finished is set, or Process would return at once and the buffered bytes
    // would be lost.
    m_size = Process();
    mp_begin = mp_buf_begin;
    m_finished = true;
    m_size = 0;
    Encoder& e = *m_encoder;
    // Three leftover bits 101 with 5 free become 10100000.
    if (e.free_bits != 8) e.PutByte(static_cast<unsigned char>(e.accumulator << e.free_bits));
    e.WriteOut();
    e.writer.Flush();
    m_pending.clear();
}

}  // namespace kzr::Filters
