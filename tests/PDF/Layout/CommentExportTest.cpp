// Comments on their way into the PDF: the JSON record, the XHTML and CSS of
// their rich text, the XFDF of a page's comments and its merge. What users
// typed must come back out of an independent XML parser exactly as typed,
// and the CSS must hold no declaration the style did not write.
#include "PDF/Layout/CommentExport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/JsonSerializer.h"
#include "Common/WorkerVar.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/iTextStyle.h"
#include "PDF/Annot.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Layout/FlowToPDFStream.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/StructTree.h"
#include "SDF/SaveTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

const char* const kHostileText = "</span><b>bold</b> & \"q\" 'a' <!-- x --> ]]> \x01 \r\n end";
const char* const kHostileFamily = "Arial;color:red\"><script>x</script>\\ 'y' {z}";
const char* const kHostileAuthor = "A\"uthor' <x> & y";

// Python's XML parser reads the document given as the first argument and
// prints, per line, what the given expression yields; the CSS reader splits
// a style at semicolons outside strings and resolves backslash escapes.
const char* const kCommentPython = R"PY(
import sys, json
import xml.etree.ElementTree as ET
def css(style):
    out, cur, quote, i = [], '', None, 0
    while i < len(style):
        c = style[i]
        if c == '\\':
            j = i + 1
            hexs = ''
            while j < len(style) and len(hexs) < 6 and style[j] in '0123456789abcdefABCDEF':
                hexs += style[j]; j += 1
            if hexs:
                cur += chr(int(hexs, 16))
                if j < len(style) and style[j] == ' ': j += 1
                i = j; continue
            cur += style[i + 1]; i += 2; continue
        if quote:
            if c == quote: quote = None
            else: cur += c
        elif c in '"\'': quote = c
        elif c == ';': out.append(cur); cur = ''
        else: cur += c
        i += 1
    out.append(cur)
    return [tuple(d.split(':', 1)) for d in out if d]
root = ET.fromstring(open(sys.argv[1], 'rb').read())
mode = sys.argv[2]
if mode == 'xhtml':
    print(json.dumps({'root': root.tag, 'p': [c.tag for c in root],
        'spans': [[s.text, css(s.get('style')) if s.get('style') is not None else None] for s in root.iter('span')]}))
else:
    ns = '{http://ns.adobe.com/xfdf/}'
    out = []
    for t in root.iter(ns + 'text'):
        c = t.find(ns + 'contents')
        r = t.find(ns + 'contents-richtext')
        out.append({'title': t.get('title'), 'name': t.get('name'), 'page': t.get('page'),
                    'inreplyto': t.get('inreplyto'),
                    'contents': c.text if c is not None else None,
                    'rich_text': (r.text or '') if r is not None and len(r) == 0 else None,
                    'rich_tags': [e.tag for e in r] if r is not None else []})
    print(json.dumps(out))
)PY";

// The parser's view of the document as JSON, or an empty text (with the
// failure noted) when python3 cannot read it.
WorkerVar CommentParsed(const std::string& xml, const char* mode) {
    support::ScratchDir dir;
    const std::string doc = (dir.Path() / "doc.xml").string();
    const std::string script = (dir.Path() / "read.py").string();
    support::WriteFile(doc, xml);
    support::WriteFile(script, kCommentPython);
    const support::CommandResult result = support::RunCommand({support::Python(), script, doc, mode});
    EXPECT_EQ(result.status, 0) << result.output << "\n" << xml;
    return WorkerVar::FromJson(StringRef(result.output));
}

std::string CommentStr(const WorkerVar& v) { return v.GetType() == WorkerVar::e_string ? v.AsStdString() : "<null>"; }

TEST(CommentRichText, TypedTextAndFamilyComeBackExactlyAndAddNoStyle) {
    if (!support::HaveTool("python3")) KZR_SKIP_MISSING("python3");
    CommentRichTextWriter writer;
    RichTextRunStyle hostile;
    hostile.family = StringRef(kHostileFamily);
    hostile.color = 0x80112233;
    writer.Paragraph();
    writer.Run(StringRef(kHostileText), hostile);
    writer.Paragraph();
    RichTextRunStyle plain;
    plain.family = "Liberation Sans";
    plain.bold = true;
    writer.Run("second", plain);
    writer.Finish();

    const WorkerVar parsed = CommentParsed(writer.GetXHTML(), "xhtml");
    ASSERT_TRUE(parsed.IsDict()) << writer.GetXHTML();
    EXPECT_EQ(CommentStr(parsed.GetByKey(StringRef("root"))), "body");
    const WorkerVar spans = parsed.GetByKey(StringRef("spans"));
    ASSERT_EQ(spans.Size(), 3u) << writer.GetXHTML();
    // XML turns the CR LF pair into one LF and keeps no control but tab,
    // LF, CR: the writer's references for them read back as a tab.
    const std::string expected = std::string("</span><b>bold</b> & \"q\" 'a' <!-- x --> ]]> \t \r\n end");
    EXPECT_EQ(CommentStr(spans.At(0).At(0)), expected);
    const WorkerVar css = spans.At(0).At(1);
    ASSERT_EQ(css.Size(), 3u) << writer.GetXHTML();  // color, family, size: nothing else
    EXPECT_EQ(CommentStr(css.At(0).At(0)), "color");
    EXPECT_EQ(CommentStr(css.At(0).At(1)), "#11223380");
    EXPECT_EQ(CommentStr(css.At(1).At(0)), "font-family");
    EXPECT_EQ(CommentStr(css.At(1).At(1)), kHostileFamily);
    EXPECT_EQ(CommentStr(css.At(2).At(1)), "12");
    EXPECT_EQ(CommentStr(spans.At(1).At(0)), "\n");  // between the paragraphs
    EXPECT_EQ(CommentStr(spans.At(2).At(0)), "second");
    EXPECT_EQ(writer.GetPlainText(), std::string(kHostileText) + "\nsecond");
}

