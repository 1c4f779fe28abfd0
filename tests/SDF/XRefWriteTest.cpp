// Writing cross-reference data: the 20-byte classic row, the "n g obj"
// frame of an indirect object, and cross-reference streams (plain and
// linearized), read back with our own parsers.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"
#include "SDF/StreamTestUtil.h"
#include "SDF/XRefTestFile.h"
#include "SDF/XRefWrite.h"
#include "PdfFixture.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using Filters::testing::StringSink;

using support::MessageOf;

// Runs a write through a small window, so that rows cross window ends.
std::string Captured(const std::function<void(Filters::FilterWriter&)>& write) {
    // A 20-byte row takes at least three windows of 7 bytes, so a writer that assumed a whole row
    // fits in one window would show up here.
    StringSink sink(7);
    Filters::FilterWriter writer(&sink);
    write(writer);
    // The text is complete only after the flush; until then the end of the write may still sit in
    // the writer's window.
    writer.Flush();
    return sink.m_out;
}

// ---------------------------------------------------------------------------
// Classic rows

struct RowCase {
    const char* what;
    UInt32 flags;
    UInt64 offset;
    // The row prints the low 16 bits, so 0x10003 comes out as 00003. For a compressed entry the
    // word is ignored: 4 comes out as 00000.
    UInt32 gen_word;
    // Subtracted from the offset of an in-use entry: 1000 with a shift of 100 is written as 900.
    // Free and compressed entries hold object numbers in that column, not positions, so they must
    // stay unshifted.
    UInt64 shift;
    const char* row;  // without CR LF
};

// Each text is 18 characters: ten digits, a space, five digits, a space and the type letter. CR LF
// brings it to 20. A compressed entry is marked "n" like an in-use one, with the number of its
// stream in the first column.
const RowCase kRowCases[] = {
    {"in use at 17", Indirect::e_used, 17, 0, 0, "0000000017 00000 n"},
    {"free head of list, generation 65535", Indirect::e_free, 0, 65535, 0, "0000000000 65535 f"},
    {"free entry pointing at the next free number", Indirect::e_free, 12, 1, 0, "0000000012 00001 f"},
    {"compressed: stream number, no generation", Indirect::e_compressed, 31, 4, 0, "0000000031 00000 n"},
    {"shift of 100 taken off an in-use offset", Indirect::e_used, 1000, 2, 100, "0000000900 00002 n"},
    {"shift leaves free entries alone", Indirect::e_free, 1000, 0, 100, "0000001000 00000 f"},
    {"shift leaves compressed entries alone", Indirect::e_compressed, 7, 0, 100, "0000000007 00000 n"},
    {"largest ten-digit offset", Indirect::e_used, 9999999999ull, 0, 0, "9999999999 00000 n"},
    {"generation from the low 16 bits", Indirect::e_used, 5, 0x10003, 0, "0000000005 00003 n"},
    {"free entry with an unknown position ends the list", Indirect::e_free, Indirect::kUnknownOffset, 0, 0,
     "0000000000 00000 f"},
};

TEST(XRefRow, WritesTwentyBytesPerEntry) {
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.what);
        // The entry has no document and no value behind it: a row is made from offset, generation
        // word and type alone. The object number, 3 here, does not appear in the text, because a
        // classic row's number follows from its place in the section.
        Indirect entry(nullptr, nullptr, c.offset, 3, c.gen_word, c.flags);
        const std::string row = Captured([&](Filters::FilterWriter& w) { WriteXRefRow(w, entry, c.shift); });
        EXPECT_EQ(row, std::string(c.row) + "\r\n");
        EXPECT_EQ(row.size(), 20u);
    }
}

