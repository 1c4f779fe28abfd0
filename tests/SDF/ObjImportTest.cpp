// Copying objects between documents: deep, shallow and list imports, the
// sharing of objects referenced twice, reference cycles, skipped objects,
// free entries, streams (also from an encrypted file), the list errors, and
// a source object that fails to load part way.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/RefCounted.h"
#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/TestFilters.h"
#include "Filters/FilterWriter.h"
#include "SDF/Array.h"
#include "SDF/Indirect.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjCompare.h"
#include "SDF/ObjImport.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/SecurityHandler.h"
#include "SDF/StdSecurityHandler.h"

namespace kzr::SDF {
namespace {

using testing::PdfFixture;

using DocPtr = Common::CountedRef<SDFDoc>;

DocPtr OpenBytes(const std::string& bytes) {
    return DocPtr(new SDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), true, 0));
}

DocPtr NewDoc() { return DocPtr(new SDFDoc()); }

std::string ReadAll(Filters::FilterPtr data) {
    Filters::FilterReader reader(data.get());
    std::string out;
    char buffer[256];
    for (UInt64 got; (got = reader.Read(reinterpret_cast<UInt8*>(buffer), sizeof buffer)) != 0;) out.append(buffer, got);
    return out;
}

// Deep comparison following references on both sides.
bool SameContent(const Obj& a, const Obj& b) {
    ComparisonOptions options;
    return IsEqualValueIgnoring(a, &b, IgnoreSet{}, true, options);
}

struct Failure {
    std::string message;
    std::string condition;
};

Failure FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Common::Exception& e) {
        return {e.GetMessage(), e.GetConditionalExpression()};
    }
    return {"", ""};
}

// Catalog 1, page tree 2 with pages 3 and 4; page 3 references object 5
// (a content stream) and object 6 twice; object 7 is free; object 8 holds a
// number and a reference to the free object.
std::string SourceFile() {
    PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /A 6 0 R /B [6 0 R 6 0 R] >>");
    pdf.Obj(4, "<< /Type /Page /Parent 2 0 R >>");
    pdf.Obj(5, "<< /Length LEN /Filter /ASCIIHexDecode /Self 5 0 R >>\nstream\n48656C6C6F>\nendstream");
    pdf.Obj(6, "<< /Shared true >>");
    pdf.Obj(8, "[42 7 0 R /N]");
    return pdf.Build("/Root 1 0 R");
}

TEST(ObjImport, DeepImportCopiesEverythingReachableOnce) {
    DocPtr src = OpenBytes(SourceFile());
    DocPtr dest = NewDoc();
    const UInt32 before = dest->XRefSize();

    Obj* page = ImportObj(*dest->GetImpl(), src->GetObj(3));
    ASSERT_TRUE(page->IsIndirect());
    EXPECT_EQ(page->GetDoc(), dest.Get());
    EXPECT_TRUE(SameContent(*page, *src->GetObj(3)));
    // Page 3, the page tree, page 4, the stream and the shared dictionary:
    // the Parent/Kids cycle is copied once round.
    EXPECT_EQ(dest->XRefSize() - before, 5u);

    // Both references to object 6 name one new object.
    Obj* a = page->FindObj(Name("A"));
    Obj* b = page->FindObj(Name("B"));
    EXPECT_EQ(a, b->GetAt(0));
    EXPECT_EQ(a, b->GetAt(1));
    EXPECT_EQ(a->GetDoc(), dest.Get());

    // The cycle closes on the copies, not on the source.
    Obj* kids = page->FindObj(Name("Parent"))->FindObj(Name("Kids"));
    EXPECT_EQ(kids->GetAt(0), page);
    EXPECT_EQ(kids->GetAt(1)->FindObj(Name("Parent")), page->FindObj(Name("Parent")));

    // The stream keeps its encoded data and filter, gets its own length,
    // and its self reference points at its copy.
    Obj* stream = page->FindObj(Name("Contents"));
    ASSERT_TRUE(stream->IsStream());
    EXPECT_EQ(ReadAll(stream->GetRawStream(false)), "48656C6C6F>");
    EXPECT_EQ(ReadAll(stream->GetDecodedStream()), "Hello");
    EXPECT_STREQ(stream->FindObj(Name("Filter"))->GetName(), "ASCIIHexDecode");
    EXPECT_EQ(stream->FindObj(Name("Length"))->GetNumber(), 11.0);
    EXPECT_EQ(stream->FindObj(Name("Self")), stream);

    // Nothing is left on the pending chain.
    for (UInt32 n = before; n < dest->XRefSize(); ++n) {
        EXPECT_EQ(dest->GetObj(n)->GetOffset(), 0u) << n;
        EXPECT_TRUE(dest->GetObj(n)->IsDirty()) << n;
    }
}

