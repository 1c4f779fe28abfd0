/*
 * Rewrites the records of a Windows metafile as an enhanced metafile in one growing byte buffer.
 * The constructor allocates that buffer and reads the WMF header; Convert writes a provisional EMF
 * header, sends the records one by one through ConvertWMRToEMR, adds the end record and lets
 * Finish patch the header. Handlers read through Params, which throws when a record is too short,
 * and build their output in a RecordBuilder that Emit appends under a size cap. Window, move
 * point, object slots and drawn bounds carry over between records, so file order matters. A record
 * that fails is dropped and the result marked partial.
 */
#include "PDF/EMF/WMF2EMF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <set>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecordTypes.h"

namespace kzr::PDF::EMF {
namespace {

// Function names handed to the error reports; Fail takes them as text because the reporting code
// sits in helpers as well as in the named functions.
constexpr const char* kConvertRecord = "ConvertWMRToEMR";
constexpr const char* kBitmapBuffer = "CreateBitmapBufferFromWMF";

// WMF function numbers.
enum : UInt16 {
    META_EOF = 0x0000,
    META_SAVEDC = 0x001E,
    META_REALIZEPALETTE = 0x0035,
    META_SETPALENTRIES = 0x0037,
    META_CREATEPALETTE = 0x00F7,
    META_SETBKMODE = 0x0102,
    META_SETMAPMODE = 0x0103,
    META_SETROP2 = 0x0104,
    META_SETRELABS = 0x0105,
    META_SETPOLYFILLMODE = 0x0106,
    META_SETSTRETCHBLTMODE = 0x0107,
    META_SETTEXTCHAREXTRA = 0x0108,
    META_RESTOREDC = 0x0127,
    META_INVERTREGION = 0x012A,
    META_PAINTREGION = 0x012B,
    META_SELECTCLIPREGION = 0x012C,
    META_SELECTOBJECT = 0x012D,
    META_SETTEXTALIGN = 0x012E,
    META_RESIZEPALETTE = 0x0139,
    META_DIBCREATEPATTERNBRUSH = 0x0142,
    META_SETLAYOUT = 0x0149,
    META_DELETEOBJECT = 0x01F0,
    META_CREATEPATTERNBRUSH = 0x01F9,
    META_SETBKCOLOR = 0x0201,
    META_SETTEXTCOLOR = 0x0209,
    META_SETTEXTJUSTIFICATION = 0x020A,
    META_SETWINDOWORG = 0x020B,
    META_SETWINDOWEXT = 0x020C,
    META_SETVIEWPORTORG = 0x020D,
    META_SETVIEWPORTEXT = 0x020E,
    META_OFFSETWINDOWORG = 0x020F,
    META_OFFSETVIEWPORTORG = 0x0211,
    META_LINETO = 0x0213,
    META_MOVETO = 0x0214,
    META_OFFSETCLIPRGN = 0x0220,
    META_FILLREGION = 0x0228,
    META_SETMAPPERFLAGS = 0x0231,
    META_SELECTPALETTE = 0x0234,
    META_CREATEPENINDIRECT = 0x02FA,
    META_CREATEFONTINDIRECT = 0x02FB,
    META_CREATEBRUSHINDIRECT = 0x02FC,
    META_POLYGON = 0x0324,
    META_POLYLINE = 0x0325,
    META_SCALEWINDOWEXT = 0x0410,
    META_SCALEVIEWPORTEXT = 0x0412,
    META_EXCLUDECLIPRECT = 0x0415,
    META_INTERSECTCLIPRECT = 0x0416,
    META_ELLIPSE = 0x0418,
    META_FLOODFILL = 0x0419,
    META_RECTANGLE = 0x041B,
    META_SETPIXEL = 0x041F,
    META_FRAMEREGION = 0x0429,
    META_ANIMATEPALETTE = 0x0436,
    META_TEXTOUT = 0x0521,
    META_POLYPOLYGON = 0x0538,
    META_EXTFLOODFILL = 0x0548,
    META_ROUNDRECT = 0x061C,
    META_PATBLT = 0x061D,
    META_CREATEREGION = 0x06FF,
    META_ARC = 0x0817,
    META_PIE = 0x081A,
    META_CHORD = 0x0830,
    META_BITBLT = 0x0922,
    META_DIBBITBLT = 0x0940,
    META_EXTTEXTOUT = 0x0A32,
    META_DIBSTRETCHBLT = 0x0B41,
    META_STRETCHBLT = 0x0B23,
    META_SETDIBTODEV = 0x0D33,
    META_STRETCHDIB = 0x0F43,
};

// A file whose first 32 bits equal this has the placeable header (picture box and units per inch)
// in front of the ordinary WMF header.
constexpr UInt32 kPlaceableKey = 0x9AC6CDD7u;
constexpr UInt32 kPatCopy = 0x00F00021u;
constexpr UInt32 kEmfHeaderBytes = 108;
// Emit keeps this many bytes free under the cap, so the closing record still fits after the output
// is declared full.
constexpr UInt32 kEofBytes = 20;
// Serves both as the device size in the EMF header and as the first viewport extent, so the two
// agree until the picture sets a viewport extent of its own.
constexpr Int32 kDeviceSize = 16384;
// Options of the text records: which ones carry a clip or opaque rectangle.
constexpr UInt16 kTextRectOptions = 0x2C96;

// The WMF-to-EMF type map of the records translated one to one.
const std::map<UInt16, UInt32>& TypeMap() {
    // Built once, on the first call. ConvertWMRToEMR asks IsSkippedRecord before it looks here, so
    // for a function found in both places the skip list wins. A function with no entry gets type
    // 0, and its case must then name the EMF type itself, as META_PATBLT does.
    static const std::map<UInt16, UInt32> map = {
        {META_EOF, EMR_EOF},
        {META_SAVEDC, 33},
        {META_SETBKMODE, 18},
        {META_SETMAPMODE, 17},
        {META_SETROP2, 20},
        {META_SETPOLYFILLMODE, 19},
        {META_SETSTRETCHBLTMODE, 21},
        {META_RESTOREDC, 34},
        {META_SELECTCLIPREGION, 75},
        {META_SELECTOBJECT, 37},
        {META_SETTEXTALIGN, 22},
        {META_DIBCREATEPATTERNBRUSH, EMR_CREATEDIBPATTERNBRUSHPT},
        {META_DELETEOBJECT, 40},
        {META_SETBKCOLOR, 25},
        {META_SETTEXTCOLOR, 24},
        {META_SETWINDOWORG, EMR_SETWINDOWORGEX},
        {META_SETWINDOWEXT, EMR_SETWINDOWEXTEX},
        {META_SETVIEWPORTEXT, EMR_SETVIEWPORTEXTEX},
        {META_LINETO, EMR_LINETO},
        {META_MOVETO, EMR_MOVETOEX},
        {META_SELECTPALETTE, 48},
        {META_CREATEPENINDIRECT, EMR_CREATEPEN},
        {META_CREATEFONTINDIRECT, EMR_EXTCREATEFONTINDIRECTW},
        {META_CREATEBRUSHINDIRECT, EMR_CREATEBRUSHINDIRECT},
        {META_POLYGON, EMR_POLYGON16},
        {META_POLYLINE, EMR_POLYLINE16},
        {META_SCALEVIEWPORTEXT, EMR_SCALEVIEWPORTEXTEX},
        {META_INTERSECTCLIPRECT, EMR_INTERSECTCLIPRECT},
        {META_ELLIPSE, 42},
        {META_RECTANGLE, 43},
        {META_TEXTOUT, EMR_SMALLTEXTOUT},
        {META_POLYPOLYGON, EMR_POLYPOLYGON16},
        {META_ROUNDRECT, 44},
        {META_ARC, 45},
        {META_PIE, 47},
        {META_CHORD, 46},
        {META_BITBLT, EMR_STRETCHDIBITS},
        {META_DIBBITBLT, EMR_STRETCHDIBITS},
        {META_EXTTEXTOUT, EMR_EXTTEXTOUTW},
        {META_DIBSTRETCHBLT, EMR_STRETCHDIBITS},
        {META_STRETCHDIB, EMR_STRETCHDIBITS},
    };
    return map;
}

// Records that are recognised and deliberately not rewritten.
bool IsSkippedRecord(UInt16 function) {
    // A function listed here returns before any parameter is read: it adds nothing to the output,
    // is not counted as dropped and does not make the result partial.
    switch (function) {
    case META_REALIZEPALETTE: case META_SETPALENTRIES: case META_SETMAPMODE: case META_SETRELABS:
    case META_SETTEXTCHAREXTRA: case META_INVERTREGION: case META_PAINTREGION: case META_RESIZEPALETTE:
    case META_SETLAYOUT: case META_SETTEXTJUSTIFICATION: case META_SETVIEWPORTORG: case META_OFFSETWINDOWORG:
    case META_OFFSETVIEWPORTORG: case META_OFFSETCLIPRGN: case META_FILLREGION: case META_SETMAPPERFLAGS:
    case META_SCALEWINDOWEXT: case META_EXCLUDECLIPRECT: case META_FLOODFILL: case META_SETPIXEL:
    case META_FRAMEREGION: case META_ANIMATEPALETTE: case META_EXTFLOODFILL: case META_SELECTCLIPREGION:
        return true;
    default:
        return false;
    }
}

// Ends the current record by raising an exception: inside Convert it is caught there, while from a
// direct call of CreateBitmapBufferFromWMF it reaches that caller. Being noreturn, it lets
// value-returning functions end on it.
[[noreturn]] void Fail(const char* condition, const char* function, const char* message) {
    Common::ReportText(Common::ReportSite{condition, __LINE__, __FILE__, function}, message);
}

// The parameters of one WMF record: reads that fail (a dropped record)
// instead of running past it.
class Params {
public:
    // Holds its own reader over the parameters of one record, so that moving through them leaves
    // the position in the picture alone.
    explicit Params(Filters::ByteReader reader) noexcept : m_in(reader) {}