// The offset column has ten digits, so 10000000000 is the first value too long for it. A shift of
// 100 on offset 50 would wrap around in unsigned arithmetic and has to be refused before the
// subtraction is used. The unknown position is an error only for an in-use entry; the table above
// has a free entry with the same value, which is written as zero.
TEST(XRefRow, RefusesAnInUseOffsetItCannotHold) {
    struct Case {
        const char* what;
        UInt64 offset;
        UInt64 shift;
    };
    const Case cases[] = {
        {"eleven digits", 10000000000ull, 0},
        {"unknown position", Indirect::kUnknownOffset, 0},
        {"shift beyond the offset", 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Indirect entry(nullptr, nullptr, c.offset, 8, 0, Indirect::e_used);
        std::string written;
        // MessageOf answers "" when nothing is thrown, so a row that is written after all fails
        // the search below instead of passing unnoticed.
        const std::string message = MessageOf([&] {
            written = Captured([&](Filters::FilterWriter& w) { WriteXRefRow(w, entry, c.shift); });
        });
        EXPECT_NE(message.find("cross-reference row cannot hold"), std::string::npos) << message;
    }
}

// ---------------------------------------------------------------------------
// Indirect objects

TEST(IndirectObjectFrame, WritesNumberGenerationValueAndEndobjWithCarriageReturns) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* dict = SDFDoc::CreateIndirectDict(doc);
    dict->Put(Name("A"), new Number(1));
    Indirect* number = impl.AddObj(new Number(42));
    // A generation other than 0 shows that the frame takes it from the entry and does not print a
    // fixed 0.
    number->SetGenWord(7);
    struct Case {
        const char* what;
        Indirect* entry;
        std::string text;
    };
    // The expected texts take their object numbers from the entries, so they do not depend on how
    // many objects a new document starts with.
    const Case cases[] = {
        {"dictionary", dict, std::to_string(dict->GetObjNum()) + " 0 obj\r<</A 1>>\rendobj\r"},
        {"number with generation 7", number, std::to_string(number->GetObjNum()) + " 7 obj\r42\rendobj\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Captured([&](Filters::FilterWriter& w) { WriteIndirectObject(w, *c.entry, nullptr); }), c.text);
    }
}

// An entry whose value has not been loaded is framed as null, not fetched from the file. A caller
// that wants the real value written must therefore load the entry first.
TEST(IndirectObjectFrame, WritesNullForAnUnloadedEntryAndLoadsNothing) {
    testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(3, "<< /Big (value) >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
    Indirect* entry = doc.FindEntry(3);
    ASSERT_NE(entry, nullptr);
    // Object 3 is referenced by neither the catalog nor the pages. If opening the document ever
    // loaded it anyway, this stops the test before it checks the wrong situation.
    ASSERT_FALSE(entry->IsLoaded());
    EXPECT_EQ(Captured([&](Filters::FilterWriter& w) { WriteIndirectObject(w, *entry, nullptr); }),
              "3 0 obj\rnull\rendobj\r");
    EXPECT_FALSE(entry->IsLoaded());
}

// ---------------------------------------------------------------------------
// Cross-reference streams

std::string TextOf(const Obj* obj) {
    // A marker for an absent object, so that a test can tell a missing key from a key with a
    // value.
    if (!obj) return "<none>";
    StringSink sink(64);
    Filters::FilterWriter w(&sink);
    obj->Write(w, nullptr);
    w.Flush();
    return sink.m_out;
}

// One stream object as written, read back through our own object parser
// and decoders: its dictionary and its decoded rows.
class StreamReadBack {
public:
    // The header "%PDF-1.7\n" is 9 bytes long, so the object starts at offset 9, the offset given
    // to its entry below. A change to the header text must change that number too. The rows are
    // decoded here once, while the dictionary is looked up on demand through Key.
    StreamReadBack(const std::string& object_text, UInt32 num)
        : m_doc("%PDF-1.7\n" + object_text + "\n") {
        // The table needs num + 1 places, because numbering starts at the free entry 0.
        m_doc.Table().Resize(num + 1);
        // Entries for the references the dictionary holds.
        for (UInt32 n = 0; n < num; ++n) {
            // These entries claim to be in use at offset 0, where no such object lies. That is
            // enough as long as the tests only print references such as "2 0 R" and do not load
            // the objects behind them.
            m_doc.Table().Set(n, new Indirect(&m_doc.Impl(), nullptr, 0, n, 0, n ? Indirect::e_used : Indirect::e_free));
        }
        m_entry = new Indirect(&m_doc.Impl(), nullptr, 9, num, 0, Indirect::e_used);
        m_doc.Table().Set(num, m_entry);
        m_rows = test::ReadAll(m_entry->GetDecodedStream());
    }
    std::string Key(const char* key) { return TextOf(m_entry->FindObj(Name(key))); }
    const std::string& Rows() const { return m_rows; }

private:
    test::OpenedDoc m_doc;
    Indirect* m_entry;
    std::string m_rows;
};

// Decoded rows as "type location third" lines for widths (1, w2, w3).
std::vector<std::string> SplitRows(const std::string& rows, UInt32 w2, UInt32 w3) {
    std::vector<std::string> out;
    const UInt32 width = 1 + w2 + w3;
    // Stops at the last whole row, so a damaged length cannot read past the end. Left-over bytes
    // are reported after the loop.
    for (std::size_t at = 0; at + width <= rows.size(); at += width) {
        // Fields are big-endian: the bytes 01 2C read as 1 * 256 + 44 = 300. A field of width 0
        // runs the loop no times and gives 0, which is why rows written with "[1 2 0]" still print
        // a third column.
        auto field = [&](std::size_t from, UInt32 n) {
            UInt64 v = 0;
            for (UInt32 k = 0; k < n; ++k) v = (v << 8) | static_cast<UInt8>(rows[from + k]);
            return v;
        };
        out.push_back(std::to_string(field(at, 1)) + " " + std::to_string(field(at + 1, w2)) + " " +
                      std::to_string(field(at + 1 + w2, w3)));
    }
    EXPECT_EQ(rows.size() % width, 0u) << "rows of " << width << " bytes";
    return out;
}

// A new document with n numbered objects (1 is Info) at made-up offsets, and
// a new stream for the cross-reference data as its last entry.
struct XRefDoc {
    // With 3 objects, entry 0 is free, 1 is Info, 2 and 3 are numbers, and the stream becomes
    // object 4, so the table has 5 entries. Object i lies at offset 100 + i, which lets a test
    // work out the expected row from the object number.
    explicit XRefDoc(UInt32 objects) {
        for (UInt32 i = 2; i <= objects; ++i) doc.GetImpl()->AddObj(new Number(i));
        for (UInt32 i = 1; i <= objects; ++i) doc.FindEntry(i)->SetOffset(100 + i);
        stream = CreateIndirectStream(doc, StringRef(""));
    }
    XRefTable& Table() { return doc.GetImpl()->m_xref; }
    // Entry 0 counts towards the size, so the last object number is one less.
    UInt32 Last() { return Table().size() - 1; }

    SDFDoc doc;
    Indirect* stream = nullptr;
};

// Writes the whole table as a section that is not an update and has no previous offset. The offset
// argument is where the stream itself is said to lie, and it ends up in the stream's own row.
std::string WriteFull(XRefDoc& x, UInt64 largest, UInt32 highest_gen, UInt64 offset = 50) {
    return Captured([&](Filters::FilterWriter& w) {
        WriteCompressedXRefImpl(x.Table(), w, false, 0, x.Last(), largest, highest_gen, offset, 0, *x.stream);
    });
}

// A width has to hold the value plus one: 254 fits one byte, but 255 already takes two, and 65535
// takes three. The location field stops at 8 bytes, even for the largest 64-bit value, where
// adding one would overflow. Generations follow the same rule, except that a highest generation of
// 0 drops the field altogether.
TEST(XRefStream, FieldWidthsFollowTheLargestValueAndTheHighestGeneration) {
    struct Case {
        UInt64 largest;
        UInt32 highest_gen;
        const char* w;
    };
    const Case cases[] = {
        {254, 0, "[1 1 0]"},
        {255, 0, "[1 2 0]"},
        {65534, 0, "[1 2 0]"},
        {65535, 0, "[1 3 0]"},
        {4294967294ull, 0, "[1 4 0]"},
        {4294967295ull, 0, "[1 5 0]"},
        {(UInt64{1} << 56) - 2, 0, "[1 7 0]"},
        {(UInt64{1} << 56) - 1, 0, "[1 8 0]"},
        {~UInt64{0}, 0, "[1 8 0]"},
        {254, 1, "[1 1 1]"},
        {254, 255, "[1 1 2]"},
        {254, 65535, "[1 1 3]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.largest);
        XRefDoc x(3);
        const UInt32 num = x.stream->GetObjNum();
        // The objects stay at offsets near 100 in every case, so the width comes from the value
        // passed in, not from the entries.
        StreamReadBack back(WriteFull(x, c.largest, c.highest_gen), num);
        EXPECT_EQ(back.Key("W"), c.w);
        EXPECT_EQ(back.Key("Size"), std::to_string(num + 1));
        EXPECT_EQ(back.Key("Index"), "<none>");  // the whole table
        EXPECT_EQ(back.Key("Prev"), "<none>");
        EXPECT_EQ(back.Key("Type"), "/XRef");
        EXPECT_EQ(back.Key("Filter"), "/FlateDecode");
        // In "[1 2 0]" the second width is the character at index 3 and the third the one at index
        // 5. This works because no width here has more than one digit.
        const UInt32 w2 = c.w[3] - '0';
        const UInt32 w3 = c.w[5] - '0';
        // Columns must equal the row length, the type byte plus both widths, or the predictor
        // would be undone against the wrong bytes of the row above.
        EXPECT_EQ(back.Key("DecodeParms"), "<</Columns " + std::to_string(1 + w2 + w3) + "/Predictor 12>>");
        const std::vector<std::string> rows = SplitRows(back.Rows(), w2, w3);
        ASSERT_EQ(rows.size(), num + 1u);
        EXPECT_EQ(rows[0], "0 0 0");
        EXPECT_EQ(rows[2], "1 102 0");
        // The stream's own row: in use at the offset it is written at.
        EXPECT_EQ(rows[num], "1 50 0");
    }
}

TEST(XRefStream, AFullTableReadsBackThroughOurParser) {
    // A whole file: objects at their positions, packed-looking entries and
    // a generation above 0, then the stream, reopened by the ordinary open.
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* catalog = SDFDoc::CreateIndirectDict(doc);
    Indirect* pages = SDFDoc::CreateIndirectDict(doc);
    catalog->Put(Name("Type"), new Name("Catalog"));
    catalog->Put(Name("Pages"), pages);
    pages->Put(Name("Type"), new Name("Pages"));
    pages->Put(Name("Kids"), new Array());
    pages->Put(Name("Count"), new Number(0));
    doc.GetTrailer()->Put(Name("Root"), catalog);
    Indirect* old = impl.AddObj(new Str(reinterpret_cast<const UInt8*>("old"), 3));
    old->SetGenWord(2);
    Indirect* gone = impl.AddObj(new Number(9));
    // Leaves a free entry in the table, so the section holds a type 0 row between in-use ones.
    impl.FreeObj(gone);
    Indirect* stream = CreateIndirectStream(doc, StringRef(""));

    Filters::MemoryFilter out(256, false);
    Filters::FilterWriter w(&out);
    w.WriteString("%PDF-1.7\r%\xE2\xE3\xCF\xD3\r\n");
    for (UInt32 n = 1; n < impl.m_xref.size(); ++n) {
        Indirect* e = impl.m_xref.Get(n);
        // The cross-reference stream is skipped because it is written last, and a freed entry has
        // no object to write.
        if (e == stream || e->GetEntryType() != Indirect::e_used) continue;
        // Hands the pending bytes to the filter, so that its count is the position where the next
        // object starts. Without it the recorded offset would be too low by whatever the writer
        // still held.
        w.Commit();
        e->SetOffset(out.Count());
        WriteIndirectObject(w, *e, nullptr);
    }
    w.Commit();
    const UInt64 xref = out.Count();
    // The position is passed twice: as the stream's own offset and as the largest value, since the
    // stream lies behind all the objects. The highest generation, 2, is the one set on the string
    // object above.
    WriteCompressedXRefImpl(impl.m_xref, w, false, 0, impl.m_xref.size() - 1, xref, 2, xref, 0, *stream);
    w.WriteString("startxref\r");
    w.WriteUInt64(xref);
    w.WriteString("\r%%EOF\n");
    w.Flush();
    const std::string bytes(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());

    SDFDoc reopened(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0);
    SDFDocImpl& re = *reopened.GetImpl();
    // A repaired table would have been rebuilt from the objects in the file, and the comparisons
    // below could then pass without the written stream having been understood.
    EXPECT_FALSE(re.HasRepairedXRef());
    EXPECT_TRUE(re.m_source.m_has_xref_stream);
    ASSERT_EQ(re.m_xref.size(), impl.m_xref.size());
    for (UInt32 n = 1; n < impl.m_xref.size(); ++n) {
        SCOPED_TRACE(n);
        Indirect* a = impl.m_xref.Get(n);
        Indirect* b = re.m_xref.Get(n);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetEntryType(), a->GetEntryType());
        // For a free entry this compares the next free number, which is kept in the same field as
        // an offset.
        EXPECT_EQ(b->GetOffset(), a->GetOffset());
        EXPECT_EQ(b->GetGenNum(), a->GetGenNum());
        if (a->GetEntryType() == Indirect::e_used && a != stream) {
            EXPECT_EQ(TextOf(b->GetRefObj()), TextOf(a->GetRefObj()));
        }
    }
    EXPECT_EQ(TextOf(reopened.GetTrailer()->FindObj(Name("Root"))), TextOf(catalog));
}

// An update lists dirty entries only, grouped into runs of neighbouring numbers: 3, 4 and 9 give
// the Index pairs (3, 2) and (9, 1). The header offset of 10 is taken off each position, so object
// 3 at 103 is written as 93. The stream's own position goes the other way: 400 in the output is
// stored as 410.
TEST(XRefStream, AnUpdateSectionListsRunsOfDirtyEntries) {
    XRefDoc x(10);
    // Clears the flags on all entries first, so that the section holds exactly the three picked
    // next.
    for (UInt32 n = 0; n < x.Table().size(); ++n) x.Table().Get(n)->SetDirty(false, nullptr);
    for (UInt32 n : {3u, 4u, 9u}) x.Table().Get(n)->SetDirty(true, nullptr);
    // The previous offset passed to the write is 0, so the 777 expected under Prev has to come
    // from here.
    x.Table().m_startxref = 777;
    x.Table().m_section_info = 10;  // bytes in front of the header
    const UInt32 num = x.stream->GetObjNum();
    x.stream->SetDirty(false, nullptr);
    const std::string text = Captured([&](Filters::FilterWriter& w) {
        WriteCompressedXRefImpl(x.Table(), w, true, 0, x.Last(), 500, 0, 400, 0, *x.stream);
    });
    // The stream lies at the offset plus the header offset.
    EXPECT_EQ(x.stream->GetOffset(), 410u);
    StreamReadBack back(text, num);
    EXPECT_EQ(back.Key("Index"), "[3 2 9 1]");
    EXPECT_EQ(back.Key("Prev"), "777");
    EXPECT_EQ(back.Key("Size"), std::to_string(num + 1));
    EXPECT_EQ(back.Key("W"), "[1 2 0]");
    const std::vector<std::string> rows = SplitRows(back.Rows(), 2, 0);
    EXPECT_EQ(rows, (std::vector<std::string>{"1 93 0", "1 94 0", "1 99 0"}));
}

// Starting at entry 2 leaves out the front of the table, so an Index is needed even though this is
// no update. Root, Info and ID come from the document's trailer, and a key the trailer lacks, such
// as Encrypt, is left out.
TEST(XRefStream, TrailerEntriesAreCopiedAndAPartialRangeGetsAnIndex) {
    XRefDoc x(4);
    Obj* trailer = x.doc.GetTrailer();
    trailer->Put(Name("Root"), x.doc.FindEntry(2));
    auto* id = new Array();
    trailer->Put(Name("ID"), id);
    id->PushBack(new Str(reinterpret_cast<const UInt8*>("ab"), 2));
    id->PushBack(new Str(reinterpret_cast<const UInt8*>("ab"), 2));
    const UInt32 num = x.stream->GetObjNum();
    const std::string text = Captured([&](Filters::FilterWriter& w) {
        WriteCompressedXRefImpl(x.Table(), w, false, 2, x.Last(), 300, 0, 200, 4000, *x.stream);
    });
    StreamReadBack back(text, num);
    EXPECT_EQ(back.Key("Root"), "2 0 R");
    EXPECT_EQ(back.Key("Info"), "1 0 R");
    EXPECT_EQ(back.Key("ID"), "[(ab) (ab)]");
    EXPECT_EQ(back.Key("Encrypt"), "<none>");
    // With 4 objects the stream is number 5, so the range 2 to 5 has 4 entries, which is num - 1.
    EXPECT_EQ(back.Key("Index"), "[2 " + std::to_string(num - 1) + "]");
    EXPECT_EQ(back.Key("Size"), std::to_string(num + 1));  // a previous offset: the whole table
    EXPECT_EQ(back.Key("Prev"), "4000");
}

// The caller's largest value of 200 would give a one-byte field, but the free entry's link to 300
// needs two. The width has to take in free links as well as file positions, or the link would be
// cut to its low byte.
TEST(XRefStream, AFreeListBeyondTheLargestValueWidensTheField) {
    XRefDoc x(4);
    x.doc.FindEntry(3)->SetEntryType(Indirect::e_free);
    x.doc.FindEntry(3)->SetOffset(300);  // next free number
    const UInt32 num = x.stream->GetObjNum();
    StreamReadBack back(WriteFull(x, 200, 0), num);
    EXPECT_EQ(back.Key("W"), "[1 2 0]");
    EXPECT_EQ(SplitRows(back.Rows(), 2, 0)[3], "0 300 0");
}

// The generation field is always one byte here, whatever generations the table holds. Without a
// previous offset, Size is the number of entries in the section: 4 for entries 0 to 3. With one it
// is the size of the whole table: 8 for the section 4 to 7.
TEST(XRefStreamLinearized, WidthsSectionsAndOneByteGenerations) {
    struct Case {
        const char* what;
        UInt32 first;
        bool whole_to_end;  // last = the table's last entry
        // Read only when whole_to_end is false; the cases that run to the end leave it at 0.
        UInt32 last;
        UInt64 width_value;
        UInt64 prev;
        const char* w;
        bool has_index;
    };
    // Built only to learn the table size, 8 here: entry 0, six objects and the stream. It must be
    // given the same object count as the documents made in the loop.
    XRefDoc probe(6);
    const UInt32 n = probe.Table().size();
    const Case cases[] = {
        {"whole table, 254", 0, true, 0, 254, 0, "[1 1 1]", false},
        {"whole table, 255", 0, true, 0, 255, 0, "[1 2 1]", false},
        {"first-page section F..N-1 with Prev", 4, true, 0, 1000, 9000, "[1 2 1]", true},
        {"main section 0..F-1", 0, false, 3, 1000, 0, "[1 2 1]", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XRefDoc x(6);
        // 256 is 0x100, so its low byte is 0 and the row shows generation 0.
        x.doc.FindEntry(2)->SetGenWord(256);
        x.doc.FindEntry(5)->SetGenWord(3);
        const UInt32 last = c.whole_to_end ? x.Last() : c.last;
        const UInt32 num = x.stream->GetObjNum();
        const std::string text = Captured([&](Filters::FilterWriter& w) {
            WriteCompressedXRefLinearized(x.Table(), w, c.first, last, c.width_value, 60, c.prev, *x.stream);
        });
        StreamReadBack back(text, num);
        EXPECT_EQ(back.Key("W"), c.w);
        const UInt32 count = last - c.first + 1;
        EXPECT_EQ(back.Key("Index"), c.has_index ? "[" + std::to_string(c.first) + " " + std::to_string(count) + "]"
                                                 : "<none>");
        EXPECT_EQ(back.Key("Size"), std::to_string(c.prev ? n : count));
        EXPECT_EQ(back.Key("Prev"), c.prev ? std::to_string(c.prev) : "<none>");
        const UInt32 w2 = c.w[3] - '0';
        // One type byte and one generation byte are added to the location width.
        EXPECT_EQ(back.Key("DecodeParms"), "<</Columns " + std::to_string(w2 + 2) + "/Predictor 12>>");
        const std::vector<std::string> rows = SplitRows(back.Rows(), w2, 1);
        ASSERT_EQ(rows.size(), count);
        for (UInt32 i = 0; i < count; ++i) {
            const UInt32 obj = c.first + i;
            std::string want;
            if (obj == 0) want = "0 0 0";
            else if (obj == num) want = "1 60 0";  // its own position
            else if (obj == 2) want = "1 102 0";   // generation 256 keeps its low byte
            else if (obj == 5) want = "1 105 3";
            else want = "1 " + std::to_string(100 + obj) + " 0";
            EXPECT_EQ(rows[i], want) << obj;
        }
    }
}

// A width value of 65534 gives a two-byte field, which ends at 65535, and object 2 lies at 70000.
// The linearized write keeps the width it was given and throws instead of widening the field or
// cutting the offset.
TEST(XRefStreamLinearized, RefusesALocationItsWidthCannotHold) {
    XRefDoc x(3);
    x.doc.FindEntry(2)->SetOffset(70000);
    EXPECT_NE(MessageOf([&] {
                  Captured([&](Filters::FilterWriter& w) {
                      WriteCompressedXRefLinearized(x.Table(), w, 0, x.Last(), 65534, 60, 0, *x.stream);
                  });
              }).find("does not fit 2 bytes"),
              std::string::npos);
}

}  // namespace
}  // namespace kzr::SDF
