// The ordering pass of the linearized save: sections, numbering, the record
// it leaves for the writer, and that every object keeps its value under its
// new number.
#include "Common/RefCounted.h"
#include "PDF/Linearization.h"

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/CountFilter.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjCompare.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {
namespace {

using SDF::Indirect;
using SDF::Name;
using SDF::Obj;
using SDF::SDFLinarDoc;

using DocPtr = Common::CountedRef<SDFLinarDoc>;

// Several tests pass the temporary string from Build(), which is gone at the end of that
// statement. They rely on the document staying usable without the caller's bytes.
DocPtr Open(const std::string& bytes) {
    return SDFLinarDoc::OpenBuffer(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

// Builds a file from numbered object texts; object 1 is the catalog and
// object 2 the root of the page tree unless given.
struct DocText {
    // Keyed by object number, so setting a number a second time replaces its text. Tests use this
    // to start from ThreePages() and swap single objects, for example the catalog or page 4. The
    // map also hands the objects to the fixture in ascending order, which keeps the built file the
    // same from run to run.
    std::map<unsigned, std::string> objects;
    std::string trailer = "/Root 1 0 R";

    // Returns the same text so that calls can be chained.
    DocText& Obj(unsigned n, std::string body) {
        objects[n] = std::move(body);
        return *this;
    }
    std::string Build() const {
        SDF::testing::PdfFixture pdf;
        for (const auto& [n, body] : objects) pdf.Obj(n, body);
        return pdf.Build(trailer);
    }
};

std::string Stream(const std::string& dict_entries, const std::string& data) {
    return "<< " + dict_entries + " /Length LEN >>\nstream\n" + data + "\nendstream";
}

// The parent is fixed to object 2. A page below another tree node has to be written out in full,
// as the shape with the intermediate node does for objects 4 and 5.
std::string Page(const std::string& entries) { return "<< /Type /Page /Parent 2 0 R " + entries + " >>"; }

// Three pages: a font of the first and second page, a font, its descriptor
// and an image of the second and third, one content stream each, an
// information dictionary and an object nothing refers to.
DocText ThreePages() {
    // Object 13 is named by no page directly. It is reached only through font 11, so it lands in
    // the shared section only if the pass follows references to the end. Font 10 is used by pages
    // 1 and 2 and shows that an object of the first page stays in the first page's section even
    // when another page needs it.
    DocText d;
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>")
        .Obj(3, Page("/MediaBox [0 0 612 792] /Resources << /Font << /F1 10 0 R >> >> /Contents 6 0 R"))
        .Obj(4, Page("/MediaBox [0 0 612 792] /Resources << /Font << /F1 10 0 R /F2 11 0 R >> "
                     "/XObject << /Im 12 0 R >> >> /Contents 7 0 R"))
        .Obj(5, Page("/MediaBox [0 0 612 792] /Resources << /Font << /F2 11 0 R >> /XObject << /Im 12 0 R >> >> "
                     "/Contents 8 0 R"))
        .Obj(6, Stream("", "BT /F1 12 Tf (one) Tj ET"))
        .Obj(7, Stream("", "BT /F2 12 Tf (two) Tj ET /Im Do"))
        .Obj(8, Stream("", "/Im Do"))
        .Obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        .Obj(11, "<< /Type /Font /Subtype /TrueType /BaseFont /Arial /FontDescriptor 13 0 R >>")
        .Obj(12, Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                        "/ColorSpace /DeviceGray",
                        "x"))
        .Obj(13, "<< /Type /FontDescriptor /FontName /Arial /Flags 32 >>")
        .Obj(20, "(nobody refers to this)")
        .Obj(21, "<< /Producer (test) >>");
    // The information dictionary is reachable from the trailer alone, so it belongs to no page and
    // tests the section for what remains.
    d.trailer = "/Root 1 0 R /Info 21 0 R";
    return d;
}

// A null value gives false, so the result of FindObj for a missing key can be passed straight in.
bool IsNameValueForTest(Obj* value, const char* name) {
    return value && value->IsName() && std::string(value->GetName()) == name;
}

// Usable only after LinearizeObjects has left its record in mp_linfo, because the cast down to
// LinInfo is not checked at run time. The reference is tied to that record and ends with it when
// mp_linfo is reset.
LinInfo& Info(SDFLinarDoc& doc) {
    EXPECT_TRUE(doc.mp_linfo);
    return *static_cast<LinInfo*>(doc.mp_linfo.get());
}

// A null entry gives 0, which cannot be mistaken for a live object because number 0 belongs to the
// head of the free list.
UInt32 Num(const Indirect* e) { return e ? e->GetObjNum() : 0; }

// The old number of every entry, taken before the pass.
std::map<Indirect*, UInt32> OldNumbers(SDFLinarDoc& doc) {
    // The entry's address is the key because the pass gives existing entries new numbers and keeps
    // the Indirect objects themselves. Once the pass has run, the address is the only link back to
    // the number in the file. Empty slots of the table are left out.
    std::map<Indirect*, UInt32> out;
    for (UInt32 n = 0; n < doc.XRefSize(); ++n) {
        if (Indirect* e = doc.FindEntry(n)) out[e] = n;
    }
    return out;
}

// The number the object of old number n has now; 0 when it was dropped.
UInt32 NowOf(SDFLinarDoc& doc, const std::map<Indirect*, UInt32>& old, UInt32 old_num) {
    // Starts at 1 so that 0 stays free to mean "dropped". Entries the pass created itself, such as
    // the hint stream, are not in the map and are passed over. For the three-page file, old number
    // 4 is found at n = 1.
    for (UInt32 n = 1; n < doc.XRefSize(); ++n) {
        const auto found = old.find(doc.FindEntry(n));
        if (found != old.end() && found->second == old_num) return n;
    }
    return 0;
}

// What holds for every ordered document.
void ExpectOrdered(SDFLinarDoc& doc, bool compress) {
    // Call this right after the pass. It checks the table from both ends: the first-page block
    // from the parameter dictionary upwards, then the other pages from object 1. An ASSERT that
    // fails returns from this helper only, and the calling test goes on with its own checks.
    LinInfo& info = Info(doc);
    SDF::SDFDocImpl& impl = *doc.GetImpl();
    const UInt32 size = doc.XRefSize();
    ASSERT_GT(size, 3u);
    Indirect* zero = doc.FindEntry(0);
    ASSERT_NE(zero, nullptr);
    // In a cross-reference table the offset of a free entry names the next free object. Zero here
    // closes the list at once, which fits the loop below, where no other entry may be free.
    EXPECT_TRUE(zero->IsFree());
    EXPECT_EQ(zero->GetOffset(), 0u);
    for (UInt32 n = 1; n < size; ++n) {
        Indirect* e = doc.FindEntry(n);
        ASSERT_NE(e, nullptr) << n;
        EXPECT_EQ(e->GetObjNum(), n);
        EXPECT_FALSE(e->IsFree()) << "entry " << n;
        // Left out with object streams because a packed object's entry uses its fields
        // differently. Its offset, for instance, holds the number of the object stream that
        // contains it.
        if (!compress) {
            EXPECT_EQ(e->GetGenNum(), 0) << n;
        }
    }
    // The first-page block: parameter dictionary, catalog, ..., the first
    // page's section, the hint stream, and only packed objects after it.
    const UInt32 F = Num(info.lin_dict);
    EXPECT_EQ(Num(info.catalog), F + 1);
    EXPECT_EQ(Num(info.hint_stream), Num(info.first_page_range().last) + 1);
    // Without object streams this loop has no turns, since the hint stream is then the last object
    // of the table.
    for (UInt32 n = Num(info.hint_stream) + 1; n < size; ++n) {
        EXPECT_EQ(doc.FindEntry(n)->GetEntryType(), Indirect::e_compressed) << n;
    }
    // The first page's record stays empty whatever that page uses, with neither a list of its own
    // nor a group. The other pages' records are checked further down.
    EXPECT_TRUE(info.page_shared.front().own.empty());
    EXPECT_EQ(info.page_shared.front().group, nullptr);
    EXPECT_TRUE(info.hint_stream->IsStream());
    EXPECT_EQ(info.first_page, info.first_page_range().page);
    // /O is the object number of the first page and /N the page count. Both are known once the
    // numbers are given out, so they must already be real values here, unlike the lengths and
    // offsets that depend on the written file.
    Obj* o = info.lin_dict->FindObj(Name("O"));
    ASSERT_TRUE(o && o->IsNumber());
    EXPECT_EQ(o->GetNumber(), Num(info.first_page));
    Obj* n_pages = info.lin_dict->FindObj(Name("N"));
    ASSERT_TRUE(n_pages && n_pages->IsNumber());
    EXPECT_EQ(n_pages->GetNumber(), static_cast<double>(info.page_ranges.size()));
    // These vectors run in parallel: entry i of each belongs to page i. The sizes are asserted
    // because the loops below use an index from one vector in another.
    ASSERT_EQ(info.page_ranges.size(), info.page_object_counts.size());
    ASSERT_EQ(info.page_ranges.size(), info.page_shared.size());
    ASSERT_EQ(info.page_ranges.size(), info.page_thumb_counts.size());

    const PageRange& first = info.first_page_range();
    // The catalog already holds F + 1, so the first page comes after it. There may be a gap, since
    // document-level objects can lie between the two.
    EXPECT_GT(Num(first.page), F + 1);
    EXPECT_GE(Num(first.last), Num(first.page));
    EXPECT_EQ(info.first_page_count(), Num(first.last) - Num(first.page) + 1);
    if (!compress) {
        // The hint stream follows the range and closes the table. With three pages the size is 16,
        // the hint stream is 15 and the range ends at 14.
        EXPECT_EQ(Num(first.last), size - 2);
    }
    // Other pages from object 1 on, each a run of consecutive numbers.
    UInt32 expected_next = 1;
    for (std::size_t i = 1; i < info.page_ranges.size(); ++i) {
        // Traced for three pages: page 2 covers 1 to 2 and page 3 covers 3 to 4, which leaves
        // expected_next at 5, the number of the first shared object. A gap or an overlap between
        // two pages shows up at the next page's first number.
        const PageRange& r = info.page_ranges[i];
        EXPECT_EQ(Num(r.page), expected_next) << "page " << i;
        EXPECT_EQ(info.page_object_counts[i], Num(r.last) - Num(r.page) + 1) << "page " << i;
        expected_next = Num(r.last) + 1;
    }
    // The shared section follows the pages, in identifier order.
    const UInt32 f1 = info.first_page_count();
    // Shared identifiers count the first page's whole section first and then go on through
    // shared_objects. With three pages, objects 12, 13 and 14 have identifiers 0 to 2, and the
    // shared objects 5, 6 and 7 have 3 to 5.
    for (UInt32 j = 0; j < f1; ++j) {
        Indirect* e = doc.FindEntry(Num(first.page) + j);
        ASSERT_TRUE(info.shared_index.count(e)) << j;
        EXPECT_EQ(info.shared_index.at(e), j);
    }
    for (std::size_t k = 0; k < info.shared_objects.size(); ++k) {
        Indirect* e = info.shared_objects[k];
        // The position is tied to the end of the last page's run, so it is compared only when
        // there are other pages. The identifier is checked in either case.
        if (info.page_ranges.size() > 1) {
            EXPECT_EQ(Num(e), expected_next + k);
        }
        ASSERT_TRUE(info.shared_index.count(e));
        EXPECT_EQ(info.shared_index.at(e), f1 + k);
    }
    // A page refers to shared objects in two ways: its own set, and a pointer to one of the two
    // group sets kept in the record. The pointer has to lead into this same record, and the two
    // sets may not overlap, or an object would be listed twice for one page.
    for (const PageShared& ps : info.page_shared) {
        for (Indirect* e : ps.own) EXPECT_TRUE(info.shared_index.count(e)) << Num(e);
        if (ps.group) {
            EXPECT_TRUE(ps.group == &info.open_group || ps.group == &info.closed_group);
            for (Indirect* e : ps.own) EXPECT_EQ(ps.group->count(e), 0u);
        }
    }
    // The outline run covers outline_first to outline_first + outline_count - 1, so the sum may
    // equal the table size but not exceed it.
    if (info.outline_count) {
        EXPECT_GT(info.outline_first, 0u);
        EXPECT_LE(info.outline_first + info.outline_count, size);
    }
    EXPECT_EQ(impl.m_xref.size(), size);
}

// Every object that was there before and is still numbered holds what its
// old number held in a fresh copy of the file (compared through references).
void ExpectSameValues(SDFLinarDoc& doc, const std::string& bytes, const std::map<Indirect*, UInt32>& old) {
    // The pass changes the document in place, so the values to compare with have to come from a
    // second document opened from the same bytes.
    DocPtr fresh = Open(bytes);
    SDF::ComparisonOptions options;
    options.tolerance = 1e-9;
    const SDF::IgnoreSet ignore;
    EXPECT_TRUE(SDF::IsEqualValueIgnoring(*doc.GetTrailer(), fresh->GetTrailer(), ignore, true, options));
    // Entries the pass dropped are missing from this map. The loop looks their addresses up only
    // as keys and goes on without touching the objects behind them.
    std::map<Indirect*, UInt32> live;
    for (UInt32 n = 1; n < doc.XRefSize(); ++n) live[doc.FindEntry(n)] = n;
    std::size_t compared = 0;
    for (const auto& [entry, old_num] : old) {
        if (old_num == 0 || !live.count(entry)) continue;
        const UInt32 now = live[entry];
        Indirect* before = fresh->FindEntry(old_num);
        // A number that is free in the fresh copy has no value to compare with. The pass may have
        // turned such an entry into a null object.
        if (!before || before->IsFree()) continue;
        EXPECT_TRUE(SDF::IsEqualValueIgnoring(*entry->GetRefObj(), before->GetRefObj(), ignore, true, options))
            << "object " << old_num << " now " << now;
        ++compared;
    }
    // If every entry were skipped, the loop would succeed without having compared a single object.
    EXPECT_GT(compared, 0u);
}

TEST(LinearizeObjects, ThreePagesGetTheirSectionsInOrder) {
    const std::string bytes = ThreePages().Build();
    DocPtr doc = Open(bytes);
    // Has to come before the pass, as the old numbers cannot be read from the document afterwards.
    const auto old = OldNumbers(*doc);
    LinearizeObjects(*doc, false);
    ExpectOrdered(*doc, false);
    ExpectSameValues(*doc, bytes, old);

    LinInfo& info = Info(*doc);
    auto now = [&](UInt32 old_num) { return NowOf(*doc, old, old_num); };
    // Other pages first: page 2 and its content, page 3 and its content;
    // then the shared font, image and descriptor in the order pages met them;
    // the page tree and the information dictionary; then the first-page
    // block: parameters, catalog, page 1, its font and content, hint stream.
    EXPECT_EQ(now(4), 1u);
    EXPECT_EQ(now(7), 2u);
    EXPECT_EQ(now(5), 3u);
    EXPECT_EQ(now(8), 4u);
    EXPECT_EQ(now(11), 5u);
    EXPECT_EQ(now(12), 6u);
    EXPECT_EQ(now(13), 7u);
    EXPECT_EQ(now(2), 8u);
    EXPECT_EQ(now(21), 9u);
    EXPECT_EQ(Num(info.lin_dict), 10u);
    EXPECT_EQ(now(1), 11u);
    EXPECT_EQ(now(3), 12u);
    EXPECT_EQ(now(10), 13u);
    EXPECT_EQ(now(6), 14u);
    EXPECT_EQ(Num(info.hint_stream), 15u);
    EXPECT_EQ(doc->XRefSize(), 16u);
    // The object nothing referred to is gone.
    EXPECT_EQ(now(20), 0u);

    // These are the lengths of the runs just checked: 12 to 14 for page 1, 1 to 2 for page 2, and
    // 3 to 4 for page 3.
    EXPECT_EQ(info.page_object_counts, (std::vector<UInt32>{3, 2, 2}));
    ASSERT_EQ(info.shared_objects.size(), 3u);
    EXPECT_EQ(Num(info.shared_objects[0]), 5u);
    // Page 1 lists its whole section, pages 2 and 3 the shared objects they
    // use (page 2 also page 1's font).
    EXPECT_TRUE(info.page_shared[0].own.empty());
    // Page 2 needs font 10 from the first page's section plus font 11, image 12 and descriptor 13.
    // Page 3 does not use font 10, which leaves three.
    EXPECT_EQ(info.page_shared[1].own.size(), 4u);
    EXPECT_EQ(info.page_shared[2].own.size(), 3u);
    EXPECT_FALSE(info.has_thumbs);
    EXPECT_EQ(info.outline_count, 0u);
    EXPECT_EQ(info.dests_count, 0u);
    EXPECT_TRUE(doc->GetImpl()->m_save.m_packed.empty());
    // The parameter dictionary with its placeholders.
    Obj* l = info.lin_dict->FindObj(Name("L"));
    ASSERT_TRUE(l && l->IsNumber());
    EXPECT_EQ(l->GetNumber(), 1.845e18);
    // /P gives the number of the page to open first and may be left out when that is page 0. /H
    // holds the offset and the length of the hint stream, hence two elements.
    EXPECT_EQ(info.lin_dict->FindObj(Name("P")), nullptr);
    EXPECT_EQ(info.lin_dict->FindObj(Name("H"))->Size(), 2u);
}

TEST(LinearizeObjects, OnePageLeavesOtherSectionsEmpty) {
    DocText d;
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, Page("/MediaBox [0 0 100 100] /Resources << >> /Contents 4 0 R"))
        .Obj(4, Stream("", "0 0 m"));
    const std::string bytes = d.Build();
    DocPtr doc = Open(bytes);
    const auto old = OldNumbers(*doc);
    LinearizeObjects(*doc, false);
    ExpectOrdered(*doc, false);
    ExpectSameValues(*doc, bytes, old);
    LinInfo& info = Info(*doc);
    // With a single page nothing can be shared between pages, and the page's own objects already
    // lie in the first-page section.
    ASSERT_EQ(info.page_ranges.size(), 1u);
    EXPECT_TRUE(info.shared_objects.empty());
    // Object 1 is the first object of the remaining sections: the page tree.
    Indirect* one = doc->FindEntry(1);
    EXPECT_TRUE(one->FindObj(Name("Kids")) != nullptr);
    EXPECT_EQ(info.lin_dict->FindObj(Name("N"))->GetNumber(), 1.0);
}

TEST(LinearizeObjects, NoPagesFailsBeforeChangingPages) {
    DocText d;
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>").Obj(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    DocPtr doc = Open(d.Build());
    try {
        LinearizeObjects(*doc, false);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        // Both texts are compared in full, so rewording the message or the condition it was raised
        // from breaks this test.
        EXPECT_STREQ(e.GetMessage(), "The document contains no pages.");
        EXPECT_STREQ(e.GetConditionalExpression(), "itr != end");
    }
}

TEST(LinearizeObjects, PagesGetTheirInheritedAttributes) {
    DocText d;
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 500 400] /Rotate 90 "
                "/Resources << /Font << /F 10 0 R >> >> >>")
        .Obj(3, Page("/Contents 5 0 R"))
        .Obj(4, Page("/Rotate 0 /Contents 5 0 R"))
        .Obj(5, Stream("", "q Q"))
        .Obj(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    // The values are not compared with a fresh copy here, because the pages gain entries and the
    // tree node loses them.
    DocPtr doc = Open(d.Build());
    LinearizeObjects(*doc, false);
    ExpectOrdered(*doc, false);
    LinInfo& info = Info(*doc);
    Indirect* p1 = info.page_ranges[0].page;
    Indirect* p2 = info.page_ranges[1].page;
    for (Indirect* p : {p1, p2}) {
        Obj* box = p->FindObj(Name("MediaBox"));
        ASSERT_TRUE(box && box->IsArray());
        // Index 2 is the right edge of [0 0 500 400], a value found only in the tree node.
        EXPECT_EQ(box->GetAt(2)->GetNumber(), 500.0);
        Obj* font = p->FindObj(Name("Resources"))->FindObj(Name("Font"))->FindObj(Name("F"));
        ASSERT_TRUE(font && font->IsIndirect());
    }
    // Page 1 takes the 90 from the tree node. Page 2 has its own 0, which must win, so a zero may
    // not be treated as a missing entry.
    EXPECT_EQ(p1->FindObj(Name("Rotate"))->GetNumber(), 90.0);
    EXPECT_EQ(p2->FindObj(Name("Rotate"))->GetNumber(), 0.0);
    Obj* tree = p1->FindObj(Name("Parent"));
    // Once the values are on the pages, the node must no longer carry them. /CropBox was not set
    // in this file and simply has to stay absent.
    for (const char* key : {"Resources", "MediaBox", "CropBox", "Rotate"}) {
        EXPECT_EQ(tree->FindObj(Name(key)), nullptr) << key;
    }
    // The two pages share the font through their copies of the resources.
    EXPECT_EQ(p1->FindObj(Name("Resources"))->FindObj(Name("Font"))->FindObj(Name("F")),
              p2->FindObj(Name("Resources"))->FindObj(Name("Font"))->FindObj(Name("F")));
}

TEST(LinearizeObjects, PageWithoutBoxOrResourcesGetsDefaults) {
    DocText d;
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Foo 7 >>")
        .Obj(3, Page("/Contents 5 0 R"))
        .Obj(5, Stream("", "q Q"));
    DocPtr doc = Open(d.Build());
    LinearizeObjects(*doc, false);
    ExpectOrdered(*doc, false);
    Indirect* page = Info(*doc).first_page;
    Obj* box = page->FindObj(Name("MediaBox"));
    ASSERT_TRUE(box && box->IsArray() && box->Size() == 4);
    // A page that finds no box on itself or on its ancestors gets US Letter, 612 by 792 points.
    const double expected[] = {0, 0, 612, 792};
    for (UInt32 i = 0; i < 4; ++i) EXPECT_EQ(box->GetAt(i)->GetNumber(), expected[i]);
    // The empty resources are made as an object of their own that the page refers to. They
    // therefore take part in the numbering like other objects, which is why both IsIndirect and
    // IsDict hold.
    auto it = page->Find(Name("Resources"));
    ASSERT_NE(it, page->DictEnd());
    EXPECT_TRUE(it->second->IsIndirect());
    EXPECT_TRUE(it->second->IsDict());
    EXPECT_EQ(it->second->Size(), 0u);
    // Nothing was pushed down, so the tree node keeps its entries.
    EXPECT_NE(page->FindObj(Name("Parent"))->FindObj(Name("Foo")), nullptr);
}

TEST(LinearizeObjects, ParentLoopEndsNormalisation) {
    DocText d;
    // The tree root names itself as its parent, so a walk upwards from page 3 goes 2, 2, 2 and so
    // on. The pass has to notice the repeat, and a missing stop would show as a test that does not
    // end.
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 2 0 R /MediaBox [0 0 10 10] >>")
        .Obj(3, Page("/Resources << >>"));
    DocPtr doc = Open(d.Build());
    LinearizeObjects(*doc, false);
    ExpectOrdered(*doc, false);
    // The box is still inherited from the node, although the walk was cut short there.
    EXPECT_EQ(Info(*doc).first_page->FindObj(Name("MediaBox"))->GetAt(3)->GetNumber(), 10.0);
}

TEST(LinearizeObjects, DanglingReferenceBecomesNullObject) {
    DocText d;
    // Objects 8 and 9 are referred to but not defined, which PDF reads as null. One reference sits
    // in an array and the other directly in the page.
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        .Obj(3, Page("/MediaBox [0 0 10 10] /Resources << >> /Annots [9 0 R] /Extra 8 0 R"));
    DocPtr doc = Open(d.Build());
    LinearizeObjects(*doc, false);
    ExpectOrdered(*doc, false);
    Indirect* page = Info(*doc).first_page;
    Obj* annot = page->FindObj(Name("Annots"))->GetAt(0);
    // The reference stays a reference, but its target has become a real numbered object holding
    // null. A free target would have no place in the table, where just entry 0 may be free.
    ASSERT_TRUE(annot->IsIndirect());
    EXPECT_FALSE(annot->IsFree());
    EXPECT_TRUE(annot->IsNull());
    EXPECT_LT(annot->GetObjNum(), doc->XRefSize());
    // The entry the page points at and the entry in the table under that number must be the same
    // object, or the two could drift apart.
    EXPECT_EQ(doc->FindEntry(annot->GetObjNum()), annot);
}

// Outline objects: at the end of the first-page section with UseOutlines
// (and counted there), otherwise after the page tree and thumbnails.
TEST(LinearizeObjects, OutlinesGoWherePageModeSays) {
    for (const bool use_outlines : {true, false}) {
        SCOPED_TRACE(use_outlines);
        DocText d = ThreePages();
        d.Obj(1, std::string("<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R ") +
                     (use_outlines ? "/PageMode /UseOutlines" : "") + " >>")
            .Obj(30, "<< /Type /Outlines /First 31 0 R /Last 32 0 R /Count 2 >>")
            .Obj(31, "<< /Title (A) /Parent 30 0 R /Next 32 0 R /Dest [3 0 R /Fit] >>")
            .Obj(32, "<< /Title (B) /Parent 30 0 R /Prev 31 0 R /Dest [4 0 R /Fit] >>");
        const std::string bytes = d.Build();
        DocPtr doc = Open(bytes);
        const auto old = OldNumbers(*doc);
        LinearizeObjects(*doc, false);
        ExpectOrdered(*doc, false);
        ExpectSameValues(*doc, bytes, old);
        LinInfo& info = Info(*doc);
        // Counts the outline root as well as its two items, while /Count in the file covers the
        // items alone.
        EXPECT_EQ(info.outline_count, 3u);
        Indirect* root = static_cast<Indirect*>(info.catalog->FindObj(Name("Outlines")));
        EXPECT_EQ(root->GetObjNum(), info.outline_first);
        // Only the root's place is fixed, as the first of the run. The two items may follow in
        // either order, so each is recognised by its /Title.
        for (UInt32 k = 0; k < 3; ++k) {
            Obj* item = doc->FindEntry(info.outline_first + k);
            EXPECT_TRUE(item == root || item->FindObj(Name("Title"))) << k;
        }
        const PageRange& first = info.first_page_range();
        if (use_outlines) {
            // The outline run closes the first page's range: its three objects end exactly where
            // the range ends.
            EXPECT_EQ(info.outline_first + 3, Num(first.last) + 1);
            // The page, its font and its content make three, and the outline objects add three
            // more.
            EXPECT_EQ(info.first_page_count(), 6u);
        } else {
            EXPECT_EQ(info.first_page_count(), 3u);
            // After the shared objects and the page tree.
            const UInt32 tree = Num(static_cast<Indirect*>(info.catalog->FindObj(Name("Pages"))));
            EXPECT_EQ(info.outline_first, tree + 1);
        }
    }
}

TEST(LinearizeObjects, NamedDestinationsFormTheirSection) {
    DocText d = ThreePages();
    // The name tree hangs below a separate names dictionary, so the test can tell the two apart:
    // object 40 is reached from the catalog, while 41, 42 and 43 form the destinations section.
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Names 40 0 R >>")
        .Obj(40, "<< /Dests 41 0 R >>")
        .Obj(41, "<< /Kids [42 0 R] >>")
        .Obj(42, "<< /Names [(a) 43 0 R] /Limits [(a) (a)] >>")
        .Obj(43, "[4 0 R /Fit]");
    const std::string bytes = d.Build();
    DocPtr doc = Open(bytes);
    const auto old = OldNumbers(*doc);
    LinearizeObjects(*doc, false);
    ExpectOrdered(*doc, false);
    ExpectSameValues(*doc, bytes, old);
    LinInfo& info = Info(*doc);
    // The tree root, its leaf and the destination array are counted. Page 4, which the array
    // points at, keeps its place as the start of its own range.
    EXPECT_EQ(info.dests_count, 3u);
    Obj* tree = info.catalog->FindObj(Name("Names"))->FindObj(Name("Dests"));
    // The tree's root takes the first number of the section.
    EXPECT_EQ(tree->GetObjNum(), info.dests_first);
    // The names dictionary itself goes into the first-page block.
    EXPECT_GT(info.catalog->FindObj(Name("Names"))->GetObjNum(), Num(info.lin_dict));
}

TEST(LinearizeObjects, ThumbnailsAreCopiedAndPlacedAfterThePageTree) {
    DocText d = ThreePages();
    // Thumbnail 50 and page image 12 both use colour space 51. Without a copy, the profile would
    // belong to the thumbnails and to the shared objects at once.
    d.Obj(3, Page("/MediaBox [0 0 612 792] /Resources << /Font << /F1 10 0 R >> >> /Contents 6 0 R /Thumb 50 0 R"))
        .Obj(12, Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                        "/ColorSpace 51 0 R",
                        "x"))
        .Obj(50, Stream("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace 51 0 R", "t"))
        .Obj(51, "[/ICCBased 52 0 R]")
        .Obj(52, Stream("/N 1", "icc"));
    const std::string bytes = d.Build();
    DocPtr doc = Open(bytes);
    const auto old = OldNumbers(*doc);
    LinearizeObjects(*doc, false);
    ExpectOrdered(*doc, false);
    // Still holds after the copying, because the comparison goes by value through references and
    // does not ask whether an object is the same one.
    ExpectSameValues(*doc, bytes, old);
    LinInfo& info = Info(*doc);
    ASSERT_TRUE(info.has_thumbs);
    // The thumbnail itself and the copied profile stream. The colour space array is written inside
    // the thumbnail and takes no number.
    ASSERT_EQ(info.thumb_objects.size(), 2u);
    // Only page 1 has a /Thumb, so both objects are counted for it and none for the others.
    EXPECT_EQ(info.page_thumb_counts, (std::vector<UInt32>{2, 0, 0}));
    Indirect* thumb = info.thumb_objects[0];
    EXPECT_EQ(Num(thumb), info.thumb_first);
    EXPECT_EQ(Num(info.thumb_objects[1]), info.thumb_first + 1);
    // Right after the page tree.
    const UInt32 tree = Num(static_cast<Indirect*>(info.catalog->FindObj(Name("Pages"))));
    EXPECT_EQ(info.thumb_first, tree + 1);
    // The thumbnail's colour space is its own copy: a direct array whose ICC
    // profile is a new stream, not the one the page image uses.
    Obj* cs = thumb->FindObj(Name("ColorSpace"));
    ASSERT_TRUE(cs && !cs->IsIndirect() && cs->IsArray());
    Obj* profile = cs->GetAt(1);
    // Index 1 relies on the order in which page 2 meets its shared objects: font 11 first, then
    // image 12.
    Obj* image_cs = info.shared_objects[1]->FindObj(Name("ColorSpace"));
    ASSERT_TRUE(image_cs && image_cs->IsIndirect());
    EXPECT_NE(profile, image_cs->GetAt(1));
    EXPECT_EQ(profile, info.thumb_objects[1]);
    for (const PageShared& ps : info.page_shared) {
        // No page may list a thumbnail object as shared, since the thumbnails have a section and a
        // count of their own.
        for (Indirect* t : info.thumb_objects) EXPECT_EQ(ps.own.count(t), 0u);
    }
}