    UInt16 U16() {
        UInt16 v = 0;
        if (m_in.ReadUInt16(v) != 2) Short();
        return v;
    }
    // Sign-extends the 16 bits, so 0xFFFF reads as -1; coordinates, extents and the saved-state
    // index rely on this.
    Int32 I16() { return static_cast<Int16>(U16()); }
    UInt32 U32() {
        UInt32 v = 0;
        if (m_in.ReadUInt32(v) != 4) Short();
        return v;
    }
    // A COLORREF as EMF keeps it: red, green, blue; the fourth byte dropped.
    UInt32 Color() { return U32() & 0x00FFFFFFu; }
    bool Has(UInt64 n) const noexcept { return m_in.GetBytesLeft() >= n; }
    UInt64 Left() const noexcept { return m_in.GetBytesLeft(); }
    // Points straight into the WMF bytes and does not move the reader. Check Has or Left before
    // reading through it, since no check is made here.
    const UInt8* Cursor() const noexcept { return m_in.GetCursor(); }
    void Skip(UInt64 n) {
        if (!Has(n)) Short();
        m_in.Skip(n);
    }
    // Hands out the reader itself, not a copy, so bytes taken through it are also gone from these
    // parameters.
    Filters::ByteReader& Reader() noexcept { return m_in; }

    [[noreturn]] static void Short() { Fail("read != 0", kConvertRecord, "Wrong!"); }

private:
    Filters::ByteReader m_in;
};

// One EMF record being built; its size is filled in when it is taken.
class RecordBuilder {
public:
    // The second word is a placeholder: the size is unknown until the last field is in, and Finish
    // overwrites bytes 4 to 7 with it.
    explicit RecordBuilder(UInt32 type) {
        m_bytes.reserve(64);
        U32(type);
        U32(0);
    }
    RecordBuilder& U32(UInt32 v) {
        // Splitting by shifts writes the low byte first whatever the byte order of the machine.
        const UInt8 b[4] = {UInt8(v), UInt8(v >> 8), UInt8(v >> 16), UInt8(v >> 24)};
        m_bytes.insert(m_bytes.end(), b, b + 4);
        return *this;
    }
    RecordBuilder& I32(Int32 v) { return U32(static_cast<UInt32>(v)); }
    RecordBuilder& U16(UInt16 v) {
        m_bytes.push_back(UInt8(v));
        m_bytes.push_back(UInt8(v >> 8));
        return *this;
    }
    RecordBuilder& F32(float f) {
        UInt32 v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    RecordBuilder& Bytes(const UInt8* data, UInt64 n) {
        m_bytes.insert(m_bytes.end(), data, data + n);
        return *this;
    }
    RecordBuilder& Zeros(UInt64 n) {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    // Counts the 8 bytes of type and size too, so the fixed-length records can be padded with the
    // wanted length minus this value.
    UInt64 Size() const noexcept { return m_bytes.size(); }
    // Pads to a multiple of 4 and stores the size.
    std::vector<UInt8>& Finish() {
        while (m_bytes.size() % 4) m_bytes.push_back(0);
        // Taken after the padding, because EMF record sizes are multiples of 4: 49 bytes of
        // content become 52, and 52 is the size stored.
        const UInt32 n = static_cast<UInt32>(m_bytes.size());
        for (int i = 0; i < 4; ++i) m_bytes[4 + i] = UInt8(n >> (8 * i));
        return m_bytes;
    }

private:
    std::vector<UInt8> m_bytes;
};

struct Box {
    Int32 left = 0, top = 0, right = 0, bottom = 0;
};

// Orders the edges, which a flipped y axis or a negative width can leave swapped: left 10, top -5,
// right 2, bottom -20 becomes left 2, top -20, right 10, bottom -5. GrowBounds depends on ordered
// edges.
Box Normalised(Int32 l, Int32 t, Int32 r, Int32 b) { return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)}; }

// Needed after a flip: -32768 negated is 32768, one more than a 16-bit field holds, and is stored
// as 32767 instead of wrapping back to -32768.
Int16 ClampI16(Int32 v) {
    return static_cast<Int16>(std::clamp<Int32>(v, std::numeric_limits<Int16>::min(), std::numeric_limits<Int16>::max()));
}

Int32 RoundToI32(double v) {
    // NaN is the one value that differs from itself; it becomes 0, since std::clamp would let it
    // through to a conversion with no defined result. Infinities end at the limits of the range.
    if (!(v == v)) return 0;
    return static_cast<Int32>(std::llround(std::clamp(v, -2147483648.0, 2147483647.0)));
}

// The fields of a packed DIB the bitmap records need: the header (40 bytes
// or a later, longer version) and the colour table after it.
struct DibLayout {
    UInt64 header_bytes = 0;  // header + colour table
    UInt64 bits_bytes = 0;    // the rest
};

// False when the bytes do not hold a whole header and its colour table.
bool ReadDibLayout(const UInt8* dib, UInt64 n, DibLayout& out) {
    // The fields read below reach up to byte 35, so a buffer shorter than the 40-byte header is
    // refused first.
    if (n < 40) return false;
    auto u32 = [dib](int o) { return UInt32(dib[o]) | UInt32(dib[o + 1]) << 8 | UInt32(dib[o + 2]) << 16 | UInt32(dib[o + 3]) << 24; };
    const UInt32 bi_size = u32(0);
    const UInt32 bit_count = UInt32(dib[14]) | UInt32(dib[15]) << 8;
    const UInt32 colors_used = u32(32);
    // The upper limit also guards the subtraction below: with bi_size no larger than n, n -
    // bi_size cannot wrap.
    if (bi_size < 40 || bi_size > n) return false;
    // Multiplied in 64 bits, because a colour count of 0x40000000 times 4 would be 0 in 32 bits
    // and pass as an empty table.
    UInt64 table = UInt64(colors_used) * 4;
    // A count of 0 at a low bit depth means the full table of 4-byte entries. At 8 bits per pixel
    // that is 4 << 8 = 1024 bytes, so with a 40-byte header the pixel bits start at 1064.
    if (colors_used == 0 && bit_count <= 15) table = UInt64(4) << bit_count;
    if (table > n - bi_size) return false;
    out.header_bytes = bi_size + table;
    out.bits_bytes = n - out.header_bytes;
    return true;
}

// Good for one conversion: Convert moves the output buffer into its result, so a second call would
// have nothing to write into.
class WmfToEmfConverter {
public:
    WmfToEmfConverter(const UInt8* data, UInt64 size) : m_input(data, data ? size : 0) {
        // Starts at twice the input within fixed limits: 1,000 bytes of WMF get 4,096 bytes of
        // output, 10,000 get 20,000. EmitRaw grows the buffer when that is too small.
        UInt64 initial = std::min<UInt64>(std::max<UInt64>(2 * size, 4096), Limits::kMaxWmfOutputBytes);
        Allocate(initial);
        // A header that cannot be read does not stop the work: Convert goes on from wherever the
        // reading stopped and reports the result as partial.
        m_header_valid = ReadHeader();
    }

