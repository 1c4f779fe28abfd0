// Incremental saves: when a request is honoured, turned into a full save or
// refused; update sections appended behind the unchanged bytes (to the
// document's own file, to another path, to memory), chained by "Prev";
// nothing written when nothing changed; a grown file cut back; a failure
// halfway through an append leaving the file as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "CorpusManifest.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/SecurityHandler.h"
#include "SDF/StdSecurityHandler.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::SDF {
namespace {

using test::Contains;
using test::OpenBytes;
using test::OpenPath;
using test::QpdfCheck;
using test::QpdfCheckBytes;
using test::ReadFile;
using test::SameContent;
using test::SaveToString;
using test::ScratchDir;
using test::U;
using test::WriteFile;

// Both flags ask for an update section. The first puts out the earlier bytes with the update
// behind them, the second the update alone.
constexpr UInt32 kIncr = SDFDoc::e_incremental;
constexpr UInt32 kDataOnly = SDFDoc::e_incremental_data_only;

// Objects 1 to 9: catalog, pages, a page and six plain objects the catalog
// lists, so that edits can make any run of entries dirty.
std::string TablePdf(const std::string& before_header = std::string()) {
    testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R /List [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    for (unsigned n = 4; n <= 9; ++n) pdf.Obj(n, "(object " + std::to_string(n) + ")");
    // The table is built before the extra bytes are joined on, so its offsets count from the
    // header and not from the first byte of the result.
    return before_header + pdf.Build("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                                     "<00112233445566778899AABBCCDDEEFF>]");
}

// Changes the value in place, which makes the object's entry one that the next update has to list.
void Edit(SDFDoc& doc, UInt32 num, const char* text) { doc.GetObj(num)->SetString(U(text)); }

std::string MessageOf(SDFDoc& doc, UInt32 flags) {
    // Stays true unless the save returns normally. This keeps a save that succeeds apart from one
    // whose message happens to be empty.
    bool threw = true;
    const std::string message = support::MessageOf([&] {
        SaveToString(doc, flags);
        threw = false;
    });
    return threw ? message : "no exception";
}

// "startxref" value of the last section.
UInt64 LastStartXRef(const std::string& bytes) {
    // Searches from the end because each update adds its own "startxref". The 10 skips the nine
    // letters and one line end character; the conversion then stops at the first byte that is no
    // digit.
    const std::size_t at = bytes.rfind("startxref");
    return std::stoull(bytes.substr(at + 10));
}

// When a request is honoured ---------------------------------------------------------------

TEST(IncrementalSaveTest, DocumentMadeInMemoryIsSavedWhole) {
    SDFDoc doc;
    Indirect* catalog = SDFDoc::CreateIndirectDict(doc);
    PutName(*catalog, "Type", "Catalog");
    Indirect* pages = SDFDoc::CreateIndirectDict(doc);
    PutName(*pages, "Type", "Pages");
    PutArray(*pages, "Kids");
    PutNumberByName(*pages, "Count", 0);
    catalog->Put(Name("Pages"), pages);
    doc.GetTrailer()->Put(Name("Root"), catalog);
    // There are no earlier bytes to append to, so the request ends in a full save, recognised by
    // the header at the front and the absence of "/Prev".
    const std::string out = SaveToString(doc, kIncr | SDFDoc::e_no_object_streams);
    EXPECT_EQ(out.compare(0, 8, "%PDF-1.7"), 0);
    EXPECT_FALSE(Contains(out, "/Prev"));
    auto reopened = OpenBytes(out);
    EXPECT_FALSE(reopened->HasRepairedXRef());
}

TEST(IncrementalSaveTest, RefusedRequestsNameTheirReason) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*set_up)(SDFDocImpl&);
        UInt32 flags;
        const char* message;
    };
    const Case cases[] = {
        {"admin-undo-own mode", [](SDFDocImpl& d) { d.m_save.m_collab_mode = 2; }, kIncr,
         "Incremental save is not supported in admin-undo-own collaboration mode"},
        {"admin-undo-own mode, data only", [](SDFDocImpl& d) { d.m_save.m_collab_mode = 2; }, kDataOnly,
         "Incremental save is not supported in admin-undo-own collaboration mode"},
        {"repaired table", [](SDFDocImpl& d) { d.m_repair.m_repaired = true; }, kIncr,
         "Can not perform an incremental save on a document with a repaired XRef table. See HasRepairedXRef()\n"},
    };
    for (const Case& c : cases) {
        auto doc = OpenBytes(TablePdf());
        Edit(*doc, 4, "edited");
        // The state is set after opening and editing, so the document has a change to save and the
        // refusal comes from this state alone.
        c.set_up(*doc->GetImpl());
        EXPECT_TRUE(Contains(MessageOf(*doc, c.flags), c.message)) << c.what;
    }
}