TEST(LinearizeObjects, AnnotationRenumberingIsRecorded) {
    DocText d = ThreePages();
    // The two annotations differ in that 60 has an appearance and 62 has none. Only the one with
    // /AP is expected in the record.
    d.Obj(4, Page("/MediaBox [0 0 612 792] /Resources << >> /Contents 7 0 R /Annots [60 0 R 62 0 R]"))
        .Obj(60, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /AP << /N 61 0 R >> >>")
        .Obj(61, Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", ""))
        .Obj(62, "<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>");
    DocPtr doc = Open(d.Build());
    const auto old = OldNumbers(*doc);
    LinearizeObjects(*doc, false);
    // The map is keyed by the number an annotation had in the file and gives its present number.
    // It belongs to the document's save state and not to the LinInfo record, so it outlives the
    // reset of mp_linfo below.
    auto& map = doc->GetImpl()->m_save.m_annot_renumbering;
    ASSERT_EQ(map.count(60), 1u);
    EXPECT_EQ(map.count(62), 0u);
    Indirect* annot = doc->FindEntry(NowOf(*doc, old, 60));
    EXPECT_EQ(map[60].first, annot->GetObjNum());
    EXPECT_EQ(map[60].second, 0);

    // A second pass traces the number back to the first one.
    doc->mp_linfo.reset();
    // Taken before the second pass, because that pass may change the number of this same entry.
    const UInt32 after_first = annot->GetObjNum();
    LinearizeObjects(*doc, false);
    ExpectOrdered(*doc, false);
    // The key has to remain 60, the number in the file, although the second pass met the
    // annotation under after_first. Nothing is checked when the number happens to stay the same.
    if (annot->GetObjNum() != after_first) {
        ASSERT_EQ(map.count(60), 1u);
        EXPECT_EQ(map[60].first, annot->GetObjNum());
    }
}

// Many pages that use the same large set of objects list it once, as a
// group.
std::string LargeSet(unsigned first, unsigned count) {
    // For example, LargeSet(1000, 3) gives "[1000 0 R 1001 0 R 1002 0 R ]".
    std::string s = "[";
    for (unsigned i = 0; i < count; ++i) s += std::to_string(first + i) + " 0 R ";
    return s + "]";
}

// One letter per page: X uses the array in object 10, Y the array in object 11, and anything else
// neither. Page i has number 100 + 2 * i and its content the number after that, so {'X', 'X', '-'}
// makes pages 100, 102 and 104. The numbers stay clear of the sets from 1000 on as long as there
// are at most 450 pages.
DocText GroupDoc(const std::vector<char>& uses) {
    DocText d;
    std::string kids;
    for (std::size_t i = 0; i < uses.size(); ++i) kids += std::to_string(100 + 2 * i) + " 0 R ";
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
        .Obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(uses.size()) + " >>");
    // X covers 1000 to 2000 and Y covers 3000 to 4000. Together with the array that lists them,
    // each set comes to 1002 objects.
    const unsigned x_first = 1000, y_first = 3000, n = 1001;
    d.Obj(10, LargeSet(x_first, n)).Obj(11, LargeSet(y_first, n));
    for (unsigned i = 0; i < n; ++i) {
        d.Obj(x_first + i, "<< /X " + std::to_string(i) + " >>");
        d.Obj(y_first + i, "<< /Y " + std::to_string(i) + " >>");
    }
    for (std::size_t i = 0; i < uses.size(); ++i) {
        const unsigned page = 100 + 2 * static_cast<unsigned>(i);
        // A page reaches the set through one reference to the array, so the pass has to go through
        // the array to find the 1001 members.
        std::string use = uses[i] == 'X' ? "/Set 10 0 R" : uses[i] == 'Y' ? "/Set 11 0 R" : "";
        d.Obj(page, Page("/MediaBox [0 0 10 10] /Resources << >> /Contents " + std::to_string(page + 1) + " 0 R " + use));
        d.Obj(page + 1, Stream("", "q Q"));
    }
    return d;
}

TEST(LinearizeObjects, GroupsOfPagesSharingLargeSets) {
    {
        SCOPED_TRACE("three pages with the set, then one without: the group is kept closed");
        const std::string bytes = GroupDoc({'X', 'X', 'X', '-'}).Build();
        DocPtr doc = Open(bytes);
        const auto old = OldNumbers(*doc);
        LinearizeObjects(*doc, false);
        ExpectOrdered(*doc, false);
        ExpectSameValues(*doc, bytes, old);
        LinInfo& info = Info(*doc);
        // The first page lists no shared objects; the others keep the group.
        EXPECT_EQ(info.page_shared[0].group, nullptr);
        // Both pages point at the same set inside the record, which is what keeps the thousand
        // entries from being repeated for each page.
        for (int i = 1; i < 3; ++i) EXPECT_EQ(info.page_shared[i].group, &info.closed_group) << i;
        EXPECT_EQ(info.page_shared[3].group, nullptr);
        EXPECT_GT(info.closed_group.size(), 1000u);
        // The set lies in the first-page section; the group holds it once.
        for (int i = 0; i < 3; ++i) EXPECT_LT(info.page_shared[i].own.size(), 5u) << i;
        // Page 4 uses nothing but its own content, so it has nothing shared to list.
        EXPECT_TRUE(info.page_shared[3].own.empty());
    }
    {
        SCOPED_TRACE("a smaller second group is dissolved into its pages");
        // Two runs of pages compete for a group: X on pages 1 and 2, Y on pages 4 to 6. Since the
        // record keeps one closed group, the pass has to choose, and the X set stays.
        const std::string bytes = GroupDoc({'X', 'X', '-', 'Y', 'Y', 'Y', '-'}).Build();
        DocPtr doc = Open(bytes);
        LinearizeObjects(*doc, false);
        ExpectOrdered(*doc, false);
        LinInfo& info = Info(*doc);
        EXPECT_EQ(info.page_shared[0].group, nullptr);
        EXPECT_EQ(info.page_shared[1].group, &info.closed_group);
        // Covers the Y pages as well as the pages without a set on either side of them.
        for (int i = 2; i < 7; ++i) EXPECT_EQ(info.page_shared[i].group, nullptr) << i;
        // Y (1002 objects) became shared on page 5 and lies in the shared
        // section; pages 4 to 6 each list it.
        EXPECT_EQ(info.shared_objects.size(), 1002u);
        // Each Y page now carries the full list itself: 1001 members and the array.
        for (int i = 3; i < 6; ++i) EXPECT_EQ(info.page_shared[i].own.size(), 1002u) << i;
        EXPECT_TRUE(info.page_shared[6].own.empty());
    }
}

TEST(LinearizeObjects, PageGeometryDescriptionIsPlacedBeforeTheRest) {
    DocText d = ThreePages();
    // Object 71 is reached only through the stream 70. It must not be pulled forward with it,
    // which the comparison of their numbers below checks.
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R /__kzrPrime 70 0 R >>").Obj(70, Stream("/Note 71 0 R", "{}"));
    d.Obj(71, "(what it refers to comes later)");
    const std::string bytes = d.Build();
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        // Each mode needs a newly opened document, as the pass renumbers the one it is given.
        DocPtr doc = Open(bytes);
        const auto old = OldNumbers(*doc);
        LinearizeObjects(*doc, compress);
        ExpectOrdered(*doc, compress);
        ExpectSameValues(*doc, bytes, old);
        LinInfo& info = Info(*doc);
        // The pass adds these three keys because the catalog has the stream, and it gives them the
        // same placeholder number as /L.
        for (const char* key : {"__kzrPrStart", "__kzrPrSize", "__kzrPrTotalBytes"}) {
            Obj* value = info.lin_dict->FindObj(Name(key));
            ASSERT_TRUE(value && value->IsNumber()) << key;
            EXPECT_EQ(value->GetNumber(), 1.845e18);
        }
        // Right after the page tree node (or, packed, the shared streams),
        // ahead of what the trailer still reaches.
        const UInt32 prime = NowOf(*doc, old, 70);
        // Streams cannot be put into object streams, so this entry stays at top level in both
        // modes.
        EXPECT_EQ(doc->FindEntry(prime)->GetEntryType(), Indirect::e_used);
        EXPECT_LT(prime, NowOf(*doc, old, 21));
        EXPECT_LT(prime, NowOf(*doc, old, 71));
        if (!compress) {
            // Holds only without object streams, because with them the page tree node is itself
            // packed and numbered among the members of a stream.
            EXPECT_EQ(prime, NowOf(*doc, old, 2) + 1);
        }
    }
}

