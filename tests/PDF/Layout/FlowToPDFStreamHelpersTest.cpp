// What the flow output keeps as pages are written: page objects, link and
// comment areas, comment records, the document information (read back by
// pdfinfo) and the installed fonts (checked against fc-list).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FontConfigSetup.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF {
namespace {

// Page numbers start at 1. Storing page 3 in an empty table makes three entries, and the two that
// were skipped read as null.
TEST(FlowToPDFStreamHelpers, PageTableGrowsWithNulls) {
    FlowToPDFStream stream;
    int a = 0, b = 0;
    // The addresses of two local ints stand in for page objects, since the test only compares the
    // pointers it gets back and never looks behind them.
    stream.SetPageObj(3, reinterpret_cast<SDF::Obj*>(&a));
    ASSERT_EQ(stream.GetPageObjCount(), 3u);
    EXPECT_EQ(stream.GetPageObj(1), nullptr);
    EXPECT_EQ(stream.GetPageObj(2), nullptr);
    EXPECT_EQ(stream.GetPageObj(3), reinterpret_cast<SDF::Obj*>(&a));
    stream.SetPageObj(0, reinterpret_cast<SDF::Obj*>(&b));  // 0 counts as 1
    EXPECT_EQ(stream.GetPageObj(1), reinterpret_cast<SDF::Obj*>(&b));
    EXPECT_EQ(stream.GetPageObj(9), nullptr);
    // A page number this large must be refused before the table grows. The count checked next
    // shows that neither the failed store nor the read of page 9 changed the table.
    EXPECT_THROW(stream.SetPageObj(0xFFFFFFFFu, nullptr), Common::Exception);
    EXPECT_EQ(stream.GetPageObjCount(), 3u);
}

TEST(FlowToPDFStreamHelpers, LinkMarksMergeIntoOneArea) {
    FlowToPDFStream stream;
    stream.MarkArea(0, 0, 10, 10, 2);  // no link open: nothing
    EXPECT_EQ(stream.GetLinkArea().count, 0u);
    stream.OpenLinkArea();
    stream.OnBoundingBox(0, 0, 10, 10, 2);
    // The area becomes the union of both marks: the right edge is max(10, 20 + 10) = 30 and the
    // bottom edge is max(10, 5 + 10) = 15.
    stream.OnBoundingBox(20, 5, 10, 10, 2);
    const LinkArea& link = stream.GetLinkArea();
    EXPECT_EQ(link.count, 2u);
    EXPECT_EQ(link.rect.x, 0);
    EXPECT_EQ(link.rect.y, 0);
    EXPECT_EQ(link.rect.width, 30);
    EXPECT_EQ(link.rect.height, 15);
    // Page offsets in points move the mark: x by 1 pt, y by 3 - 1 pt.
    stream.OpenLinkArea();
    // Marks count 40 layout units to the point, so x becomes 5 + 1 * 40 = 45 and y becomes 5 + (3
    // - 1) * 40 = 85. Opening the link again has dropped the earlier union, or x would still be 0.
    stream.SetPageOffsets(1, 3, 1);
    stream.OnBoundingBox(5, 5, 1, 1, 2);
    EXPECT_EQ(stream.GetLinkArea().rect.x, 45);
    EXPECT_EQ(stream.GetLinkArea().rect.y, 85);
    // Huge marks saturate instead of wrapping.
    stream.OnBoundingBox(0x7FFFFFF0, 0, 0x7FFFFFF0, 1, 2);
    EXPECT_EQ(stream.GetLinkArea().rect.width, 0x7FFFFFFF);
    EXPECT_EQ(stream.GetLinkArea().count, 2u);
}

TEST(FlowToPDFStreamHelpers, CommentAreaFollowsItsSignalOnce) {
    FlowToPDFStream stream;
    // Kind 16 marks a comment, and without a comment id waiting it leaves no area behind.
    stream.OnBoundingBox(1, 2, 3, 4, 16);
    EXPECT_TRUE(stream.GetCommentAreas().empty());
    EXPECT_TRUE(stream.HandleSignal("{{comment_bb}}7"));
    EXPECT_EQ(stream.GetPendingCommentId(), 7);
    // x becomes 1 + 0.5 * 40 = 21 and y becomes 2 + 2 * 40 = 82. The third offset is made large so
    // that using it, as links do, would show at once.
    stream.SetPageOffsets(0.5, 2, 100);  // comments move by the first y only
    stream.OnBoundingBox(1, 2, 3, 4, 16);
    // The mark before this one used up the pending id, so this one finds no comment to belong to
    // and is dropped.
    stream.OnBoundingBox(9, 9, 9, 9, 16);
    ASSERT_EQ(stream.GetCommentAreas().size(), 1u);
    const auto& areas = stream.GetCommentAreas().at(7);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].x, 21);
    EXPECT_EQ(areas[0].y, 82);
    EXPECT_EQ(stream.GetPendingCommentId(), FlowToPDFStream::kNoComment);
    // No digits, a letter, a number too big for 32 bits and a lone sign: each is still taken as a
    // comment signal, hence true, but leaves no id pending. False is kept for signals with another
    // prefix, as the last check shows.
    for (const char* bad : {"{{comment_bb}}", "{{comment_bb}}x", "{{comment_bb}}99999999999", "{{comment_bb}}-"}) {
        EXPECT_TRUE(stream.HandleSignal(bad));
        EXPECT_EQ(stream.GetPendingCommentId(), FlowToPDFStream::kNoComment) << bad;
    }
    EXPECT_FALSE(stream.HandleSignal("{{lang}}de"));
}

