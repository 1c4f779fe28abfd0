// The hint tables, built from hand-made ordering records over a document
// whose offsets are set by the test, then decoded bit by bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Filters/BitStreamReader.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/Linearization.h"
#include "PDF/LinearizationHints.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/StreamTestUtil.h"

namespace kzr::PDF {
namespace {

using SDF::Indirect;

// Reads fields from a byte offset of the decoded tables.
class TableReader {
public:
    TableReader(const std::string& bytes, UInt64 offset)
        : m_input(reinterpret_cast<const unsigned char*>(bytes.data()) + offset, bytes.size() - offset),
          m_bits(&m_input, 32) {}
    UInt32 Get(int width) { return width > 0 ? m_bits.GetSample(width) : 0; }
    void Align() { m_bits.ClearPendingBits(); }
    std::vector<UInt32> Group(size_t count, int width) {
        std::vector<UInt32> out;
        if (width <= 0) return out;
        for (size_t k = 0; k < count; ++k) out.push_back(Get(width));
        Align();
        return out;
    }

private:
    Filters::ExtBufInputFilter m_input;
    Filters::BitStreamReader m_bits;
};

struct PageOffsetTable {
    UInt32 least_count, first_page_offset, b1, least_length, b2, cs_offset, cs_offset_bits, cs_length,
        cs_length_bits, b3, b4, numerator_bits, denominator;
    std::vector<UInt32> counts, lengths, references, ids, numerators, content_lengths;
};

PageOffsetTable ReadPageOffsetTable(const std::string& bytes, size_t pages) {
    TableReader r(bytes, 0);
    PageOffsetTable t;
    t.least_count = r.Get(32);
    t.first_page_offset = r.Get(32);
    t.b1 = r.Get(16);
    t.least_length = r.Get(32);
    t.b2 = r.Get(16);
    t.cs_offset = r.Get(32);
    t.cs_offset_bits = r.Get(16);
    t.cs_length = r.Get(32);
    t.cs_length_bits = r.Get(16);
    t.b3 = r.Get(16);
    t.b4 = r.Get(16);
    t.numerator_bits = r.Get(16);
    t.denominator = r.Get(16);
    t.counts = r.Group(pages, t.b1);
    t.lengths = r.Group(pages, t.b2);
    t.references = r.Group(pages, t.b3);
    size_t total = 0;
    for (UInt32 n : t.references) total += n;
    t.ids = r.Group(total, t.b4);
    t.numerators = r.Group(total, 4);
    t.content_lengths = r.Group(pages, t.b2);
    return t;
}

struct SharedTable {
    UInt32 first_shared, location, first_page_entries, entries, group_bits, least_length, b5;
    std::vector<UInt32> lengths, signatures;
};

SharedTable ReadSharedTable(const std::string& bytes, UInt64 offset) {
    TableReader r(bytes, offset);
    SharedTable t;
    t.first_shared = r.Get(32);
    t.location = r.Get(32);
    t.first_page_entries = r.Get(32);
    t.entries = r.Get(32);
    t.group_bits = r.Get(16);
    t.least_length = r.Get(32);
    t.b5 = r.Get(16);
    t.lengths = r.Group(t.entries, t.b5);
    t.signatures = r.Group(t.entries, 1);
    return t;
}

UInt32 NumberOf(Indirect* stream, const char* key) {
    SDF::Obj* value = stream->FindObj(SDF::Name(key));
    return value ? static_cast<UInt32>(value->GetNumber()) : ~0u;
}

// A document of numbered objects whose values are numbers (their written
// length is then known from the digits), offsets set by the test, and a
// LinInfo filled by the test.
class HintDoc {
public:
    // Objects 2 .. last (object 1, the Info dictionary, exists already);
    // the highest one becomes the hint stream.
    explicit HintDoc(UInt32 last) {
        while (m_doc.XRefSize() < last) SDF::SDFDoc::CreateIndirectArray(m_doc);
        info.hint_stream = SDF::CreateIndirectStream(m_doc, StringRef());
    }
    Indirect* Obj(UInt32 n) { return m_doc.GetObj(n); }
    void SetValue(UInt32 n, double value) { Obj(n)->SetRefObj(new SDF::Number(value)); }
    // Offsets of objects first, first + 1, ...
    void SetOffsets(UInt32 first, std::vector<UInt64> offsets) {
        for (UInt64 off : offsets) Obj(first++)->SetOffset(off);
    }
    void AddPage(UInt32 page, UInt32 last, std::vector<UInt32> own) {
        info.page_ranges.push_back({Obj(page), Obj(last)});
        info.page_object_counts.push_back(last - page + 1);
        PageShared shared;
        for (UInt32 n : own) shared.own.insert(Obj(n));
        info.page_shared.push_back(shared);
        info.page_thumb_counts.push_back(0);
    }
    std::string Build(UInt64 hint_offset) {
        WriteHintStreams(m_doc, info, hint_offset);
        return SDF::test::ReadAll(info.hint_stream->GetDecodedStream());
    }
    SDF::SDFLinarDoc& Doc() { return m_doc; }

