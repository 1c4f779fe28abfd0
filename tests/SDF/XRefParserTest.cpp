// Reading the cross-reference information of a file: the header scan, the
// search for "startxref", classic tables, streams, the Prev and XRefStm
// chains, the renumbering of a wrongly numbered first subsection, the
// conformance issues, and the limits that keep damaged numbers from growing
// the table or looping.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/SDFLimits.h"
#include "SDF/XRefParser.h"
#include "SDF/XRefTestFile.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using test::Free;
using test::OpenedDoc;
using test::Packed;
using test::PdfFile;
using test::Used;
using test::XEntry;

// The offset of a table entry that a reference created but no section listed. It differs from 0,
// which listed entries can carry.
constexpr UInt64 kUnknown = Indirect::kUnknownOffset;

using support::MessageOf;

// A file of three objects (catalog, pages, one number) with a correct table.
PdfFile ThreeObjects(const std::string& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n") {
    // The default header carries a second comment line of bytes above 127, which the conformance
    // checks look for, so tests in mode 5 start without that issue. Tests about the header pass
    // their own.
    PdfFile f(header);
    f.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    f.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    // Object 3 is the probe of most tests: reading 42 back shows that its entry leads to the right
    // byte. Updates write it again as 43, so the number also tells which section won.
    f.Object(3, "42");
    // No cross-reference section is written here. The caller has to append one and then a
    // startxref that names its offset.
    return f;
}

// The parser lives only for this call. What it finds stays in the document, so tests inspect the
// table, trailer and log afterwards.
void Parse(OpenedDoc& doc) {
    XRefParser parser(&doc.Impl(), doc.Input());
    parser.Parse();
}

// Answers the text of the exception that ended parsing, or an empty string when the file reads.
// The document is gone on return, so tests that also look at the table after a failure open it
// themselves.
std::string ParseMessage(const std::string& bytes, UInt32 mode = 0) {
    OpenedDoc doc(bytes, mode);
    return MessageOf([&] { Parse(doc); });
}

// Goes from the table entry to the object it loads from the file, so a wrong offset shows up here
// even when the entry itself looks plausible.
double NumberOf(OpenedDoc& doc, UInt32 num) { return doc.Impl().GetObj(num)->GetRefObj()->GetNumber(); }

// Classic tables ---------------------------------------------------------------------

TEST(XRefParserTest, ClassicTableFillsTheTableAndTrailer) {
    PdfFile f = ThreeObjects();
    const UInt64 xref = f.Table({{0, {Free(), f.Entry(1), f.Entry(2), f.Entry(3)}}}, "/Size 4/Root 1 0 R");
    f.StartXRef(xref);
    OpenedDoc doc(f.Bytes());
    Parse(doc);

    SDFDocImpl& impl = doc.Impl();
    EXPECT_EQ(impl.m_source.m_header, "%PDF-1.7");
    // The number of the first object after the header, here from "1 0 obj". It matters later for
    // in-use entries at offset 0.
    EXPECT_EQ(impl.m_source.m_header_info, 1u);
    // The count of bytes before "%PDF", 0 for a file that begins with its header.
    EXPECT_EQ(doc.Table().m_section_info, 0u);
    EXPECT_EQ(doc.Table().m_startxref, xref);
    EXPECT_FALSE(impl.m_source.m_has_xref_stream);
    ASSERT_EQ(doc.Table().size(), 4u);
    EXPECT_EQ(doc.Table().Get(0)->GetOffset(), 0u);
    EXPECT_TRUE(doc.Table().Get(0)->IsFree());
    EXPECT_EQ(doc.Table().Get(3)->GetOffset(), f.OffsetOf(3));
    EXPECT_EQ(NumberOf(doc, 3), 42);
    EXPECT_TRUE(impl.GetRoot()->IsDict());
    // A reference is held as a pointer to the table's own entry, not as a copy, so comparing
    // pointers is enough.
    EXPECT_EQ(impl.GetTrailer()->FindObj(Name("Root")), doc.Table().Get(1));
}

TEST(XRefParserTest, JunkBeforeTheHeaderShiftsEveryOffset) {
    PdfFile f = ThreeObjects("JUNK%PDF-1.4\n");
    // Offsets as a writer that did not know of the junk wrote them.
    auto minus4 = [&](UInt32 n) { return Used(f.OffsetOf(n) - 4); };
    const UInt64 xref = f.Table({{0, {Free(), minus4(1), minus4(2), minus4(3)}}}, "/Size 4/Root 1 0 R");
    // The pointer to the section is 4 too low as well, like the entries: the parser has to add the
    // junk's length before it can even find the table.
    f.StartXRef(xref - 4);
    // The second argument is the conformance mode. In mode 0 the log stays without these issues,
    // so a test that expects one has to ask for a checking mode.
    OpenedDoc doc(f.Bytes(), 5);
    Parse(doc);
    EXPECT_EQ(doc.Table().m_section_info, 4u);
    // This field keeps the number as the file writes it, while the entries below hold real file
    // positions: an entry written as n is stored as n + 4.
    EXPECT_EQ(doc.Table().m_startxref, xref - 4);
    EXPECT_EQ(doc.Table().Get(3)->GetOffset(), f.OffsetOf(3));
    EXPECT_EQ(NumberOf(doc, 3), 42);
    // The same code is raised for a file with no header at all; here the header exists but does
    // not sit at byte 0.
    EXPECT_TRUE(doc.Impl().m_conformance.m_conformance_log.HasIssue(121));
}

