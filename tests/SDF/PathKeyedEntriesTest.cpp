// Path-keyed entries: the in-memory entry a document keeps for a place
// inside one of its objects, removal by number, and saves of a document
// that holds such entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/DocFontDescriptor.h"
#include "SDF/DirectPath.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/PathKeyedEntries.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTestUtil.h"

namespace kzr::SDF {
namespace {

class PathKeyed : public ::testing::Test {
protected:
    SDFDocImpl& Impl() { return *doc.GetImpl(); }
    // A resource-like dictionary with an inline font dictionary under /F1.
    Obj* NewOwnerWithInlineFont() {
        Obj* owner = SDFDoc::CreateIndirectDict(doc);
        Obj* font = owner->Put(Name("F1"), new Dict())->second;
        font->Put(Name("BaseFont"), new Name("Arial"));
        return owner;
    }

    SDFDoc doc;
};

TEST_F(PathKeyed, TheSamePlaceAnswersTheSameEntryWithAnEmptyDictionary) {
    Obj* owner = NewOwnerWithInlineFont();
    Obj* font = owner->FindObj(Name("F1"));
    const UInt32 main = Impl().m_xref.size();
    const UInt32 before = Impl().m_xref.CombinedSize();

    Indirect* entry = Impl().GetPathKeyedEntry(font);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetObjNum(), before);
    EXPECT_GE(entry->GetObjNum(), main);
    EXPECT_EQ(Impl().m_xref.At(entry->GetObjNum()), entry);
    EXPECT_EQ(entry->GetFlags(), Indirect::kDirty | Indirect::kModified | Indirect::kMark | Indirect::e_used);
    ASSERT_TRUE(entry->Resolve(false) && entry->Resolve(false)->IsDict());
    EXPECT_EQ(entry->Resolve(false)->Size(), 0u);
    // The place is not changed.
    EXPECT_EQ(font->FindObj(Name("FontDescriptor")), nullptr);

    entry->Put(Name("FontName"), new Name("Kept"));
    EXPECT_EQ(Impl().GetPathKeyedEntry(font), entry);
    EXPECT_STREQ(entry->FindObj(Name("FontName"))->GetName(), "Kept");
    EXPECT_EQ(Impl().m_xref.CombinedSize(), before + 1);
}

TEST_F(PathKeyed, PlacesAreTellApartByOwnerAndPathButAnIndirectIsItsOwnPlace) {
    Obj* a = NewOwnerWithInlineFont();
    Obj* b = NewOwnerWithInlineFont();
    Indirect* in_a = Impl().GetPathKeyedEntry(a->FindObj(Name("F1")));
    Indirect* in_b = Impl().GetPathKeyedEntry(b->FindObj(Name("F1")));
    EXPECT_NE(in_a, in_b);

    // An array element is another place of the same owner.
    Obj* list = a->Put(Name("List"), new Array())->second;
    Obj* element = list->PushBack(new Dict());
    Indirect* in_list = Impl().GetPathKeyedEntry(element);
    EXPECT_NE(in_list, in_a);
    EXPECT_EQ(Impl().GetPathKeyedEntry(element), in_list);

    // The Indirect and the value it holds name the same (empty) path.
    Indirect* of_owner = Impl().GetPathKeyedEntry(a);
    EXPECT_NE(of_owner, in_a);
    EXPECT_EQ(Impl().GetPathKeyedEntry(a->Resolve(true)), of_owner);
    EXPECT_EQ(Impl().GetPathKeyedEntry(a), of_owner);
}

TEST_F(PathKeyed, RemovalByNumberDropsTheEntryAndTheNextRequestMakesANewOne) {
    Obj* owner = NewOwnerWithInlineFont();
    Obj* font = owner->FindObj(Name("F1"));
    Indirect* entry = Impl().GetPathKeyedEntry(font);
    const UInt32 number = entry->GetObjNum();
    // A place inside the path-keyed entry itself.
    Obj* inner = entry->Put(Name("Inner"), new Dict())->second;
    Impl().GetPathKeyedEntry(inner);
    EXPECT_EQ(Impl().m_xref.PathKeyed().size(), 2u);

    // Only the registry's entries are removed: the owner stays.
    EXPECT_FALSE(Impl().RemovePathKeyedEntry(owner->GetIndirect()->GetObjNum()));
    EXPECT_FALSE(Impl().RemovePathKeyedEntry(number + 100));
    EXPECT_EQ(Impl().m_xref.At(owner->GetIndirect()->GetObjNum()), owner);

    ASSERT_TRUE(Impl().RemovePathKeyedEntry(number));
    EXPECT_EQ(Impl().m_xref.At(number), nullptr);
    // The places it owned went with it: their key names a dead address.
    EXPECT_EQ(Impl().m_xref.PathKeyed().size(), 0u);
    EXPECT_FALSE(Impl().RemovePathKeyedEntry(number));

    Indirect* again = Impl().GetPathKeyedEntry(font);
    EXPECT_NE(again->GetObjNum(), number);
    EXPECT_EQ(again->Resolve(false)->Size(), 0u);
}

TEST_F(PathKeyed, APlaceOutsideTheDocumentFailsAndCreatesNothing) {
    SDFDoc other;
    Obj* foreign = SDFDoc::CreateIndirectDict(other);
    Dict loose;
    const UInt32 before = Impl().m_xref.CombinedSize();
    for (Obj* place : {static_cast<Obj*>(&loose), foreign, static_cast<Obj*>(nullptr)}) {
        EXPECT_THROW(Impl().GetPathKeyedEntry(place), Common::Exception);
    }
    EXPECT_EQ(Impl().m_xref.CombinedSize(), before);
    EXPECT_EQ(Impl().m_xref.PathKeyed().size(), 0u);
}

// One page whose resources hold the font dictionary /F1 inline.
std::string PageWithInlineFontPdf() {
    testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
               " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Arial >> >> >> >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\nBT /F1 12 Tf (Hi) Tj ET\nendstream");
    return pdf.Build("/Root 1 0 R");
}