TEST(ObjImport, SeparateImportsCopyASharedObjectTwice) {
    DocPtr src = OpenBytes(SourceFile());
    DocPtr dest = NewDoc();
    Obj* first = ImportObj(*dest->GetImpl(), src->GetObj(6));
    Obj* second = ImportObj(*dest->GetImpl(), src->GetObj(6));
    EXPECT_NE(first, second);
    EXPECT_TRUE(SameContent(*first, *second));
}

// Simple and reference-free values, and what a free entry becomes.
TEST(ObjImport, ValuesAndFreeEntries) {
    DocPtr src = OpenBytes(SourceFile());
    DocPtr dest = NewDoc();
    SDFDocImpl& impl = *dest->GetImpl();

    Number loose(7);
    Obj* number = ImportObj(impl, &loose);
    ASSERT_TRUE(number->IsIndirect());
    EXPECT_EQ(number->GetDoc(), dest.Get());
    EXPECT_EQ(number->GetNumber(), 7.0);

    Name name("N");
    Obj* copied_name = ImportObj(impl, &name);
    ASSERT_TRUE(copied_name->IsIndirect());
    EXPECT_STREQ(copied_name->GetName(), "N");

    // Object 8 is [42 7 0 R /N] with 7 free.
    Obj* array = ImportObj(impl, src->GetObj(8));
    ASSERT_EQ(array->Size(), 3u);
    EXPECT_EQ(array->GetAt(0)->GetNumber(), 42.0);
    Obj* was_free = array->GetAt(1);
    ASSERT_TRUE(was_free->IsIndirect());
    EXPECT_EQ(was_free->GetDoc(), dest.Get());
    EXPECT_FALSE(was_free->IsFree());
    EXPECT_TRUE(was_free->Resolve(false)->IsNull());
}

TEST(ObjImport, ShallowImportCutsReferences) {
    DocPtr src = OpenBytes(SourceFile());
    DocPtr dest = NewDoc();
    SDFDocImpl& impl = *dest->GetImpl();
    const UInt32 before = dest->XRefSize();

    Obj* page = ImportObj(impl, src->GetObj(3), false);
    EXPECT_EQ(dest->XRefSize() - before, 1u);
    EXPECT_STREQ(page->FindObj(Name("Type"))->GetName(), "Page");
    EXPECT_TRUE(page->Resolve(false)->Get(Name("Parent"))->second->IsNull());
    Obj* b = page->FindObj(Name("B"));
    ASSERT_EQ(b->Size(), 2u);
    EXPECT_TRUE(b->GetAt(0)->IsNull());
    EXPECT_FALSE(b->GetAt(0)->IsIndirect());

    Obj* stream = ImportObj(impl, src->GetObj(5), false);
    ASSERT_TRUE(stream->IsStream());
    EXPECT_EQ(ReadAll(stream->GetDecodedStream()), "Hello");
    EXPECT_TRUE(stream->Resolve(false)->Get(Name("Self"))->second->IsNull());
}

// The list import shares one copy of what the list references and leaves
// skipped values out.
TEST(ObjImport, ListImportWithSkipSet) {
    DocPtr src = OpenBytes(SourceFile());
    DocPtr dest = NewDoc();
    SDFDocImpl& impl = *dest->GetImpl();
    Indirect* holder = SDFDoc::CreateIndirectArray(*src);
    Obj* array = holder->Resolve(false);
    array->PushBack(src->GetObj(6));
    array->PushBack(src->GetObj(4));
    array->PushBack(src->GetObj(6));

    ObjSet skip{src->GetObj(4)};
    const std::vector<Obj*> out = ImportObjs(impl, {holder, src->GetObj(6)}, skip);
    ASSERT_EQ(out.size(), 2u);
    Obj* copy = out[0];
    ASSERT_EQ(copy->Size(), 2u);
    EXPECT_EQ(copy->GetAt(0), out[1]);
    EXPECT_EQ(copy->GetAt(1), out[1]);
    EXPECT_EQ(out[1]->GetDoc(), dest.Get());

    EXPECT_TRUE(ImportObjs(impl, {}, skip).empty());
}