TEST(IncrementalSaveTest, ChangedSecurityForcesFullSave) {
    const std::filesystem::path corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const std::string source = (corpus / "qpdf/encrypted-positive-P.pdf").string();
    const std::string input = ReadFile(source);
    {
        // The handler removed: the file no longer reads as written.
        auto doc = OpenBytes(input);
        ASSERT_TRUE(doc->GetImpl()->m_security.m_std_sec_hdlr);
        doc->GetImpl()->m_security.m_std_sec_hdlr.reset();
        EXPECT_TRUE(doc->GetImpl()->NeedsFullSave());
        // A full save cannot be delivered as an update alone, so this request is refused, while
        // the plain incremental one below is quietly turned into a full save.
        EXPECT_EQ(MessageOf(*doc, kDataOnly), "Full save required -- can't save incremental data only");
        const std::string out = SaveToString(*doc, kIncr | SDFDoc::e_no_object_streams);
        // The output does not begin with the old bytes, so the file was written anew. With the
        // handler gone it is no longer encrypted either.
        EXPECT_NE(out.compare(0, input.size(), input), 0);
        EXPECT_FALSE(Contains(out, "/Encrypt"));
        // The save settles the matter: the document now agrees with the bytes it was written to,
        // and later saves may be incremental again.
        EXPECT_FALSE(doc->GetImpl()->NeedsFullSave());
    }
    {
        // The handler marked changed.
        auto doc = OpenBytes(input);
        // The handler stays in place but no longer matches the file. Bytes written under the old
        // settings cannot be kept, so the result must have no link to an earlier section.
        doc->GetImpl()->m_security.m_std_sec_hdlr->SetChanged(true);
        const std::string out = SaveToString(*doc, kIncr | SDFDoc::e_no_object_streams);
        EXPECT_FALSE(Contains(out, "/Prev"));
        ScratchDir dir;
        EXPECT_EQ(QpdfCheckBytes(dir, out), "");
    }
}

TEST(IncrementalSaveTest, RedactionMarkDecidesBetweenFullSaveAndRefusal) {
    struct Case {
        const char* what;
        // Selects the encrypted input, whose security handler has not been changed. That is the
        // case in which the mark leads to a refusal and not to a full save.
        bool with_handler;
        UInt32 flags;
        bool refused;
        // Tells whether the full save also frees objects that nothing refers to. That happens when
        // another flag remains beside the incremental one, and does not when it stands alone.
        bool pruned;
    };
    const Case cases[] = {
        {"incremental, other flags left", false, kIncr | SDFDoc::e_no_object_streams, false, true},
        {"incremental alone", false, kIncr, false, false},
        {"handler unchanged", true, kIncr, true, false},
    };
    const std::filesystem::path corpus = kzr::test::CorpusDir();
    for (const Case& c : cases) {
        std::string input = TablePdf();
        if (c.with_handler) {
            // Passes over this one row, so the rows that need no corpus file still run.
            if (corpus.empty()) continue;
            input = ReadFile((corpus / "qpdf/encrypted-positive-P.pdf").string());
        }
        auto doc = OpenBytes(input);
        SDFDocImpl& impl = *doc->GetImpl();
        // Nothing refers to this dictionary, which makes it the object a pruning save frees. Its
        // number is kept to look the entry up after the save.
        const UInt32 orphan = SDFDoc::CreateIndirectDict(*doc)->GetObjNum();
        impl.m_private = std::make_unique<Dict>();
        PutBool(*impl.m_private, "KZR_REDACTED", true);
        if (c.refused) {
            EXPECT_EQ(MessageOf(*doc, c.flags), "Cannot perform an incremental save on a redacted file") << c.what;
            continue;
        }
        const std::string out = SaveToString(*doc, c.flags);
        EXPECT_FALSE(Contains(out, "/Prev")) << c.what;
        EXPECT_EQ(doc->GetObj(orphan)->IsFree(), c.pruned) << c.what;
        // A finished save takes the mark away, so it does not decide about the next one.
        EXPECT_FALSE(impl.m_private->FindObj(Name("KZR_REDACTED"))) << c.what;
    }
}