// A line's area as the layout marks it: 50 wide ending at the pen, from
// 400 above the baseline down 500; the pen 10 pt right and 20 pt down.
TEST(FlowToPDFStreamHelpers, CommentAreaSitsAtThePen) {
    FlowToPDFStream stream;
    stream.SetPageHeight(100);
    // The pen's y counts up from the bottom of the page, so the page height must be known to turn
    // it into a distance from the top: 100 - 80 = 20 pt, or 800 units. The area then starts at 400
    // - 50 = 350 and 800 - 400 = 400.
    stream.SetPen(10, 80);
    EXPECT_TRUE(stream.HandleSignal("{{comment_bb}}3"));
    stream.OnBoundingBox(-50, -400, 50, 500, 16);
    const auto& areas = stream.GetCommentAreas().at(3);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].x, 350);
    EXPECT_EQ(areas[0].y, 400);
    EXPECT_EQ(areas[0].width, 50);
    EXPECT_EQ(areas[0].height, 500);
}

TEST(FlowToPDFStreamHelpers, RepliesFileUnderTheirComment) {
    FlowToPDFStream stream;
    stream.HandleSignal("{{comment}}{\"id\": 4}");
    // The parent decides the key, so this reply lands under 4 behind the comment itself, and no
    // key 9 appears.
    stream.HandleSignal("{{comment}}{\"parent\": 4, \"id\": 9}");
    stream.HandleSignal("{{comment}}[1, 2]");
    stream.HandleSignal("{{comment}}not json");
    stream.HandleSignal("{{comment}}{\"text\": \"no id\"}");
    // This call takes the bare JSON without the signal's prefix. The fractional id is rounded, not
    // cut off, so the record is found under 3.
    stream.AddCommentRecord("{\"id\": 2.6}");
    const auto& records = stream.GetCommentRecords();
    ASSERT_EQ(records.size(), 3u);
    ASSERT_EQ(records.at(4).size(), 2u);
    EXPECT_EQ(records.at(4)[1].GetByKey(StringRef("id")).AsInt(), 9);
    // Three of the payloads give no id, yet key 0 holds a single record.
    EXPECT_EQ(records.at(0).size(), 1u);
    EXPECT_EQ(records.at(3).size(), 1u);
}