TEST(CommentRichText, StyleOfARun) {
    struct Case {
        UInt32 color;
        const char* family;
        double size;
        bool bold, italic;
        Int32 decoration;
        const char* css;
    };
    for (const Case& c : {
             Case{0xFF102030, "Arial", 12, false, false, 0, "color:#102030;font-family:Arial;font-size:12"},
             Case{0x00102030, "Arial", 10.5, false, false, 0, "color:#10203000;font-family:Arial;font-size:10.5"},
             Case{0xFFFFFFFF, "DejaVu Sans", 9, true, true, 1,
                  "color:#ffffff;font-family:DejaVu Sans;font-size:9;font-weight:bold;text-decoration:word;"
                  "font-style:italic"},
             Case{0xFF000000, "", 12, false, false, 0, "color:#000000;font-family:\"\";font-size:12"},
             Case{0xFF000000, "9pt", 12, false, false, 0, "color:#000000;font-family:\"9pt\";font-size:12"},
             Case{0xFF000000, "a;b", 12, false, false, 0, "color:#000000;font-family:\"a\\3B b\";font-size:12"},
         }) {
        RichTextRunStyle style;
        style.color = c.color;
        style.family = StringRef(c.family);
        style.size = c.size;
        style.bold = c.bold;
        style.italic = c.italic;
        style.decoration = c.decoration;
        EXPECT_EQ(RunStyleCss(style), c.css);
    }
}

TEST(CommentRichText, ContentNodesOfAFlowDocument) {
    SimpleFlowDocument document;
    StyleHandle style = document.StyleManager().NewTextStyle();
    style.TextStyle()->SetFontFace("Courier").SetFontSize(8).SetItalic(true);
    SimpleGroup& root = document.RootNode();
    SimpleParagraph* first = root.AddChild<SimpleParagraph>(ChildPosition::End());
    first->AddChild<SimpleTextRun>(ChildPosition::End(), style, StringRef("one"));
    first->AddChild<SimpleTextRun>(ChildPosition::End(), style, StringRef(" & two"));
    SimpleParagraph* second = root.AddChild<SimpleParagraph>(ChildPosition::End());
    second->AddChild<SimpleTextRun>(ChildPosition::End(), style, StringRef("<three>"));
    const CommentText text = WriteRichText(root);
    EXPECT_EQ(text.plain, "one & two\n<three>");
    const std::string span = "<span style=\"color:#000000;font-family:Courier;font-size:8;font-style:italic\">";
    EXPECT_EQ(text.xhtml, "<body><p>" + span + "one</span>" + span + " &amp; two</span><span>\n</span>" + span +
                              "&lt;three&gt;</span></p></body>");
}

TEST(CommentRecord, FieldsInOrderOnlyWhenTheyApply) {
    CommentExportRecord bare;
    bare.id = -3;
    JsonSerializer first(false, false, true);
    SerializeComment(bare, first);
    EXPECT_EQ(first.GetJsonText().ToString(), "{\"id\":-3,\"resolved\":false}");

    CommentExportRecord full;
    full.id = 7;
    full.has_author = true;
    full.author = kHostileAuthor;
    full.time = 86400000000.0 * 1.5;
    full.resolved = true;
    full.has_parent = true;
    full.parent = 2;
    full.reactions = {CommentReaction{0.0, "R1"}, CommentReaction{86400000000.0, "R2"}};
    JsonSerializer second(false, false, true);
    SerializeComment(full, second);
    const WorkerVar back = WorkerVar::FromJson(second.GetJsonText());
    ASSERT_TRUE(back.IsDict()) << second.GetJsonText().ToString();
    EXPECT_EQ(CommentStr(back.GetByKey(StringRef("author"))), kHostileAuthor);
    EXPECT_EQ(CommentStr(back.GetByKey(StringRef("date"))), "1.500000");
    const WorkerVar reactions = back.GetByKey(StringRef("reactions"));
    ASSERT_EQ(reactions.Size(), 2u);
    EXPECT_EQ(CommentStr(reactions.At(0).GetByKey(StringRef("date"))), "0.000000");  // written even when 0
    EXPECT_EQ(CommentStr(reactions.At(1).GetByKey(StringRef("author"))), "R2");
    const std::string json = second.GetJsonText().ToString();
    std::size_t last = 0;
    for (const char* key : {"\"id\"", "\"author\"", "\"date\"", "\"resolved\"", "\"parent\"", "\"reactions\""}) {
        const std::size_t at = json.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at + 1, last) << key << " out of order in " << json;
        last = at + 1;
    }
}

}  // namespace
}  // namespace kzr::Layout