// Update sections -------------------------------------------------------------------------

TEST(IncrementalSaveTest, UpdateListsRunsOfDirtyEntries) {
    const std::string input = TablePdf();
    auto doc = OpenBytes(input);
    // Objects 4 and 5 are neighbours and 9 stands apart, so the table needs two runs: "4 2" and "9
    // 1".
    Edit(*doc, 4, "four");
    Edit(*doc, 5, "five");
    Edit(*doc, 9, "nine");
    const std::string out = SaveToString(*doc, kIncr);
    ASSERT_EQ(out.compare(0, input.size(), input), 0);
    const std::string update = out.substr(input.size());
    // The first match is the table itself, since "startxref" comes after it.
    const std::size_t xref = update.find("xref\r");
    ASSERT_NE(xref, std::string::npos);
    const std::string rows = update.substr(xref + 5);
    EXPECT_EQ(rows.compare(0, 4, "4 2\r"), 0);
    // A table row is 20 bytes. The first run takes 4 bytes of heading and 2 rows, so the next
    // heading starts at 44; that one with its single row ends at 68, where the trailer begins.
    EXPECT_EQ(rows.compare(44, 4, "9 1\r"), 0);
    EXPECT_EQ(rows.compare(68, 8, "trailer\r"), 0);
    EXPECT_EQ(update.front(), '\n');
    EXPECT_TRUE(Contains(update, "/Prev " + std::to_string(LastStartXRef(input))));
    // The offset counts from the start of the whole output, so the length of the old bytes is
    // added to the position within the update.
    EXPECT_EQ(LastStartXRef(out), input.size() + xref);
    // The line end in front of the number keeps a longer number ending in 4 from matching. Either
    // character will do, because the object may directly follow the line feed that opens the
    // update.
    EXPECT_TRUE(Contains(update, "\r4 0 obj\r(four)\rendobj\r") || Contains(update, "\n4 0 obj\r(four)\rendobj\r"));
    EXPECT_FALSE(Contains(update, "6 0 obj"));

    ScratchDir dir;
    EXPECT_EQ(QpdfCheckBytes(dir, out), "");
    auto reopened = OpenBytes(out);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

TEST(IncrementalSaveTest, UpdateOffsetsCountFromTheHeader) {
    const std::string junk = "junk before the header\n";
    const std::string input = TablePdf(junk);
    auto doc = OpenBytes(input);
    // A repaired table would make the incremental save below fail for another reason.
    ASSERT_FALSE(doc->HasRepairedXRef());
    Edit(*doc, 7, "seven");
    const std::string out = SaveToString(*doc, kIncr);
    // Searching from the end finds the object in the update and not the one in the original bytes.
    const std::size_t at = out.rfind("7 0 obj\r");
    char row[24];
    // The position counts from the first byte of the output, so the 23 bytes before the header are
    // taken off. The row is ten digits, a space, five digits, a space, the letter and two line end
    // characters: 20 bytes, which fit the buffer with the terminator.
    std::snprintf(row, sizeof row, "%010zu 00000 n\r\n", at - junk.size());
    EXPECT_TRUE(Contains(out.substr(input.size()), row));
    auto reopened = OpenBytes(out);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_EQ(reopened->GetObj(7)->Resolve(true)->GetAsPDFText(), "seven");
}

TEST(IncrementalSaveTest, UpdateAfterFullSaveCountsFromTheNewFile) {
    // The full save drops the bytes before the header: a later update must
    // not take them off its offsets any more.
    auto doc = OpenBytes(TablePdf("junk before the header\n"));
    Edit(*doc, 4, "four");
    const std::string full = SaveToString(*doc, SDFDoc::e_no_object_streams);
    // The count of bytes before the header is back to zero. If it were kept, the offsets of the
    // next update would be too small by that amount.
    EXPECT_EQ(doc->GetImpl()->m_xref.m_section_info, 0u);
    Edit(*doc, 6, "six");
    const std::string out = SaveToString(*doc, kIncr);
    // The update goes behind the bytes of the full save, not behind the input the document was
    // opened from.
    ASSERT_EQ(out.compare(0, full.size(), full), 0);
    auto reopened = OpenBytes(out);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

TEST(IncrementalSaveTest, TrailerOnlyUpdateStartsOnItsOwnLine) {
    std::string input = TablePdf();
    input.pop_back();  // the file ends right after "%%EOF"
    auto doc = OpenBytes(input);
    // No object is changed, just the trailer, and this alone must be enough to produce an update.
    PutName(*doc->GetTrailer(), "Marker", "Yes");
    const std::string out = SaveToString(*doc, kIncr);
    ASSERT_EQ(out.compare(0, input.size(), input), 0);
    // The source has no line end of its own, so without this byte the update would run on from
    // "%%EOF" on the same line.
    EXPECT_EQ(out[input.size()], '\n');
    ScratchDir dir;
    EXPECT_EQ(QpdfCheckBytes(dir, out), "");
    auto reopened = OpenBytes(out);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_STREQ(reopened->GetTrailer()->FindObj(Name("Marker"))->GetName(), "Yes");
}

TEST(IncrementalSaveTest, UpdateKeptInTemporaryFileWhenCachingOnDisk) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    const std::string input = TablePdf();
    WriteFile(path, input);
    auto doc = OpenPath(path);
    // Switched on before the save, so the update takes the route through a temporary file. The
    // result must be the same as without it: old bytes first, then the changed object.
    doc->GetImpl()->m_save.m_disk_caching = true;
    Edit(*doc, 9, "nine");
    doc->Save(U(path), kIncr, nullptr, "%PDF-1.7");
    const std::string out = ReadFile(path);
    EXPECT_EQ(out.compare(0, input.size(), input), 0);
    EXPECT_TRUE(Contains(out.substr(input.size()), "(nine)"));
    EXPECT_EQ(QpdfCheck(path), "");
}

TEST(IncrementalSaveTest, NothingChangedWritesNothingNew) {
    const std::string input = TablePdf();
    auto doc = OpenBytes(input);
    // The caller still gets a complete file, just without a new section.
    EXPECT_EQ(SaveToString(*doc, kIncr), input);

    ScratchDir dir;
    const std::string own = dir.File("own.pdf");
    WriteFile(own, input);
    auto from_file = OpenPath(own);
    // Saving onto the document's own file must leave it byte for byte the same, with no empty
    // update added.
    from_file->Save(U(own), kIncr, nullptr, "%PDF-1.7");
    EXPECT_EQ(ReadFile(own), input);
    // A different path does get written, as a plain copy of the source.
    from_file->Save(U(dir.File("other.pdf")), kIncr, nullptr, "%PDF-1.7");
    EXPECT_EQ(ReadFile(dir.File("other.pdf")), input);
    // With no change to report, the update alone is empty, without so much as the leading line
    // end.
    EXPECT_EQ(SaveToString(*from_file, kDataOnly), "");
}

TEST(IncrementalSaveTest, RepeatedSavesToOwnFileAppendChainedSections) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    const std::string input = TablePdf();
    WriteFile(path, input);
    auto doc = OpenPath(path);

    Edit(*doc, 4, "first edit");
    doc->Save(U(path), kIncr, nullptr, "%PDF-1.7");
    const std::string once = ReadFile(path);
    ASSERT_EQ(once.compare(0, input.size(), input), 0);
    // Where the first update's table starts, which is the value the second update has to name as
    // its predecessor.
    const UInt64 first_xref = LastStartXRef(once);

    Edit(*doc, 8, "second edit");
    // The second save changes the catalog as well, so its section covers objects the first one did
    // not.
    PutName(*doc->GetRoot(), "Touched", "Yes");
    doc->Save(U(path), kIncr, nullptr, "%PDF-1.7");
    const std::string twice = ReadFile(path);
    ASSERT_EQ(twice.compare(0, once.size(), once), 0);
    // The link goes to the latest section, not to the table of the original file. Pointing past
    // the first update would lose its edit for a reader.
    EXPECT_TRUE(Contains(twice.substr(once.size()), "/Prev " + std::to_string(first_xref)));
    // The folder holds just the document, so neither save left a helper file behind.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"doc.pdf"}));

    EXPECT_EQ(QpdfCheck(path), "");
    auto reopened = OpenPath(path);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_TRUE(SameContent(*doc, *reopened));
    // This object is not in the newest section, so it is found by following the chain back one
    // step.
    EXPECT_EQ(reopened->GetObj(4)->Resolve(true)->GetAsPDFText(), "first edit");
    EXPECT_EQ(reopened->GetObj(8)->Resolve(true)->GetAsPDFText(), "second edit");
}

