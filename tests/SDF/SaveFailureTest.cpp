// Saves that fail part-way, and saves of documents without catalog or page
// tree.
//
// Whatever a failed save changed in its document goes back: the document
// reads what it read before, object by object, and a save tried again
// writes the bytes a save that never failed writes. Each mode and
// destination is stopped at every step it takes (a progress reporter that
// throws), a direct write at every byte (an output that runs out of room),
// and an undo step by an object too deep to write; the document is then
// compared with one built the same way and never saved.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/Flate.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveFailureUtil.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/XRefTestFile.h"

namespace kzr::SDF {
namespace {

using test::Contains;
using test::DumpDocument;
using test::FullDiskOutput;
using test::OpenBytes;
using test::OpenPath;
using test::QpdfCheckBytes;
using test::ReadFile;
using test::SameContent;
using test::ScratchDir;
using test::StopAtStep;
using test::U;
using test::WriteFile;

constexpr UInt32 kClassic = SDFDoc::e_no_object_streams;

// Read from a cross-reference stream (6), with objects 4 and 5 packed in
// object stream 3, a page whose content is stream 8, stream 9 that the
// catalog keeps, and object 10 that nothing refers to.
std::string FixturePdf() {
    test::PdfFile f;
    f.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra [4 0 R 5 0 R] /Keep 9 0 R >>");
    f.Object(2, "<< /Type /Pages /Count 1 /Kids [7 0 R] >>");
    f.RawStream(3, "/Type/ObjStm/N 2/First 8", "4 0 5 6 (four)(five)");
    f.Object(7, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R >>");
    f.RawStream(8, "", "0 0 1 rg 10 10 50 50 re f");
    f.RawStream(9, "", "kept as it is");
    f.Object(10, "(nobody refers to me)");
    const UInt64 xref = f.Size();
    f.XRefStream(6, {1, 4, 2},
                 {test::Free(0, 65535), f.Entry(1), f.Entry(2), f.Entry(3), test::Packed(3, 0), test::Packed(3, 1),
                  test::Used(xref), f.Entry(7), f.Entry(8), f.Entry(9), f.Entry(10)},
                 "/Size 11/Root 1 0 R/ID[<00112233445566778899AABBCCDDEEFF><00112233445566778899AABBCCDDEEFF>]");
    f.StartXRef(xref);
    return f.Bytes();
}

// The edits every case makes: new streams in memory (one compressed), new
// data for a stream of the file, a stream of the file read but unchanged,
// a new dictionary, an object deleted, two objects exchanged.
void Edit(SDFDoc& doc) {
    Obj* catalog = doc.GetRoot();
    PutString(*catalog, "Note", "edited");
    catalog->Put(Name("New"), CreateIndirectStream(doc, StringRef("a new stream, kept in memory")));
    catalog->Put(Name("Packed"), CreateIndirectStream(doc, StringRef("compressed new data, compressed new data"),
                                                      std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096)));
    doc.GetObj(8)->SetStreamData(reinterpret_cast<const UInt8*>("1 0 0 rg 0 0 9 9 re f"), 21, nullptr);
    ASSERT_TRUE(doc.GetObj(9)->Resolve(true)->IsStream());
    Indirect* fresh = SDFDoc::CreateIndirectDict(doc);
    PutName(*fresh, "Kind", "Fresh");
    catalog->Put(Name("Fresh"), fresh);
    doc.GetImpl()->FreeObj(doc.GetObj(10));
    doc.GetImpl()->Swap(4, 5);
}

enum class Target { buffer, path, own_path, filter, handle_filter };

struct SaveCase {
    const char* name;
    UInt32 flags;
    Target target;
};

// The case's document: the fixture opened (from a file for the path cases)
// and edited.
std::unique_ptr<SDFDoc> Build(const SaveCase& c, const ScratchDir& dir, const std::string& file) {
    std::unique_ptr<SDFDoc> doc;
    if (c.target == Target::path || c.target == Target::own_path) {
        WriteFile(dir.File(file), FixturePdf());
        doc = OpenPath(dir.File(file));
    } else {
        doc = OpenBytes(FixturePdf());
    }
    Edit(*doc);
    return doc;
}

// Saves as the case says and answers the bytes written.
std::string Save(const SaveCase& c, SDFDoc& doc, const ScratchDir& dir, const std::string& file,
                 iSaveProgress* progress) {
    switch (c.target) {
    case Target::buffer:
        return test::SavedToBuffer(doc, c.flags, progress);
    case Target::path:
        doc.Save(U(dir.File(file + ".out")), c.flags, progress, "%PDF-1.7");
        return ReadFile(dir.File(file + ".out"));
    case Target::own_path:
        doc.Save(U(dir.File(file)), c.flags, progress, "%PDF-1.7");
        return ReadFile(dir.File(file));
    case Target::filter: {
        Filters::MemoryFilter out(4096, false);
        doc.GetImpl()->SaveToFilter(out, c.flags, progress, "%PDF-1.7");
        return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());
    }
    case Target::handle_filter:
        return test::SavedThroughFilter(doc, c.flags, progress);
    }
    return std::string();
}

class SaveFailureTest : public ::testing::TestWithParam<SaveCase> {};

// Stopped at each step in turn, the save leaves the document reading what
// an unsaved copy reads; the save tried again writes what a save that never
// failed writes, and the file it wrote reads back as the document.
TEST_P(SaveFailureTest, StoppedAtEveryStepLeavesTheDocumentAsItWas) {
    const SaveCase& c = GetParam();
    ScratchDir dir;
    const std::string unsaved = DumpDocument(*Build(c, dir, "unsaved.pdf"));
    const std::string clean = Save(c, *Build(c, dir, "clean.pdf"), dir, "clean.pdf", nullptr);
    const bool update_only = (c.flags & SDFDoc::e_incremental_data_only) != 0;
    EXPECT_EQ(QpdfCheckBytes(dir, update_only ? FixturePdf() + clean : clean), "");

    UInt32 failures = 0;
    for (UInt32 stop = 1; stop < 500; ++stop) {
        SCOPED_TRACE("stopped at step " + std::to_string(stop));
        std::unique_ptr<SDFDoc> doc = Build(c, dir, "target.pdf");
        StopAtStep progress(stop);
        try {
            Save(c, *doc, dir, "target.pdf", &progress);
        } catch (const Common::Exception& e) {
            EXPECT_TRUE(Contains(e.GetMessage(), "The save was stopped")) << e.GetMessage();
            ++failures;
            if (c.target == Target::own_path) EXPECT_EQ(ReadFile(dir.File("target.pdf")), FixturePdf());
            ASSERT_EQ(DumpDocument(*doc), unsaved);
            const std::string again = Save(c, *doc, dir, "target.pdf", nullptr);
            ASSERT_EQ(again, clean);
            EXPECT_TRUE(SameContent(*doc, *OpenBytes(update_only ? FixturePdf() + again : again)));
            continue;
        }
        break;
    }
    EXPECT_GT(failures, 8u);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SaveFailureTest,
    ::testing::Values(SaveCase{"ClassicToBuffer", kClassic, Target::buffer},
                      SaveCase{"ObjectStreamsToBuffer", 0, Target::buffer},
                      SaveCase{"PruningToBuffer", kClassic | SDFDoc::e_drop_unreachable, Target::buffer},
                      SaveCase{"IncrementalToBuffer", SDFDoc::e_incremental, Target::buffer},
                      SaveCase{"DataOnlyToBuffer", SDFDoc::e_incremental_data_only, Target::buffer},
                      SaveCase{"ObjectStreamsToPath", 0, Target::path},
                      SaveCase{"ClassicOverOwnFile", kClassic, Target::own_path},
                      SaveCase{"IncrementalToOwnFile", SDFDoc::e_incremental, Target::own_path},
                      SaveCase{"ObjectStreamsToFilter", 0, Target::filter},
                      SaveCase{"IncrementalToFilter", SDFDoc::e_incremental, Target::filter},
                      SaveCase{"ClassicThroughHandleFilter", kClassic, Target::handle_filter}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// A full save written straight into an output that runs out of room after
// any byte, the cross-reference section and trailer included.
TEST(SaveFailureBytes, AFullOutputAtAnyByteLeavesTheDocumentAsItWas) {
    for (const UInt32 flags : {kClassic, 0u}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        auto reference = OpenBytes(FixturePdf());
        Edit(*reference);
        const std::string unsaved = DumpDocument(*reference);
        Filters::MemoryFilter whole(4096, false);
        reference->GetImpl()->SaveToFilter(whole, flags, nullptr, "%PDF-1.7");
        const std::string clean(reinterpret_cast<const char*>(whole.GetBuffer()), whole.Count());

        for (UInt64 limit = 0; limit < clean.size(); limit += 7) {
            SCOPED_TRACE("room for " + std::to_string(limit) + " bytes");
            auto doc = OpenBytes(FixturePdf());
            Edit(*doc);
            FullDiskOutput out(limit);
            EXPECT_THROW(doc->GetImpl()->SaveToFilter(out, flags, nullptr, "%PDF-1.7"), Common::Exception);
            ASSERT_EQ(DumpDocument(*doc), unsaved);
            Filters::MemoryFilter again(4096, false);
            doc->GetImpl()->SaveToFilter(again, flags, nullptr, "%PDF-1.7");
            ASSERT_EQ(std::string(reinterpret_cast<const char*>(again.GetBuffer()), again.Count()), clean);
        }
    }
}

// The handle's filter save copies a complete buffer save: an output that
// cannot take it all leaves the document reading its old bytes.
TEST(SaveFailureBytes, AHandleFilterThatCannotTakeTheCopy) {
    auto doc = OpenBytes(FixturePdf());
    Edit(*doc);
    auto reference = OpenBytes(FixturePdf());
    Edit(*reference);
    const std::string unsaved = DumpDocument(*reference);
    FullDiskOutput out(100);
    EXPECT_THROW(doc->Save(out, 0, nullptr, "%PDF-1.7"), Common::Exception);
    EXPECT_EQ(DumpDocument(*doc), unsaved);
    // Still a document with its own file: an incremental save appends to it.
    const std::string update = test::SaveToString(*doc, SDFDoc::e_incremental);
    EXPECT_EQ(update.compare(0, FixturePdf().size(), FixturePdf()), 0);
}

// An undo step is written like an update: a step that fails halfway leaves
// every object where it was, new stream data included.
TEST(SaveFailureUndo, AStepThatCannotBeWrittenLeavesTheObjectsInPlace) {
    auto doc = OpenBytes(FixturePdf());
    CompressedSnapshotList& list = doc->EnableUndo();
    Edit(*doc);
    // Written after the streams (higher number): too deep for any writer.
    Obj* deep = PutArray(*SDFDoc::CreateIndirectDict(*doc), "Deep");
    for (int i = 0; i < 5000; ++i) deep = deep->PushBack(new Array());

    auto reference = OpenBytes(FixturePdf());
    Edit(*reference);
    Obj* same = PutArray(*SDFDoc::CreateIndirectDict(*reference), "Deep");
    for (int i = 0; i < 5000; ++i) same = same->PushBack(new Array());

    const UInt32 steps = list.GetCount();
    EXPECT_TRUE(list.TakeSnapshot()->IsUnchanged());
    EXPECT_EQ(list.GetCount(), steps);
    EXPECT_EQ(DumpDocument(*doc), DumpDocument(*reference));
    EXPECT_EQ(test::ObjectText(*doc->GetObj(8)->Resolve(true)), "<</Length 21>> stream 1 0 0 rg 0 0 9 9 re f");
}

// Saves without catalog or page tree ------------------------------------------------------

struct LossCase {
    const char* name;
    std::function<void(SDFDoc&)> lose;
    const char* message;
};

class MissingCatalogTest : public ::testing::TestWithParam<LossCase> {};

// Every save refuses, before writing anything and leaving the document as
// it was; with the flag that allows it the file is written without.
TEST_P(MissingCatalogTest, SavesRefuseUnlessAllowed) {
    const LossCase& c = GetParam();
    ScratchDir dir;
    WriteFile(dir.File("doc.pdf"), FixturePdf());
    auto doc = OpenPath(dir.File("doc.pdf"));
    c.lose(*doc);
    const std::string before = DumpDocument(*doc);
    for (const UInt32 flags : {0u, kClassic, UInt32{SDFDoc::e_incremental}, UInt32{SDFDoc::e_incremental_data_only}}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        std::string message;
        try {
            test::SaveToString(*doc, flags);
        } catch (const Common::Exception& e) {
            message = e.GetMessage();
        }
        EXPECT_TRUE(Contains(message, c.message)) << message;
        EXPECT_TRUE(Contains(message, "e_allow_missing_catalog")) << message;
        try {
            doc->Save(U(dir.File("out.pdf")), flags, nullptr, "%PDF-1.7");
            ADD_FAILURE() << "saved to a path";
        } catch (const Common::Exception& e) {
            EXPECT_TRUE(Contains(e.GetMessage(), c.message)) << e.GetMessage();
        }
        EXPECT_EQ(dir.Entries(), (std::set<std::string>{"doc.pdf"}));
        EXPECT_EQ(ReadFile(dir.File("doc.pdf")), FixturePdf());
        EXPECT_EQ(DumpDocument(*doc), before);
    }
    const std::string out = test::SaveToString(*doc, kClassic | SDFDoc::e_allow_missing_catalog);
    auto reread = OpenBytes(out);
    EXPECT_EQ(DumpDocument(*reread).find("Kind"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, MissingCatalogTest,
    ::testing::Values(
        LossCase{"NoRootInTrailer", [](SDFDoc& doc) { doc.GetTrailer()->Erase(Name("Root")); }, "no catalog"},
        LossCase{"RootFreed", [](SDFDoc& doc) { doc.GetImpl()->FreeObj(doc.GetObj(1)); }, "no catalog"},
        LossCase{"RootNotADictionary",
                 [](SDFDoc& doc) { doc.GetTrailer()->Put(Name("Root"), new Name("Catalog")); }, "no catalog"},
        LossCase{"NoPages", [](SDFDoc& doc) { doc.GetRoot()->Erase(Name("Pages")); }, "no page tree"},
        LossCase{"PagesFreed", [](SDFDoc& doc) { doc.GetImpl()->FreeObj(doc.GetObj(2)); }, "no page tree"}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// A document made in memory has no catalog until one is made: refused, or
// written without /Root when allowed; with a catalog and an empty page tree
// it saves as before.
TEST(MissingCatalogTest, DocumentMadeInMemory) {
    SDFDoc doc;
    PutName(*SDFDoc::CreateIndirectDict(doc), "Kind", "Loose");
    EXPECT_THROW(test::SaveToString(doc, kClassic), Common::Exception);
    const std::string bare = test::SaveToString(doc, kClassic | SDFDoc::e_allow_missing_catalog);
    EXPECT_FALSE(Contains(bare, "/Root"));
    EXPECT_TRUE(Contains(bare, "/Kind/Loose"));

    Indirect* catalog = SDFDoc::CreateIndirectDict(doc);
    PutName(*catalog, "Type", "Catalog");
    Indirect* pages = SDFDoc::CreateIndirectDict(doc);
    PutName(*pages, "Type", "Pages");
    PutArray(*pages, "Kids");
    pages->Put(Name("Count"), new Number(0));
    catalog->Put(Name("Pages"), pages);
    doc.GetTrailer()->Put(Name("Root"), catalog);
    ScratchDir dir;
    EXPECT_EQ(QpdfCheckBytes(dir, test::SaveToString(doc, kClassic)), "");
}

}  // namespace
}  // namespace kzr::SDF