    WmfConversion Convert();

private:
    bool ReadHeader();
    bool ConvertWMRToEMR(UInt16 function, Params& p, UInt64 record_words);
    void Finish();

    // Output.
    void Allocate(UInt64 capacity);
    // False when the cap leaves no room (with space for EMR_EOF kept).
    bool Emit(RecordBuilder& record);
    // Appends without looking at the cap. Convert uses it directly for the opening records and for
    // the end record, whose room Emit has kept free.
    void EmitRaw(const std::vector<UInt8>& bytes);
    // Overwrites bytes already written, without moving the writer or counting a record; the offset
    // must lie inside the buffer.
    void Put32(UInt64 offset, UInt32 v) {
        for (int i = 0; i < 4; ++i) m_out[offset + i] = UInt8(v >> (8 * i));
    }

    // Objects.
    bool AllocateObjectSlot(UInt32& slot);
    void FreeObjectSlot(UInt32 slot);

    void GrowBounds(const Box& b);
    // Its arguments come from 16-bit values, so the negation cannot overflow an Int32, but the
    // result may need 17 bits: callers storing 16-bit points pass it through ClampI16.
    Int32 FlipY(Int32 y) const noexcept { return m_y_flip ? -y : y; }

    // With `exact` the bytes after the count must be precisely the points; without it surplus
    // bytes are accepted. `tail_zeros` bytes are added behind the points.
    void ConvertPoly(UInt32 type, Params& p, bool exact, UInt32 tail_zeros);
    void ConvertPolyPolygon(Params& p);
    void ConvertTextOut(Params& p);
    void ConvertExtTextOut(Params& p);
    void ConvertBitmap(UInt16 function, Params& p, UInt64 record_words);
    void ConvertFont(Params& p, UInt32 handle);

    Filters::ByteReader m_input;
    bool m_header_valid = false;
    bool m_partial = false;
    // Set by Emit at the first record that does not fit; it ends the loop in Convert.
    bool m_out_full = false;
    UInt32 m_dropped = 0;

    std::vector<UInt8> m_out;
    // Writes into the storage of m_out, so each resize of that vector must be followed by a Reset
    // before the next write.
    Filters::ByteWriter m_writer;
    UInt32 m_records_written = 0;

    // Placeable header: left, top, right, bottom and units per inch.
    Int32 m_px0 = 0, m_py0 = 0, m_px1 = 0, m_py1 = 0;
    // 0 when there is no placeable header; the users of this value then take 1440 units per inch.
    UInt32 m_units_per_inch = 0;

    // Ordered, so that the first element is the lowest free slot.
    std::set<UInt32> m_free_slots;
    UInt32 m_slot_count = 0;  // slots ever in use: the used ones and the free ones
    UInt32 m_max_handle = 0;