TEST(IncrementalSaveTest, SaveToAnotherPathWritesSourceAndUpdate) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    const std::string input = TablePdf();
    WriteFile(path, input);
    auto doc = OpenPath(path);
    Edit(*doc, 6, "six");
    const std::string other = dir.File("other.pdf");
    doc->Save(U(other), kIncr, nullptr, "%PDF-1.7");
    // The source file is read for the copy but not changed.
    EXPECT_EQ(ReadFile(path), input);
    const std::string out = ReadFile(other);
    EXPECT_EQ(out.compare(0, input.size(), input), 0);
    EXPECT_GT(out.size(), input.size());
    EXPECT_EQ(QpdfCheck(other), "");
    // The document now reads the other file, and appends to it.
    Edit(*doc, 7, "seven");
    doc->Save(U(other), kIncr, nullptr, "%PDF-1.7");
    // The beginning of the file equals the earlier result, so the second edit was appended to it
    // and did not start again from the first file.
    EXPECT_EQ(ReadFile(other).compare(0, out.size(), out), 0);
    auto reopened = OpenPath(other);
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

TEST(IncrementalSaveTest, GrownOwnFileIsCutBackBeforeAppending) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    const std::string input = TablePdf();
    WriteFile(path, input);
    auto doc = OpenPath(path);
    // Written after opening, so the document still knows the shorter length and the file is longer
    // than expected, as after an append that broke off.
    WriteFile(path, input + "bytes of an append that failed");
    Edit(*doc, 5, "five");
    doc->Save(U(path), kIncr, nullptr, "%PDF-1.7");
    const std::string out = ReadFile(path);
    EXPECT_EQ(out.compare(0, input.size(), input), 0);
    // The surplus bytes must be gone altogether. Appending behind them would shift the update away
    // from the offsets it records.
    EXPECT_FALSE(Contains(out, "append that failed"));
    EXPECT_EQ(QpdfCheck(path), "");
}