TEST(LinearizeObjects, ObjectStreamsPackWhatIsNotAStreamOrAPage) {
    const std::string bytes = ThreePages().Build();
    DocPtr doc = Open(bytes);
    const auto old = OldNumbers(*doc);
    LinearizeObjects(*doc, true);
    ExpectOrdered(*doc, true);
    ExpectSameValues(*doc, bytes, old);
    LinInfo& info = Info(*doc);
    auto now = [&](UInt32 old_num) { return NowOf(*doc, old, old_num); };
    // Pages 2 and 3 with their contents, the shared image, the object
    // streams of the shared and of the remaining sections, their members
    // (font and descriptor; page tree and information dictionary), then the
    // first-page block, the first page's object stream, the hint stream, and
    // the stream's member last (packed objects after every top-level one).
    EXPECT_EQ(now(4), 1u);
    EXPECT_EQ(now(7), 2u);
    EXPECT_EQ(now(5), 3u);
    EXPECT_EQ(now(8), 4u);
    EXPECT_EQ(now(12), 5u);
    EXPECT_EQ(now(11), 8u);
    EXPECT_EQ(now(13), 9u);
    EXPECT_EQ(now(2), 10u);
    EXPECT_EQ(now(21), 11u);
    EXPECT_EQ(Num(info.lin_dict), 12u);
    EXPECT_EQ(now(1), 13u);
    EXPECT_EQ(now(3), 14u);
    EXPECT_EQ(now(6), 15u);
    EXPECT_EQ(now(10), 18u);
    EXPECT_EQ(Num(info.hint_stream), 17u);
    // Entry 0 and 18 objects: the 13 objects of the file that are still reachable, the parameter
    // dictionary, the hint stream and three object streams.
    ASSERT_EQ(doc->XRefSize(), 19u);

    SDF::SDFDocImpl& impl = *doc->GetImpl();
    // For a packed object the entry's offset field is not a file position but the number of the
    // object stream holding it. Font 11 at number 8, for example, has offset 6.
    auto packed_in = [&](UInt32 n) {
        Indirect* e = doc->FindEntry(n);
        EXPECT_EQ(e->GetEntryType(), Indirect::e_compressed) << n;
        return static_cast<UInt32>(e->GetOffset());
    };
    EXPECT_EQ(packed_in(8), 6u);
    EXPECT_EQ(packed_in(9), 6u);
    EXPECT_EQ(packed_in(10), 7u);
    EXPECT_EQ(packed_in(11), 7u);
    EXPECT_EQ(packed_in(18), 16u);
    // One object stream each for the shared section, the remaining section and the first page.
    // Keeping them apart lets a reader load a section without the objects of another.
    for (UInt32 n : {6u, 7u, 16u}) {
        Obj* stream = doc->FindEntry(n)->GetRefObj();
        ASSERT_TRUE(stream->IsStream()) << n;
        EXPECT_TRUE(IsNameValueForTest(stream->FindObj(Name("Type")), "ObjStm")) << n;
    }
    // Pages, streams, the catalog and the parameter dictionary stay at top level.
    for (UInt32 n : {1u, 2u, 3u, 4u, 5u, 12u, 13u, 14u, 15u, 17u}) {
        EXPECT_EQ(doc->FindEntry(n)->GetEntryType(), Indirect::e_used) << n;
    }
    // The set names the object streams 6, 7 and 16 as well as their members, so being in it does
    // not by itself mean that an object is packed.
    EXPECT_EQ(impl.m_save.m_packed, (std::set<UInt32>{6, 7, 8, 9, 10, 11, 16, 18}));
    EXPECT_TRUE(impl.m_security.m_encrypt_strings);

    // The first page's object stream ends its range and is its third object.
    EXPECT_EQ(Num(info.first_page_range().last), 16u);
    // The page, its content and the object stream at 14, 15 and 16. The font inside the stream has
    // number 18, outside the range, and is not counted again.
    EXPECT_EQ(info.first_page_count(), 3u);
    EXPECT_EQ(info.page_object_counts, (std::vector<UInt32>{3, 2, 2}));
    // Shared: the image, then the shared section's object stream.
    ASSERT_EQ(info.shared_objects.size(), 2u);
    EXPECT_EQ(Num(info.shared_objects[0]), 5u);
    EXPECT_EQ(Num(info.shared_objects[1]), 6u);
    EXPECT_EQ(info.page_shared[1].own.size(), 3u);  // page 1's stream, the shared stream, the image
    // The shared stream and the image. Page 3 does not use the first page's font and so has no
    // need of that page's stream.
    EXPECT_EQ(info.page_shared[2].own.size(), 2u);
}