    // Window origin and extent as last written to the output. Finish uses the final values to
    // place the bounds and to size the frame.
    Int32 m_win_org_x = 0, m_win_org_y = 0;
    Int32 m_win_ext_x = 0, m_win_ext_y = 0;
    bool m_y_flip = false;
    Int32 m_move_x = 0, m_move_y = 0;
    bool m_have_bounds = false;
    Box m_bounds;
};

bool WmfToEmfConverter::ReadHeader() {
    UInt32 key = 0;
    if (m_input.ReadUInt32(key) != 4) return false;
    UInt16 type = 0, header_words = 0;
    if (key == kPlaceableKey) {
        // The first of the six words is read but not used; the next four are the picture box and
        // the last the units per inch.
        UInt16 v[6] = {};
        for (auto& x : v)
            if (m_input.ReadUInt16(x) != 2) return false;
        m_px0 = static_cast<Int16>(v[1]);
        m_py0 = static_cast<Int16>(v[2]);
        m_px1 = static_cast<Int16>(v[3]);
        m_py1 = static_cast<Int16>(v[4]);
        m_units_per_inch = v[5];
        // Read to step over them; the checksum is not compared with the words before it.
        UInt32 reserved = 0;
        UInt16 checksum = 0;
        if (m_input.ReadUInt32(reserved) != 4 || m_input.ReadUInt16(checksum) != 2) return false;
        if (m_input.ReadUInt16(type) != 2 || m_input.ReadUInt16(header_words) != 2) return false;
    } else {
        // Without the placeable key the 32 bits just read already hold the first two header words:
        // 0x00090001 is type 1 with a header of 9 words.
        type = static_cast<UInt16>(key);
        header_words = static_cast<UInt16>(key >> 16);
    }
    if (header_words != 9) return false;
    // The values are not used afterwards; reading them moves the input to the first record and
    // shows that the header is complete.
    UInt16 version = 0, objects = 0, members = 0;
    UInt32 size = 0, largest = 0;
    return m_input.ReadUInt16(version) == 2 && m_input.ReadUInt32(size) == 4 && m_input.ReadUInt16(objects) == 2 &&
           m_input.ReadUInt32(largest) == 4 && m_input.ReadUInt16(members) == 2;
}

// Existing output survives the resize, but its address may change, which invalidates the pointer
// the writer holds.
void WmfToEmfConverter::Allocate(UInt64 capacity) {
    try {
        m_out.resize(capacity);
    } catch (const std::bad_alloc&) {
        Common::ReportText<Common::BadAllocException>(
            Common::ReportSite{"allocated_array == 0", __LINE__, __FILE__, "GrowOutputBuffer"}, "Bad Allocation",
            static_cast<int>(std::min<UInt64>(capacity, 0x7FFFFFFF)));
    }
}

void WmfToEmfConverter::EmitRaw(const std::vector<UInt8>& bytes) {
    // Remembered before the write, so that after growing the record is tried again from its own
    // start. With a 4,096-byte buffer, 4,000 bytes written and a 200-byte record, the buffer grows
    // to max(8192, 4201) = 8192.
    const UInt64 at = m_writer.GetBytesWritten();
    while (!m_writer.Write(bytes.data(), bytes.size())) {
        // The writer keeps one byte free: grow past that, doubling.
        UInt64 want = std::max<UInt64>(2 * m_out.size(), at + bytes.size() + 1);
        Allocate(want);
        m_writer.Reset(m_out.data(), m_out.size(), at);
    }
    ++m_records_written;
}

bool WmfToEmfConverter::Emit(RecordBuilder& record) {
    // Finished before the cap check, so that the padding is part of the size compared.
    std::vector<UInt8>& bytes = record.Finish();
    // Room for this record and the closing EMR_EOF, under the cap.
    if (m_writer.GetBytesWritten() + bytes.size() + kEofBytes > Limits::kMaxWmfOutputBytes) {
        // Stopping for good, and not just passing over this record, keeps a later, smaller record
        // from being drawn without the state that the lost one would have set.
        m_out_full = true;
        return false;
    }
    EmitRaw(bytes);
    return true;
}

bool WmfToEmfConverter::AllocateObjectSlot(UInt32& slot) {
    // A WMF never states the number of a new object: it is the lowest free one at that moment, and
    // later records rely on it. After creating 0, 1 and 2 and deleting 1, the next object must be
    // 1 again.
    if (!m_free_slots.empty()) {
        slot = *m_free_slots.begin();
        m_free_slots.erase(m_free_slots.begin());
    } else {
        if (m_slot_count >= Limits::kMaxWmfObjects) return false;
        slot = m_slot_count++;
    }
    // Handles are slots plus 1, because handle 0 of an EMF stands for the metafile itself. The
    // maximum is kept after deletions, since the header states the size of the whole handle table.
    m_max_handle = std::max(m_max_handle, slot + 1);
    return true;
}

// Takes the zero-based WMF index, not the EMF handle. Freeing a slot twice does no harm, as the
// set keeps a single entry for it.
void WmfToEmfConverter::FreeObjectSlot(UInt32 slot) {
    // Only a slot in use can be freed; a stray index would hand one slot out twice.
    if (slot < m_slot_count) m_free_slots.insert(slot);
}

void WmfToEmfConverter::GrowBounds(const Box& b) {
    // The first box replaces the default one; uniting with that box of zeros would pull the origin
    // into the bounds of a picture drawn far away from it.
    if (!m_have_bounds) {
        m_bounds = b;
        m_have_bounds = true;
        return;
    }
    m_bounds.left = std::min(m_bounds.left, b.left);
    m_bounds.top = std::min(m_bounds.top, b.top);
    m_bounds.right = std::max(m_bounds.right, b.right);
    m_bounds.bottom = std::max(m_bounds.bottom, b.bottom);
}

WmfConversion WmfToEmfConverter::Convert() {
    // 1440 units per inch (twips) is the fallback for a picture without a placeable header or with
    // a zero in that field.
    const UInt32 u = m_units_per_inch ? m_units_per_inch : 1440;
    m_writer.Reset(m_out.data(), m_out.size(), 0);
    {
        RecordBuilder header(EMR_HEADER);
        header.Zeros(32);                         // bounds and frame, filled in at the end
        header.U32(0x464D4520).U32(0x10000);     // " EMF", version
        header.Zeros(24);                         // bytes, records, handles, description, palette
        header.I32(kDeviceSize).I32(kDeviceSize);
        // Picks the device size in millimetres so that one pixel equals one WMF unit: at 1440
        // units per inch, 16384 / 1440 * 25.4 rounds to 289.
        const Int32 mm = RoundToI32(kDeviceSize / double(u) * 25.4);
        header.I32(mm).I32(mm);
        // 88 bytes are in place by now; the zeros complete the 108 of the long header form.
        header.Zeros(kEmfHeaderBytes - header.Size());
        EmitRaw(header.Finish());
        RecordBuilder viewport(EMR_SETVIEWPORTEXTEX);
        viewport.I32(kDeviceSize).I32(kDeviceSize);
        EmitRaw(viewport.Finish());
    }

    bool saw_eof = false;
    while (!m_out_full) {
        const UInt64 left = m_input.GetBytesLeft();
        // Six bytes are the size and function number that start a record. One to five stray bytes
        // make the result partial; none at all ends the loop here, and the missing end record is
        // noted after it.
        if (left < 6) {
            if (left) m_partial = true;
            break;
        }
        UInt32 words = 0;
        UInt16 function = 0;
        m_input.ReadUInt32(words);
        m_input.ReadUInt16(function);
        // The size counts its own two words and the function word, so it is at least 3. A smaller
        // one would make bytes - 6 wrap round to a huge value.
        if (words < 3) {
            // Not a record: the picture ends here.
            m_partial = true;
            break;
        }
        // Doubled in 64 bits, so that a word count of 0x80000000 or more cannot wrap to a small
        // size.
        const UInt64 bytes = UInt64(words) * 2;
        if (bytes - 6 > m_input.GetBytesLeft()) {
            KZR_WARN("record_size <= bytes_left", "WMF record 0x%04X claims %llu bytes past the end of the picture",
                     function, static_cast<unsigned long long>(bytes - 6 - m_input.GetBytesLeft()));
            m_partial = true;
            ++m_dropped;
            break;
        }
        // The input is moved past the record before it is converted, so a handler that throws
        // halfway, or leaves bytes unread, does not disturb where the next record starts.
        Params params(Filters::ByteReader(m_input.GetCursor(), bytes - 6));
        m_input.Skip(bytes - 6);
        if (function == META_EOF) {
            saw_eof = true;
            break;
        }
        try {
            ConvertWMRToEMR(function, params, words);
        } catch (const Common::Exception& e) {
            // Resource failures go on to the caller, as dropping one record would not cure them;
            // other failures cost just the record at hand.
            if (Common::IsResourceFailure(e)) throw;
            KZR_WARN("false", "WMF record 0x%04X dropped: %s", function, e.GetMessage());
            m_partial = true;
            ++m_dropped;
        }
    }
    if (!saw_eof && !m_out_full) {
        KZR_WARN("META_EOF", "WMF picture ends without its end record");
        m_partial = true;
    }
    if (m_out_full) {
        KZR_WARN("bytes_written <= kMaxWmfOutputBytes", "WMF picture ends early: its EMF reached the size cap");
        m_partial = true;
    }
    {
        RecordBuilder eof(EMR_EOF);
        // No palette entries, their offset 16, and the record size repeated in the last word,
        // where EMF expects it.
        eof.U32(0).U32(16).U32(kEofBytes);
        EmitRaw(eof.Finish());
    }
    // Comes after the end record, because the header's byte and record counts include it, and
    // before the buffer is moved away.
    Finish();

    WmfConversion result;
    // The buffer is usually larger than what was written; the rest is cut off so that the vector's
    // size is the size of the EMF.
    m_out.resize(m_writer.GetBytesWritten());
    result.emf = std::move(m_out);
    result.header_valid = m_header_valid;
    result.dropped_records = m_dropped;
    result.status = (m_partial || !m_header_valid) ? WmfConvertStatus::Partial : WmfConvertStatus::Full;
    return result;
}

void WmfToEmfConverter::Finish() {
    const Int64 u = m_units_per_inch ? m_units_per_inch : 1440;
    // Bounds and picture box are shifted to be relative to the window origin, in 64 bits so that
    // the differences cannot overflow: a left edge of 150 with origin 100 becomes 50.
    const Int64 ox = m_win_org_x, oy = m_win_org_y;
    Int64 t = 0, m = 0, o = 0, b = 0;
    bool degenerate = true;
    if (m_have_bounds) {
        t = m_bounds.left - ox;
        m = m_bounds.right - ox;
        o = m_bounds.top - oy;
        b = m_bounds.bottom - oy;
        degenerate = m_bounds.right == m_bounds.left || m_bounds.top == m_bounds.bottom;
    }
    Int64 px0 = m_px0, py0 = m_py0, px1 = m_px1, py1 = m_py1;
    // A picture box without width or height, as when there is no placeable header, gives way to
    // the drawn bounds, and if those are flat too, to a square of one inch.
    if (px1 == px0 || py1 == py0) {
        if (m_have_bounds) {
            px0 = m_bounds.left;
            py0 = m_bounds.top;
            px1 = m_bounds.right;
            py1 = m_bounds.bottom;
        }
        if (px1 == px0 || py1 == py0) {
            // One inch, top above bottom.
            px1 = px0 + u;
            py1 = py0 + u;
        }
    }
    const Int64 L = px0 - ox, T = py0 - oy, R = px1 - ox, B = py1 - oy;
    // Nothing drawn, or a drawing with no width or height, says too little about the picture's
    // size, so the picture box supplies the bounds.
    if (degenerate) {
        t = L;
        o = T;
        m = R;
        b = B;
    }
    if (!m_y_flip) {
        // The far edges move out to the picture box when that is larger but less than twice as
        // far. With b = 600, a B of 1000 is taken, while a B of 1300 leaves 600. The near edges
        // take the smaller value without such a limit.
        if (b < B && B < 2 * b) b = B;
        if (m < R && R < 2 * m) m = R;
        t = std::min(L, t);
        o = std::min(T, o);
    }
    // Bounds that are still flat are widened to one inch.
    if (t == m) m = t + u;
    if (b == o) b = o + u;
    auto clamp32 = [](Int64 v) { return static_cast<Int32>(std::clamp<Int64>(v, INT32_MIN, INT32_MAX)); };
    Put32(8, static_cast<UInt32>(clamp32(t)));
    Put32(12, static_cast<UInt32>(clamp32(o)));
    Put32(16, static_cast<UInt32>(clamp32(m)));
    Put32(20, static_cast<UInt32>(clamp32(b)));

    // Micrometres per WMF unit; the factor 0.1 below turns them into the hundredths of a
    // millimetre an EMF frame is stated in. At 1440 units per inch, an extent of 1440 gives 2540,
    // which is 25.4 mm.
    const double k = 25.4 / double(u) * 1000.0;
    Int32 fl = 0, ft = 0, fr = 0, fb = 0;
    if (m_win_ext_x != 0 && m_win_ext_y != 0) {
        fr = RoundToI32(m_win_ext_x * k * 0.1);
        if (!m_y_flip) {
            fb = RoundToI32(m_win_ext_y * k * 0.1);
        } else {
            // The extent is negative here, so adding it to the bottom gives a top above it: with b
            // = 0 and an extent of -1440 at 1440 units per inch, the frame runs from -2540 to 0.
            const double bottom = double(b) * k * 0.1;
            fb = RoundToI32(bottom);
            ft = RoundToI32(bottom + m_win_ext_y * k * 0.1);
        }
    } else {
        const double w = double(px1 > px0 ? px1 - px0 : px0 - px1);
        const double h = double(py1 > py0 ? py1 - py0 : py0 - py1);
        // A box of 2000 by 1000 at 1440 units per inch gets s = 0.72, which makes the frame 2540
        // by 1270.
        const double s = (w == 0 && h == 0) ? 1.0 : double(u) / std::max(w, h);
        // The larger side one inch, in hundredths of a millimetre like the
        // frame from the window extent.
        fr = RoundToI32(w * k * s * 0.1);
        fb = RoundToI32(h * k * s * 0.1);
    }
    Put32(24, static_cast<UInt32>(fl));
    Put32(28, static_cast<UInt32>(ft));
    Put32(32, static_cast<UInt32>(fr));
    Put32(36, static_cast<UInt32>(fb));

    const UInt64 written = m_writer.GetBytesWritten();
    Put32(48, static_cast<UInt32>(written));
    Put32(52, m_records_written);
    // One more than the highest handle, since the reserved handle 0 is counted as well. The header
    // field has 16 bits, and the slot cap of 0xFFFE keeps the count within it.
    const UInt32 handles = std::min<UInt32>(m_max_handle + 1, 0xFFFF);
    m_out[56] = UInt8(handles);
    m_out[57] = UInt8(handles >> 8);
}

// Reads the parameters of one record and emits its EMF counterpart. Returns false for a function
// it has no case for, which Convert passes over without counting it. A record too short for its
// fields leaves by an exception from Params.
bool WmfToEmfConverter::ConvertWMRToEMR(UInt16 function, Params& p, UInt64 record_words) {
    if (IsSkippedRecord(function)) return true;
    const auto it = TypeMap().find(function);
    const UInt32 type = it != TypeMap().end() ? it->second : 0;
    switch (function) {
    case META_SETBKMODE:
    case META_SETROP2:
    case META_SETPOLYFILLMODE:
    case META_SETTEXTALIGN:
    case META_SETSTRETCHBLTMODE: {
        // The second word some writers add is not needed.
        RecordBuilder r(type);
        r.U32(p.U16());
        Emit(r);
        return true;
    }
    case META_RESTOREDC: {
        RecordBuilder r(type);
        // Kept signed, because negative values are relative: -1 restores the state saved last.
        r.I32(p.I16());
        Emit(r);
        return true;
    }
    case META_SAVEDC: {
        RecordBuilder r(type);
        Emit(r);
        return true;
    }
    case META_SELECTPALETTE: {
        RecordBuilder r(type);
        r.U32(p.U16());
        Emit(r);
        return true;
    }
    case META_SETBKCOLOR:
    case META_SETTEXTCOLOR: {
        RecordBuilder r(type);
        r.U32(p.Color());
        Emit(r);
        return true;
    }
    case META_SETWINDOWORG:
    case META_SETVIEWPORTEXT:
    case META_SETWINDOWEXT: {
        // WMF stores most parameters in reverse order, so y comes before x. The declarators of one
        // statement are evaluated from left to right; as arguments of a single call the two reads
        // would have no fixed order.
        const Int32 y = p.I16(), x = p.I16();
        RecordBuilder r(type);
        r.I32(x).I32(y);
        // The tracked window state changes only with the output, so Finish does not work from an
        // extent that was never written.
        if (!Emit(r)) return true;
        if (function == META_SETWINDOWORG) {
            m_win_org_x = x;
            m_win_org_y = y;
        } else if (function == META_SETWINDOWEXT) {
            m_win_ext_x = x;
            m_win_ext_y = y;
            m_y_flip = y < 0;
            if (y < 0 && m_have_bounds) {
                if (m_bounds.top <= 0) {
                    // The new top is kept aside because the next line overwrites the bottom it is
                    // made from: bounds from -10 to 30 become -30 to 10.
                    const Int32 top = -m_bounds.bottom;
                    m_bounds.bottom = -m_bounds.top;
                    m_bounds.top = top;
                } else {
                    m_bounds.top = -(m_bounds.bottom - m_bounds.top);
                    m_bounds.bottom = 0;
                }
            }
        }
        return true;
    }
    case META_SCALEVIEWPORTEXT: {
        // Read in reverse and written as EMF wants them: numerator before denominator, x before y.
        const Int32 y_denom = p.I16(), y_num = p.I16(), x_denom = p.I16(), x_num = p.I16();
        RecordBuilder r(type);
        r.I32(x_num).I32(x_denom).I32(y_num).I32(y_denom);
        Emit(r);
        return true;
    }
    case META_SELECTOBJECT:
    case META_DELETEOBJECT: {
        const UInt32 index = p.U16();
        RecordBuilder r(type);
        r.U32(index + 1);
        // The slot becomes free only when the delete record was written; otherwise a later
        // creation could reuse a handle that is still live in the EMF.
        if (Emit(r) && function == META_DELETEOBJECT) FreeObjectSlot(index);
        return true;
    }
    case META_CREATEPENINDIRECT:
    case META_CREATEBRUSHINDIRECT:
    case META_CREATEFONTINDIRECT:
    case META_DIBCREATEPATTERNBRUSH:
    case META_CREATEPALETTE:
    case META_CREATEPATTERNBRUSH:
    case META_CREATEREGION: {
        // Taken before any parameter is read, so a creation that throws further down has already
        // used up its number.
        UInt32 slot = 0;
        if (!AllocateObjectSlot(slot)) {
            KZR_WARN("slots < kMaxWmfObjects", "WMF object creation dropped: the picture holds too many objects");
            m_partial = true;
            ++m_dropped;
            return true;
        }
        const UInt32 handle = slot + 1;
        // A record that cannot be rewritten still holds its slot, so that the
        // WMF's own object numbers stay those of the EMF.
        if (function == META_CREATEPENINDIRECT) {
            const UInt32 style = p.U16();
            const Int32 width = p.I16();
            // Steps over the y part of the pen's width; the x part alone sets it, and 0 is written
            // for y.
            p.I16();
            const UInt32 color = p.Color();
            RecordBuilder r(type);
            r.U32(handle).U32(style).I32(width).I32(0).U32(color);
            Emit(r);
        } else if (function == META_CREATEBRUSHINDIRECT) {
            const UInt32 style = p.U16();
            const UInt32 color = p.Color();
            const UInt32 hatch = p.U16();
            RecordBuilder r(type);
            r.U32(handle).U32(style).U32(color).U32(hatch);
            Emit(r);
        } else if (function == META_CREATEFONTINDIRECT) {
            ConvertFont(p, handle);
        } else if (function == META_DIBCREATEPATTERNBRUSH) {
            p.U16();  // style
            const UInt32 usage = p.U16();
            const UInt64 dib_bytes = p.Left();
            DibLayout dib;
            if (!ReadDibLayout(p.Cursor(), dib_bytes, dib))
                Fail("dib_header_bytes <= dib_bytes", kConvertRecord, "Pattern brush without a whole bitmap header");
            RecordBuilder r(type);
            // 32 is the length of the fixed fields and so the offset of the bitmap header. With a
            // 40-byte header and two 4-byte colours, the pixel bits begin at 32 + 48 = 80.
            r.U32(handle).U32(usage).U32(32).U32(static_cast<UInt32>(dib.header_bytes));
            r.U32(static_cast<UInt32>(32 + dib.header_bytes)).U32(static_cast<UInt32>(dib.bits_bytes));
            r.Bytes(p.Cursor(), dib_bytes).Zeros(4);
            Emit(r);
        }
        return true;
    }
    case META_MOVETO:
    case META_LINETO: {
        const Int32 y = FlipY(p.I16()), x = p.I16();
        RecordBuilder r(type);
        r.I32(x).I32(y);
        if (!Emit(r)) return true;
        if (function == META_MOVETO) {
            m_move_x = x;
            m_move_y = y;
        } else {
            // The move point stays where the last META_MOVETO put it, also along a chain of lines.
            // From (0,0) to (10,0) to (10,10), the boxes (0,0)-(10,0) and (0,0)-(10,10) still
            // unite to cover every corner.
            GrowBounds(Normalised(x, y, m_move_x, m_move_y));
        }
        return true;
    }
    case META_ELLIPSE:
    case META_RECTANGLE:
    case META_INTERSECTCLIPRECT: {
        // Stored from bottom to left, the reverse of the order written. A flip can put top below
        // bottom: the record keeps the edges as they come, and the bounds get them ordered.
        const Int32 bottom = FlipY(p.I16()), right = p.I16(), top = FlipY(p.I16()), left = p.I16();
        RecordBuilder r(type);
        r.I32(left).I32(top).I32(right).I32(bottom);
        // A clip rectangle draws nothing, so it must not enlarge the drawn bounds.
        if (Emit(r) && function != META_INTERSECTCLIPRECT) GrowBounds(Normalised(left, top, right, bottom));
        return true;
    }
    case META_ROUNDRECT: {
        // Width and height of the corner ellipse are lengths, so they are not flipped as the y
        // coordinates are.
        const Int32 ch = p.I16(), cw = p.I16();
        const Int32 bottom = FlipY(p.I16()), right = p.I16(), top = FlipY(p.I16()), left = p.I16();
        RecordBuilder r(type);
        r.I32(left).I32(top).I32(right).I32(bottom).I32(cw).I32(ch);
        if (Emit(r)) GrowBounds(Normalised(left, top, right, bottom));
        return true;
    }
    case META_ARC:
    case META_CHORD:
    case META_PIE: {
        // Both radial points precede the rectangle in the WMF and follow it in the EMF, start
        // before end.
        const Int32 ye = FlipY(p.I16()), xe = p.I16(), ys = FlipY(p.I16()), xs = p.I16();
        const Int32 bottom = FlipY(p.I16()), right = p.I16(), top = FlipY(p.I16()), left = p.I16();
        RecordBuilder r(type);
        r.I32(left).I32(top).I32(right).I32(bottom).I32(xs).I32(ys).I32(xe).I32(ye);
        if (Emit(r) && function != META_PIE) GrowBounds(Normalised(left, top, right, bottom));
        return true;
    }
    case META_PATBLT: {
        p.U32();  // the raster operation is not kept
        Int32 h = p.I16(), w = p.I16();
        const Int32 y = p.I16(), x = p.I16();
        if (w < h) w /= 2;
        if (h < w) h /= 2;
        // Drawn as a rectangle, type 43, written out here because the type map has no entry for
        // this function.
        RecordBuilder r(43);
        r.I32(x).I32(y + h).I32(x + w).I32(y);
        if (Emit(r)) GrowBounds(Normalised(x, y + h, x + w, y));
        return true;
    }
    case META_POLYGON:
        ConvertPoly(type, p, true, 4);
        return true;
    case META_POLYLINE:
        ConvertPoly(type, p, false, 8);
        return true;
    case META_POLYPOLYGON:
        ConvertPolyPolygon(p);
        return true;
    case META_TEXTOUT:
        ConvertTextOut(p);
        return true;
    case META_EXTTEXTOUT:
        ConvertExtTextOut(p);
        return true;
    case META_BITBLT:
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB:
        ConvertBitmap(function, p, record_words);
        return true;
    case META_STRETCHBLT:
    case META_SETDIBTODEV: {
        // Read to check them; the device-dependent forms are not drawn.
        const UInt64 fixed = function == META_STRETCHBLT ? 20 : 18;
        p.Skip(fixed);
        CreateBitmapBufferFromWMF(p.Reader(), p.Left());
        return true;
    }
    default:
        return false;
    }
}

void WmfToEmfConverter::ConvertFont(Params& p, UInt32 handle) {
    const Int32 height = p.I16(), width = p.I16(), escapement = p.I16(), orientation = p.I16(), weight = p.I16();
    // Makes sure of the eight single-byte font fields (italic to pitch and family) before they are
    // copied through the raw cursor; EMF keeps them in the same order.
    if (!p.Has(8)) Params::Short();
    const UInt8* bytes8 = p.Cursor();
    UInt8 single[8];
    std::memcpy(single, bytes8, 8);
    p.Skip(8);
    // The name may be cut off by the end of the record without a terminating zero, so the search
    // stops at 32 bytes or at the record's end, whichever comes first.
    const UInt64 name_room = std::min<UInt64>(p.Left(), 32);
    const char* name = reinterpret_cast<const char*>(p.Cursor());
    int name_len = 0;
    while (name_len < static_cast<int>(name_room) && name[name_len] != 0) ++name_len;
    UInt8 face[64] = {};  // UTF-16, little-endian
    if (name_len > 0) {
        UString text(name, name_len, UString::e_raw);
        // At most 31 of the 32 units are filled; the array starts as zeros, so the last one ends
        // the string.
        const int units = std::min(text.GetLength(), 31);  // the field keeps its terminator
        const Unicode* buf = text.CGetBuffer();
        for (int i = 0; i < units; ++i) {
            face[2 * i] = UInt8(buf[i]);
            face[2 * i + 1] = UInt8(buf[i] >> 8);
        }
    }
    RecordBuilder r(EMR_EXTCREATEFONTINDIRECTW);
    r.U32(handle).I32(height).I32(width).I32(escapement).I32(orientation).I32(weight);
    r.Bytes(single, 8);
    r.Bytes(face, 64);  // face name
    r.Bytes(face, 64);  // full name, 128 bytes
    r.Zeros(64);
    // 232 bytes are written up to here; the zeros bring the record to its fixed 332.
    r.Zeros(332 - r.Size());
    Emit(r);
}

void WmfToEmfConverter::ConvertPoly(UInt32 type, Params& p, bool exact, UInt32 tail_zeros) {
    const Int32 n = p.I16();
    // Three points take 12 bytes: with 14 bytes left a polygon is refused and a polyline accepted.
    // The check precedes the allocation, so the vector is never larger than the record justifies.
    if (n < 0 || (exact ? p.Left() != UInt64(n) * 4 : p.Left() < UInt64(n) * 4)) {
        if (exact) Fail("tmp == tmp1", kConvertRecord, "Something is very wrong!");
        Fail("count * 4 <= bytes_left", kConvertRecord, "Polyline point count past the record");
    }
    std::vector<Int16> pts(2 * UInt64(n));
    // Starts inside out, so that the first point sets all four edges.
    Box box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (Int32 i = 0; i < n; ++i) {
        // Points are stored with x first, unlike the single coordinates of the other records.
        const Int32 x = p.I16(), y = FlipY(p.I16());
        pts[2 * i] = static_cast<Int16>(x);
        pts[2 * i + 1] = ClampI16(y);
        box = {std::min(box.left, x), std::min(box.top, Int32(pts[2 * i + 1])), std::max(box.right, x),
               std::max(box.bottom, Int32(pts[2 * i + 1]))};
    }
    // Without points the inside-out start box would end up in the record.
    if (n == 0) box = {};
    RecordBuilder r(type);
    r.I32(box.left).I32(box.top).I32(box.right).I32(box.bottom).U32(static_cast<UInt32>(n));
    for (Int16 v : pts) r.U16(static_cast<UInt16>(v));
    r.Zeros(tail_zeros);
    // An empty figure is still written, but its box of zeros must not draw the origin into the
    // bounds.
    if (Emit(r) && n > 0) GrowBounds(box);
}

void WmfToEmfConverter::ConvertPolyPolygon(Params& p) {
    const UInt32 polys = p.U16();
    if (!p.Has(UInt64(polys) * 2))
        Fail("polygons * 2 <= bytes_left", kConvertRecord, "Polygon counts past the record");
    std::vector<UInt32> counts(polys);
    UInt64 total = 0;
    for (auto& c : counts) {
        c = p.U16();
        total += c;
    }
    // The total is 64-bit because 65535 polygons of 65535 points need about 17 * 10^9 bytes, which
    // would wrap in 32 bits. Checking before the next line keeps false counts from causing a large
    // allocation.
    if (!p.Has(total * 4)) Fail("points * 4 <= bytes_left", kConvertRecord, "Polygon points past the record");
    std::vector<Int16> pts(2 * total);
    Box box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (UInt64 i = 0; i < total; ++i) {
        const Int32 x = p.I16();
        const Int16 y = ClampI16(FlipY(p.I16()));
        pts[2 * i] = static_cast<Int16>(x);
        pts[2 * i + 1] = y;
        box = {std::min(box.left, x), std::min(box.top, Int32(y)), std::max(box.right, x), std::max(box.bottom, Int32(y))};
    }
    if (total == 0) box = {};
    RecordBuilder r(EMR_POLYPOLYGON16);
    // The counts grow from 16 to 32 bits in the output and stand together ahead of the points,
    // which stay 16-bit.
    r.I32(box.left).I32(box.top).I32(box.right).I32(box.bottom).U32(polys).U32(static_cast<UInt32>(total));
    for (UInt32 c : counts) r.U32(c);
    for (Int16 v : pts) r.U16(static_cast<UInt16>(v));
    if (Emit(r) && total > 0) GrowBounds(box);
}

void WmfToEmfConverter::ConvertTextOut(Params& p) {
    const UInt32 length = p.U16();
    // The string is padded to whole words, so 5 characters occupy 6 bytes; the position follows
    // that padding.
    const UInt64 padded = (UInt64(length) + 1) & ~UInt64(1);
    if (!p.Has(padded + 4)) Fail("length + 4 <= bytes_left", kConvertRecord, "TEXTOUT string past the record");
    const UInt8* text = p.Cursor();
    p.Skip(padded);
    const Int32 y = FlipY(p.I16()), x = p.I16();
    RecordBuilder r(EMR_SMALLTEXTOUT);
    // Position, length, the options for 8-bit characters without a rectangle, then graphics mode
    // and two scales.
    r.I32(x).I32(y).U32(length).U32(0x300).U32(1).F32(1.0f).F32(1.0f);
    r.Bytes(text, length);
    // Zeros where a reader that ignores the no-rectangle option looks for
    // the rectangle, so that it cannot read past the record.
    r.Zeros(16);
    Emit(r);
}

void WmfToEmfConverter::ConvertExtTextOut(Params& p) {
    const Int32 y = FlipY(p.I16()), x = p.I16();
    const UInt32 length = p.U16();
    const UInt32 options = p.U16();
    // The rectangle comes with the opaque and clipped options. Writers also
    // add it for the other options of kTextRectOptions, but text written
    // with those alone (right-to-left, glyph indices) often has none: there
    // it is taken only when the record's size leaves room for it.
    const UInt64 padded_text = (UInt64(length) + 1) & ~UInt64(1);
    bool has_rect = (options & 0x0006) != 0;
    if (!has_rect && (options & kTextRectOptions)) {
        const UInt64 left = p.Left();
        // A string of 4 fills 4 bytes, or 12 with its spacing values. With 12 bytes left there is
        // no rectangle; with 20 there is, as 8 remain over for it.
        const bool fits_without = left == padded_text || left == padded_text + 2 * UInt64(length);
        has_rect = !fits_without && left >= padded_text + 8;
    }
    Int32 rect[4] = {0, 0, 0, 0};
    if (has_rect)
        for (auto& v : rect) v = p.I16();
    // Asks for the unpadded length, so a record of odd length without its last padding byte is
    // still accepted.
    if (!p.Has(length)) Fail("length <= bytes_left", kConvertRecord, "EXTTEXTOUT string past the record");
    // The string, its padding and at most one 16-bit spacing value per
    // character: anything after that is not part of the text.
    const UInt64 padded = padded_text;
    const UInt64 copied = std::min<UInt64>(p.Left(), padded + 2 * UInt64(length));
    // 76 is the length of the fixed fields. The offset stays 0 when nothing follows the string;
    // for 5 characters with spacing, the values start at 76 + 6 = 82.
    const UInt32 off_dx = copied > length ? static_cast<UInt32>(76 + padded) : 0;
    RecordBuilder r(EMR_EXTTEXTOUTW);
    r.I32(rect[0]).I32(rect[1]).I32(rect[2]).I32(rect[3]);
    r.U32(2).F32(1.0f).F32(1.0f);
    r.I32(x).I32(y).U32(length).U32(76).U32(options);
    r.I32(rect[0]).I32(rect[1]).I32(rect[2]).I32(rect[3]);
    r.U32(off_dx);
    r.Bytes(p.Cursor(), copied);
    // Room for what an EMF reader unaware of the WMF shape would read: a
    // UTF-16 string and 32-bit spacing values.
    UInt64 extent = 76 + 2 * UInt64(length);
    // For 5 characters with spacing, this is max(86, 82 + 20) = 102 bytes.
    if (off_dx) extent = std::max<UInt64>(extent, off_dx + 4 * UInt64(length));
    if (r.Size() < extent) r.Zeros(extent - r.Size());
    Emit(r);
}

void WmfToEmfConverter::ConvertBitmap(UInt16 function, Params& p, UInt64 record_words) {
    // The bitmap-less form has exactly the parameter words the high byte of
    // the function number counts.
    const bool no_bitmap = record_words == 3 + UInt64(function >> 8);
    const UInt32 rop = p.U32();
    UInt32 usage = 0;
    Int32 sx = 0, sy = 0, sw = 0, sh = 0, dx = 0, dy = 0, dw = 0, dh = 0;
    if (function == META_BITBLT || function == META_DIBBITBLT) {
        sy = p.I16();
        sx = p.I16();
        if (no_bitmap) p.U16();  // reserved
        // These two records do not stretch, so source and destination share one size.
        dh = sh = p.I16();
        dw = sw = p.I16();
        dy = p.I16();
        dx = p.I16();
    } else {
        if (function == META_STRETCHDIB) usage = p.U16();
        sh = p.I16();
        sw = p.I16();
        sy = p.I16();
        sx = p.I16();
        if (no_bitmap && function == META_DIBSTRETCHBLT) p.U16();  // reserved
        // Height and y are negated together, which keeps both edges in place: y = 10 with height
        // 20 becomes -10 with -20, ending at -30.
        dh = FlipY(p.I16());
        dw = p.I16();
        dy = FlipY(p.I16());
        dx = p.I16();
    }
    // The far edges are inclusive: x = 10 with width 5 covers 10 to 14.
    const Box dest = Normalised(dx, dy, dx + dw - 1, dy + dh - 1);
    if (no_bitmap) {
        // Without a source bitmap only the pattern copy is rewritten, as it needs nothing but the
        // current brush.
        if (rop != kPatCopy || function == META_BITBLT || function == META_STRETCHDIB)
            Fail("bitmap present", kConvertRecord, "Bitmap record without a bitmap");
        RecordBuilder r(EMR_BITBLT);
        r.I32(dest.left).I32(dest.top).I32(dest.right).I32(dest.bottom);
        r.I32(dx).I32(dy).I32(dw).I32(dh).U32(rop).I32(sx).I32(sy);
        // The identity transform for the source.
        r.F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f);
        r.Zeros(24);  // background colour, usage, no bitmap
        if (Emit(r)) GrowBounds(dest);
        return;
    }
    const UInt64 dib_bytes = p.Left();
    DibLayout dib;
    if (!ReadDibLayout(p.Cursor(), dib_bytes, dib)) Fail("read != 0", kConvertRecord, "Wrong!");
    RecordBuilder r(EMR_STRETCHDIBITS);
    r.I32(dest.left).I32(dest.top).I32(dest.right).I32(dest.bottom);
    r.I32(dx).I32(dy).I32(sx).I32(sy).I32(sw).I32(sh);
    // 80 is the length of the fixed fields, where the bitmap header starts. With a 40-byte header
    // and no colour table, the bits begin at 120. Header, table and bits are copied below in one
    // piece, which these offsets rely on.
    r.U32(80).U32(static_cast<UInt32>(dib.header_bytes));
    r.U32(static_cast<UInt32>(80 + dib.header_bytes)).U32(static_cast<UInt32>(dib.bits_bytes));
    r.U32(usage).U32(rop).I32(dw).I32(dh);
    r.Bytes(p.Cursor(), dib_bytes);
    if (Emit(r)) GrowBounds(dest);
}

}  // namespace