// The map cloner skips a value only inside the container it was registered
// for, or everywhere; a skipped value of the destination is kept as it is.
TEST(ObjImport, MapClonerSkipsPerContainer) {
    DocPtr src = OpenBytes(SourceFile());
    DocPtr dest = NewDoc();
    Indirect* own = SDFDoc::CreateIndirectDict(*dest);
    Obj* page = src->GetObj(3)->Resolve(true);
    Obj* shared = src->GetObj(6);

    ImportObjClonerMap cloner(*dest->GetImpl());
    cloner.SkipIn(page, shared);
    cloner.SkipEverywhere(own);
    std::unique_ptr<Obj> copy(cloner.Clone(nullptr, page));
    cloner.DrainPending();
    EXPECT_EQ(copy->FindObj(Name("A")), nullptr);
    // Inside the array of /B the reference is followed.
    Obj* b = copy->FindObj(Name("B"));
    ASSERT_EQ(b->Size(), 2u);
    EXPECT_EQ(b->GetAt(0)->GetDoc(), dest.Get());
    EXPECT_EQ(cloner.Clone(nullptr, own), own);
    EXPECT_EQ(cloner.Clone(page, shared), nullptr);

    // The handle forwards to the same import.
    Obj* via_handle = dest->ImportObj(src->GetObj(6), true);
    EXPECT_EQ(via_handle->GetDoc(), dest.Get());
    EXPECT_TRUE(SameContent(*via_handle, *shared));
}

TEST(ObjImport, ListErrors) {
    DocPtr src = OpenBytes(SourceFile());
    DocPtr other = OpenBytes(SourceFile());
    DocPtr dest = NewDoc();
    SDFDocImpl& impl = *dest->GetImpl();
    Number loose(1);

    struct Case {
        const char* what;
        std::vector<Obj*> list;
        ObjSet skip;
        const char* message;
        const char* condition;
    } cases[] = {
        {"last null", {src->GetObj(6), nullptr}, {}, "A NULL pointer encountered in the object import list",
         "obj_list.back() != NULL"},
        {"without document", {&loose}, {}, "An import object does not belong to a document", "src_doc != NULL"},
        {"null inside", {nullptr, src->GetObj(6)}, {}, "A NULL pointer encountered in the object import list",
         "*itr != NULL"},
        {"two documents", {other->GetObj(6), src->GetObj(6)}, {}, "All import objects must belong to the same source document",
         "src_doc == (*itr)->GetDoc()"},
        {"skipped as a whole", {src->GetObj(6)}, {src->GetObj(6)}, "Obj is in both Import list and Skip list - cannot proceed.",
         "copy_root_obj"},
    };
    for (const Case& c : cases) {
        const Failure f = FailureOf([&] { ImportObjs(impl, c.list, c.skip); });
        EXPECT_EQ(f.message, c.message) << c.what;
        EXPECT_EQ(f.condition, c.condition) << c.what;
    }
    const Failure f = FailureOf([&] { ImportObj(impl, nullptr); });
    EXPECT_EQ(f.message, "A NULL pointer can't be imported");
    EXPECT_EQ(f.condition, "obj != NULL");
}

// An object stream's Type goes only when the copy could not be read as one.
TEST(ObjImport, ObjectStreamTypeKeptOnlyWhenComplete) {
    PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(3, "<< /Length LEN /Type /ObjStm /N 1 /First 4 >>\nstream\n9 0 true\nendstream");
    pdf.Obj(4, "<< /Length LEN /Type /ObjStm /N 1 >>\nstream\n9 0 true\nendstream");
    DocPtr src = OpenBytes(pdf.Build("/Root 1 0 R"));
    DocPtr dest = NewDoc();
    Obj* complete = ImportObj(*dest->GetImpl(), src->GetObj(3));
    Obj* partial = ImportObj(*dest->GetImpl(), src->GetObj(4));
    ASSERT_NE(complete->FindObj(Name("Type")), nullptr);
    EXPECT_STREQ(complete->FindObj(Name("Type"))->GetName(), "ObjStm");
    EXPECT_EQ(partial->FindObj(Name("Type")), nullptr);
    EXPECT_EQ(partial->FindObj(Name("N"))->GetNumber(), 1.0);
}

