// Full saves: the unchanged copy, the byte layout of the classic table and of
// the no-table form, object and cross-reference streams of the input
// dropped, pruning, the file identifier, empty table slots, private font
// keys, encrypted documents saved with their handler, and saves to a path
// that fail (missing folder, a folder as target, an error halfway, a target
// that cannot be replaced) without touching the old file.
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "CorpusManifest.h"
#include "Filters/MemoryFilter.h"
#include "Filters/MultipleFilterAdaptor.h"
#include "Filters/StdFile.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveRollback.h"
#include "SDF/SaveTestUtil.h"
#include "SDF/SecurityHandler.h"
#include "SDF/Str.h"
#include "SDF/XRefTestFile.h"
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

// Asks for the table-and-trailer form. Without this flag a changed document is written with object
// streams and a cross-reference stream, and its output has no "trailer" to search for.
constexpr UInt32 kClassic = SDFDoc::e_no_object_streams;

// Catalog, page tree with one page and its content, and object 5 that
// nothing refers to.
std::string BasicPdf(bool with_id = true) {
    testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\nBT /F1 12 Tf (Hi) Tj ET\nendstream");
    pdf.Obj(5, "(nobody refers to me)");
    // Without /ID the trailer makes the save create an identifier of its own, which the identifier
    // tests depend on.
    return pdf.Build(with_id ? "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                               "<00112233445566778899AABBCCDDEEFF>]"
                             : "/Root 1 0 R");
}