TEST(LinearizeObjects, ObjectStreamsWithOutlinesInTheFirstPageSection) {
    DocText d = ThreePages();
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R /PageMode /UseOutlines >>")
        .Obj(30, "<< /Type /Outlines /First 31 0 R /Last 31 0 R /Count 1 >>")
        .Obj(31, "<< /Title (A) /Parent 30 0 R /Dest [3 0 R /Fit] >>");
    const std::string bytes = d.Build();
    DocPtr doc = Open(bytes);
    const auto old = OldNumbers(*doc);
    LinearizeObjects(*doc, true);
    ExpectOrdered(*doc, true);
    ExpectSameValues(*doc, bytes, old);
    LinInfo& info = Info(*doc);
    // The first page's own stream, then the outline stream, which ends the
    // first page's range and is counted with it.
    EXPECT_EQ(info.outline_count, 1u);
    EXPECT_EQ(info.outline_first, Num(info.first_page_range().last));
    // The page, its content, the stream with its font and the stream with the outlines.
    EXPECT_EQ(info.first_page_count(), 4u);
    Obj* outlines = info.catalog->FindObj(Name("Outlines"));
    // The packed root leads back to the outline stream through its offset, so outline_first is the
    // stream's number here and not the root's.
    EXPECT_EQ(outlines->GetIndirect()->GetOffset(), info.outline_first);
    EXPECT_EQ(Num(info.hint_stream), Num(info.first_page_range().last) + 1);
}