// A source object that cannot be read: the import fails with the load's
// report, and every entry it made holds an object and is off the chain.
TEST(ObjImport, LoadFailureLeavesDestinationConsistent) {
    PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(3, "<< /Good 4 0 R /Bad 5 0 R /Also 6 0 R >>");
    pdf.Obj(4, "<< /Fine 1 >>");
    pdf.Obj(5, "<< /Broken 1 >>");
    pdf.Obj(6, "<< /Fine 2 >>");
    // Object 5's header is damaged where the table points at it.
    std::string bytes = pdf.Build("/Root 1 0 R");
    bytes.replace(bytes.find("5 0 obj"), 7, "@@@@@@@");
    DocPtr src = OpenBytes(bytes);
    ASSERT_THROW(src->GetObj(5)->Resolve(true), Common::Exception);

    DocPtr dest = NewDoc();
    const UInt32 before = dest->XRefSize();
    EXPECT_THROW(ImportObj(*dest->GetImpl(), src->GetObj(3)), Common::Exception);
    ASSERT_GT(dest->XRefSize(), before);
    for (UInt32 n = before; n < dest->XRefSize(); ++n) {
        Indirect* entry = dest->GetObj(n);
        EXPECT_EQ(entry->GetOffset(), 0u) << n;
        EXPECT_NE(entry->Resolve(false), nullptr) << n;
    }
}

// Direct nesting is bounded; references are not followed recursively, so a
// long chain of them is no deeper than one.
TEST(ObjImport, NestingBoundedAndReferenceChainsFlat) {
    DocPtr src = NewDoc();
    Indirect* top = SDFDoc::CreateIndirectArray(*src);
    Obj* level = top->Resolve(false);
    bool built = true;
    try {
        for (UInt32 i = 0; i < kMaxNestingDepth + 5; ++i) level = static_cast<Obj*>(PushBackArray(*level));
    } catch (const Common::Exception&) {
        built = false;  // the containers refuse it first: nothing to import
    }
    DocPtr dest = NewDoc();
    if (built) {
        const Failure f = FailureOf([&] { ImportObj(*dest->GetImpl(), top); });
        EXPECT_EQ(f.message, "Exceeds maximum nesting level");
    }

    Indirect* head = SDFDoc::CreateIndirectArray(*src);
    Indirect* link = head;
    for (int i = 0; i < 5000; ++i) {
        Indirect* next = SDFDoc::CreateIndirectArray(*src);
        link->Resolve(false)->PushBack(next);
        link = next;
    }
    link->Resolve(false)->PushBack(head);  // and round to the start
    Obj* copy = ImportObj(*dest->GetImpl(), head);
    Obj* at = copy;
    for (int i = 0; i <= 5000; ++i) {
        ASSERT_EQ(at->Size(), 1u);
        ASSERT_EQ(at->GetDoc(), dest.Get());
        at = at->GetAt(0);
    }
    EXPECT_EQ(at, copy);
}

const char kContent[] = "48656C6C6F>";

// A stream of an encrypted file arrives decrypted but still encoded.
TEST(ObjImport, EncryptedSourceStreamDecryptedStillEncoded) {
    SDFDoc scratch;
    DefaultSecurityHandler handler(SecHdlrInfo{3, 2, 128}, "Standard");
    handler.SetUserPassword(UString::FromStdStringUtf8(""));
    handler.SetOwnerPassword(UString::FromStdStringUtf8("owner"));
    handler.SetChanged(true);
    Obj* encrypt = handler.BuildEncryptDict(scratch)->Resolve(false);
    Obj* ids = scratch.GetTrailer()->FindObj(Name("ID"));
    ByteBuffer content;
    content.AssignBytes(reinterpret_cast<const UInt8*>(kContent), static_cast<UInt32>(std::strlen(kContent)));
    handler.EncryptStringInPlace(content, 5, 0);

    auto written = [](const Obj& obj) {
        Filters::testing::StringSink sink(64);
        Filters::FilterWriter writer(&sink);
        obj.Write(writer, nullptr);
        writer.Flush();
        return sink.m_out;
    };
    PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(5, "<< /Length LEN /Filter /ASCIIHexDecode /DecodeParms << /X 1 >> >>\nstream\n" +
                   std::string(reinterpret_cast<const char*>(content.data()), content.size()) + "\nendstream");
    pdf.Obj(9, written(*encrypt));
    DocPtr src = OpenBytes(pdf.Build("/Root 1 0 R /Encrypt 9 0 R /ID " + written(*ids)));
    ASSERT_TRUE(src->IsAuthorized());

    DocPtr dest = NewDoc();
    Obj* stream = ImportObj(*dest->GetImpl(), src->GetObj(5));
    EXPECT_EQ(ReadAll(stream->GetRawStream(false)), kContent);
    EXPECT_EQ(ReadAll(stream->GetDecodedStream()), "Hello");
    EXPECT_STREQ(stream->FindObj(Name("Filter"))->GetName(), "ASCIIHexDecode");
    EXPECT_EQ(stream->FindObj(Name("DecodeParms"))->FindObj(Name("X"))->GetNumber(), 1.0);
    EXPECT_EQ(stream->FindObj(Name("Length"))->GetNumber(), static_cast<double>(std::strlen(kContent)));
}