    LinInfo info;

private:
    SDF::SDFLinarDoc m_doc;
};

TEST(HintBitWidthTest, CountsTheHighestSetBit) {
    const std::pair<UInt64, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {7, 3}, {8, 4},
                                            {0xFFFFFFFFull, 32}, {1ull << 47, 48}};
    for (auto [value, bits] : cases) EXPECT_EQ(HintBitWidth(value), bits) << value;
}

// One page whose section is objects 4 to 6 (the hint stream is 7), no
// shared objects: widths come from the first page's object count alone.
TEST(HintStreamTest, OnePageWithoutSharedObjects) {
    HintDoc h(7);
    ASSERT_EQ(h.info.hint_stream->GetObjNum(), 7u);
    h.SetOffsets(1, {0, 40, 80, 150, 190, 260, 300});
    h.AddPage(4, 6, {4, 5, 6});
    for (UInt32 k = 0; k < 3; ++k) h.info.shared_index[h.Obj(4 + k)] = k;
    h.Obj(0)->SetOffset(9);

    const std::string bytes = h.Build(500);
    const PageOffsetTable p = ReadPageOffsetTable(bytes, 1);
    EXPECT_EQ(p.least_count, 3u);
    EXPECT_EQ(p.first_page_offset, 500u);
    EXPECT_EQ(p.b1, 0u);
    EXPECT_EQ(p.least_length, 150u);  // offset(7) - offset(4)
    EXPECT_EQ(p.b2, 0u);
    EXPECT_EQ(p.cs_offset, 0u);
    EXPECT_EQ(p.cs_offset_bits, 0u);
    EXPECT_EQ(p.cs_length, 0u);
    EXPECT_EQ(p.cs_length_bits, 0u);
    EXPECT_EQ(p.b3, 2u);  // bits(F1 = 3)
    EXPECT_EQ(p.b4, 2u);  // bits(F1 + 0 shared)
    EXPECT_EQ(p.numerator_bits, 4u);
    EXPECT_EQ(p.denominator, 8u);
    // The first page lists none of its own objects as shared.
    EXPECT_EQ(p.references, std::vector<UInt32>{0});
    EXPECT_TRUE(p.ids.empty());
    EXPECT_TRUE(p.numerators.empty());

    // 36 header bytes, then one byte of references.
    const UInt32 s = NumberOf(h.info.hint_stream, "S");
    EXPECT_EQ(s, 37u);
    const SharedTable t = ReadSharedTable(bytes, s);
    EXPECT_EQ(t.first_shared, 1u);
    EXPECT_EQ(t.location, 0u);
    EXPECT_EQ(t.first_page_entries, 3u);
    EXPECT_EQ(t.entries, 3u);
    EXPECT_EQ(t.group_bits, 0u);
    UInt64 least = ~0ull, greatest = 0;
    for (UInt32 n = 4; n <= 6; ++n) {
        least = std::min(least, GetObjLength(*h.Obj(n)));
        greatest = std::max(greatest, GetObjLength(*h.Obj(n)));
    }
    EXPECT_EQ(t.least_length, least);
    EXPECT_EQ(t.b5, UInt32(HintBitWidth(greatest - least)));
    EXPECT_EQ(t.signatures, (std::vector<UInt32>{0, 0, 0}));

    // Only the shared object table's offset; the free-list head is 0.
    EXPECT_EQ(NumberOf(h.info.hint_stream, "T"), ~0u);
    EXPECT_EQ(NumberOf(h.info.hint_stream, "O"), ~0u);
    EXPECT_EQ(NumberOf(h.info.hint_stream, "E"), ~0u);
    EXPECT_EQ(h.Obj(0)->GetOffset(), 0u);
}

// Three pages of two objects each (objects 1-2 and 3-4 for pages 2 and 3,
// the first page 8-9 before the hint stream 10) and two shared objects,
// 5 and 6, whose written lengths are equal or differ by one.
struct SharedCase {
    const char* what;
    double second_value;  // the first shared object holds 5
    UInt32 b5;
};

class SharedLengthTest : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedLengthTest, WidthOfSharedLengths) {
    const SharedCase& c = GetParam();
    HintDoc h(10);
    for (UInt32 n = 1; n <= 9; ++n) h.SetValue(n, 7);
    h.SetValue(5, 5);
    h.SetValue(6, c.second_value);
    // Pages 2 and 3 take 30 and 35 bytes; the shared objects follow.
    h.SetOffsets(1, {0, 10, 30, 45, 65, 80, 100, 120, 140, 200});
    h.AddPage(8, 9, {8, 9, 5});
    h.AddPage(1, 2, {5, 6});
    h.AddPage(3, 4, {6});
    h.info.shared_index = {{h.Obj(8), 0}, {h.Obj(9), 1}, {h.Obj(5), 2}, {h.Obj(6), 3}};
    h.info.shared_objects = {h.Obj(5), h.Obj(6)};
    ASSERT_EQ(GetObjLength(*h.Obj(5)) + (c.b5 ? 1 : 0), GetObjLength(*h.Obj(6))) << c.what;
    ASSERT_EQ(GetObjLength(*h.Obj(5)), GetObjLength(*h.Obj(8)));