// What opening the document needs comes with the catalog, before the first
// page, even what the first page uses too (its widget, a font of the form's
// resources); with object streams its packed objects get streams of their
// own there. What one other page alone uses stays in that page's section.
TEST(LinearizeObjects, DocumentLevelAndOnePageObjects) {
    DocText d = ThreePages();
    // From the catalog the pass reaches the form, its field, both widgets, the action and, through
    // /DR, font 10. Font 10 and widget 32 are also used by page 1, and widget 33 by page 2, so the
    // document level has to claim them before the pages do.
    d.Obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 30 0 R /OpenAction 34 0 R >>")
        .Obj(3, Page("/MediaBox [0 0 612 792] /Resources << /Font << /F1 10 0 R >> >> /Contents 6 0 R "
                     "/Annots [32 0 R]"))
        .Obj(4, Page("/MediaBox [0 0 612 792] /Resources << /Font << /F1 10 0 R /F2 11 0 R >> "
                     "/XObject << /Im 12 0 R >> /ExtGState << /G 35 0 R >> >> /Contents 7 0 R /Annots [33 0 R]"))
        .Obj(30, "<< /Fields [31 0 R] /DR << /Font << /F1 10 0 R >> >> >>")
        .Obj(31, "<< /FT /Tx /T (f) /Kids [32 0 R 33 0 R] >>")
        .Obj(32, "<< /Type /Annot /Subtype /Widget /Parent 31 0 R /P 3 0 R /Rect [0 0 1 1] >>")
        .Obj(33, "<< /Type /Annot /Subtype /Widget /Parent 31 0 R /P 4 0 R /Rect [0 0 1 1] >>")
        .Obj(34, "<< /S /GoTo /D [3 0 R /Fit] >>")
        .Obj(35, "<< /CA 0.5 >>");
    const std::string bytes = d.Build();
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "object streams" : "no object streams");
        DocPtr doc = Open(bytes);
        const auto old = OldNumbers(*doc);
        LinearizeObjects(*doc, compress);
        ExpectOrdered(*doc, compress);
        ExpectSameValues(*doc, bytes, old);
        LinInfo& info = Info(*doc);
        auto now = [&](UInt32 old_num) { return NowOf(*doc, old, old_num); };
        const UInt32 catalog = Num(info.catalog), first_page = Num(info.first_page);
        EXPECT_EQ(now(3), first_page);
        // The first page's section: the page and its contents.
        EXPECT_EQ(info.first_page_count(), 2u);
        EXPECT_EQ(now(6), first_page + 1);
        // What counts is where a reader finds the object: its own number at top level, or the
        // number of its object stream when packed. That place must lie strictly between the
        // catalog and the first page.
        for (UInt32 old_num : {30u, 31u, 32u, 33u, 34u, 10u}) {
            Indirect* e = doc->FindEntry(now(old_num));
            UInt32 where = e->GetObjNum();
            if (compress) {
                ASSERT_EQ(e->GetEntryType(), Indirect::e_compressed) << old_num;
                where = static_cast<UInt32>(e->GetOffset());
                // The shared identifiers start with the first page's section, and these streams
                // lie before it, so they may not have one.
                EXPECT_EQ(info.shared_index.count(doc->FindEntry(where)), 0u) << old_num;
            }
            EXPECT_GT(where, catalog) << old_num;
            EXPECT_LT(where, first_page) << old_num;
        }
        // Page 2's own graphics state: at top level inside page 2's range.
        Indirect* state = doc->FindEntry(now(35));
        // Even with object streams this small dictionary is not packed, because page 2 alone uses
        // it and its range is a run of top-level objects.
        EXPECT_EQ(state->GetEntryType(), Indirect::e_used);
        EXPECT_GT(now(35), Num(info.page_ranges[1].page));
        EXPECT_LE(now(35), Num(info.page_ranges[1].last));
        // An object used by one page lies in that page's own range and is therefore not listed as
        // shared.
        EXPECT_EQ(info.page_shared[1].own.count(state), 0u);
    }
}