// Read from a cross-reference stream (object 6) with objects 4 and 5 packed
// in object stream 3.
std::string XRefStreamPdf() {
    test::PdfFile f;
    f.Object(1, "<< /Type /Catalog /Pages 2 0 R /Extra [4 0 R 5 0 R] >>");
    f.Object(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    // The pairs "4 0 5 6 " fill 8 bytes, which is the /First value. Counted from there object 4
    // starts at 0, and object 5 at 6 because "(four)" is six bytes long. Changing either string
    // means changing these numbers too.
    f.RawStream(3, "/Type/ObjStm/N 2/First 8", "4 0 5 6 (four)(five)");
    // Taken before the stream is appended, so that entry 6 and startxref both give the position of
    // the cross-reference stream itself.
    const UInt64 xref = f.Size();
    f.XRefStream(6, {1, 4, 2},
                 {test::Free(0, 65535), f.Entry(1), f.Entry(2), f.Entry(3), test::Packed(3, 0), test::Packed(3, 1),
                  test::Used(xref)},
                 "/Size 7/Root 1 0 R/ID[<0011><0011>]");
    f.StartXRef(xref);
    return f.Bytes();
}

// Byte position of the object's header in the output.
std::size_t ObjectAt(const std::string& out, UInt32 num) {
    // The line break in front is part of the search, otherwise object 5 would also be found inside
    // "15 0 obj". The first object follows the "\r\n" of the file header, hence the second try
    // with "\n". The result skips the line break; 0 means not found, which no object can have
    // because the file starts with its header.
    const std::string header = std::to_string(num) + " 0 obj\r";
    std::size_t at = out.find("\r" + header);
    if (at == std::string::npos) at = out.find("\n" + header);
    return at == std::string::npos ? 0 : at + 1;
}

// One table row of exactly 20 bytes: ten digits, a space, five digits, a space, the type and
// "\r\n". Row(15, 0, 'n') gives "0000000015 00000 n\r\n". The tests reach row n at 20 * n, so the
// width must not change.
std::string Row(UInt64 location, UInt32 gen, char type) {
    char row[24];
    std::snprintf(row, sizeof row, "%010llu %05u %c\r\n", static_cast<unsigned long long>(location), gen, type);
    return row;
}

// The Part of the output from "trailer\r" to the end.
std::string Tail(const std::string& out) { return out.substr(out.rfind("trailer\r")); }

// Unchanged documents ---------------------------------------------------------------------

TEST(SaveTest, UnchangedDocumentWithNoFlagsIsCopiedByteForByte) {
    const std::string input = BasicPdf();
    auto doc = OpenBytes(input);
    EXPECT_EQ(SaveToString(*doc, 0), input);

    // The same rule for a source opened from a path and saved to another path.
    ScratchDir dir;
    const std::string source = dir.File("in.pdf");
    WriteFile(source, input);
    auto from_file = OpenPath(source);
    from_file->Save(U(dir.File("copy.pdf")), 0, nullptr, "%PDF-1.7");
    EXPECT_EQ(ReadFile(dir.File("copy.pdf")), input);
}

TEST(SaveTest, RepairedDocumentIsWrittenAfreshNotCopied) {
    std::string input = BasicPdf();
    // A wrong startxref makes opening rebuild the table.
    const std::size_t at = input.rfind("startxref\n") + 10;
    // The 10 above is the length of "startxref\n", so this replaces just the digits up to the next
    // line break. 9999 lies past the end of this small file, where no table can be read.
    input.replace(at, input.find('\n', at) - at, "9999");
    auto doc = OpenBytes(input);
    ASSERT_TRUE(doc->HasRepairedXRef());
    // The flags of an earlier save would copy an unchanged file too.
    doc->GetImpl()->m_save.m_save_flags = kClassic;
    const std::string out = SaveToString(*doc, kClassic);
    EXPECT_NE(out, input);
    // The document has moved on to the file it just wrote, whose table is sound, so the mark of
    // the repair is gone from the open document as well.
    EXPECT_FALSE(doc->HasRepairedXRef());
    auto reopened = OpenBytes(out);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

// Layouts -----------------------------------------------------------------------------------

TEST(SaveTest, ClassicTableLayoutOfDocumentReadFromCrossReferenceStream) {
    auto doc = OpenBytes(XRefStreamPdf());
    ASSERT_TRUE(doc->GetImpl()->m_source.m_has_xref_stream);
    const std::string out = SaveToString(*doc, kClassic);

    // Sixteen bytes are compared: nine for the version line with its "\r", seven for the comment
    // line that ends in "\r\n".
    EXPECT_EQ(out.compare(0, 16, "%PDF-1.7\r%\xE2\xE3\xCF\xD3\r\n"), 0);
    // The packed objects are written at top level, the object stream and the
    // cross-reference stream of the input as null.
    EXPECT_TRUE(Contains(out, "\r4 0 obj\r(four)\rendobj\r"));
    EXPECT_TRUE(Contains(out, "\r5 0 obj\r(five)\rendobj\r"));
    EXPECT_TRUE(Contains(out, "\r3 0 obj\rnull\rendobj\r"));
    EXPECT_TRUE(Contains(out, "\r6 0 obj\rnull\rendobj\r"));

    // "xref\r" also occurs inside "startxref\r", so the subsection line "0 7\r" is part of the
    // search. The found text is 9 bytes long, which is where the + 9 below comes from, and seven
    // rows of 20 bytes follow it.
    const std::size_t xref = out.find("xref\r0 7\r");
    ASSERT_NE(xref, std::string::npos);
    std::string rows = Row(0, 65535, 'f');
    // The expected offsets are looked up in the output itself. An object missing from the output
    // would give offset 0 here, and the comparison with the table would fail.
    for (UInt32 num = 1; num <= 6; ++num) rows += Row(ObjectAt(out, num), 0, 'n');
    EXPECT_EQ(out.substr(xref + 9, 7 * 20), rows);

    const std::string tail = out.substr(xref + 9 + 7 * 20);
    ASSERT_EQ(tail.compare(0, 8, "trailer\r"), 0);
    // The number after startxref must be the position where the table was found, or a reader would
    // have to rebuild the table.
    const std::string end = "\rstartxref\r" + std::to_string(xref) + "\r%%EOF\n";
    ASSERT_GE(tail.size(), end.size());
    EXPECT_EQ(tail.substr(tail.size() - end.size()), end);
    // Cuts away the 8 bytes of "trailer\r" in front and the end marker behind, which leaves the
    // dictionary alone.
    const std::string trailer = tail.substr(8, tail.size() - end.size() - 8);
    EXPECT_EQ(trailer.front(), '<');
    EXPECT_EQ(trailer.back(), '>');
    EXPECT_TRUE(Contains(trailer, "/Size 7"));
    EXPECT_TRUE(Contains(trailer, "/Root 1 0 R"));
    // The document's trailer came from the dictionary of a cross-reference stream. Keys that
    // describe that stream or point to other sections would be false in a trailer that stands
    // behind one complete table.
    for (const char* key : {"/Type", "/Length", "/W", "/Index", "/Filter", "/DecodeParms", "/XRefStm", "/Prev"})
        EXPECT_FALSE(Contains(trailer, key)) << key;
    // After the save the document reads from its output, so the record of its source has to
    // describe the new, classic form.
    EXPECT_FALSE(doc->GetImpl()->m_source.m_has_xref_stream);

    ScratchDir dir;
    EXPECT_EQ(QpdfCheckBytes(dir, out), "") << out;
    auto reopened = OpenBytes(out);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_TRUE(SameContent(*doc, *reopened));
    // Object 5 lived inside an object stream of the input. Reading its text shows that it was
    // unpacked with its value and not just listed in the table.
    EXPECT_EQ(reopened->GetObj(5)->Resolve(true)->GetAsPDFText(), "five");
}

TEST(SaveTest, NoTableFormEndsWithTrailerAndEndMarker) {
    auto doc = OpenBytes(BasicPdf());
    const std::string out = SaveToString(*doc, SDFDoc::e_no_xref_table | kClassic);
    // This rules out "startxref" as well, since that word contains "xref".
    EXPECT_FALSE(Contains(out, "xref"));
    const std::size_t trailer = out.find("trailer\r");
    ASSERT_NE(trailer, std::string::npos);
    // "endobj\r" is 7 bytes long, so the trailer has to follow the last object directly, with
    // nothing in between.
    EXPECT_EQ(out.compare(trailer - 7, 7, "endobj\r"), 0);
    const std::string tail = out.substr(trailer + 8);
    EXPECT_EQ(tail.front(), '<');
    EXPECT_EQ(tail.substr(tail.size() - 9), ">>\r%%EOF\n");
    EXPECT_TRUE(Contains(tail, "/Size 6"));
}

TEST(SaveTest, SavedBytesReadBackEqualAndAreRewrittenIdentically) {
    auto doc = OpenBytes(BasicPdf());
    doc->GetObj(5)->SetString(U("changed"));
    const std::string first = SaveToString(*doc, kClassic);
    auto reopened = OpenBytes(first);
    EXPECT_TRUE(SameContent(*doc, *reopened));
    // The document now reads from what it wrote: saving again with another
    // flag word gives the same bytes.
    const std::string second = SaveToString(*doc, kClassic | SDFDoc::e_all_strings_hex);
    // The save in hex lies between two saves with equal flags, so this one has to write the
    // document again from a file where the string stands as hex. Equal bytes show that the value
    // was kept and not the notation it was read in.
    const std::string again = SaveToString(*doc, kClassic);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(Contains(second, "<6368616E676564>"));
    ScratchDir dir;
    EXPECT_EQ(QpdfCheckBytes(dir, first), "");
}

TEST(SaveTest, DefaultFormPacksObjectsAndEndsWithCrossReferenceStream) {
    auto doc = OpenBytes(BasicPdf());
    // The change is needed: an unchanged document saved with flags 0 is copied byte for byte and
    // would keep its classic table.
    doc->GetObj(5)->SetString(U("changed"));
    const std::string out = SaveToString(*doc, 0);
    EXPECT_TRUE(Contains(out, "/Type/XRef"));
    EXPECT_TRUE(Contains(out, "/Type/ObjStm"));
    EXPECT_FALSE(Contains(out, "trailer"));
    EXPECT_TRUE(doc->GetImpl()->m_source.m_has_xref_stream);
    EXPECT_EQ(out.substr(out.size() - 6), "%%EOF\n");
    ScratchDir dir;
    EXPECT_EQ(QpdfCheckBytes(dir, out), "");
    auto reopened = OpenBytes(out);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    // Two objects share one object stream, so the cross-reference stream
    // keeps a third field for their indexes even though every generation
    // is 0.
    std::smatch widths;
    // The first width is fixed at one byte for the entry type; the groups catch the other two, so
    // widths[2] is the third field. With that field at 0 bytes the second object of an object
    // stream could not be told from the first.
    ASSERT_TRUE(std::regex_search(out, widths, std::regex("/W\\s*\\[\\s*1\\s+(\\d+)\\s+(\\d+)\\s*\\]")));
    EXPECT_GE(std::stoi(widths[2].str()), 1);
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

TEST(SaveTest, SaveToFilterWritesWholeFileAndReadsItBack) {
    ScratchDir dir;
    auto doc = OpenBytes(BasicPdf());
    doc->GetObj(5)->SetString(U("through a filter"));
    const std::string path = dir.File("filter.pdf");
    {
        // The filter lives in a block of its own, so the file is closed before qpdf and OpenPath
        // read it by name.
        Filters::StdFile file(U(path), Filters::StdFile::e_write_mode, 4096);
        doc->GetImpl()->SaveToFilter(file, kClassic, nullptr, "%PDF-1.7");
    }
    EXPECT_EQ(QpdfCheck(path), "");
    // The document takes over the path of the filter it was saved to. After the save to memory
    // further down there is no such path, and the field is empty again.
    EXPECT_EQ(doc->GetImpl()->m_source.m_file_path.ConvertToUtf8(), path);
    auto reopened = OpenPath(path);
    EXPECT_TRUE(SameContent(*doc, *reopened));

    Filters::MemoryFilter memory(64, false);
    doc->GetImpl()->SaveToFilter(memory, kClassic, nullptr, "%PDF-1.7");
    // The filter is switched from writing to reading before its size is asked for, so FileSize
    // covers the bytes just written.
    memory.SetAsInputFilter();
    const std::string bytes(reinterpret_cast<const char*>(memory.GetBuffer()), memory.FileSize());
    EXPECT_TRUE(Contains(bytes, "(through a filter)"));
    EXPECT_TRUE(doc->GetImpl()->m_source.m_file_path.Empty());
}

TEST(SaveTest, AfterBufferSaveOldPathGetsWholeFileNotAnAppend) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    WriteFile(path, BasicPdf());
    auto doc = OpenPath(path);
    doc->GetObj(5)->SetString(U("in memory"));
    // From here on the document reads from memory. The file at the old path still holds the first
    // version, so offsets known to the document no longer fit it.
    const std::string memory = SaveToString(*doc, kClassic);
    doc->GetObj(4)->Resolve(true)->Put(Name("Extra"), new Name("Yes"));
    doc->Save(U(path), SDFDoc::e_incremental, nullptr, "%PDF-1.7");
    const std::string out = ReadFile(path);
    // The incremental save must bring its own base along: the file starts with the whole memory
    // save and the update follows. Appended to the old file, the update would refer to positions
    // of other bytes.
    EXPECT_EQ(out.compare(0, memory.size(), memory), 0);
    EXPECT_EQ(QpdfCheck(path), "");
    auto reopened = OpenPath(path);
    EXPECT_FALSE(reopened->HasRepairedXRef());
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

TEST(SaveTest, DocumentIsAttachedOnlyToSeekableInput) {
    auto doc = OpenBytes(BasicPdf());
    try {
        // A memory filter that is still in writing mode cannot serve as a source, so ReOpen must
        // refuse it with this message and not fail later at the first object read.
        doc->GetImpl()->ReOpen(std::make_unique<Filters::MemoryFilter>(64, false));
        ADD_FAILURE();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "The filter can't read or seek.");
    }
    ScratchDir dir;
    WriteFile(dir.File("a.pdf"), BasicPdf());
    auto mapped = OpenPath(dir.File("a.pdf"));
    EXPECT_NE(SDFDocImpl::FindMappedSource(mapped->GetImpl()->m_source.m_input.get()), nullptr);
    EXPECT_EQ(SDFDocImpl::FindMappedSource(doc->GetImpl()->m_source.m_input.get()), nullptr);
    // Stitching puts the mapped file first in an adaptor. The search for the mapped source must
    // look through the adaptor to that first part, otherwise a stitched document would seem to
    // have no mapped file.
    Filters::MultipleFilterAdaptor& stitched = mapped->GetImpl()->GetStitchedFilter(UString());
    EXPECT_EQ(SDFDocImpl::FindMappedSource(&stitched), stitched.GetFirstFilter());
    // Objects still read through the stitched source.
    EXPECT_EQ(mapped->GetObj(5)->Resolve(true)->GetAsPDFText(), "nobody refers to me");
}

TEST(SaveTest, StitchedSourceTakesUpdateFileInFolder) {
    ScratchDir dir;
    WriteFile(dir.File("a.pdf"), BasicPdf());
    auto doc = OpenPath(dir.File("a.pdf"));
    SDFDocImpl& impl = *doc->GetImpl();
    // The path names a folder that does not exist yet. It is created, and the update file in it
    // takes the name of the source with ".kzr_incr" added. The count of 2 is the original plus
    // this update file.
    Filters::MultipleFilterAdaptor& stitched = impl.GetStitchedFilter(U(dir.File("updates")));
    EXPECT_EQ(stitched.GetFilterCount(), 2u);
    EXPECT_EQ(stitched.GetLastFilter()->GetFilePath().ConvertToUtf8(), dir.File("updates/a.pdf.kzr_incr"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("updates")));
    // Asked again, the same update file is opened for appending.
    impl.GetStitchedFilter(U(dir.File("updates/a.pdf.kzr_incr")));
    EXPECT_EQ(stitched.GetFilterCount(), 2u);
    try {
        auto other = OpenPath(dir.File("a.pdf"));
        // A second document is asked, one that has not been stitched yet. Its own source is
        // refused as update file, since that file is read as the first part and must stay
        // unchanged.
        other->GetImpl()->GetStitchedFilter(U(dir.File("a.pdf")));
        ADD_FAILURE();
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "cannot save incremental data to the original file");
    }
}

// Rules of a full save ---------------------------------------------------------------------

TEST(SaveTest, PruningFreesUnreachableObjectsAndKeepsNumbers) {
    auto doc = OpenBytes(BasicPdf());
    const std::string out = SaveToString(*doc, kClassic | SDFDoc::e_drop_unreachable);
    EXPECT_FALSE(Contains(out, "nobody refers to me"));
    EXPECT_EQ(ObjectAt(out, 5), 0u);
    // Skips the 9 bytes of "xref\r0 6\r", so rows is the start of entry 0 and entry n lies 20 * n
    // bytes further.
    const std::size_t rows = out.find("xref\r0 6\r") + 9;
    for (UInt32 num = 1; num <= 4; ++num)
        EXPECT_EQ(out.substr(rows + 20 * num, 20), Row(ObjectAt(out, num), 0, 'n')) << num;
    // Row 5 starts at 20 * 5 = 100. Its first ten digits are left out of the comparison; the other
    // ten characters show generation 0 and a free entry.
    EXPECT_EQ(out.substr(rows + 100, 20).substr(10), " 00000 f\r\n");
    // The pruning is applied to the open document too, so that it agrees with the file it now
    // reads from.
    EXPECT_TRUE(doc->GetObj(5)->IsFree());
    auto reopened = OpenBytes(out);
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

TEST(SaveTest, PruningTurnsReferencesToFreeObjectsIntoNull) {
    auto doc = OpenBytes(BasicPdf());
    // The reference goes in first and the object is freed after it, which leaves the catalog
    // pointing at a free entry. Pruning does reach number 5 through the array, so the entry is put
    // back in use as a null object and the reference stays valid.
    PutArray(*doc->GetRoot(), "Dangling")->PushBack(doc->GetObj(5));
    doc->GetImpl()->FreeObj(doc->GetObj(5));
    const std::string out = SaveToString(*doc, kClassic | SDFDoc::e_drop_unreachable);
    EXPECT_TRUE(Contains(out, "\r5 0 obj\rnull\rendobj\r"));
    EXPECT_FALSE(doc->GetObj(5)->IsFree());
}

TEST(SaveTest, FileIdentifierIsCreatedOnceAndKept) {
    auto doc = OpenBytes(BasicPdf(false));
    const std::string first = SaveToString(*doc, kClassic);
    Obj* ids = doc->GetTrailer()->FindObj(Name("ID"));
    ASSERT_TRUE(ids && ids->IsArray() && ids->Size() == 2);
    ASSERT_TRUE(ids->GetAt(0)->IsString());
    EXPECT_EQ(ids->GetAt(0)->Size(), 16u);
    // A newly created identifier has the same 16 bytes in both strings.
    EXPECT_EQ(std::memcmp(ids->GetAt(0)->GetBuffer(), ids->GetAt(1)->GetBuffer(), 16), 0);
    const std::string kept(reinterpret_cast<const char*>(ids->GetAt(0)->GetBuffer()), 16);

    auto reopened = OpenBytes(first);
    // With changed content, an identifier computed afresh could come out different. The first
    // string has to stay what it was in the file.
    PutName(*reopened->GetRoot(), "Touched", "Yes");
    SaveToString(*reopened, kClassic);
    Obj* again = reopened->GetTrailer()->FindObj(Name("ID"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(again->GetAt(0)->GetBuffer()), 16), kept);
}

// A one-page document made in memory, its page `width` wide showing `text`.
std::unique_ptr<SDFDoc> MadeDocument(const std::string& text, double width = 612) {
    // Objects are made in the order catalog, pages, page, content, so two documents built with
    // equal arguments get the same numbers. The identifier tests rely on that when they compare
    // whole files.
    auto doc = std::make_unique<SDFDoc>();
    Indirect* catalog = SDFDoc::CreateIndirectDict(*doc);
    Indirect* pages = SDFDoc::CreateIndirectDict(*doc);
    Indirect* page = SDFDoc::CreateIndirectDict(*doc);
    PutName(*catalog, "Type", "Catalog");
    catalog->Put(Name("Pages"), pages);
    PutName(*pages, "Type", "Pages");
    PutNumberByName(*pages, "Count", 1);
    PutArray(*pages, "Kids")->PushBack(page);
    PutName(*page, "Type", "Page");
    page->Put(Name("Parent"), pages);
    PutRect(*page, "MediaBox", 0, 0, width, 792);
    page->Put(Name("Contents"), CreateIndirectStream(*doc, StringRef(text)));
    doc->GetTrailer()->Put(Name("Root"), catalog);
    // A new document's Info carries the clock in its dates; the object stays
    // in the file, so fixed dates keep documents made a second apart equal.
    if (Obj* info = doc->GetTrailer()->FindObj(Name("Info"))) {
        Obj* dict = info->Resolve(true);
        PutString(*dict, "CreationDate", "D:20260101000000Z");
        PutString(*dict, "ModDate", "D:20260101000000Z");
    }
    doc->GetTrailer()->Erase(Name("Info"));
    return doc;
}

// The first string of the trailer's /ID as qpdf reads it from the file.
std::string QpdfFileId(const std::string& path) {
    // A failed run or a missing identifier gives a text that starts with "no /ID: " and carries
    // the tool's output. The caller's check for 32 hex digits, the length of 16 bytes, then fails
    // and shows that output.
    const auto [code, output] = test::RunQpdf("--show-object=trailer", path);
    static const std::regex kId("/ID \\[ <([0-9a-f]+)>");
    std::smatch match;
    if (code != 0 || !std::regex_search(output, match, kId)) return "no /ID: " + output;
    return match[1];
}

// Built alike in two folders: a document made in memory, or read from a file
// without /ID and changed; the saves write the same bytes.
TEST(SaveTest, FileIdentifierOfTheSameDocumentIsTheSameInAnyFolder) {
    KZR_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* name;
        bool read;
        UInt32 flags;
    };
    const Case cases[] = {
        {"made, classic table", false, kClassic},
        {"made, cross-reference stream", false, 0},
        {"read, classic table", true, kClassic},
        {"read, cross-reference stream", true, 0},
        {"read, incremental", true, SDFDoc::e_incremental},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir first("kzr-id-a");
        ScratchDir second("kzr-id-b");
        std::vector<std::string> outputs;
        for (const ScratchDir* dir : {&first, &second}) {
            std::string path = dir->File("made.pdf");
            std::unique_ptr<SDFDoc> doc;
            if (c.read) {
                // The documents that are read differ in folder and in file name, so neither may
                // have a part in the identifier. The made ones differ in the folder alone.
                path = dir->Write(dir == &first ? "in.pdf" : "other name.pdf", BasicPdf(false));
                doc = OpenPath(path);
                Obj* page = doc->GetObj(3)->Resolve(true);
                // The page gets a new content stream, so each save has a change to write; an
                // unchanged document could be copied as it is, without /ID.
                page->Put(Name("Contents"), CreateIndirectStream(*doc, StringRef("BT (new) Tj ET")));
            } else {
                doc = MadeDocument("BT /F1 12 Tf (Hi) Tj ET");
            }
            doc->Save(U(path), c.flags, nullptr, "%PDF-1.7");
            doc.reset();
            outputs.push_back(ReadFile(path));
            EXPECT_EQ(QpdfCheck(path), "");
        }
        EXPECT_TRUE(Contains(outputs[0], "/ID"));
        // Whole files are compared, which covers the identifier along with the object order and
        // the layout.
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

// Documents that differ in one place only, whether a value, the data of a
// stream, or bytes of the file read (every object at the same offset).
TEST(SaveTest, DifferentDocumentsGetDifferentFileIdentifiers) {
    KZR_REQUIRE_TOOL("qpdf");
    ScratchDir dir;
    const std::string read_text = BasicPdf(false);
    // "(Hi)" and "(Ho)" have the same length, so stream length, offsets and file size all stay the
    // same and one byte of content is the only difference.
    const std::string other_text = std::regex_replace(read_text, std::regex("\\(Hi\\)"), "(Ho)");
    ASSERT_NE(other_text, read_text);
    std::vector<std::unique_ptr<SDFDoc>> docs;
    docs.push_back(MadeDocument("BT (Hi) Tj ET"));
    docs.push_back(MadeDocument("BT (Ho) Tj ET"));
    docs.push_back(MadeDocument("BT (Hi) Tj ET", 595));
    for (const std::string& text : {read_text, other_text}) {
        docs.push_back(OpenBytes(text));
        // Both documents get the same edit, so what tells them apart is still just the data in the
        // file they were read from.
        PutName(*docs.back()->GetRoot(), "Touched", "Yes");
    }
    std::set<std::string> ids;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        const std::string path = dir.File("doc" + std::to_string(i) + ".pdf");
        docs[i]->Save(U(path), kClassic, nullptr, "%PDF-1.7");
        const std::string id = QpdfFileId(path);
        EXPECT_EQ(id.size(), 32u) << id;
        ids.insert(id);
    }
    // Equal identifiers collapse in the set, so a single clash among the five documents makes it
    // smaller than the list.
    EXPECT_EQ(ids.size(), docs.size());
}

TEST(SaveTest, EmptyTableSlotIsWrittenAsFreeRow) {
    auto doc = OpenBytes(BasicPdf());
    SDFDocImpl& impl = *doc->GetImpl();
    // Growing the table leaves null pointers in the new slots, not free entries. The save has to
    // cope with them and cannot assume an object behind each number.
    impl.m_xref.Resize(8);  // slots 6 and 7 empty
    PutName(*doc->GetRoot(), "Touched", "Yes");
    const std::string out = SaveToString(*doc, kClassic);
    const std::size_t rows = out.find("xref\r0 8\r") + 9;
    // Row 6 starts at 20 * 6 = 120, and 40 bytes take in rows 6 and 7.
    EXPECT_EQ(out.substr(rows + 120, 40), Row(0, 0, 'f') + Row(0, 0, 'f'));
    // The save fills the empty slot with a real free entry, so the table in memory matches the
    // rows that were written.
    ASSERT_NE(impl.m_xref.Get(6), nullptr);
    EXPECT_TRUE(impl.m_xref.Get(6)->IsFree());
    EXPECT_TRUE(Contains(Tail(out), "/Size 8"));
}

TEST(SaveTest, PrivateFontKeysNeverReachTheFile) {
    auto doc = OpenBytes(BasicPdf());
    SDFDocImpl& impl = *doc->GetImpl();
    Indirect* font = SDFDoc::CreateIndirectDict(*doc);
    PutName(*font, "Type", "Font");
    for (const char* key : {"__kzrGlyphWidths", "__kzrScaling", "_kzrGlyphRounding", "__toUnicodeSup"})
        PutNumberByName(*font, key, 1);
    // The font is reachable from the catalog and also listed in the private table. It therefore
    // stays in the file as an ordinary font, while its private keys must go and the private list
    // ends up empty.
    PutDict(*doc->GetRoot(), "Fonts")->Put(Name("F1"), font);
    impl.m_private = std::make_unique<Dict>();
    PutDict(*impl.m_private, "Font")->Put(Name("F1"), font);

    const std::string out = SaveToString(*doc, kClassic);
    // Three of the four keys contain "kzr"; the fourth, "__toUnicodeSup", needs the search on the
    // next line.
    EXPECT_FALSE(Contains(out, "kzr"));
    EXPECT_FALSE(Contains(out, "toUnicodeSup"));
    EXPECT_TRUE(Contains(out, "/Type/Font"));
    EXPECT_EQ(impl.m_private->FindObj(Name("Font"))->Size(), 0u);
}

// A run undone after it listed a new font in the private table: the table
// goes back before the new objects are deleted, so nothing reads them freed.
TEST(SaveTest, RollbackPutsThePrivateTableBackBeforeDroppingNewObjects) {
    auto doc = OpenBytes(BasicPdf());
    SDFDocImpl& impl = *doc->GetImpl();
    impl.m_private = std::make_unique<Dict>();
    PutDict(*impl.m_private, "Font");
    const UInt32 size_before = impl.m_xref.size();
    {
        // Nothing in this block tells the rollback that the work succeeded, so its destructor
        // undoes the changes at the closing brace.
        SaveRollback rollback(impl);
        Indirect* font = SDFDoc::CreateIndirectDict(*doc);
        PutName(*font, "Type", "Font");
        // One change lies inside the nested Font dictionary and the next one at the top of the
        // table. Restoring just the outer entries would leave F9 pointing at a deleted object.
        PutDict(*impl.m_private, "Font")->Put(Name("F9"), font);
        PutBool(*impl.m_private, "Marked", true);
    }
    EXPECT_EQ(impl.m_private->FindObj(Name("Font"))->Size(), 0u);
    EXPECT_FALSE(impl.m_private->FindObj(Name("Marked")));
    EXPECT_EQ(impl.m_xref.size(), size_before);
    // A full save visits the remaining objects, so it would run into a leftover reference to the
    // dropped font.
    EXPECT_TRUE(Contains(SaveToString(*doc, kClassic), "%%EOF"));
}

// Records what a save reports. The range starts at {99, 99}, so a save that never calls SetRange
// fails the comparison, and m_value keeps just the last value set.
class CountingProgress : public iSaveProgress {
public:
    void SetRange(UInt32 low, UInt32 high) override { m_range = {low, high}; }
    void SetValue(UInt32 value) override { m_value = value; }
    void Step() override { ++m_steps; }
    std::pair<UInt32, UInt32> m_range{99, 99};
    UInt32 m_value = 0;
    UInt32 m_steps = 0;
};

TEST(SaveTest, ProgressCountsEveryTableEntry) {
    auto doc = OpenBytes(BasicPdf());
    CountingProgress progress;
    const UInt8* data = nullptr;
    UInt64 size = 0;
    doc->Save(data, size, kClassic, &progress, "%PDF-1.7");
    // The fixture has objects 1 to 5, and with entry 0 the table has six entries. The upper end of
    // the range and the number of steps must therefore both be 6.
    EXPECT_EQ(progress.m_range, (std::pair<UInt32, UInt32>{0, 6}));
    EXPECT_EQ(progress.m_value, 1u);
    EXPECT_EQ(progress.m_steps, 6u);
}

// Encrypted documents ----------------------------------------------------------------------

struct EncryptedCase {
    const char* file;
    const char* password;
};

// The cases come from the test corpus and are skipped when it is not there. An empty password
// stands for a file that opens without one being typed.
class EncryptedSaveTest : public ::testing::TestWithParam<EncryptedCase> {};

TEST_P(EncryptedSaveTest, SavedEncryptedWithTheSameHandler) {
    const std::filesystem::path corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    const std::string source = (corpus / GetParam().file).string();
    ScratchDir dir;
    auto doc = OpenPath(source);
    ASSERT_TRUE(doc->InitStdSecurityHandler(U(GetParam().password)));
    // A string with known words is added once the handler is ready. If the save wrote it
    // unencrypted, the search for these words in the output would find it.
    PutString(*doc->GetRoot(), "Note", "secret words");
    const std::string target = dir.File("out.pdf");
    doc->Save(U(target), kClassic, nullptr, "%PDF-1.7");

    const std::string out = ReadFile(target);
    EXPECT_TRUE(Contains(out, "/Encrypt"));
    EXPECT_FALSE(Contains(out, "secret words"));
    EXPECT_EQ(QpdfCheck(target, GetParam().password), "");

    // The source is opened a second time and given the same edit, which yields a reference that
    // has never been through a save.
    auto original = OpenPath(source);
    ASSERT_TRUE(original->InitStdSecurityHandler(U(GetParam().password)));
    PutString(*original->GetRoot(), "Note", "secret words");
    // A handler that leaves metadata unencrypted says so by a Crypt filter.
    original->GetImpl()->PrepareUnencryptedMetadata();
    auto reopened = OpenPath(target);
    // The new file must accept the old password by its own /Encrypt entry, since this document
    // shares nothing with the one that was saved.
    ASSERT_TRUE(reopened->InitStdSecurityHandler(U(GetParam().password)));
    EXPECT_TRUE(SameContent(*original, *reopened));
    // The saved document reads its new file with the same key.
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

INSTANTIATE_TEST_SUITE_P(Corpus, EncryptedSaveTest,
                         ::testing::Values(EncryptedCase{"qpdf/enc-R3,V2,U=view,O=master.pdf", "view"},
                                           EncryptedCase{"qpdf/V4-aes-clearmeta.pdf", ""},
                                           EncryptedCase{"qpdf/encrypted-positive-P.pdf", ""},
                                           EncryptedCase{"pdfium/encrypted_hello_world_r5.pdf", "hôtel"}));

TEST(SaveTest, UnencryptedMetadataGetsCryptFilterOnce) {
    const std::filesystem::path corpus = kzr::test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(kzr::test::kCorpusWhat);
    auto doc = OpenPath((corpus / "qpdf/V4-aes-clearmeta.pdf").string());
    ASSERT_TRUE(doc->GetImpl()->m_security.m_std_sec_hdlr);
    ASSERT_FALSE(doc->GetImpl()->m_security.m_std_sec_hdlr->EncryptsMetadata());
    SaveToString(*doc, kClassic);
    // The change forces a second real write, which is where a filter added again would show up as
    // "Crypt" in the first two places of the array.
    PutName(*doc->GetRoot(), "Touched", "Yes");
    const std::string out = SaveToString(*doc, kClassic);
    Obj* filter = doc->GetRoot()->FindObj(Name("Metadata"))->FindObj(Name("Filter"));
    ASSERT_TRUE(filter && filter->IsArray());
    EXPECT_STREQ(filter->GetAt(0)->GetName(), "Crypt");
    EXPECT_FALSE(filter->Size() > 1 && std::strcmp(filter->GetAt(1)->GetName(), "Crypt") == 0);
    // Stored as plain text, readable without the key.
    EXPECT_TRUE(Contains(out, "<x:xmpmeta") || Contains(out, "<?xpacket"));
}

// Saves to a path --------------------------------------------------------------------------

TEST(SaveTest, FullSaveOverOwnFileReplacesItAndKeepsReading) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    WriteFile(path, BasicPdf());
    auto doc = OpenPath(path);
    doc->GetObj(5)->SetString(U("rewritten"));
    doc->Save(U(path), kClassic, nullptr, "%PDF-1.7");
    // The folder holds the one file afterwards, so nothing written on the way to replacing it was
    // left behind.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"doc.pdf"}));
    EXPECT_TRUE(Contains(ReadFile(path), "(rewritten)"));
    EXPECT_EQ(QpdfCheck(path), "");
    // Streams read from the new file.
    auto reopened = OpenPath(path);
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

TEST(SaveTest, SaveToPathKeepsModeOfReplacedFile) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    WriteFile(path, BasicPdf());
    // The save puts a new file in place of the old one, and a new file would get the default mode.
    // 0640 is chosen to differ from the usual defaults, so a lost mode shows.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto doc = OpenPath(path);
    doc->Save(U(path), kClassic, nullptr, "%PDF-1.7");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Checks a part of the message, because a failed save puts a general text in front of the detailed
// error. A save that succeeds is recorded as a failure of the test.
void ExpectSaveFails(SDFDoc& doc, const std::string& path, UInt32 flags, const char* message_part) {
    try {
        doc.Save(U(path), flags, nullptr, "%PDF-1.7");
        ADD_FAILURE() << "no exception for " << path;
    } catch (const Common::Exception& e) {
        EXPECT_TRUE(Contains(e.GetMessage(), message_part)) << e.GetMessage();
    }
}

// An array nested past the writers' depth limit: writing it fails halfway.
void AddUnwritableObject(SDFDoc& doc) {
    Obj* deep = PutArray(*doc.GetRoot(), "Deep");
    // PushBack returns the array just added, so each round goes one level deeper, down to 5000.
    for (int i = 0; i < 5000; ++i) deep = deep->PushBack(new Array());
}

TEST(SaveTest, FailedSavesLeaveTargetAndFolderAsTheyWere) {
    ScratchDir dir;
    const std::string old_bytes = "old file, not a PDF";
    const std::string target = dir.File("target.pdf");
    WriteFile(target, old_bytes);
    std::filesystem::create_directory(dir.File("folder.pdf"));
    // A plain file that is then used as if it were a folder: "plain/x.pdf" cannot be created, just
    // as the path in the missing folder cannot.
    WriteFile(dir.File("plain"), "x");
    auto doc = OpenBytes(BasicPdf());
    PutName(*doc->GetRoot(), "Touched", "Yes");
    const char* prefix = "An error occurred while trying to save the file.\n\tThe file might be locked, corrupt, or "
                         "unavailable.\nDetailed error:\n\t";

    ExpectSaveFails(*doc, dir.File("missing/x.pdf"), kClassic, prefix);
    ExpectSaveFails(*doc, dir.File("plain/x.pdf"), kClassic, prefix);
    ExpectSaveFails(*doc, dir.File("folder.pdf"), kClassic, "Cannot save over a folder");
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.pdf")));

    // This has to come last, because from here on a full save of this document fails whatever the
    // target. The earlier failures come from the path alone.
    AddUnwritableObject(*doc);
    ExpectSaveFails(*doc, target, kClassic, "Exceeds maximum nesting level");
    EXPECT_EQ(ReadFile(target), old_bytes);
    // A save that broke off halfway must also remove what it had written so far, so the folder
    // lists the same three names as before.
    EXPECT_EQ(dir.Entries(), (std::set<std::string>{"folder.pdf", "plain", "target.pdf"}));
}

TEST(SaveTest, EmptyPathIsRefused) {
    auto doc = OpenBytes(BasicPdf());
    try {
        doc->Save(UString(), 0, nullptr, "%PDF-1.7");
        ADD_FAILURE();
    } catch (const Common::Exception& e) {
        // The whole message is compared here: an empty path is refused before the general save
        // error is wrapped around anything.
        EXPECT_STREQ(e.GetMessage(), "Cannot save to empty path");
        EXPECT_STREQ(e.GetConditionalExpression(), "!upath.Empty()");
    }
}

// Marks the file immutable (root ignores modes, not this flag); false where
// the file system does not have it.
bool SetImmutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The current flags are read first and one bit is changed, so other attributes of the file
        // stay as they are. Opening for reading is enough, which matters because an immutable file
        // cannot be opened for writing.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

TEST(SaveTest, TargetThatCannotBeReplacedLeavesDocumentOnTheNewFile) {
    ScratchDir dir;
    const std::string path = dir.File("doc.pdf");
    const std::string input = BasicPdf();
    WriteFile(path, input);
    auto doc = OpenPath(path);
    doc->GetObj(5)->SetString(U("new text"));
    // Set after the document was opened and changed, so the one thing that can fail is replacing
    // the file. When the flag is not supported nothing was set, and the test can leave without
    // clearing it.
    if (!SetImmutable(path, true)) GTEST_SKIP() << "no immutable files here";
    std::string message;
    try {
        doc->Save(U(path), kClassic, nullptr, "%PDF-1.7");
    } catch (const Common::Exception& e) {
        message = e.GetMessage();
        EXPECT_STREQ(e.GetConditionalExpression(), "success");
    }
    // Cleared before the first ASSERT, which could return early: an immutable file cannot be
    // deleted, and the scratch folder could not be removed.
    SetImmutable(path, false);
    EXPECT_TRUE(Contains(message, "An error occurred while trying to save the file.")) << message;
    EXPECT_EQ(ReadFile(path), input);

    SDFDocImpl& impl = *doc->GetImpl();
    // The new content was written in full to another file in the target's folder, and only the
    // replacement failed. That file is kept, and the document's save path and flags describe it,
    // as after a completed save.
    const std::string kept = impl.m_save.m_save_path.ConvertToUtf8();
    ASSERT_NE(kept, path);
    EXPECT_EQ(std::filesystem::path(kept).parent_path(), dir.Path());
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_EQ(impl.m_save.m_save_flags, kClassic);
    EXPECT_TRUE(Contains(ReadFile(kept), "(new text)"));
    // The document reads from the kept file: its content survives a save
    // elsewhere.
    const std::string copy = dir.File("copy.pdf");
    doc->Save(U(copy), kClassic, nullptr, "%PDF-1.7");
    auto reopened = OpenPath(copy);
    EXPECT_TRUE(SameContent(*doc, *reopened));
}

TEST(SaveTest, SaveLockOpensTargetOrReportsWhy) {
    ScratchDir dir;
    auto doc = OpenBytes(BasicPdf());
    SaveLockRecord record;
    doc->GetImpl()->SaveLock(record, U(dir.File("locked.pdf")), false);
    ASSERT_TRUE(record.file);
    EXPECT_EQ(record.path.ConvertToUtf8(), dir.File("locked.pdf"));
    EXPECT_FALSE(record.update_existing);
    // A record for the failing case, which passes true as the last argument: a missing folder must
    // raise an error in this mode too, not leave an empty record behind.
    SaveLockRecord missing;
    EXPECT_THROW(doc->GetImpl()->SaveLock(missing, U(dir.File("nowhere/x.pdf")), true), Common::Exception);
}

}  // namespace
}  // namespace kzr::SDF