PDFDoc FlowHelpersDoc(const std::string& trailer_extra, const std::string& info) {
    SDF::testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    // Object 4 exists only when there is something to put in it. A caller that passes info must
    // also name it in trailer_extra as "/Info 4 0 R", or nothing refers to it.
    if (!info.empty()) pdf.Obj(4, info);
    const std::string bytes = pdf.Build("/Root 1 0 R " + trailer_extra);
    return PDFDoc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
}

std::map<std::string, std::string> FlowHelpersPdfInfo(SDF::SDFDoc& doc, const support::ScratchDir& dir) {
    const std::string path = dir.File("info.pdf");
    doc.Save(UString(StringRef(path)), 0, nullptr, "%PDF-1.7");
    // Asking for UTF-8 keeps the output independent of the locale, so it can be compared with the
    // UTF-8 literals in the test.
    const auto run = support::RunCommand({"pdfinfo", "-enc", "UTF-8", path});
    std::map<std::string, std::string> fields;
    for (const std::string& line : support::OutputLines(run.output)) {
        // Splitting at the first colon keeps values that contain colons themselves, such as times,
        // in one piece.
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // pdfinfo pads its values into a column. A line with nothing but spaces after the colon
        // gives an empty value, which differs from a missing field.
        const auto value = line.find_first_not_of(' ', colon + 1);
        fields[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return fields;
}

TEST(FlowToPDFStreamHelpers, MetadataReachesTheInformationDictionary) {
    if (!support::HaveTool("pdfinfo")) KZR_SKIP_MISSING("pdfinfo (poppler-utils)");
    support::ScratchDir dir("kzr-flowinfo");
    const struct {
        const char* what;
        std::string trailer_extra;
        std::string info;
    } cases[] = {
        {"no Info", "", ""},
        {"an Info with a title", "/Info 4 0 R", "<< /Title (Old) /Producer (p) >>"},
        {"an Info that is no dictionary", "/Info 4 0 R", "[1 2]"},
    };
    for (const auto& c : cases) {
        PDFDoc pdf = FlowHelpersDoc(c.trailer_extra, c.info);
        FlowToPDFStream stream;
        stream.SetDocument(pdf.GetSDFDoc());
        // The check mark is not in PDFDocEncoding, so the title survives only as a Unicode text
        // string. In the keywords the number is left out and the strings are joined with a comma
        // and a space.
        EXPECT_TRUE(stream.HandleSignal(
            "{{metadata}}{\"title\": \"R\u00e9sum\u00e9 \u2713\", \"author\": \"A. B\", \"subject\": 5,"
            " \"keywords\": [\"flow\", 3, \"layout\"]}"));
        // Set after the signal, this value decides the subject, whatever the number in the
        // metadata led to.
        stream.SetSubject("Sub");
        const auto info = FlowHelpersPdfInfo(*pdf.GetSDFDoc(), dir);
        // Looking before calling at() turns a missing field into a readable mismatch instead of an
        // exception that would end the remaining cases.
        EXPECT_EQ(info.count("Title") ? info.at("Title") : "<none>", "R\u00e9sum\u00e9 \u2713") << c.what;
        EXPECT_EQ(info.count("Author") ? info.at("Author") : "<none>", "A. B") << c.what;
        EXPECT_EQ(info.count("Subject") ? info.at("Subject") : "<none>", "Sub") << c.what;
        EXPECT_EQ(info.count("Keywords") ? info.at("Keywords") : "<none>", "flow, layout") << c.what;
    }
    FlowToPDFStream without;
    EXPECT_THROW(without.SetTitle("x"), Common::Exception);
}

TEST(FlowToPDFStreamHelpers, ActionsAndDictionaries) {
    PDFDoc pdf = FlowHelpersDoc("", "");
    FlowToPDFStream stream;
    stream.SetDocument(pdf.GetSDFDoc());
    // The new dictionary is an indirect object, so the stream needs its document set first.
    SDF::Obj* dict = stream.CreateDict();
    ASSERT_TRUE(dict && dict->IsIndirect() && dict->IsDict());
    EXPECT_EQ(dict->Size(), 0u);

    std::unique_ptr<SDF::Obj> uri(FlowToPDFStream::CreateURIAction("https://example.org/a b"));
    EXPECT_EQ(uri->FindObj(SDF::Name("S"))->GetName(), std::string("URI"));
    EXPECT_EQ(uri->FindObj(SDF::Name("URI"))->GetAsPDFText(), "https://example.org/a b");
    std::unique_ptr<SDF::Obj> title(FlowToPDFStream::CreateTitleDict("Kapitel \u00fc"));
    EXPECT_EQ(title->FindObj(SDF::Name("Title"))->GetAsPDFText(), "Kapitel \u00fc");
    // Without a destination the action is still made, only with no D entry.
    std::unique_ptr<SDF::Obj> none(FlowToPDFStream::MakeGoToAction(nullptr));
    EXPECT_EQ(none->FindObj(SDF::Name("S"))->GetName(), std::string("GoTo"));
    EXPECT_EQ(none->FindObj(SDF::Name("D")), nullptr);
    // The Name is handed over to the action: the test deletes the action alone.
    std::unique_ptr<SDF::Obj> named(FlowToPDFStream::MakeGoToAction(new SDF::Name("chapter1")));
    EXPECT_EQ(named->FindObj(SDF::Name("D"))->GetName(), std::string("chapter1"));
}

TEST(FlowToPDFStreamHelpers, SystemFontsAreFontconfigsFonts) {
    if (!support::HaveTool("fc-list")) KZR_SKIP_MISSING("fc-list (fontconfig)");
    StartFontConfigSetup(UString(), {});
    const std::vector<SystemFontRecord> fonts = FlowToPDFStream::ListSystemFonts();
    // The state is read before the reset clears it, and the reset comes before any skip so that
    // later tests start afresh.
    const bool ready = IsFontConfigReady();
    ResetFontConfigState();
    if (!ready) KZR_SKIP_MISSING("a working fontconfig");
    // A collection file holds several faces: (file, family, italic) each.
    const auto run = support::RunCommand({"fc-list", "--format", "%{file}\t%{family[0]}\t%{slant}\n"});
    std::set<std::string> files;
    std::set<std::tuple<std::string, std::string, bool>> faces;
    for (const std::string& line : support::OutputLines(run.output)) {
        const auto tab = line.find('\t');
        const auto tab2 = line.find('\t', tab + 1);
        // Both positions are checked only here. If the first tab is missing, tab + 1 wraps to 0,
        // so the second search simply starts at the beginning and stays in range.
        if (tab == std::string::npos || tab2 == std::string::npos) continue;
        files.insert(line.substr(0, tab));
        // Fontconfig gives slant 0 for upright faces, 100 for italic and 110 for oblique, so both
        // slanted kinds count as italic.
        faces.emplace(line.substr(0, tab), line.substr(tab + 1, tab2 - tab - 1), std::stoi(line.substr(tab2 + 1)) != 0);
    }
    if (faces.empty()) KZR_SKIP_MISSING("an installed font");
    ASSERT_FALSE(fonts.empty());
    UInt32 checked = 0;
    for (const SystemFontRecord& font : fonts) {
        if (!files.count(font.path)) continue;  // a folder fc-list's configuration does not search
        ++checked;
        EXPECT_TRUE(faces.count({font.path, font.request.GetFamilyName().ToString(), font.request.IsItalic()}))
            << font.path << " " << font.request.GetFamilyName().ToString();
    }
    // Fonts in unlisted files are skipped above, so the loop alone would pass even if it compared
    // nothing. At least half must have been compared: 5 of 10, for example, is enough.
    EXPECT_GE(checked * 2, fonts.size()) << "most listed fonts are fontconfig's";
}

}  // namespace
}  // namespace kzr::PDF