Obj* InlineFontOfPage(SDFDoc& doc) {
    return doc.GetImpl()->GetObj(3)->FindObj(Name("Resources"))->FindObj(Name("Font"))->FindObj(Name("F1"));
}

// A font dictionary written inline keeps its descriptor by its place, not by
// its address: read again from the file, it is another object at the same
// place and finds the same descriptor.
TEST(PathKeyedFontDescriptor, AnInlineFontReadAgainFindsItsDescriptor) {
    auto doc = test::OpenBytes(PageWithInlineFontPdf());
    Obj* descriptor = GetDocFontDescriptor(*doc, InlineFontOfPage(*doc));
    descriptor->Put(Name("FontName"), new Name("Arial"));
    // The page's object is dropped and read again from the file.
    doc->GetImpl()->GetObj(3)->ReleaseRefObj();
    Obj* reread = InlineFontOfPage(*doc);
    EXPECT_EQ(GetDocFontDescriptor(*doc, reread), descriptor);
    EXPECT_EQ(reread->FindObj(Name("FontDescriptor")), nullptr);
    // Replaced by something else than a dictionary, it is made again.
    descriptor->GetIndirect()->SetRefObj(new Name("Broken"));
    Obj* fresh = GetDocFontDescriptor(*doc, reread);
    ASSERT_TRUE(fresh->IsDict());
    EXPECT_EQ(fresh->FindObj(Name("FontName")), nullptr);
}

// Files saved with path-keyed entries in memory hold together: the entries
// nobody refers to are left out or written as objects of their own.
TEST(PathKeyedSave, FullAndIncrementalSavesStayValid) {
    const std::string input = PageWithInlineFontPdf();
    test::ScratchDir dir;
    for (UInt32 flags : {UInt32{SDFDoc::e_no_object_streams}, UInt32{0}, UInt32{SDFDoc::e_drop_unreachable},
                         UInt32{SDFDoc::e_incremental}}) {
        SCOPED_TRACE(flags);
        auto doc = test::OpenBytes(input);
        Obj* font = InlineFontOfPage(*doc);
        Indirect* entry = doc->GetImpl()->GetPathKeyedEntry(font);
        entry->Put(Name("FontName"), new Name("Arial"));
        const std::string out = test::SaveToString(*doc, flags);
        EXPECT_EQ(test::QpdfCheckBytes(dir, out), "");
        auto reopened = test::OpenBytes(out);
        EXPECT_TRUE(test::SameContent(*doc, *reopened));
        // The document keeps its entry across the save, unless the save
        // dropped it as unreachable; then its place gets a new one.
        Indirect* after = doc->GetImpl()->GetPathKeyedEntry(font);
        if (flags != SDFDoc::e_drop_unreachable) {
            EXPECT_EQ(after, entry);
        }
        EXPECT_TRUE(after->IsDict());
    }
}

}  // namespace
}  // namespace kzr::SDF