// Documents of every shape keep their values and get consecutive sections,
// with and without object streams.
struct ShapeCase {
    // The text is not only a label: a name containing "inheritance" makes the test skip the
    // comparison of values.
    const char* name;
    // A function and not a finished text, so that each document is put together when the test asks
    // for it and not while the table is being set up.
    std::function<DocText()> build;
};

// Here /Names is a direct dictionary in the catalog, unlike the separate object 40 of the
// destinations test, so both ways of reaching the tree are covered.
DocText WithOutlines(bool use_outlines) {
    DocText d = ThreePages();
    d.Obj(1, std::string("<< /Type /Catalog /Pages 2 0 R /Outlines 30 0 R ") +
                 (use_outlines ? "/PageMode /UseOutlines" : "") + " /Names << /Dests 40 0 R >> >>")
        .Obj(30, "<< /Type /Outlines /First 31 0 R /Last 31 0 R /Count 1 >>")
        .Obj(31, "<< /Title (A) /Parent 30 0 R /Dest [5 0 R /Fit] >>")
        .Obj(40, "<< /Names [(a) 41 0 R] >>")
        .Obj(41, "[4 0 R /Fit]");
    return d;
}

const ShapeCase kShapes[] = {
    {"three pages", ThreePages},
    {"one page",
     [] {
         DocText d;
         // The page has no contents at all, and the action and the viewer preferences are objects
         // reached only from the catalog.
         d.Obj(1, "<< /Type /Catalog /Pages 2 0 R /OpenAction 9 0 R /ViewerPreferences 8 0 R >>")
             .Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
             .Obj(3, Page("/MediaBox [0 0 1 1] /Resources << /ExtGState << /G 10 0 R >> >>"))
             .Obj(8, "<< /HideToolbar true >>")
             .Obj(9, "[3 0 R /Fit]")
             .Obj(10, "<< /CA 0.5 >>");
         return d;
     }},
    {"outlines and destinations", [] { return WithOutlines(false); }},
    {"UseOutlines", [] { return WithOutlines(true); }},
    {"thumbnails on two pages",
     [] {
         DocText d = ThreePages();
         // Both thumbnails use the same colour space, whose lookup string is a further object, so
         // copying has to work when two pages start from one source.
         d.Obj(4, Page("/MediaBox [0 0 612 792] /Resources << /XObject << /Im 12 0 R >> >> /Thumb 50 0 R"))
             .Obj(5, Page("/MediaBox [0 0 612 792] /Resources << /XObject << /Im 12 0 R >> >> /Thumb 52 0 R"))
             .Obj(50, Stream("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace 51 0 R", "a"))
             .Obj(51, "[/Indexed /DeviceRGB 0 53 0 R]")
             .Obj(52, Stream("/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace 51 0 R", "b"))
             .Obj(53, "(abc)");
         return d;
     }},
    {"reference cycle through resources",
     [] {
         DocText d = ThreePages();
         // Font 10 refers to itself, and font 11 and its descriptor 13 refer to each other. A walk
         // that does not remember where it has been would not end. Font 10 also leads to font 11,
         // which brings 11 and 13 within reach of the first page.
         d.Obj(10, "<< /Type /Font /Subtype /Type3 /Resources << /Font << /Self 10 0 R /Other 11 0 R >> >> >>")
             .Obj(13, "<< /Type /FontDescriptor /Font 11 0 R >>");
         return d;
     }},
    {"page tree with an intermediate node and inheritance",
     [] {
         DocText d = ThreePages();
         // The pages collect from two levels: /Rotate comes from the root for all three, and
         // /CropBox from node 14 for pages 4 and 5 only.
         d.Obj(2, "<< /Type /Pages /Kids [3 0 R 14 0 R] /Count 3 /Rotate 90 >>")
             .Obj(14, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 /CropBox [0 0 5 5] >>")
             .Obj(4, "<< /Type /Page /Parent 14 0 R /MediaBox [0 0 9 9] /Resources << >> /Contents 7 0 R >>")
             .Obj(5, "<< /Type /Page /Parent 14 0 R /MediaBox [0 0 9 9] /Resources << >> /Contents 8 0 R >>");
         return d;
     }},
    {"annotations pointing at pages",
     [] {
         DocText d = ThreePages();
         // Each link names its own page in /P and the other page in its destination. Following
         // these must not draw a page into another page's section, and ExpectOrdered checks that
         // every other page still starts its own run.
         d.Obj(3, Page("/MediaBox [0 0 1 1] /Resources << >> /Annots [60 0 R]"))
             .Obj(4, Page("/MediaBox [0 0 1 1] /Resources << >> /Annots [61 0 R]"))
             .Obj(60, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /P 3 0 R /Dest [4 0 R /Fit] >>")
             .Obj(61, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /P 4 0 R /Dest [3 0 R /Fit] >>");
         return d;
     }},
};

TEST(LinearizeObjects, EveryShapeInBothModes) {
    for (const ShapeCase& c : kShapes) {
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compress ? ", object streams" : ""));
            // Built again for each mode, which keeps the string alive for the comparison with a
            // fresh copy below.
            const std::string bytes = c.build().Build();
            DocPtr doc = Open(bytes);
            const auto old = OldNumbers(*doc);
            LinearizeObjects(*doc, compress);
            ExpectOrdered(*doc, compress);
            // With inheritance the pages end up with more entries than in the file and the tree
            // nodes with fewer, so equality with a fresh copy cannot be expected.
            if (std::string(c.name).find("inheritance") == std::string::npos) ExpectSameValues(*doc, bytes, old);
            LinInfo& info = Info(*doc);
            // Page objects and streams are never packed.
            for (const PageRange& r : info.page_ranges) EXPECT_EQ(r.page->GetEntryType(), Indirect::e_used);
            for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
                Indirect* e = doc->FindEntry(n);
                // A packed entry has to meet three conditions: the mode allows it, the object is
                // not a stream, and the save state lists its number.
                if (e->GetEntryType() == Indirect::e_compressed) {
                    EXPECT_TRUE(compress);
                    EXPECT_FALSE(e->GetRefObj()->IsStream()) << n;
                    EXPECT_TRUE(doc->GetImpl()->m_save.m_packed.count(n)) << n;
                }
            }
        }
    }
}