TEST(XRefParserTest, HeaderScanFindsTheFirstObjectNumber) {
    struct Case {
        const char* what;
        std::string bytes;
        // The position of "%PDF". It is 0 both for a header at the first byte and for none, so
        // only the header text tells the two apart.
        UInt64 offset;
        const char* header;
        UInt32 first;
    };
    // The header text ends at white space, and the object number is the first one outside a
    // comment: in the first case 12 is passed over, the carriage return ends the comment, and 7 is
    // taken. Of the twenty nines at most fifteen are read, which still exceeds 32 bits, so the
    // value is held at 0xFFFFFFFF instead of wrapping. In the last case 1,020 spaces leave room
    // for just "%PDF" within the 1,024 bytes, and a header cut there counts as none.
    const Case cases[] = {
        {"digits in comments are skipped", "%PDF-1.5\n%\xE2 12 \xE3\r7 0 obj", 0, "%PDF-1.5", 7},
        {"junk between header and number", "  %PDF-1.6 xx 31 0 obj", 2, "%PDF-1.6", 31},
        {"no number", "%PDF-1.6\n%only a comment", 0, "%PDF-1.6", 0},
        {"fifteen digits at most, past 32 bits", "%PDF-1.7\n99999999999999999999 0 obj", 0, "%PDF-1.7",
         0xFFFFFFFFu},
        {"no header", "1 0 obj", 0, "", 0},
        {"header past 30 bytes", "%PDFPDFPDFPDFPDFPDFPDFPDFPDF-1.7\n1 0 obj", 0, "", 0},
        {"header past the 1,024 bytes read", std::string(1020, ' ') + "%PDF-1.7\n1 0 obj", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedDoc doc(c.bytes);
        // The scan is called alone, without Parse, so these texts need neither a cross-reference
        // section nor a startxref.
        XRefParser parser(&doc.Impl(), doc.Input());
        EXPECT_EQ(parser.ScanHeader(), c.offset);
        EXPECT_EQ(doc.Impl().m_source.m_header, c.header);
        EXPECT_EQ(doc.Impl().m_source.m_header_info, c.first);
    }
}

TEST(XRefParserTest, TableEntriesAsTokensAndOffsetZero) {
    PdfFile f = ThreeObjects();
    // Entries need not keep the 20-byte layout; an in-use entry at offset 0
    // of an object that is not the first after the header is free.
    const UInt64 xref = f.Append("xref\n0 5\n0 65535 f\n" + std::to_string(f.OffsetOf(1)) + " 0 n " +
                                 std::to_string(f.OffsetOf(2)) + " 0 n %comment\n" + std::to_string(f.OffsetOf(3)) +
                                 "\t0\tn\n0 0 n\ntrailer<</Size 5/Root 1 0 R>>\n");
    f.StartXRef(xref);
    OpenedDoc doc(f.Bytes());
    Parse(doc);
    EXPECT_EQ(NumberOf(doc, 3), 42);
    // The first object after the header is 1, so offset 0 cannot be right for object 4 and its "n"
    // is overruled.
    EXPECT_TRUE(doc.Table().Get(4)->IsFree());
    EXPECT_FALSE(doc.Table().Get(1)->IsFree());
}

TEST(XRefParserTest, TrailerReferenceToAMissingObjectStaysUnknown) {
    PdfFile f = ThreeObjects();
    const UInt64 xref = f.Table({{0, {Free(), f.Entry(1), f.Entry(2), f.Entry(3)}}}, "/Size 4/Root 1 0 R/Info 5 0 R");
    f.StartXRef(xref);
    OpenedDoc doc(f.Bytes());
    Parse(doc);
    // Size says 4, but the reference to object 5 needs slot 5, so the table grows to 6.
    ASSERT_EQ(doc.Table().size(), 6u);
    Indirect* info = doc.Table().Get(5);
    ASSERT_NE(info, nullptr);
    // No section gave object 5 a place. The entry exists so that the reference has something to
    // point at, and it counts as free.
    EXPECT_EQ(info->GetOffset(), kUnknown);
    EXPECT_TRUE(info->IsFree());
}

TEST(XRefParserTest, IncrementalUpdateNewestEntryWinsFreeIncluded) {
    PdfFile f = ThreeObjects();
    const UInt64 first = f.Table({{0, {Free(), f.Entry(1), f.Entry(2), f.Entry(3)}}}, "/Size 4/Root 1 0 R/ID[<01><02>]");
    // Has to be taken before object 3 is written again, because the file builder then answers with
    // the position of the new copy.
    const UInt64 first_three = f.OffsetOf(3);
    f.Object(3, "43");
    f.Object(4, "44");
    // The update frees object 2 and replaces object 3.
    const UInt64 second = f.Table({{2, {Free(0, 1), f.Entry(3), f.Entry(4)}}},
                                  "/Size 5/Root 1 0 R/Prev " + std::to_string(first) + "/ID[<01><03>]");
    f.StartXRef(second);
    OpenedDoc doc(f.Bytes(), 5);
    Parse(doc);
    // The newer section is reached first, through startxref, and the older one through its Prev.
    // An entry already set must survive the older section, or object 3 would read 42 again.
    EXPECT_NE(doc.Table().Get(3)->GetOffset(), first_three);
    EXPECT_EQ(NumberOf(doc, 3), 43);
    EXPECT_EQ(NumberOf(doc, 4), 44);
    // A free entry counts as set too. If it were treated as an empty slot, the older section would
    // bring the deleted object 2 back.
    EXPECT_TRUE(doc.Table().Get(2)->IsFree());
    EXPECT_EQ(doc.Table().Get(2)->GetGenNum(), 1);
    // The update does not mention object 1, so its entry comes from the older section.
    EXPECT_FALSE(doc.Table().Get(1)->IsFree());
    // The newest trailer is object 0's; the older one is gone.
    EXPECT_EQ(doc.Impl().GetTrailer()->FindObj(Name("Size"))->GetNumber(), 5);
    // The IDs of the oldest and newest trailers differ.
    EXPECT_TRUE(doc.Impl().m_conformance.m_conformance_log.HasIssue(134));
    // The update's first subsection begins with a free entry at number 2. That alone must not be
    // taken for a misnumbered object 0.
    EXPECT_FALSE(doc.Impl().m_conformance.m_conformance_log.HasIssue(11));
}

// A first subsection that claims to start at 1 but lists objects 0 to 3 is
// read again with its numbers lowered, once.
TEST(XRefParserTest, WronglyNumberedFirstSubsectionIsRenumbered) {
    PdfFile f = ThreeObjects();
    // Taken as written, the free entry would be object 1 and each real object would sit one number
    // too high, with 42 at number 4. Lowering by 1 gives 0 to 3.
    const UInt64 xref = f.Table({{1, {Free(), f.Entry(1), f.Entry(2), f.Entry(3)}}}, "/Size 4/Root 1 0 R");
    f.StartXRef(xref);
    OpenedDoc doc(f.Bytes(), 5);
    Parse(doc);
    EXPECT_EQ(doc.Table().Get(3)->GetOffset(), f.OffsetOf(3));
    EXPECT_EQ(NumberOf(doc, 3), 42);
    EXPECT_TRUE(doc.Table().Get(0)->IsFree());
    EXPECT_TRUE(doc.Impl().m_conformance.m_conformance_log.HasIssue(11));
    // Root is 1 0 R, which under the written numbering would lead to the free entry, so this also
    // shows that the second reading replaced the first.
    EXPECT_TRUE(doc.Impl().GetRoot()->IsDict());
}

// Guards the other side of the renumbering: subsections that rightly start above 0 must keep their
// numbers, even when their first entries look like the start of a whole table.
TEST(XRefParserTest, CorrectlyNumberedUpdatesAreNeverRenumbered) {
    struct Case {
        const char* what;
        // Takes the file by reference because an update may first append objects, whose new
        // offsets its entries then use.
        std::function<std::vector<std::pair<UInt32, std::vector<XEntry>>>(PdfFile&)> update;
    };
    const Case cases[] = {
        {"an update starting with a used entry", [](PdfFile& f) {
             f.Object(3, "43");
             return std::vector<std::pair<UInt32, std::vector<XEntry>>>{{3, {f.Entry(3)}}};
         }},
        {"an update that only frees an object", [](PdfFile&) {
             return std::vector<std::pair<UInt32, std::vector<XEntry>>>{{2, {Free(0, 1)}}};
         }},
        {"an update freeing one and replacing the next", [](PdfFile& f) {
             f.Object(3, "43");
             // The hardest case to tell apart: free then in use is also how a full table begins.
             // Lowered by 2, the entry of the new object 3 would become object 1, and Root would
             // lead to a number instead of a dictionary.
             return std::vector<std::pair<UInt32, std::vector<XEntry>>>{{2, {Free(0, 1), f.Entry(3)}}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfFile f = ThreeObjects();
        const UInt64 first = f.Table({{0, {Free(), f.Entry(1), f.Entry(2), f.Entry(3)}}}, "/Size 4/Root 1 0 R");
        // The update runs while the arguments are evaluated, so the objects it appends lie before
        // the section that lists them.
        const UInt64 second = f.Table(c.update(f), "/Size 4/Root 1 0 R/Prev " + std::to_string(first));
        f.StartXRef(second);
        OpenedDoc doc(f.Bytes(), 5);
        Parse(doc);
        EXPECT_FALSE(doc.Impl().m_conformance.m_conformance_log.HasIssue(11));
        EXPECT_TRUE(doc.Impl().GetRoot()->IsDict());
    }
}

// Renumbering happens once: a table wrong under both numberings is kept as
// the second reading gives it.
TEST(XRefParserTest, RenumberingRunsAtMostOnce) {
    PdfFile f = ThreeObjects();
    // As written, numbers 5 and 6 lead to objects 3 and 1. Lowered by 5, number 1 is right but
    // number 0 still leads to object 3, so a parser that kept correcting would find a reason to
    // try again.
    const UInt64 xref = f.Table({{5, {f.Entry(3), f.Entry(1)}}}, "/Size 7");
    f.StartXRef(xref);
    OpenedDoc doc(f.Bytes(), 5);
    Parse(doc);
    EXPECT_TRUE(doc.Impl().m_conformance.m_conformance_log.HasIssue(11));
    // Lowered by 5: objects 0 and 1.
    EXPECT_EQ(doc.Table().Get(1)->GetOffset(), f.OffsetOf(1));
}

// Cross-reference streams ---------------------------------------------------------------

TEST(XRefParserTest, StreamSectionWithCompressedAndTypeThreeEntries) {
    PdfFile f = ThreeObjects();
    // Appending nothing answers the current end of the file. That is where the stream object will
    // start, which it needs to know beforehand to list itself.
    const UInt64 stm = f.Append("");
    // W [1 2 1]: an entry of type 3 is consumed whole, the next stays aligned.
    f.XRefStream(5, {1, 2, 1},
                 {Free(0, 255), f.Entry(1), f.Entry(2), {3, 0x4142, 0x43}, Packed(9, 7), Used(stm)},
                 "/Size 6/Root 1 0 R");
    f.StartXRef(stm);
    OpenedDoc doc(f.Bytes());
    Parse(doc);
    SDFDocImpl& impl = doc.Impl();
    EXPECT_TRUE(impl.m_source.m_has_xref_stream);
    ASSERT_EQ(doc.Table().size(), 6u);
    // The unknown type becomes an in-use entry at offset 0, marked dirty; the bytes 0x4142 and
    // 0x43 of its fields are not taken over as a position or generation.
    Indirect* odd = doc.Table().Get(3);
    EXPECT_EQ(odd->GetEntryType(), Indirect::e_used);
    EXPECT_EQ(odd->GetOffset(), 0u);
    EXPECT_TRUE(odd->IsDirty());
    // For a compressed entry the two words change meaning: the offset holds the number of the
    // object stream, 9, and the generation word the index within it, 7.
    Indirect* packed = doc.Table().Get(4);
    EXPECT_EQ(packed->GetEntryType(), Indirect::e_compressed);
    EXPECT_EQ(packed->GetOffset(), 9u);
    EXPECT_EQ(packed->GetGenWord(), 7u);
    // Each entry takes 1 + 2 + 1 = 4 bytes. If the entry of type 3 had been left after fewer, this
    // last one would be read from the wrong bytes.
    EXPECT_EQ(doc.Table().Get(5)->GetOffset(), stm);
    // A stream section has no separate trailer: the stream object itself, with its dictionary,
    // takes that place.
    EXPECT_TRUE(impl.GetTrailer()->IsStream());
    EXPECT_TRUE(impl.GetRoot()->IsDict());
    EXPECT_EQ(doc.Table().Get(0)->GetOffset(), 0u);
}

TEST(XRefParserTest, StreamIndexRunsAndZeroWidthType) {
    PdfFile f = ThreeObjects();
    const UInt64 stm = f.Append("");
    // W [0 2 0]: every entry is in use with generation 0.
    f.XRefStream(7, {0, 2, 0}, {f.Entry(1), f.Entry(3)}, "/Size 8/Index[1 1 3 1]/Root 1 0 R");
    f.StartXRef(stm);
    OpenedDoc doc(f.Bytes());
    Parse(doc);
    // Index holds pairs of first number and count, so the two entries go to objects 1 and 3. The
    // length of 8 comes from Size, not from the highest number listed.
    EXPECT_EQ(doc.Table().size(), 8u);
    EXPECT_EQ(NumberOf(doc, 3), 42);
    // Number 2 lies between the two runs. Its slot exists but holds no entry, which differs from a
    // free one.
    EXPECT_EQ(doc.Table().Get(2), nullptr);
}

TEST(XRefParserTest, HybridXRefStmFillsOnlyWhatTheTableLeftEmpty) {
    PdfFile f = ThreeObjects();
    f.Object(4, "44");
    const UInt64 stm = f.Append("");
    // The stream knows objects 3 (elsewhere), 4 and 2 (differently).
    f.XRefStream(5, {1, 4, 2}, {Used(1), Used(f.OffsetOf(3) + 1), f.Entry(4)}, "/Size 5/Index[2 3]");
    // The table comes after the stream in the file because its trailer has to name the stream's
    // offset.
    const UInt64 xref = f.Table({{0, {Free(), f.Entry(1), Free(0, 1), f.Entry(3)}}},
                                "/Size 5/Root 1 0 R/XRefStm " + std::to_string(stm));
    f.StartXRef(xref);
    OpenedDoc doc(f.Bytes());
    Parse(doc);
    // The flag and the trailer follow the main section. A stream reached through XRefStm only adds
    // entries and does not turn the file into one with a stream trailer.
    EXPECT_FALSE(doc.Impl().m_source.m_has_xref_stream);
    EXPECT_TRUE(doc.Table().Get(2)->IsFree());  // the table's free entry stays
    EXPECT_EQ(NumberOf(doc, 3), 42);            // the table's entry stays
    EXPECT_EQ(NumberOf(doc, 4), 44);            // the stream fills the gap
    EXPECT_TRUE(doc.Impl().GetTrailer()->IsDict());
}

TEST(XRefParserTest, OlderStreamSectionsInAChain) {
    PdfFile f = ThreeObjects();
    const UInt64 first = f.Append("");
    f.XRefStream(4, {1, 4, 2}, {Free(), f.Entry(1), f.Entry(2), f.Entry(3), Used(first)}, "/Size 5/Root 1 0 R");
    f.Object(3, "43");
    const UInt64 second = f.Append("");
    // Index gives the entries to objects 3 and 5, the second being this stream itself. Objects 1,
    // 2 and 4 can come only from the older stream.
    f.XRefStream(5, {1, 4, 2}, {f.Entry(3), Used(second)},
                 "/Size 6/Index[3 1 5 1]/Root 1 0 R/Prev " + std::to_string(first));
    f.StartXRef(second);
    OpenedDoc doc(f.Bytes());
    Parse(doc);
    EXPECT_EQ(NumberOf(doc, 3), 43);
    EXPECT_EQ(doc.Table().size(), 6u);
    EXPECT_EQ(doc.Impl().GetTrailer()->FindObj(Name("Size"))->GetNumber(), 6);
}

// A damaged /Length naming an object already in memory (here the stream
// itself, through object 0) does not drop that object after decoding.
TEST(XRefParserTest, LengthNamingTheStreamItselfKeepsIt) {
    PdfFile f = ThreeObjects();
    std::string data;
    // The last byte is no white space: the length is found by a scan,
    // which leaves trailing white space out of the data.
    for (const XEntry& e : {Free(), f.Entry(1), f.Entry(2), Used(f.OffsetOf(3), 7)}) {
        // Writes the fields in the widths 1, 2 and 1 that W declares, four bytes for each entry
        // and sixteen in all. The last field of object 3 is 7 because a zero byte counts as white
        // space in PDF.
        PdfFile::PutField(data, e.type, 1);
        PdfFile::PutField(data, e.field2, 2);
        PdfFile::PutField(data, e.field3, 1);
    }
    // The trailer is object 0, and here the trailer is this stream. Resolving its Length therefore
    // arrives back at the object being read, and releasing that object afterwards would destroy
    // the trailer.
    const UInt64 stm = f.Append("4 0 obj\n<</Type/XRef/W[1 2 1]/Size 4/Root 1 0 R/Length 0 0 R>>\nstream\r\n" + data +
                                "\nendstream\nendobj\n");
    f.StartXRef(stm);
    OpenedDoc doc(f.Bytes());
    Parse(doc);
    EXPECT_TRUE(doc.Impl().GetTrailer()->IsStream());
    EXPECT_EQ(NumberOf(doc, 3), 42);
}

// The older section's /Length lies in an object stream that the newer one
// lists: the objects read from that stream for it refer, once the table is
// complete, to the objects only the older section lists (no placeholder).
TEST(XRefParserTest, ObjectsReadForAnOlderSectionsLengthReachItsObjects) {
    OpenedDoc doc(test::OlderSectionLengthInObjectStream());
    Parse(doc);
    ASSERT_EQ(doc.Table().size(), 22u);
    Obj* twelve = doc.Impl().GetObj(12)->GetRefObj();
    for (UInt32 n : {5u, 6u}) {
        Obj* ref = twelve->FindObj(Name(n == 5 ? "R5" : "R6"));
        ASSERT_NE(ref, nullptr) << n;
        // Compares pointers: the reference must be the table's own entry. A placeholder put in
        // while the older section was still unread would fail here.
        EXPECT_EQ(ref, doc.Table().Get(n)) << n;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(twelve->FindObj(Name("R5"))->GetBuffer()),
                          twelve->FindObj(Name("R5"))->Size()),
              "five, listed by the older section");
    EXPECT_EQ(twelve->FindObj(Name("R6"))->FindObj(Name("Note"))->Size(), 3u);
    EXPECT_EQ(NumberOf(doc, 11), 49);
}

// Failures --------------------------------------------------------------------------------

TEST(XRefParserTest, StartXRefSearch) {
    // The keyword split across the boundary of the last 16,384-byte chunk.
    PdfFile f = ThreeObjects();
    const UInt64 xref = f.Table({{0, {Free(), f.Entry(1), f.Entry(2), f.Entry(3)}}}, "/Size 4/Root 1 0 R");
    const std::string tail = "\n" + std::to_string(xref) + "\n%%EOF\n";
    // "start" ends one chunk, "xref" begins the last one.
    const UInt64 total = 2 * 16384 + 20;
    // The file has 2 * 16384 + 20 = 32,788 bytes, so the last chunk starts at 32,768 and holds 20
    // bytes. The keyword starts at 32,763, which puts its first five letters before that border
    // and the other four after it.
    const UInt64 keyword_at = total - 20 - 5;
    f.Append(std::string(keyword_at - f.Size(), ' '));
    f.Append("startxref");
    f.Append(tail);
    // The 20 bytes after the border hold "xref", the tail and this padding. The tail has to stay
    // within 16 bytes, or the unsigned difference would wrap.
    f.Append(std::string(total - f.Size(), ' '));
    ASSERT_EQ(f.Size(), total);
    {
        OpenedDoc doc(f.Bytes());
        Parse(doc);
        EXPECT_EQ(doc.Table().m_startxref, xref);
    }

    PdfFile none = ThreeObjects();
    // More than two chunks of spaces, so the search has to go back over several of them before it
    // gives up.
    none.Append(std::string(40000, ' '));
    EXPECT_EQ(ParseMessage(none.Bytes()), "PDF startxref not found. The file is not a valid PDF document.");
    // Each of these is shorter than the nine letters of "startxref". Such files fail with a
    // message about reading, not with the one for a missing keyword.
    for (const std::string tiny : {std::string(), std::string("%PDF-1.7"), std::string(5, ' ')}) {
        EXPECT_EQ(ParseMessage(tiny), "Backing Filter failed to return the expected bytes. Document failed to load.")
            << tiny.size();
    }
    EXPECT_EQ(ParseMessage("%PDF-1.7\nstartxref\n%%EOF\n"), "startxref expects a single argument");
}

TEST(XRefParserTest, DamagedFilesFailWithTheirMessages) {
    struct Case {
        const char* what;
        // Text rather than a number, so that a case can name a negative offset or one of twenty
        // digits that no 64-bit integer holds.
        std::function<std::string(PdfFile&)> build;  // answers the text after "startxref"
        const char* message;
    };
    // Offsets outside the file, whether too large, beyond 64 bits or negative, end with the same
    // message as a place without an object header. The streams with widths 64 and 9 carry a whole
    // entry, 1 + 64 + 1 = 66 and 1 + 9 + 1 = 11 bytes, so the width is what gets refused and not a
    // lack of data. With widths summing to 0 an entry takes no bytes, and no amount of data could
    // bound the count. In the odd Index, 0 1 is a full pair and 4 has no count.
    const Case cases[] = {
        {"no xref keyword", [](PdfFile& f) { return std::to_string(f.Append("xrex\n0 1\n")); },
         "xref table not found"},
        {"startxref past the end", [](PdfFile&) { return std::string("999999999"); }, "Object header not found"},
        {"startxref past every file", [](PdfFile&) { return std::string("99999999999999999999"); },
         "Object header not found"},
        {"negative startxref", [](PdfFile&) { return std::string("-30"); }, "Object header not found"},
        {"no trailer keyword",
         [](PdfFile& f) { return std::to_string(f.Append("xref\n0 1\n0000000000 65535 f\nend\n")); },
         "Missing trailer."},
        {"trailer without dictionary",
         [](PdfFile& f) { return std::to_string(f.Append("xref\n0 1\n0000000000 65535 f\ntrailer\n[1]\n")); },
         "Operator trailer expects a single dictionary"},
        {"three values before an entry keyword",
         [](PdfFile& f) { return std::to_string(f.Append("xref\n0 1 7\n0000000000 65535 f\ntrailer<<>>\n")); },
         "Bad xref"},
        {"an entry keyword other than f or n",
         [](PdfFile& f) { return std::to_string(f.Append("xref\n0 2\n0 65535 f\n0 0 x\ntrailer<<>>\n")); },
         "Cross reference table is corrupt."},
        {"an entry of one value",
         [](PdfFile& f) { return std::to_string(f.Append("xref\n0 2\n0 65535 f\n0 n\ntrailer<<>>\n")); },
         "Cross reference table is corrupt."},
        {"a reference of one value",
         [](PdfFile& f) { return std::to_string(f.Append("xref\n0 1\n0 65535 f\ntrailer<</Root R>>\n")); },
         "R takes 2 args"},
        {"a Prev that is a reference",
         [](PdfFile& f) { return std::to_string(f.Table({{0, {Free(), f.Entry(1)}}}, "/Prev 1 0 R")); },
         "Bad xref"},
        {"a Prev pointing past the file",
         [](PdfFile& f) {
             return std::to_string(f.Append("xref\n0 1\n0 65535 f\ntrailer<</Prev 99999999999999999999>>\n"));
         },
         "Object header not found"},
        {"a stream without obj", [](PdfFile& f) { return std::to_string(f.Append("<</Size 1>>\nstream\n")); },
         "Object header not found"},
        {"a stream header of one number",
         [](PdfFile& f) { return std::to_string(f.Append("0 obj\n<</Size 1>>\nstream\n")); },
         "Operator obj expects two arguments"},
        {"an object that is no stream",
         [](PdfFile& f) { return std::to_string(f.Append("9 0 obj\n<</Size 1>>\nendobj\n")); },
         "PDF 1.5 XRef table is not a stream object"},
        {"a stream without dictionary",
         [](PdfFile& f) { return std::to_string(f.Append("9 0 obj\n[1]\nstream\n")); },
         "Stream expects a dictionary as an argument"},
        {"a stream without Size",
         [](PdfFile& f) { return std::to_string(f.RawStream(9, "/W[1 1 1]", std::string(3, '\0'))); },
         "The dictionary does not contain required key: Size"},
        {"a stream width of 64",
         [](PdfFile& f) { return std::to_string(f.RawStream(9, "/Size 1/W[1 64 1]", std::string(66, '\0'))); },
         "Bad xref"},
        {"a stream width of 9",
         [](PdfFile& f) { return std::to_string(f.RawStream(9, "/Size 1/W[1 9 1]", std::string(11, '\0'))); },
         "Bad xref"},
        {"stream widths summing to 0",
         [](PdfFile& f) { return std::to_string(f.RawStream(9, "/Size 5/W[0 0 0]", "")); }, "Bad xref"},
        {"an odd Index",
         [](PdfFile& f) { return std::to_string(f.RawStream(9, "/Size 1/W[1 1 1]/Index[0 1 4]", std::string("\1\0\0", 3))); },
         "Array::GetAt - Index is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfFile f = ThreeObjects();
        // Building appends the damaged section, so it has to finish before startxref is written
        // after it.
        const std::string target = c.build(f);
        f.Append("startxref\n" + target + "\n%%EOF\n");
        EXPECT_EQ(ParseMessage(f.Bytes()), c.message);
    }
}

TEST(XRefParserTest, PrevLoopsAreCut) {
    // A section whose Prev is itself, and two sections naming each other.
    PdfFile self = ThreeObjects();
    // The section will start at the present end of the file, so its own offset is known before it
    // is written and can serve as its Prev.
    const UInt64 at = self.Size();
    self.Table({{0, {Free(), self.Entry(1)}}}, "/Size 2/Prev " + std::to_string(at));
    self.StartXRef(at);
    EXPECT_EQ(ParseMessage(self.Bytes()), "XRef reference loop detected. The file is not a valid PDF document.");

    // The first section's Prev is patched once the second one's offset is
    // known (numbers with leading zeros read as usual).
    PdfFile pair = ThreeObjects();
    // Ten zeros reserve room for an offset not known yet. Changing the length later would shift
    // the second section and spoil the offsets already written.
    const UInt64 first = pair.Table({{1, {pair.Entry(1)}}}, "/Size 4/Prev 0000000000");
    const UInt64 second = pair.Table({{0, {Free()}}}, "/Size 4/Prev " + std::to_string(first));
    pair.StartXRef(first);
    std::string bytes = pair.Bytes();
    const std::string patch = std::to_string(second);
    // "/Prev " and ten zeros make 16 characters, so the number is laid over the last digits: 312
    // would give 0000000312. The chain then runs from the first section to the second and back.
    bytes.replace(bytes.find("/Prev 0000000000") + 16 - patch.size(), patch.size(), patch);
    EXPECT_EQ(ParseMessage(bytes), "XRef reference loop detected. The file is not a valid PDF document.");
}

TEST(XRefParserTest, XRefStmPointingBackIsReadOnce) {
    PdfFile f = ThreeObjects();
    // The table's XRefStm names the table itself; its Prev ends the chain.
    const UInt64 at = f.Size();
    // A Prev loop makes the file fail, but this one does not: the section named by XRefStm has
    // been read already, so it is passed over and the objects still load.
    f.Table({{0, {Free(), f.Entry(1), f.Entry(2), f.Entry(3)}}}, "/Size 4/Root 1 0 R/XRefStm " + std::to_string(at));
    f.StartXRef(at);
    OpenedDoc doc(f.Bytes());
    Parse(doc);
    EXPECT_EQ(NumberOf(doc, 3), 42);
}

TEST(XRefParserTest, ChainLongerThanTheLimitFails) {
    PdfFile f = ThreeObjects();
    UInt64 prev = f.Table({{0, {Free(), f.Entry(1), f.Entry(2), f.Entry(3)}}}, "/Size 4/Root 1 0 R");
    // With the full table at the bottom this makes one section more than the limit. Each has its
    // own offset, so the loop check does not step in and only the count can stop the chain.
    for (UInt32 i = 0; i < kMaxXRefSections; ++i) {
        prev = f.Append("xref\ntrailer<</Prev " + std::to_string(prev) + ">>\n");
    }
    f.StartXRef(prev);
    EXPECT_EQ(ParseMessage(f.Bytes()), "Too many cross-reference sections");
}

// Claims the data cannot back: refused before the table grows for them.
TEST(XRefParserTest, SizesBeyondTheDataDoNotGrowTheTable) {
    struct Case {
        const char* what;
        std::string section;  // at the end of ThreeObjects
        const char* message;  // empty: reads
        // An upper bound for the table's length after parsing. With 0 the claim must be refused
        // before a single slot is added.
        UInt32 max_table;
    };
    // A subsection promises entries that must be in the file, so too high a count is an error. The
    // second one also ends at 2147483647 + 2147483647 = 4294967294, barely within 32 bits. A
    // trailer's Size is treated as a hint: it may add at most kMaxXRefUnlistedEntries slots to the
    // one listed, and a negative value adds none.
    const Case cases[] = {
        {"a subsection of a million entries in a tiny file",
         "xref\n0 1000000\n0000000000 65535 f\r\ntrailer<<>>\n", "Bad xref", 0},
        {"a subsection at the end of the numbers",
         "xref\n2147483647 2147483647\n0000000000 65535 f\r\ntrailer<<>>\n", "Bad xref", 0},
        {"a trailer Size of eight million", "xref\n0 1\n0000000000 65535 f\r\ntrailer<</Size 8000000>>\n", "",
         1 + kMaxXRefUnlistedEntries},
        {"a trailer Size past every integer", "xref\n0 1\n0000000000 65535 f\r\ntrailer<</Size 1e300>>\n", "",
         1 + kMaxXRefUnlistedEntries},
        {"a negative trailer Size", "xref\n0 1\n0000000000 65535 f\r\ntrailer<</Size -5>>\n", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfFile f = ThreeObjects();
        const UInt64 at = f.Append(c.section);
        f.StartXRef(at);
        // Opened outside the call that catches the exception, so that the table can still be
        // measured after a failure.
        OpenedDoc doc(f.Bytes());
        EXPECT_EQ(MessageOf([&] { Parse(doc); }), c.message);
        EXPECT_LE(doc.Table().size(), c.max_table);
    }
}

TEST(XRefParserTest, StreamRunsBeyondTheDataFail) {
    struct Case {
        const char* what;
        std::string dict;
        UInt32 entries;  // entries of W [1 2 1] in the data
        const char* message;
    };
    // Four entries are 16 bytes. Eight million lies below the limit of 8388608, so the first case
    // fails for want of data and not for its size. In the second, the run 0 2 fits and the next
    // one does not. In the third, the number in the message is 2147483647 + 1, the slots needed
    // for the first entry of that run alone.
    const Case cases[] = {
        {"Size of eight million, four entries", "/Size 8000000", 4, "Bad xref"},
        {"an Index run of two billion", "/Size 5/Index[0 2 5 2000000000]", 4, "Bad xref"},
        {"an Index run at the end of the numbers", "/Size 5/Index[2147483647 2147483647]", 4,
         "Cross-reference table of 2147483648 entries exceeds the limit of 8388608"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PdfFile f = ThreeObjects();
        const UInt64 at = f.Append("");
        std::vector<XEntry> entries(c.entries, Free(0, 0));
        f.XRefStream(9, {1, 2, 1}, entries, c.dict);
        f.StartXRef(at);
        OpenedDoc doc(f.Bytes());
        XRefTable& table = doc.Table();
        EXPECT_EQ(MessageOf([&] { Parse(doc); }), c.message);
        // A small bound instead of 0, because a run that fits may be taken in before a later one
        // is refused.
        EXPECT_LE(table.size(), 16u);
    }
}

// Conformance ------------------------------------------------------------------------------

TEST(XRefParserTest, ConformanceIssues) {
    struct Case {
        const char* what;
        UInt32 mode;
        std::function<std::string()> file;
        std::vector<UInt32> issues;
        std::vector<UInt32> absent;
    };
    // Writes the section by hand, since the cases vary the spacing after the keyword and the end
    // of the file.
    auto classic = [](const std::string& header, const std::string& trailer, const std::string& xref_head,
                      const std::string& eof) {
        PdfFile f = ThreeObjects(header);
        const UInt64 at = f.Append(xref_head + "0 4\n");
        f.Append("0000000000 65535 f\r\n");
        for (UInt32 n = 1; n <= 3; ++n) {
            char line[32];
            // Ten digits, five digits, the letter, two spaces and a two-byte line end make the
            // standard 20 bytes of an entry, so the entries raise no issue of their own.
            std::snprintf(line, sizeof line, "%010llu 00000 n\r\n", static_cast<unsigned long long>(f.OffsetOf(n)));
            f.Append(line);
        }
        f.Append("trailer\n<<" + trailer + ">>\nstartxref\n" + std::to_string(at) + "\n" + eof);
        return f.Bytes();
    };
    const std::string good_header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    const std::string id = "/Size 4/Root 1 0 R/ID[<0102><0102>]";
    // The first case shows that the base file raises none of the listed codes, so what a later
    // case reports comes from its one change. The second has several defects at once and must stay
    // silent in mode 0. Code 123 is expected both for a missing binary comment and for a later
    // version, so 122 is what separates those two.
    const Case cases[] = {
        {"a clean file", 5, [&] { return classic(good_header, id, "xref\n", "%%EOF\n"); }, {},
         {121, 122, 123, 131, 133, 134, 135, 141, 142}},
        {"mode 0 checks nothing", 0, [&] { return classic("%PDF-9.9\n", "", "xref ", "junk"); }, {}, {123, 131, 133, 142}},
        {"no binary comment", 5, [&] { return classic("%PDF-1.7\n", id, "xref\n", "%%EOF"); }, {122, 123}, {}},
        {"header of a later version", 5, [&] { return classic("%PDF-1.9\n%\xE2\xE3\xCF\xD3\n", id, "xref\n", "%%EOF"); },
         {123}, {122}},
        {"no header", 5, [&] { return classic("", id, "xref\n", "%%EOF"); }, {121}, {}},
        {"junk after EOF", 5, [&] { return classic(good_header, id, "xref\n", "%%EOF\njunk"); }, {133}, {}},
        {"no EOF marker", 5, [&] { return classic(good_header, id, "xref\n", ""); }, {133}, {}},
        {"keyword not ending its line", 5, [&] { return classic(good_header, id, "xref ", "%%EOF"); }, {142}, {}},
        {"no ID", 5, [&] { return classic(good_header, "/Size 4/Root 1 0 R", "xref\n", "%%EOF"); }, {131}, {}},
        {"empty ID", 5, [&] { return classic(good_header, "/Size 4/Root 1 0 R/ID[<><01>]", "xref\n", "%%EOF"); },
         {135}, {131}},
        {"two spaces after a subsection start", 5,
         [&] {
             std::string b = classic(good_header, id, "xref\n", "%%EOF");
             const std::size_t at = b.find("xref\n0 4");
             // Puts in one byte more than it takes out. The objects lie before this place, so the
             // entries stay right as well.
             b.replace(at, 8, "xref\n0  4");
             // startxref still points at "xref": the text before it is unchanged.
             return b;
         },
         {141}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenedDoc doc(c.file(), c.mode);
        Parse(doc);
        for (UInt32 code : c.issues) EXPECT_TRUE(doc.Impl().m_conformance.m_conformance_log.HasIssue(code)) << code;
        // Codes in neither list are not looked at: a case may raise further issues without
        // failing.
        for (UInt32 code : c.absent) EXPECT_FALSE(doc.Impl().m_conformance.m_conformance_log.HasIssue(code)) << code;
    }
}

TEST(XRefParserTest, StreamSectionIssueInPartOne) {
    PdfFile f = ThreeObjects();
    const UInt64 stm = f.Append("");
    f.XRefStream(4, {1, 2, 1}, {Free(), f.Entry(1), f.Entry(2), f.Entry(3), Used(stm)},
                 "/Size 5/Root 1 0 R/ID[<01><01>]");
    f.StartXRef(stm);
    // The same bytes are parsed in both modes. A cross-reference stream is an issue in mode 1 and
    // accepted in mode 5, so the check has to depend on the mode and not just on checking being
    // switched on.
    for (UInt32 mode : {1u, 5u}) {
        OpenedDoc doc(f.Bytes(), mode);
        Parse(doc);
        EXPECT_EQ(doc.Impl().m_conformance.m_conformance_log.HasIssue(15), mode == 1);
    }
}

}  // namespace
}  // namespace kzr::SDF