// The name tree a merge puts entries into, made as far as the document
// lacks it; what is there and usable stays. Every answer takes a new entry
// and still finds what it held.
TEST(NameTreeForMerge, MadeAsFarAsMissing) {
    struct Case {
        const char* what;
        std::string names;  // the catalog's "Names" entry
        std::string tree;   // object 5; empty: null
        bool tree_kept;
        bool names_kept;
    };
    const Case cases[] = {
        {"no catalog", "", "", false, false},
        {"catalog without Names", "/Pages 2 0 R", "", false, false},
        {"Names not a dictionary", "/Names 7", "", false, false},
        {"direct Names without the key", "/Names << /Dests 4 0 R >>", "", false, true},
        {"key not a dictionary", "/Names << /JavaScript (x) >>", "", false, true},
        {"key refers to a free entry", "/Names << /JavaScript 9 0 R >>", "", false, true},
        {"empty tree dictionary", "/Names 3 0 R", "<< >>", true, true},
        {"tree with Names", "/Names 3 0 R", "<< /Names [(a) 4 0 R] >>", true, true},
        {"tree with Kids", "/Names 3 0 R", "<< /Kids [6 0 R] >>", true, true},
        {"Kids not an array", "/Names 3 0 R", "<< /Kids 4 >>", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocPtr doc = NewDoc();
        if (std::string(c.what) != "no catalog") {
            PdfFixture pdf;
            pdf.Obj(1, "<< /Type /Catalog " + c.names + " >>");
            pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
            pdf.Obj(3, "<< /JavaScript 5 0 R >>");
            pdf.Obj(4, "<< /S /JavaScript /JS (1) >>");
            pdf.Obj(5, c.tree.empty() ? "null" : c.tree);
            pdf.Obj(6, "<< /Names [(m) 4 0 R] /Limits [(m) (m)] >>");
            doc = OpenBytes(pdf.Build("/Root 1 0 R"));
        }
        Obj* names_before = c.names_kept ? doc->GetRoot()->FindObj(Name("Names")) : nullptr;
        Obj* tree = doc->GetOrCreateNameTree("JavaScript");
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(tree->IsDict());
        Obj* root = doc->GetTrailer()->FindObj(Name("Root"));
        ASSERT_TRUE(root && root->IsIndirect());
        EXPECT_STREQ(root->FindObj(Name("Type"))->GetName(), "Catalog");
        Obj* names = root->FindObj(Name("Names"));
        ASSERT_TRUE(names && names->IsDict());
        if (c.names_kept) {
            EXPECT_EQ(names, names_before);
        } else {
            EXPECT_TRUE(names->IsIndirect());
        }
        EXPECT_EQ(names->FindObj(Name("JavaScript")), tree);
        EXPECT_TRUE(tree->IsIndirect());
        if (c.tree_kept) {
            EXPECT_EQ(tree->GetObjNum(), 5u);
        } else {
            EXPECT_NE(tree->GetObjNum(), 5u);
            ASSERT_NE(tree->FindObj(Name("Names")), nullptr);
            EXPECT_EQ(tree->FindObj(Name("Names"))->Size(), 0u);
        }
        Obj* kids = tree->FindObj(Name("Kids"));
        EXPECT_EQ(tree->FindObj(Name("Names")) != nullptr, !(kids && kids->IsArray())) << "Names only without Kids";
        EXPECT_EQ(doc->GetOrCreateNameTree("JavaScript"), tree) << "a second call changes nothing";

        if (kids && !kids->IsArray()) continue;  // the tree walk refuses such Kids
        NNTreeIterator::PutNode(tree, "new", SDFDoc::CreateIndirectDict(*doc));
        EXPECT_FALSE(NNTreeIterator::FindImplNames(tree, "new").IsEnd());
        if (c.tree.find("(a)") != std::string::npos) EXPECT_FALSE(NNTreeIterator::FindImplNames(tree, "a").IsEnd());
        if (kids && kids->IsArray()) EXPECT_FALSE(NNTreeIterator::FindImplNames(tree, "m").IsEnd());
    }
}

TEST(NameTreeForMerge, CatalogOfAnotherKindFails) {
    PdfFixture pdf;
    pdf.Obj(1, "[/Catalog]");
    DocPtr doc = OpenBytes(pdf.Build("/Root 1 0 R"));
    EXPECT_THROW(doc->GetOrCreateNameTree("JavaScript"), Common::Exception);
    EXPECT_TRUE(doc->GetObj(1)->IsArray());
}

}  // namespace
}  // namespace kzr::SDF