// Puts the 14-byte BMP file header in front of a packed DIB, taking dib_bytes from the reader and
// moving it on. Fails before allocating if fewer bytes are left.
std::vector<UInt8> CreateBitmapBufferFromWMF(Filters::ByteReader& reader, UInt64 dib_bytes) {
    if (reader.GetBytesLeft() < dib_bytes) Fail("read == size_dib_buffer", kBitmapBuffer, "Wrong!");
    std::vector<UInt8> bmp(14 + dib_bytes);
    reader.Read(bmp.data() + 14, dib_bytes);
    DibLayout dib;
    // The offset of the pixel bits: a 40-byte header with 256 colours gives 14 + 1064 = 1078. If
    // the layout cannot be read, the offset is 14, right behind the file header.
    const UInt64 bits_at = ReadDibLayout(bmp.data() + 14, dib_bytes, dib) ? 14 + dib.header_bytes : 14;
    const UInt64 file_size = 14 + dib_bytes;
    bmp[0] = 'B';
    bmp[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        bmp[2 + i] = UInt8(file_size >> (8 * i));
        bmp[10 + i] = UInt8(bits_at >> (8 * i));
    }
    return bmp;
}

// Null or empty input still gives an EMF with header, viewport and end record, reported as
// partial.
WmfConversion ConvertWmfToEmf(const UInt8* wmf, UInt64 size) {
    WmfToEmfConverter converter(wmf, size);
    return converter.Convert();
}

}  // namespace kzr::PDF::EMF
