#include "SDF/XRefWrite.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/Flate.h"
#include "Filters/MemoryFilter.h"
#include "Filters/Predictor.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefTable.h"

namespace kzr::SDF {

namespace {

// The largest location a 10-digit row field holds.
constexpr UInt64 kMaxRowLocation = 9999999999ull;

// Writes value right-aligned into `width` characters with leading zeros.
// The caller has checked that the value fits.
void PutDigits(char* field, UInt32 width, UInt64 value) {
    for (UInt32 i = width; i > 0; --i) {
        field[i - 1] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

}  // namespace

void WriteXRefRow(Filters::FilterWriter& writer, const Indirect& entry, UInt64 shift) {
    const UInt32 type = entry.GetEntryType();
    UInt64 location = entry.GetOffset();
    if (type == Indirect::e_used) {
        // A position before the shift or past ten digits cannot be written in
        // a row; cutting it would point readers at the wrong bytes.
        KZR_VERIFY(location >= shift && location - shift <= kMaxRowLocation,
                   "Object %u lies at offset %llu, which a cross-reference row cannot hold", entry.GetObjNum(),
                   static_cast<unsigned long long>(location));
        location -= shift;
    } else if (location > kMaxRowLocation) {
        // Free and compressed entries hold object numbers here, which always
        // fit; an unknown position of a free entry ends the free list.
        location = 0;
    }
    char row[20];
    PutDigits(row, 10, location);
    row[10] = ' ';
    PutDigits(row + 11, 5, entry.GetGenNum());
    row[16] = ' ';
    row[17] = type == Indirect::e_free ? 'f' : 'n';
    row[18] = '\r';
    row[19] = '\n';
    writer.WriteBuffer(row, sizeof row);
}

void WriteIndirectObject(Filters::FilterWriter& writer, const Indirect& entry, SaveContext* context) {
    writer.WriteUInt32(entry.GetObjNum());
    writer.WriteUChar(' ');
    writer.WriteInt32(entry.GetGenNum());
    writer.WriteString(" obj\r");
    if (const Obj* value = entry.Resolve(false)) {
        value->Write(writer, context);
    } else {
        writer.WriteString("null");
    }
    writer.WriteString("\rendobj\r");
}

namespace {

// The smallest k from 1 to 8 with value <= 2^(8k) - 2.
UInt32 FieldWidth(UInt64 value) {
    UInt32 k = 1;
    while (k < 8 && value > (UInt64{1} << (8 * k)) - 2) ++k;
    return k;
}

// Low `width` bytes of the value, most significant first.
void PutField(std::vector<UInt8>& out, UInt64 value, UInt32 width) {
    for (UInt32 k = width; k-- > 0;) out.push_back(k >= 8 ? 0 : static_cast<UInt8>(value >> (8 * k)));
}

struct Row {
    UInt32 type;
    UInt64 location;
    UInt64 third;
};

// The fields of one entry; an empty slot is a free entry ending the list.
// `header` is taken off in-use locations (the header offset of an update
// section).
Row RowOf(const Indirect* entry, UInt64 header) {
    if (!entry) return {0, 0, 0};
    const UInt32 type = entry->GetEntryType();
    UInt64 location = entry->GetOffset();
    switch (type) {
    case Indirect::e_used:
        KZR_VERIFY(location != Indirect::kUnknownOffset && location >= header,
                   "Object %u has no position in the file being written", entry->GetObjNum());
        return {1, location - header, entry->GetGenNum()};
    case Indirect::e_compressed:
        return {2, location, entry->GetGenWord()};
    default:
        if (location == Indirect::kUnknownOffset) location = 0;
        return {0, location, entry->GetGenNum()};
    }
}

// Subsection pairs for "Index".
using IndexPairs = std::vector<std::pair<UInt32, UInt32>>;

// Rows encoded with the PNG Up predictor and then Flate, as the stream's data.
void SetRowData(Indirect& stream, const std::vector<UInt8>& rows, UInt32 columns) {
    auto sink = std::make_unique<Filters::MemoryFilter>(rows.size() / 2 + 64, false);
    Filters::MemoryFilter* memory = sink.get();
    Filters::PNGPredictorEncode encoder(std::make_unique<Filters::FlateEncode>(std::move(sink)),
                                        static_cast<int>(columns), 2, 1, 8, 4096);
    Filters::FilterWriter writer(&encoder);
    if (!rows.empty()) writer.WriteBuffer(rows.data(), rows.size());
    writer.FlushAll();
    stream.SetStreamData(memory->GetBuffer(), memory->Count(), nullptr);
}

Array* IntArray(std::initializer_list<UInt64> values) {
    auto* array = new Array();
    for (UInt64 v : values) array->PushBack(new Number(static_cast<double>(v)));
    return array;
}

// The dictionary of a cross-reference stream, keys in the order they are set.
void FillDict(Indirect& stream, Obj* trailer, UInt32 columns, UInt64 size, const IndexPairs& index, UInt32 w2,
              UInt32 w3, bool has_prev, UInt64 prev) {
    stream.Put(Name("Filter"), new Name("FlateDecode"));
    auto* parms = new Dict();
    stream.Put(Name("DecodeParms"), parms);
    parms->Put(Name("Columns"), new Number(columns));
    parms->Put(Name("Predictor"), new Number(12));
    stream.Put(Name("Size"), new Number(static_cast<double>(size)));
    stream.Put(Name("Type"), new Name("XRef"));
    // Every trailer entry but those the stream sets or reads its own data
    // by: a key of the trailer that readers do not know is kept, as a
    // classic trailer keeps it.
    if (trailer && (trailer->IsDict() || trailer->IsStream())) {
        static constexpr const char* kOwnKeys[] = {"Size",   "Prev",        "XRefStm", "Type",    "W",
                                                   "Index",  "Length",      "Filter",  "DecodeParms", "F",
                                                   "FFilter", "FDecodeParms", "DL"};
        for (auto it = trailer->DictBegin(); it != trailer->DictEnd(); ++it) {
            const char* key = it->first->GetName();
            const bool own = std::any_of(std::begin(kOwnKeys), std::end(kOwnKeys),
                                         [key](const char* k) { return std::strcmp(k, key) == 0; });
            Obj* value = own ? nullptr : trailer->FindObj(*it->first);
            if (value) stream.Put(*it->first, value->Clone());
        }
    }
    if (index.empty()) {
        stream.Erase(Name("Index"));
    } else {
        auto* array = new Array();
        stream.Put(Name("Index"), array);
        for (const auto& [start, count] : index) {
            array->PushBack(new Number(start));
            array->PushBack(new Number(count));
        }
    }
    stream.Put(Name("W"), IntArray({1, w2, w3}));
    if (has_prev) {
        stream.Put(Name("Prev"), new Number(static_cast<double>(prev)));
    } else {
        stream.Erase(Name("Prev"));
    }
}

// Checked product of a row count and a row size.
UInt64 RowBytes(UInt64 rows, UInt32 columns) {
    KZR_VERIFY(rows <= std::numeric_limits<UInt64>::max() / columns, "Too many cross-reference rows");
    return rows * columns;
}

// Writes the stream unencrypted: readers need it before they have a key.
void WriteStreamObject(Filters::FilterWriter& writer, Indirect& stream) {
    SDFDocImpl::SecuritySuspender plain(*stream.GetDocImpl());
    WriteIndirectObject(writer, stream, nullptr);
}

}  // namespace

void WriteCompressedXRefImpl(XRefTable& table, Filters::FilterWriter& writer, bool update_section, UInt32 first,
                             UInt32 last, UInt64 largest_value, UInt32 highest_gen, UInt64 xref_offset,
                             UInt64 prev_offset, Indirect& stream) {
    const UInt32 table_size = table.size();
    KZR_VERIFY(first <= last && last < table_size, "Cross-reference range %u to %u lies outside a table of %u entries",
               first, last, table_size);
    KZR_VERIFY(stream.GetDocImpl() && stream.IsStream(), "A cross-reference stream needs a stream of a document");
    Indirect* trailer_entry = table.Get(0);
    Obj* trailer = trailer_entry ? trailer_entry->Resolve(false) : nullptr;
    const UInt64 header = update_section ? table.m_section_info : 0;
    stream.SetEntryType(Indirect::e_used);
    stream.SetOffset(xref_offset + header);

    // The rows' fields first, so that the widths cover every value written.
    std::vector<Row> fields;
    IndexPairs index;
    UInt64 largest = largest_value;
    if (update_section) {
        for (UInt64 n = first; n <= last; ++n) {
            const Indirect* entry = table.Get(static_cast<UInt32>(n));
            if (!entry || !entry->IsDirty()) continue;
            if (!index.empty() && UInt64{index.back().first} + index.back().second == n) {
                ++index.back().second;
            } else {
                index.emplace_back(static_cast<UInt32>(n), 1);
            }
            fields.push_back(RowOf(entry, header));
        }
    } else {
        fields.reserve(UInt64{last} - first + 1);
        for (UInt64 n = first; n <= last; ++n) {
            Row row = RowOf(table.Get(static_cast<UInt32>(n)), 0);
            if (n == 0) row.third = 0;
            fields.push_back(row);
        }
        if (first != 0 || last + UInt64{1} != table_size) index.emplace_back(first, last - first + 1);
    }
    // A location beyond the caller's value (a long free list in a short
    // file) would lose its high bytes: the width grows to hold it.
    for (const Row& row : fields) largest = std::max(largest, row.location);
    const UInt32 w2 = FieldWidth(largest);
    const UInt32 w3 = highest_gen == 0 ? 0 : FieldWidth(highest_gen);
    const UInt32 columns = 1 + w2 + w3;

    std::vector<UInt8> rows;
    rows.reserve(RowBytes(fields.size(), columns));
    for (const Row& row : fields) {
        PutField(rows, row.type, 1);
        PutField(rows, row.location, w2);
        PutField(rows, row.third, w3);
    }
    SetRowData(stream, rows, columns);

    const UInt64 size = prev_offset != 0 ? table_size : UInt64{last} - first + 1;
    const bool has_prev = update_section || prev_offset != 0;
    FillDict(stream, trailer, columns, size, index, w2, w3, has_prev, update_section ? table.m_startxref : prev_offset);
    WriteStreamObject(writer, stream);
}

void WriteCompressedXRefLinearized(XRefTable& table, Filters::FilterWriter& writer, UInt32 first, UInt32 last,
                                   UInt64 width_value, UInt64 own_position, UInt64 prev_offset, Indirect& stream) {
    const UInt32 table_size = table.size();
    KZR_VERIFY(first <= last && last < table_size, "Cross-reference range %u to %u lies outside a table of %u entries",
               first, last, table_size);
    KZR_VERIFY(stream.GetDocImpl() && stream.IsStream(), "A cross-reference stream needs a stream of a document");
    Indirect* trailer_entry = table.Get(0);
    Obj* trailer = trailer_entry ? trailer_entry->Resolve(false) : nullptr;
    stream.SetEntryType(Indirect::e_used);
    stream.SetOffset(own_position);

    const UInt32 w2 = FieldWidth(width_value);
    const UInt32 columns = w2 + 2;
    const UInt64 location_limit = w2 >= 8 ? std::numeric_limits<UInt64>::max() : (UInt64{1} << (8 * w2)) - 1;
    std::vector<UInt8> rows;
    rows.reserve(RowBytes(UInt64{last} - first + 1, columns));
    for (UInt64 n = first; n <= last; ++n) {
        const Indirect* entry = table.Get(static_cast<UInt32>(n));
        const Row row = RowOf(entry, 0);
        // The layout of a linearized file is fixed before its offsets are
        // known: a location or stream index that does not fit is an error,
        // never a cut value.
        KZR_VERIFY(row.location <= location_limit, "Location %llu of object %u does not fit %u bytes",
                   static_cast<unsigned long long>(row.location), static_cast<UInt32>(n), w2);
        KZR_VERIFY(row.type != 2 || row.third <= 0xFF, "Object %u lies at index %llu of its stream",
                   static_cast<UInt32>(n), static_cast<unsigned long long>(row.third));
        PutField(rows, row.type, 1);
        PutField(rows, row.location, w2);
        // A generation keeps its low byte: a linearized file numbers its
        // objects with generation 0.
        PutField(rows, n == 0 ? 0 : (row.third & 0xFF), 1);
    }
    SetRowData(stream, rows, columns);

    IndexPairs index;
    if (first != 0 || last + UInt64{1} != table_size) index.emplace_back(first, last - first + 1);
    const UInt64 size = prev_offset != 0 ? table_size : UInt64{last} - first + 1;
    FillDict(stream, trailer, columns, size, index, w2, 1, prev_offset != 0, prev_offset);
    WriteStreamObject(writer, stream);
}

}  // namespace kzr::SDF
