#include "SDF/XRefWrite.h"

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "SDF/Indirect.h"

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

void WriteCompressedXRefImpl(XRefTable&, Filters::FilterWriter&, bool, UInt32, UInt32, UInt64, UInt32, UInt64,
                             UInt64, Indirect&) {
    KZR_FAIL("Not built yet");
}

void WriteCompressedXRefLinearized(XRefTable&, Filters::FilterWriter&, UInt32, UInt32, UInt64, UInt64, UInt64,
                                   Indirect&) {
    KZR_FAIL("Not built yet");
}

}  // namespace kzr::SDF