namespace kzr::PDF {
namespace {

WorkerVar CommentRecordOf(const std::string& json) { return WorkerVar::FromJson(StringRef(json)); }

// The page's comments go out through the comment exporter: a highlight
// over the marked areas turned into the page's orientation (from the media
// box's corner, y up), its dates read as day counts of the formatter's
// calendar, a hidden state reply for a resolved comment.
TEST(CommentXfdf, PageCommentsBecomeAnnotationsWithTheTextAsTyped) {
    SDF::testing::PdfFixture fixture;
    fixture.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    fixture.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    fixture.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 400] >>");
    const std::string bytes = fixture.Build("/Root 1 0 R");
    PDFDoc pdf(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size());
    SDF::Obj* page = PDFDoc::GetPage(*pdf.GetSDFDoc(), 1).GetSDFObj();
    ElementWriter writer;
    FlowToPDFStream stream(pdf, writer);
    stream.SetPageObj(1, page);
    // 45000.5 days after 30 December 1899 is noon of 15 March 2023.
    stream.Signal(
        "{{comment}}{\"id\":4,\"author\":\"A\\\"uthor' <x> & y\",\"date\":\"45000.500000\",\"resolved\":true,"
        "\"plain_text\":\"a < b & c\"}");
    stream.WritePageComments(1);  // no area yet: nothing
    EXPECT_EQ(Page::GetNumAnnots(page), 0);
    stream.Signal("{{comment_bb}}4");
    stream.OnBoundingBox(400, 800, 200, 400, 16);  // 5 x 10 pt at (10, 20) from the top left
    stream.Signal("{{comment_bb}}4");
    stream.OnBoundingBox(2000, 800, 200, 400, 16);  // another word on the line
    stream.WritePageComments(1);
    ASSERT_EQ(Page::GetNumAnnots(page), 2);
    SDF::Obj* annot = Page::GetAnnot(page, 0);
    EXPECT_EQ(Annot(annot).GetType(), Annot::e_Highlight);
    EXPECT_EQ(annot->FindObj(SDF::Name("T"))->GetAsPDFText(), Layout::kHostileAuthor);
    EXPECT_EQ(annot->FindObj(SDF::Name("Contents"))->GetAsPDFText(), "a < b & c");
    SDF::Obj* rect = annot->FindObj(SDF::Name("Rect"));
    ASSERT_TRUE(rect && rect->IsArray() && rect->Size() == 4);
    const double want_rect[] = {10, 370, 55, 380};
    for (UInt32 i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(rect->GetAt(i)->GetNumber(), want_rect[i]) << i;
    SDF::Obj* quads = annot->FindObj(SDF::Name("QuadPoints"));
    ASSERT_TRUE(quads && quads->IsArray());
    const double want_quads[] = {10, 380, 15, 380, 10, 370, 15, 370, 50, 380, 55, 380, 50, 370, 55, 370};
    ASSERT_EQ(quads->Size(), 16u);
    for (UInt32 i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(quads->GetAt(i)->GetNumber(), want_quads[i]) << i;
    for (const char* key : {"M", "CreationDate"}) {
        SDF::Obj* date = annot->FindObj(SDF::Name(key));
        ASSERT_TRUE(date && date->IsString()) << key;
        EXPECT_EQ(date->GetAsPDFText().substr(0, 16), "D:20230315120000") << key;
    }
    SDF::Obj* reply = Page::GetAnnot(page, 1);
    EXPECT_EQ(Annot(reply).GetType(), Annot::e_Text);
    EXPECT_EQ(reply->FindObj(SDF::Name("IRT")), annot);
    EXPECT_EQ(reply->FindObj(SDF::Name("State"))->GetAsPDFText(), "Completed");
    EXPECT_TRUE(stream.GetCommentAreas().empty());  // the areas are used up, the records stay
    EXPECT_EQ(stream.GetCommentRecords().size(), 1u);
}

}  // namespace
}  // namespace kzr::PDF