TEST(GetObjLength, CountsWhatTheWriterWrites) {
    DocText d = ThreePages();
    DocPtr doc = Open(d.Build());
    // No pass has run, so the font still has the number from the file, which is what the text "10
    // 0 obj" below counts on.
    Indirect* font = doc->FindEntry(10);
    const std::string font_text = "10 0 obj\r<</BaseFont /Helvetica/Subtype /Type1/Type /Font>>\rendobj\r";
    // The dictionary's own serialisation decides the bytes; only the frame
    // is checked exactly.
    const UInt64 font_len = GetObjLength(*font);
    // The frame without a body is the lower limit. The upper one allows 8 bytes more than the
    // sample text, for separators the writer may place differently.
    EXPECT_GT(font_len, std::string("10 0 obj\r\rendobj\r").size());
    EXPECT_LE(font_len, font_text.size() + 8);
    // A stream counts its data without reading it: one more data byte, one
    // more counted byte.
    Indirect* content = doc->FindEntry(8);
    const UInt64 len = GetObjLength(*content);
    DocText e = ThreePages();
    // The data grows from 6 to 7 bytes. Both lengths have one digit, so the /Length entry keeps
    // its size and the total grows by exactly one.
    e.Obj(8, Stream("", "/Im Do!"));
    DocPtr other = Open(e.Build());
    EXPECT_EQ(GetObjLength(*other->FindEntry(8)), len + 1);
    Filters::CountFilter counter;
    // The same counter is used twice on purpose: the second call must not include the bytes
    // counted by the first. Both results have to match the form without a counter.
    EXPECT_EQ(GetObjLength(*content, counter, 0), len);
    EXPECT_EQ(GetObjLength(*content, counter, 0), len);
}

}  // namespace
}  // namespace kzr::PDF