TEST(IncrementalSaveTest, FailedAppendLeavesOwnFileAsItWas) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    const std::string input = TablePdf();
    WriteFile(path, input);
    auto doc = OpenPath(path);
    Edit(*doc, 5, "five");
    Obj* deep = PutArray(*doc->GetRoot(), "Deep");
    // PushBack gives back the array just added, so each round goes one level deeper. Nesting of
    // 5000 levels makes the writer fail in the middle of the save, after valid changes such as
    // object 5 are already waiting to be written.
    for (int i = 0; i < 5000; ++i) deep = deep->PushBack(new Array());
    try {
        doc->Save(U(path), kIncr, nullptr, "%PDF-1.7");
        ADD_FAILURE() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_TRUE(Contains(e.GetMessage(), "An error occurred while trying to save the file.")) << e.GetMessage();
    }
    // Compares the whole file, so a partial update left at its end would show as well.
    EXPECT_EQ(ReadFile(path), input);
    // The failed save must clean up after itself too.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"doc.pdf"}));
}

TEST(IncrementalSaveTest, DataOnlyBufferHoldsJustTheUpdateAndLaterUpdatesKeepIt) {
    const std::string input = TablePdf();
    auto doc = OpenBytes(input);
    Edit(*doc, 4, "four");
    const std::string first = SaveToString(*doc, kDataOnly);
    // The update brings its own line end and no header, so it can be put directly behind the
    // input.
    EXPECT_EQ(first.front(), '\n');
    EXPECT_TRUE(Contains(first, "(four)"));
    EXPECT_FALSE(Contains(first, "%PDF"));

    // The next update goes behind both.
    Edit(*doc, 9, "nine");
    const std::string whole = SaveToString(*doc, kIncr);
    // The document counts the first update as part of its bytes although it was only handed out as
    // a buffer. The second save therefore gives the input, the first update and the new one, in
    // that order.
    ASSERT_EQ(whole.compare(0, input.size() + first.size(), input + first), 0);
    ScratchDir dir;
    EXPECT_EQ(QpdfCheckBytes(dir, whole), "");
    auto reopened = OpenBytes(whole);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_TRUE(SameContent(*doc, *reopened));
    // Changed in the first update and not touched since, so it is readable only if that section is
    // part of the chain.
    EXPECT_EQ(reopened->GetObj(4)->Resolve(true)->GetAsPDFText(), "four");
}

