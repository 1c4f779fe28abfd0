/*
 * Turns glyph outlines into Type 2 charstrings and wraps the collected ones in a CFF font.
 * AddGlyph appends a charstring to m_charstrings and records where it ends; WriteCharString does
 * the encoding, sending an outline with more operators than the budget through Simplify, which in
 * turn uses Refit. BuildFont writes the whole font into m_output at least twice, because the Top
 * DICT holds offsets whose own encoded length moves the data they point to. WriteCharString and
 * the WriteType2 methods need a writer in mp_writer; AddGlyph puts its own there while it runs.
 */
#include "PDF/Font/TType/CFFGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/CurveFit.h"
#include "Common/Exception.h"
#include "Filters/CFFOperands.h"
#include "Filters/FilterWriter.h"
#include "PDF/Font/TType/VertexStore.h"

namespace kzr::CFF {

using Filters::FilterWriter;

namespace {

constexpr const char* kSource = "TType/CFFGenerator";
constexpr double kInt32Limit = 2147483648.0;
// Offsets in DICT data are signed 32-bit numbers.
constexpr UInt64 kMaxFontBytes = 0x7FFFFFFFull;

Filters::Type2NumForm ExactForm() {
    Filters::Type2NumForm form;
    form.file = kSource;
    form.function = "WriteType2Num";
    return form;
}

// Point pairs an operator takes. Closes, and the 0 that Simplify puts in emptied slots, take none.
UInt8 PointsOf(UInt8 op) { return op == 1 || op == 2 ? 1 : op == 3 ? 3 : 0; }

// The vector holds single coordinates, two to a point, hence the halving. The loops that follow
// read points without bounds checks and rely on this test.
void CheckPoints(const std::vector<UInt8>& oprs, const std::vector<double>& points, const char* function) {
    if (Filters::OutlinePointsNeeded(oprs.data(), oprs.size()) > points.size() / 2) {
        Common::ReportText({"points_needed <= point_count", __LINE__, kSource, function},
                           "Glyph outline has too few points");
    }
}

}  // namespace

namespace detail {

using Filters::WriteBE16;
using Filters::WriteBE32;

// A SID is 391 plus the string's index, so the first string gets 391 and the second 392. Adding a
// text again gives back its first SID and leaves the table as it was.
UInt32 StringTable::Add(const std::string& text) {
    auto it = m_ids.find(text);
    if (it != m_ids.end()) return it->second;
    const UInt32 sid = CFFGenerator::kFirstCustomSID + static_cast<UInt32>(m_strings.size());
    m_strings.push_back(text);
    m_ids.emplace(text, sid);
    return sid;
}

// Strings leave from the back, so those that stay keep their SIDs, and the map is cleared in step
// with the vector.
void StringTable::TruncateTo(std::size_t count) {
    while (m_strings.size() > count) {
        m_ids.erase(m_strings.back());
        m_strings.pop_back();
    }
}

UInt64 StringTable::IndexBytes() const {
    UInt64 bytes = 3;
    for (const std::string& s : m_strings) bytes += s.size() + 4;
    return bytes;
}

// The writer buffers, so the filter's count is right only after the flush.
UInt32 Position(FilterWriter& w, Filters::MemoryFilter& out) {
    w.Flush();
    return static_cast<UInt32>(out.Count());
}

void PatchBE32(UInt8* data, UInt32 at, UInt32 v) {
    data[at] = static_cast<UInt8>(v >> 24);
    data[at + 1] = static_cast<UInt8>(v >> 16);
    data[at + 2] = static_cast<UInt8>(v >> 8);
    data[at + 3] = static_cast<UInt8>(v);
}

UInt32 WriteFontHead(FilterWriter& w, Filters::MemoryFilter& out, const std::string& ps_name) {
    // Major version 1, minor version 0, a header of 4 bytes and offsets of 4 bytes.
    const unsigned char header[] = {1, 0, 4, 4};
    w.WriteBuffer(header, sizeof header);
    WriteBE16(w, 1);
    w.WriteUChar(4);
    WriteBE32(w, 1);
    WriteBE32(w, static_cast<UInt32>(ps_name.size()) + 1);
    w.WriteBuffer(ps_name.data(), ps_name.size());
    WriteBE16(w, 1);
    w.WriteUChar(4);
    WriteBE32(w, 1);
    const UInt32 mark = Position(w, out);
    // Placeholder for the Top DICT's end offset; FinishFont fills it in through the returned
    // position.
    WriteBE32(w, 0);
    return mark;
}

// INDEX offsets count from 1 and there is one more of them than there are strings: "ab" and "c"
// give 1, 3, 4. An empty INDEX is the two count bytes alone, without offset size or offsets.
void WriteStringIndex(FilterWriter& w, const std::vector<std::string>& strings) {
    WriteBE16(w, static_cast<UInt32>(strings.size()));
    if (strings.empty()) return;
    w.WriteUChar(4);
    UInt32 offset = 1;
    WriteBE32(w, offset);
    for (const std::string& s : strings) {
        offset += static_cast<UInt32>(s.size());
        WriteBE32(w, offset);
    }
    for (const std::string& s : strings) w.WriteBuffer(s.data(), s.size());
}

void WriteCharStringsIndex(FilterWriter& w, UInt32 count, const std::vector<UInt32>& ends, const UInt8* data,
                           UInt64 size) {
    WriteBE16(w, count);
    if (count == 0) return;
    w.WriteUChar(4);
    WriteBE32(w, 1);
    // The ends are running totals from 0 and INDEX offsets start at 1: charstrings of 10 and 15
    // bytes have the ends 10 and 25 and give the offsets 1, 11, 26.
    for (UInt32 end : ends) WriteBE32(w, end + 1);
    w.WriteBuffer(data, size);
}

void WritePrivateDict(FilterWriter& w) {
    struct Entry {
        int op;
        std::vector<int> values;
    };
    static const Entry kEntries[] = {
        {6, {-16, 0, 424, 438, 656, 670, 676, 692, 738, 746}},   // BlueValues
        {7, {-244, -244, 260, 266, 400, 400}},                   // OtherBlues
        {8, {-16, 0, 416, 428, 646, 658, 676, 692, 732, 742}},   // FamilyBlues
        {9, {-242, -242, 256, 263, 394, 394}},                   // FamilyOtherBlues
        {10, {36}},                                              // StdHW
        {11, {136}},                                             // StdVW
    };
    // Array values are stored as differences from the one before: -16, 0, 424 is written as -16,
    // 16, 424. Starting from 0 leaves the first value, and so the one-value entries, unchanged.
    for (const Entry& e : kEntries) {
        int previous = 0;
        for (int v : e.values) {
            Filters::WriteCFFDictInt(w, v - previous);
            previous = v;
        }
        w.WriteUChar(static_cast<unsigned char>(e.op));
    }
}

void WritePrivateBlock(FilterWriter& w, Filters::MemoryFilter& out, UInt32* offset, UInt32* size) {
    *offset = Position(w, out);
    WritePrivateDict(w);
    *size = Position(w, out) - *offset;
    w.WriteUChar(0);
    w.WriteUChar(0);
}

UInt8* FinishFont(Filters::MemoryFilter& out, UInt32 top_mark, UInt32 top_length, UInt32* size) {
    UInt8* data = out.GetBuffer();
    // INDEX offsets start at 1, so the end offset is the length plus one.
    PatchBE32(data, top_mark, top_length + 1);
    *size = static_cast<UInt32>(out.Count());
    return data;
}

void WritePrivateEntry(FilterWriter& w, UInt32 position, Int32 private_size, Int32 private_offset) {
    Filters::WriteCFFDictInt(w, private_size);
    if (private_offset < 0) {
        // Estimated from the position before the offset operand: the
        // operand's own length and the operator.
        const UInt32 p = position + (private_size >= -107 && private_size <= 107     ? 1
                                     : private_size >= -1131 && private_size <= 1131 ? 2
                                     : private_size >= -32768 && private_size <= 32767 ? 3
                                                                                       : 5);
        // The offset operand is part of the distance it states, so its length is guessed from p.
        // At position 200 with size 0, the size takes one byte and p is 201; an operand of 2 bytes
        // and the operator byte then give 204.
        const UInt32 s = p <= 106 ? 1 : p <= 1130 ? 2 : p <= 32766 ? 3 : 5;
        private_offset = static_cast<Int32>(p + s + 1);
    }
    Filters::WriteCFFDictInt(w, private_offset);
    w.WriteUChar(18);
}

void CheckFontSize(UInt64 charstring_bytes, UInt64 other_bytes, const char* function) {
    // Subtracting from the limit instead of adding the two sizes keeps a huge sum from wrapping
    // round to a small one.
    if (charstring_bytes > kMaxFontBytes || other_bytes > kMaxFontBytes - charstring_bytes) {
        Common::ReportText({"font_size <= 0x7FFFFFFF", __LINE__, kSource, function},
                           "CFF font exceeds the format's offset limit");
    }
}

}  // namespace detail

CFFGenerator::CFFGenerator() : m_charstrings(16000, false), m_output(32000, false) {}

CFFGenerator::~CFFGenerator() = default;

void CFFGenerator::WriteType2Int(Int32 v) { Filters::WriteType2Int(*mp_writer, v); }

void CFFGenerator::WriteType2Num(double x) { Filters::WriteType2Num(*mp_writer, x, ExactForm()); }

// The budget is compared with the operator count as given, closes included. An outline within it
// is written straight from the caller's vectors; a larger one is copied first, because Simplify
// edits in place.
void CFFGenerator::WriteCharString(const std::vector<UInt8>& oprs, const std::vector<double>& points, double width) {
    CheckPoints(oprs, points, "WriteCharString");
    // A number the charstring cannot hold fails the glyph before any work
    // on its outline.
    for (double v : points) {
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // caught as well.
        if (!(v > -kInt32Limit && v < kInt32Limit)) {
            WriteType2Num(v);
        }
    }
    // A charstring's width is an extra number ahead of the first operator's operands. It is
    // relative to nominalWidthX, which the Private DICT leaves at its default of 0, so the full
    // width is written.
    WriteType2Num(width);
    if (static_cast<Int64>(m_operator_budget) >= static_cast<Int64>(oprs.size())) {
        WriteCharStringBody(oprs, points, nullptr, nullptr);
    } else {
        std::vector<UInt8> ops = oprs;
        std::vector<double> pts = points;
        std::vector<UInt32> counts;
        std::vector<bool> deleted;
        Simplify(ops, pts, counts, deleted);
        WriteCharStringBody(ops, pts, &counts, &deleted);
    }
    mp_writer->WriteUChar(14);  // endchar
}

// Without the two optional vectors the point count follows from the operator. After Simplify it
// must come from point_counts, since an emptied slot can own points that its operator does not
// imply.
void CFFGenerator::WriteCharStringBody(const std::vector<UInt8>& oprs, const std::vector<double>& points,
                                       const std::vector<UInt32>* point_counts, const std::vector<bool>* deleted) {
    double x0 = 0, y0 = 0;
    bool after_curve = false;
    std::size_t p = 0;
    for (std::size_t i = 0; i < oprs.size(); ++i) {
        const UInt8 op = oprs[i];
        const std::size_t np = point_counts ? (*point_counts)[i] : PointsOf(op);
        // A deleted operator still steps over its points, but x0 and y0 stay at the last point
        // written. The next operator's differences therefore start from there, and the outline
        // stays connected across the gap.
        if (deleted && (*deleted)[i]) {
            p += 2 * np;
            continue;
        }
        const double* pt = points.data() + p;
        p += 2 * np;
        switch (op) {
            case 1:
                WriteType2Num(pt[0] - x0);
                // Coordinates are written as differences, with y negated because outlines point
                // down and charstrings up: from (10, 20) to (15, 26) gives 5 and -6.
                WriteType2Num(-(pt[1] - y0));
                mp_writer->WriteUChar(21);  // rmoveto
                x0 = pt[0], y0 = pt[1];
                after_curve = false;
                break;
            case 2:
                // A zero-length line is dropped, unless it follows a curve.
                if (pt[0] != x0 || pt[1] != y0 || after_curve) {
                    WriteType2Num(pt[0] - x0);
                    WriteType2Num(-(pt[1] - y0));
                    mp_writer->WriteUChar(5);  // rlineto
                    x0 = pt[0], y0 = pt[1];
                    after_curve = false;
                }
                break;
            case 3:
                WriteType2Num(pt[0] - x0);
                WriteType2Num(-(pt[1] - y0));
                // Each control point is relative to the one before it, not to the start of the
                // curve.
                WriteType2Num(pt[2] - pt[0]);
                WriteType2Num(-(pt[3] - pt[1]));
                WriteType2Num(pt[4] - pt[2]);
                WriteType2Num(-(pt[5] - pt[3]));
                mp_writer->WriteUChar(8);  // rrcurveto
                x0 = pt[4], y0 = pt[5];
                after_curve = true;
                break;
            default:
                // Subpaths close implicitly.
                break;
        }
    }
}

namespace {

// One subpath as half-open ranges of operators and points. The ends move down when a refit
// shortens it; the starts stay fixed.
struct Record {
    std::size_t first_op;
    std::size_t end_op;
    std::size_t first_point;  // in point pairs
    std::size_t end_point;
};

double Area(double x1, double y1, double x2, double y2) { return std::fabs(x2 - x1) * std::fabs(y2 - y1); }

}  // namespace

// Works in stages, from the mildest to the harshest, and stops once live, the number of operators
// not deleted, is within the budget. Operators are marked, not erased, after the closes are gone:
// records and chords hold indices into oprs, which must stay valid. oprs, counts and deleted
// therefore keep one common length.
void CFFGenerator::Simplify(std::vector<UInt8>& oprs, std::vector<double>& points, std::vector<UInt32>& counts,
                            std::vector<bool>& deleted) const {
    const Int64 budget = m_operator_budget;
    // 1. Without closes; points stay as they are (closes take none).
    {
        std::size_t k = 0;
        for (UInt8 op : oprs) {
            if (op != 6) oprs[k++] = op;
        }
        oprs.resize(k);
    }
    counts.resize(oprs.size());
    for (std::size_t i = 0; i < oprs.size(); ++i) counts[i] = PointsOf(oprs[i]);
    deleted.assign(oprs.size(), false);
    Int64 live = static_cast<Int64>(oprs.size());
    // Losing the closes may be enough. counts and deleted are already filled here, as
    // WriteCharStringBody reads both.
    if (live <= budget) return;

    // 2. Subpaths by the area of their extent, segments by chord length.
    std::multimap<double, Record> records;
    // A multimap runs from the shortest chord to the longest and keeps segments of equal length
    // side by side.
    std::multimap<double, std::size_t> chords;
    {
        double cx = 0, cy = 0;
        double rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;
        Record current{0, 0, 0, 0};
        std::size_t p = 0;
        const auto grow = [&](double x, double y) {
            rx1 = std::min(rx1, x), ry1 = std::min(ry1, y);
            rx2 = std::max(rx2, x), ry2 = std::max(ry2, y);
        };
        const auto file = [&](std::size_t end_op) {
            current.end_op = end_op;
            current.end_point = p;
            records.emplace(Area(rx1, ry1, rx2, ry2), current);
        };
        for (std::size_t i = 0; i < oprs.size(); ++i) {
            const double* pt = points.data() + 2 * p;
            if (oprs[i] == 1) {
                // A move files the subpath before it. When the outline begins with a move, this
                // first files an empty record with area 0, which the later stages pass over
                // without effect.
                file(i);
                current = Record{i, i, p, p};
                rx1 = rx2 = pt[0];
                ry1 = ry2 = pt[1];
            } else {
                // Control points count towards the extent too, so the box can be larger than the
                // curve itself.
                for (UInt32 k = 0; k < counts[i]; ++k) grow(pt[2 * k], pt[2 * k + 1]);
            }
            double ex = cx, ey = cy;
            if (counts[i]) {
                ex = pt[2 * counts[i] - 2];
                ey = pt[2 * counts[i] - 1];
            }
            // Moves get no chord, so the segment stage cannot remove one; a move goes only with
            // its whole subpath.
            if (oprs[i] != 1) chords.emplace(std::hypot(ex - cx, ey - cy), i);
            cx = ex, cy = ey;
            p += counts[i];
        }
        file(oprs.size());
    }

    // 3.
    const double max_area = records.empty() ? 0 : records.rbegin()->first;
    // The threshold scales with the outline: a largest extent of 40000 has the square root 200, so
    // lines longer than 10 count as long.
    const double long_line = std::sqrt(max_area) / 20;

    // 4. Refit the subpaths of more than five operators, smallest first.
    for (auto& entry : records) {
        if (live <= budget) break;
        Record& r = entry.second;
        const std::size_t n_ops = r.end_op - r.first_op;
        if (n_ops <= 5) continue;
        // The refit works on copies, so a result that is refused or no shorter leaves the subpath
        // as it was.
        std::vector<UInt8> ops(oprs.begin() + r.first_op, oprs.begin() + r.end_op);
        std::vector<double> pts(points.begin() + 2 * r.first_point, points.begin() + 2 * r.end_point);
        {
            // Long straight lines stay; only the runs between them are refitted.
            double cx = 0, cy = 0;
            std::size_t p = 0;
            for (std::size_t i = 0; i < ops.size(); ++i) {
                const UInt8 np = PointsOf(ops[i]);
                if (np == 0) continue;
                const double* pt = pts.data() + 2 * p;
                // Turning the line into a move makes Refit end one polyline at the line's start
                // and begin another at its end. The curve fitting then cannot bend the line.
                if (ops[i] == 2 && std::hypot(pt[0] - cx, pt[1] - cy) > long_line) ops[i] = 1;
                cx = pt[2 * np - 2];
                cy = pt[2 * np - 1];
                p += np;
            }
        }
        if (!Refit(ops, pts)) continue;
        const std::size_t n_points = r.end_point - r.first_point;
        // The result goes back into the old slots, so it must fit there; it is taken only if it
        // has both fewer operators and fewer points.
        if (ops.size() >= n_ops || pts.size() / 2 >= n_points) continue;
        // Moves after the first stand for the long lines replaced above and become lines again.
        // The first is the subpath's own move and stays.
        for (std::size_t i = 1; i < ops.size(); ++i) {
            if (ops[i] == 1) ops[i] = 2;
        }
        for (std::size_t i = 0; i < ops.size(); ++i) {
            oprs[r.first_op + i] = ops[i];
            counts[r.first_op + i] = PointsOf(ops[i]);
            deleted[r.first_op + i] = false;
        }
        std::copy(pts.begin(), pts.end(), points.begin() + 2 * r.first_point);
        // The slots left over take up the freed points, so that every later
        // operator still finds its own.
        UInt32 freed = static_cast<UInt32>(n_points - pts.size() / 2);
        // For example, 10 operators with 28 points refitted to a move and 3 curves use 10 points:
        // the first spare slot takes the other 18 and the remaining five take 0.
        for (std::size_t i = r.first_op + ops.size(); i < r.end_op; ++i) {
            oprs[i] = 0;
            counts[i] = freed;
            deleted[i] = true;
            freed = 0;
        }
        live -= static_cast<Int64>(n_ops - ops.size());
        r.end_op = r.first_op + ops.size();
        r.end_point = r.first_point + pts.size() / 2;
    }

    // Checks the mark first, so an operator reached twice lowers live once.
    const auto delete_op = [&](std::size_t i) {
        if (!deleted[i]) {
            deleted[i] = true;
            --live;
        }
    };

    // 5. Drop subpaths far smaller than the largest.
    for (auto it = records.begin(); it != records.end() && live > budget;) {
        const double area = it->first;
        // Areas come in ascending order, so the first one too large ends the stage. With a largest
        // area of 10000, subpaths below 400 may go and one of exactly 400 stays; the largest is
        // never dropped.
        if (!(max_area > 25 * area)) break;
        // Subpaths of equal area go together, even when the first of them already brings the
        // outline within the budget.
        for (; it != records.end() && it->first == area; ++it) {
            for (std::size_t i = it->second.first_op; i < it->second.end_op; ++i) delete_op(i);
        }
    }

    // 6. Drop the shortest segments of subpaths that keep at least six others.
    for (auto it = chords.begin(); it != chords.end() && live > budget; ++it) {
        const std::size_t i = it->second;
        if (deleted[i]) continue;
        int others = 0;
        // Counts the undeleted segments of the same subpath, forwards to the next move and then
        // backwards to its own, stopping at six. A subpath of seven segments can thus lose one,
        // after which each has five others and stays. Deleted slots are skipped over, including
        // those a refit left empty.
        for (std::size_t k = i + 1; k < oprs.size() && oprs[k] != 1 && others < 6; ++k) {
            if (!deleted[k]) ++others;
        }
        for (std::size_t k = i; k-- > 0 && others < 6;) {
            if (oprs[k] == 1) break;
            if (!deleted[k]) ++others;
        }
        if (others >= 6) delete_op(i);
    }
}

void CFFGenerator::GenerateNewOperators(std::vector<UInt8>& oprs, std::vector<double>& points) {
    CheckPoints(oprs, points, "GenerateNewOperators");
    if (!Refit(oprs, points)) {
        Common::ReportText({"points <= kMaxRefitPoints", __LINE__, kSource, "GenerateNewOperators"},
                           "Outline too large to refit");
    }
}

// Replays the outline into a vertex store, flattens its curves to polylines and fits each polyline
// anew. The caller's vectors are cleared only once all polylines are collected, which is what
// makes a false return leave them intact.
bool CFFGenerator::Refit(std::vector<UInt8>& oprs, std::vector<double>& points) {
    VertexStore store;
    std::size_t p = 0;
    for (UInt8 op : oprs) {
        const double* pt = points.data() + 2 * p;
        switch (op) {
            case 1: store.AddVertex(e_cmd_move_to, pt[0], pt[1]), p += 1; break;
            case 2: store.AddVertex(e_cmd_line_to, pt[0], pt[1]), p += 1; break;
            case 3: store.Curve4(pt[0], pt[1], pt[2], pt[3], pt[4], pt[5]), p += 3; break;
            case 6:
                // A close is stored only after a vertex, so one that follows another close or
                // comes first adds nothing.
                if (IsVertex(store.LastCommand())) store.AddVertex(e_cmd_end_poly | e_flag_close, 0, 0);
                break;
            default: break;
        }
    }
    // The polylines first, so that an outline too large changes nothing.
    std::vector<std::vector<Common::CurvePoint>> polylines;
    std::size_t total = 0;
    CurveFlattener flattener(store);
    for (;;) {
        double x = 0, y = 0;
        const unsigned cmd = flattener.NextVertex(&x, &y);
        if (cmd == e_cmd_stop) break;
        if (cmd == e_cmd_move_to) {
            polylines.emplace_back();
        } else if ((cmd & e_cmd_mask) == e_cmd_end_poly) {
            continue;
        } else if (cmd != e_cmd_line_to) {
            Common::ReportText({"false", __LINE__, kSource, "GenerateNewOperators"}, "Not line nor move");
        }
        // A line with no move before it opens a polyline of its own, so its point is kept as a
        // starting point.
        if (polylines.empty()) polylines.emplace_back();
        polylines.back().push_back({x, y});
        if (++total > kMaxRefitPoints) return false;
    }
    store.FreeAll();
    oprs.clear();
    points.clear();
    std::vector<Common::CubicSegment> segments;
    for (const std::vector<Common::CurvePoint>& polyline : polylines) {
        if (polyline.empty()) continue;
        oprs.push_back(1);
        points.push_back(polyline[0].x);
        points.push_back(polyline[0].y);
        // A lone point has nothing to fit and stays as a bare move.
        if (polyline.size() == 1) continue;
        segments.clear();
        Common::FitCubicBeziers(polyline, 30, segments);
        for (const Common::CubicSegment& segment : segments) {
            oprs.push_back(3);
            // Starts at 1 because a cubic in path form begins at the current point, so segment[0]
            // is not stored.
            for (int k = 1; k <= 3; ++k) {
                points.push_back(segment[k].x);
                points.push_back(segment[k].y);
            }
        }
    }
    return true;
}

void CFFGenerator::AddGlyph(const std::vector<UInt8>& oprs, const std::vector<double>& points, double width) {
    if (m_charstring_ends.size() >= kMaxGlyphs) {
        Common::ReportText({"glyph_count < 65535", __LINE__, kSource, "AddGlyph"}, "Too many glyphs for a CFF font");
    }
    // The length before the glyph is what a failure rolls back to. The caller's writer is set
    // aside for the time of the call and restored on both ways out.
    const UInt64 start = m_charstrings.Count();
    FilterWriter w(&m_charstrings);
    Filters::FilterWriter* previous = mp_writer;
    mp_writer = &w;
    try {
        WriteCharString(oprs, points, width);
        w.Flush();
        if (m_charstrings.Count() > kMaxFontBytes) {
            Common::ReportText({"size <= 0x7FFFFFFF", __LINE__, kSource, "AddGlyph"},
                               "CFF font exceeds the format's offset limit");
        }
    } catch (...) {
        // The glyph is refused whole: no partial charstring stays behind.
        mp_writer = previous;
        w.Commit();
        m_charstrings.Truncate(static_cast<Int64>(start));
        // The write position goes back along with the length, so the next glyph starts where this
        // one did.
        m_charstrings.Seek(static_cast<Int64>(start), Filters::e_begin);
        throw;
    }
    mp_writer = previous;
    // Recorded after the charstring is complete, which keeps the glyph count and the collected
    // bytes in agreement. The size check above makes the narrowing cast exact.
    m_charstring_ends.push_back(static_cast<UInt32>(m_charstrings.Count()));
}

UInt32 CFFGenerator::AddString(const std::string& text) { return m_strings.Add(text); }

// Leaves m_output alone, so bytes handed out by BuildFont outlive it. The budget and the writer
// are kept too.
void CFFGenerator::Reset() {
    m_charstrings.ResetBuffer();
    m_charstring_ends.clear();
    m_strings.TruncateTo(0);
}

const UInt8* CFFGenerator::BuildFont(UInt32* size, const char* ps_name, const char* family_name, const double* bbox,
                                     const double* matrix) {
    const UInt32 n = GetGlyphCount();
    if (n == 0) {
        Common::ReportText({"glyph_count > 0", __LINE__, kSource, "BuildFont"}, "CFF font has no glyphs");
    }
    const std::string name = ps_name ? ps_name : "";
    const std::string family = family_name ? family_name : "";
    const UInt64 charstring_bytes = m_charstrings.Count();
    // Strings added here are taken back when the build fails.
    const std::size_t strings_before = m_strings.Size();
    AddString(name);
    AddString(family);
    AddString("Adobe");
    AddString("Identity");
    // The charset gives glyph g the SID g, so with more than 390 glyphs it runs into the custom
    // strings, and these must exist. For 400 glyphs it reaches SID 399, and the loop adds ten
    // names.
    if (n > 390) {
        for (UInt32 i = 0; i + 391 <= n; ++i) {
            std::string glyph_name(1, static_cast<char>(1 + i / 256));
            // A second byte of zero is left out, so no name contains one, and the names still
            // differ: i = 256 gives the single byte 2, i = 257 the bytes 2 and 1.
            if (i % 256) glyph_name.push_back(static_cast<char>(i % 256));
            AddString(glyph_name);
        }
    }
    try {
        // An upper estimate made before any output: 5 bytes per glyph cover its 4-byte offset, and
        // 1024 the fixed parts. The casts of positions to 32 bits below depend on it.
        detail::CheckFontSize(charstring_bytes, m_strings.IndexBytes() + 5ull * n + name.size() + 1024, "BuildFont");
    } catch (...) {
        m_strings.TruncateTo(strings_before);
        throw;
    }

    // Nothing is known before the first pass, which writes zeros and an estimated private offset.
    // DICT integers vary in length, 100 taking one byte, 200 two and 2000 three, so real offsets
    // can lengthen the Top DICT and shift all that follows.
    Int32 charset_offset = 0, charstrings_offset = 0, private_size = 0, private_offset = -1;
    UInt32 top_dict_mark = 0, top_dict_length = 0;
    UInt32 new_charset = 0, new_charstrings = 0, new_private = 0, new_private_size = 0;
    FilterWriter w(&m_output);
    const auto position = [&]() { return detail::Position(w, m_output); };
    const auto write_pass = [&]() {
        top_dict_mark = detail::WriteFontHead(w, m_output, name);
        const UInt32 top_dict_start = position();
        if (bbox) {
            for (int i = 0; i < 4; ++i) Filters::WriteCFFDictNum(w, bbox[i]);
            w.WriteUChar(5);
        }
        if (matrix) {
            for (int i = 0; i < 6; ++i) Filters::WriteCFFDictNum(w, matrix[i]);
            w.WriteUChar(12);
            w.WriteUChar(7);
        }
        // Operators 15, 17 and 18 are charset, CharStrings and Private; their offsets count from
        // the start of the font.
        Filters::WriteCFFDictInt(w, charset_offset);
        w.WriteUChar(15);
        Filters::WriteCFFDictInt(w, charstrings_offset);
        w.WriteUChar(17);
        detail::WritePrivateEntry(w, position(), private_size, private_offset);
        top_dict_length = position() - top_dict_start;
        detail::WriteStringIndex(w, m_strings.Strings());
        detail::WriteBE16(w, 0);  // Global Subr INDEX
        new_charset = position();
        if (n >= 2) {
            // Format 2 with a single range: first SID 1, then the number of glyphs after the
            // first. Glyph 0 is implied, so 5 glyphs give the SIDs 1 to 4 and a count of 3.
            w.WriteUChar(2);
            detail::WriteBE16(w, 1);
            detail::WriteBE16(w, n - 2);
        } else {
            // Only .notdef: a charset without entries.
            w.WriteUChar(0);
        }
        new_charstrings = position();
        detail::WriteCharStringsIndex(w, n, m_charstring_ends, m_charstrings.GetBuffer(), charstring_bytes);
        detail::WritePrivateBlock(w, m_output, &new_private, &new_private_size);
    };
    // Runs between passes, so a pass writes the positions that the one before it measured.
    const auto take_offsets = [&]() {
        charset_offset = static_cast<Int32>(new_charset);
        charstrings_offset = static_cast<Int32>(new_charstrings);
        private_offset = static_cast<Int32>(new_private);
        private_size = static_cast<Int32>(new_private_size);
    };
    if (!detail::RunPasses(m_output, w, write_pass, take_offsets)) {
        // The glyphs stay collected; only the strings added by this call are taken back.
        m_strings.TruncateTo(strings_before);
        return nullptr;
    }
    UInt8* out = detail::FinishFont(m_output, top_dict_mark, top_dict_length, size);
    // The returned bytes lie in m_output, which Reset does not touch; clearing the rest lets the
    // next font start empty.
    Reset();
    return out;
}

}  // namespace kzr::CFF