    const std::string bytes = h.Build(1000);
    const PageOffsetTable p = ReadPageOffsetTable(bytes, 3);
    // Equal object counts: no item-1 bits.
    EXPECT_EQ(p.b1, 0u);
    EXPECT_TRUE(p.counts.empty());
    EXPECT_EQ(p.least_count, 2u);
    // First page 80 (offset(10) - offset(8)), page 2 30, page 3 35.
    EXPECT_EQ(p.least_length, 30u);
    EXPECT_EQ(p.b2, 6u);
    EXPECT_EQ(p.lengths, (std::vector<UInt32>{50, 0, 5}));
    EXPECT_EQ(p.cs_length_bits, p.b2);
    // Content stream lengths: zero bits of the page-length width.
    EXPECT_EQ(p.content_lengths, (std::vector<UInt32>{0, 0, 0}));
    EXPECT_EQ(p.references, (std::vector<UInt32>{0, 2, 1}));
    EXPECT_EQ(p.b3, 2u);  // bits(max(F1, 2))
    EXPECT_EQ(p.b4, 3u);  // bits(2 + 2)
    std::vector<UInt32> ids = p.ids;
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<UInt32>{2, 3, 3}));
    EXPECT_EQ(p.numerators, (std::vector<UInt32>{0, 0, 0}));

    const SharedTable t = ReadSharedTable(bytes, NumberOf(h.info.hint_stream, "S"));
    EXPECT_EQ(t.first_shared, 5u);
    // D + G + offset(5) - offset(1) = 80 + 1000 + 65.
    EXPECT_EQ(t.location, 1145u);
    EXPECT_EQ(t.first_page_entries, 2u);
    EXPECT_EQ(t.entries, 4u);
    EXPECT_EQ(t.b5, c.b5) << c.what;
    if (c.b5) {
        EXPECT_EQ(t.lengths.back(), 1u);
    } else {
        EXPECT_TRUE(t.lengths.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, SharedLengthTest,
                         ::testing::Values(SharedCase{"lengths differ by one", 55, 1},
                                           SharedCase{"equal lengths", 6, 0}));

// Thumbnails, outlines and named destinations each add a table and its key.
TEST(HintStreamTest, OptionalTablesAndTheirKeys) {
    HintDoc h(11);
    for (UInt32 n = 1; n <= 10; ++n) h.SetValue(n, 7);
    // 1-2 page 2; 3 shared; 4-5 thumbnails; 6 outlines; 7 destinations;
    // 8-10 the first page, 11 the hint stream.
    h.SetOffsets(1, {0, 10, 20, 30, 45, 60, 70, 100, 110, 120, 130});
    h.AddPage(8, 10, {8, 9, 10, 3});
    h.AddPage(1, 2, {3});
    h.info.shared_index = {{h.Obj(8), 0}, {h.Obj(9), 1}, {h.Obj(10), 2}, {h.Obj(3), 3}};
    h.info.shared_objects = {h.Obj(3)};
    h.info.has_thumbs = true;
    h.info.thumb_first = 4;
    h.info.page_thumb_counts = {0, 2};
    h.info.outline_first = 6;
    h.info.outline_count = 1;
    h.info.dests_first = 7;
    h.info.dests_count = 1;

    const UInt64 g = 2000;
    const std::string bytes = h.Build(g);
    const UInt32 s = NumberOf(h.info.hint_stream, "S");
    const UInt32 thumbs = NumberOf(h.info.hint_stream, "T");
    const UInt32 outlines = NumberOf(h.info.hint_stream, "O");
    const UInt32 dests = NumberOf(h.info.hint_stream, "E");
    ASSERT_LT(s, thumbs);
    ASSERT_LT(thumbs, outlines);
    ASSERT_LT(outlines, dests);
    ASSERT_LT(dests, bytes.size());

    const SharedTable t = ReadSharedTable(bytes, s);
    // D + G + offset(3) - offset(1); later objects likewise.
    EXPECT_EQ(t.location, 30 + g + 20);
    const UInt64 e0 = 30 + g + 30;

    TableReader th(bytes, thumbs);
    EXPECT_EQ(th.Get(32), 4u);
    EXPECT_EQ(th.Get(32), e0);  // object 4
    EXPECT_EQ(th.Get(32), 1u);  // one page has a thumbnail
    const UInt32 t1 = th.Get(16);
    EXPECT_EQ(t1, 1u);          // after one page without
    EXPECT_EQ(th.Get(32), 30u);  // offset(6) - offset(4)
    EXPECT_EQ(th.Get(16), 0u);
    EXPECT_EQ(th.Get(32), 2u);
    EXPECT_EQ(th.Get(16), 0u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(th.Get(32), 0u);
    EXPECT_EQ(th.Group(1, t1), std::vector<UInt32>{1});

    TableReader ol(bytes, outlines);
    EXPECT_EQ(ol.Get(32), 6u);
    EXPECT_EQ(ol.Get(32), e0 + 30);  // after objects 4 and 5
    EXPECT_EQ(ol.Get(32), 1u);
    EXPECT_EQ(ol.Get(32), 10u);

    TableReader de(bytes, dests);
    EXPECT_EQ(de.Get(32), 7u);
    EXPECT_EQ(de.Get(32), e0 + 40);
    EXPECT_EQ(de.Get(32), 1u);
    EXPECT_EQ(de.Get(32), 30u);
}

// Outlines opened with the document close the first-page section: their
// location counts back from the end of that section.
TEST(HintStreamTest, OutlinesInTheFirstPageSection) {
    HintDoc h(8);
    for (UInt32 n = 1; n <= 7; ++n) h.SetValue(n, 7);
    // 5 the first page, 6-7 its outlines, 8 the hint stream.
    h.SetOffsets(1, {0, 10, 20, 30, 40, 70, 85, 100});
    h.AddPage(5, 7, {5, 6, 7});
    for (UInt32 k = 0; k < 3; ++k) h.info.shared_index[h.Obj(5 + k)] = k;
    h.info.outline_first = 6;
    h.info.outline_count = 2;
    const std::string bytes = h.Build(400);
    TableReader ol(bytes, NumberOf(h.info.hint_stream, "O"));
    EXPECT_EQ(ol.Get(32), 6u);
    EXPECT_EQ(ol.Get(32), 400u + 60 - 30);  // G + D - outline length
    EXPECT_EQ(ol.Get(32), 2u);
    EXPECT_EQ(ol.Get(32), 30u);
}

// A range that ends before a packed object or at the end of the table is
// measured through its last object.
TEST(ObjRunLengthTest, EndsOfRanges) {
    HintDoc h(6);
    for (UInt32 n = 1; n <= 5; ++n) h.SetValue(n, 7);
    h.SetOffsets(1, {0, 20, 50, 90, 100, 130});
    EXPECT_EQ(GetObjRunLength(h.Doc(), 2, 0), 0u);
    EXPECT_EQ(GetObjRunLength(h.Doc(), 2, 2), 70u);
    h.Obj(4)->SetEntryType(Indirect::e_compressed);
    EXPECT_EQ(GetObjRunLength(h.Doc(), 2, 2), 30u + GetObjLength(*h.Obj(3)));
    EXPECT_EQ(GetObjRunLength(h.Doc(), 5, 2), 30u + GetObjLength(*h.Obj(6)));
    // Offsets from the section end on belong to another part of the file.
    h.Obj(4)->SetEntryType(Indirect::e_used);
    EXPECT_EQ(GetObjRunLength(h.Doc(), 2, 2, 4), 30u + GetObjLength(*h.Obj(3)));
}

}  // namespace
}  // namespace kzr::PDF