TEST(IncrementalSaveTest, CrossReferenceStreamDocumentGetsStreamUpdate) {
    const std::filesystem::path corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const std::string input = ReadFile((corpus / "pdfjs/annotation_hidden_print.pdf").string());
    auto doc = OpenBytes(input);
    // These two conditions make the test meaningful: the source must use a cross-reference stream,
    // and a repaired one could not be saved incrementally.
    ASSERT_TRUE(doc->GetImpl()->m_source.m_has_xref_stream);
    ASSERT_FALSE(doc->HasRepairedXRef());
    PutString(*doc->GetRoot(), "Note", "added");
    const std::string out = SaveToString(*doc, kIncr);
    ASSERT_EQ(out.compare(0, input.size(), input), 0);
    const std::string update = out.substr(input.size());
    EXPECT_TRUE(Contains(update, "/Type/XRef"));
    // The form of the update follows that of the source. The leading line end in the search text
    // keeps "startxref", which is still written, from matching.
    EXPECT_FALSE(Contains(update, "\rxref\r"));
    EXPECT_FALSE(Contains(update, "trailer"));
    ScratchDir dir;
    EXPECT_EQ(QpdfCheckBytes(dir, out), "");
    auto reopened = OpenBytes(out);
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

TEST(IncrementalSaveTest, PackedObjectEditedAfterFullSaveMovesToTheUpdate) {
    auto doc = OpenBytes(TablePdf());
    Edit(*doc, 4, "before");
    // Without the flag that forbids them, object streams are used and small objects are packed
    // together.
    const std::string full = SaveToString(*doc, 0);
    // The page tree is packed.
    ASSERT_EQ(doc->GetObj(2)->GetEntryType(), Indirect::e_compressed);
    PutName(*doc->GetObj(2), "Edited", "Yes");
    const std::string out = SaveToString(*doc, kIncr);
    ASSERT_EQ(out.compare(0, full.size(), full), 0);
    // A packed object cannot be changed inside the old bytes, so the edited one is written out on
    // its own in the update.
    EXPECT_TRUE(Contains(out.substr(full.size()), "2 0 obj\r<<"));
    // The entry changes its kind in memory too, so the document now looks for the object in its
    // new place and no longer in the stream.
    EXPECT_EQ(doc->GetObj(2)->GetEntryType(), Indirect::e_used);
    ScratchDir dir;
    EXPECT_EQ(QpdfCheckBytes(dir, out), "");
    auto reopened = OpenBytes(out);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_TRUE(SameContent(*doc, *reopened));
    // The edit made before the full save has to survive the update, though it is not part of it.
    EXPECT_EQ(reopened->GetObj(4)->Resolve(true)->GetAsPDFText(), "before");
}

TEST(IncrementalSaveTest, EncryptedDocumentUpdateIsEncrypted) {
    const std::filesystem::path corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    ScratchDir dir;
    const std::string path = dir.File("enc.pdf");
    const std::string input = ReadFile((corpus / "qpdf/enc-R3,V2,U=view,O=master.pdf").string());
    WriteFile(path, input);
    auto doc = OpenPath(path);
    // The handler has to be set up with the password before anything is read or added, as the new
    // string is encrypted with the document's existing key.
    ASSERT_TRUE(doc->InitStdSecurityHandler(U("view")));
    // Whether the file opens without repair is not what is tested here, and a repaired one would
    // be refused for an incremental save.
    if (doc->HasRepairedXRef()) GTEST_SKIP() << "file was repaired on opening";
    PutString(*doc->GetRoot(), "Note", "secret words");
    doc->Save(U(path), kIncr, nullptr, "%PDF-1.7");
    const std::string out = ReadFile(path);
    ASSERT_EQ(out.compare(0, input.size(), input), 0);
    // A match would mean that the new string went into the update as plain text.
    EXPECT_FALSE(Contains(out, "secret words"));
    EXPECT_EQ(QpdfCheck(path, "view"), "");
    auto reopened = OpenPath(path);
    // The reopened document needs the password as well before its content can be compared.
    ASSERT_TRUE(reopened->InitStdSecurityHandler(U("view")));
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

}  // namespace
}  // namespace kzr::SDF
