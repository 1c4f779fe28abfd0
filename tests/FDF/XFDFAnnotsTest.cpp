// Annotations of every kind the XFDF vocabulary names, and appearances the
// XFDF carries (custom appearances, image data), imported by the
// reader, against the same annotations written by hand as PDF objects: both
// files pass qpdf's check, and qpdf's reading of each annotation (references
// followed, stream data decoded) is the same in both.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Base64.h"
#include "FDF/FDFDoc.h"
#include "SDF/PdfFixture.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XFDFImportDriver.h"

namespace kzr::FDF {
namespace {

// "Hello world" as zlib writes it.
const std::string kHelloFlate("\x78\x9C\xF3\x48\xCD\xC9\xC9\x57\x28\xCF\x2F\xCA\x49\x01\x00\x18\xAB\x04\x3D", 19);
// "0 0 10 20 re f" and "1 0 0 rg 0 0 10 20 re f" as zlib writes them.
const std::string kFillFlate("\x78\x9C\x33\x50\x30\x50\x30\x34\x50\x30\x32\x50\x28\x4A\x55\x48\x03\x00\x13\x43\x03\x01",
                             22);
// The length 25 is passed because the data holds zero bytes, and a string built from the bare
// literal would end at the first of them. The custom appearance of AppearanceCases carries these
// same 25 bytes as 50 hexadecimal digits, so a change here must be made there too.
const std::string kRedFillFlate(
    "\x78\x9C\x33\x54\x30\x00\xC2\xA2\x74\x30\x65\x68\xA0\x60\x04\xE4\xA4\x2A\xA4\x01\x00\x36\x95\x04\xEB", 25);

// One annotation: its XFDF element and its PDF objects, the annotation
// first. "@N" in the objects is the number of the case's object N.
struct AnnotCase {
    // Printed with failures to tell the cases apart, since all of them are imported from one XFDF
    // document. It plays no part in the import.
    const char* kind;
    // Must yield exactly one annotation, because the comparison pairs annotations with cases by
    // position. A popup nested in its parent's element does not count as one of its own.
    std::string xfdf;
    // Object n of the case is written under the number base + n, so "@1" means the second entry
    // here. At most ten fit, as the next case's numbers start ten higher.
    std::vector<std::string> objects;
};

// The RC expected of the "text with rich text" case. The accented letter is the single byte E9,
// its PDFDocEncoding form, where the XFDF has the UTF-8 pair C3 A9. The "&amp;" stays escaped,
// because the value is itself XML. The text stands unescaped inside a PDF literal string, so an
// unbalanced parenthesis or a backslash added here would break the hand-written object.
const char kRichText[] =
    "<?xml version=\"1.0\"?><body xmlns=\"http://www.w3.org/1999/xhtml\""
    " xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:APIVersion=\"Acrobat:10.1.3\" xfa:spec=\"2.0.2\""
    " style=\"font-size:12pt\"><p dir=\"ltr\">R&amp;D <span style=\"font-weight:bold\">caf\xE9</span> end</p>"
    "</body>";

// Some expected values are worked out rather than copied. The flags print, nozoom and norotate are
// 4 + 8 + 16 = 28. The colour #808080 is 128 / 255 = 0.50196 for each component. Justification
// "centered" gives Q 1 and "right" gives Q 2. LE holds head, then tail, and L holds start, then
// end, even where the element names end first. Hexadecimal file data may mix letter case and
// contain a line break: "48656c6C6F0A", a break and "2122" make eight bytes.
std::vector<AnnotCase> AnnotCases() {
    return {
        {"text with popup",
         "<text page=\"1\" rect=\"10,20,30,40\" color=\"#FF0000\" name=\"t1\" title=\"Ann\" subject=\"Note\""
         " date=\"D:20260102030405Z\" creationdate=\"D:20260101000000Z\" flags=\"print,nozoom,norotate\""
         " icon=\"Comment\" opacity=\"0.75\" state=\"Accepted\" statemodel=\"Review\">"
         "<contents>Hello &amp; more</contents>"
         "<popup rect=\"40,20,140,80\" open=\"yes\" flags=\"print,nozoom,norotate\"/></text>",
         {"<< /Type /Annot /Subtype /Text /Page 1 /Rect [10 20 30 40] /C [1 0 0] /NM (t1) /T (Ann) /Subj (Note)"
          " /M (D:20260102030405Z) /CreationDate (D:20260101000000Z) /F 28 /Name /Comment /CA 0.75"
          " /State (Accepted) /StateModel (Review) /Contents (Hello & more) /Popup @1 0 R >>",
          "<< /Subtype /Popup /Rect [40 20 140 80] /Open true /F 28 >>"}},
        {"text with rich text",
         "<text rect=\"50,50,70,70\" name=\"t2\"><contents-richtext><body xmlns=\"http://www.w3.org/1999/xhtml\""
         " xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\" xfa:APIVersion=\"Acrobat:10.1.3\""
         " xfa:spec=\"2.0.2\" style=\"font-size:12pt\"><p dir=\"ltr\">R&amp;D <span style=\"font-weight:bold\">"
         "caf\xC3\xA9</span> end</p></body></contents-richtext></text>",
         {std::string("<< /Type /Annot /Subtype /Text /Rect [50 50 70 70] /NM (t2) /RC (") + kRichText + ") >>"}},
        {"highlight",
         "<highlight rect=\"10,100,200,120\" coords=\"10,120,200,120,10,100,200,100\" color=\"#FFFF00\""
         " opacity=\"0.5\" blend-mode=\"Multiply\"/>",
         {"<< /Type /Annot /Subtype /Highlight /Rect [10 100 200 120] /QuadPoints [10 120 200 120 10 100 200 100]"
          " /C [1 1 0] /CA 0.5 /BlendMode /Multiply >>"}},
        {"underline", "<underline rect=\"1 2 3 4\" coords=\"1 4 3 4 1 2 3 2\" color=\"#00FF00\"/>",
         {"<< /Type /Annot /Subtype /Underline /Rect [1 2 3 4] /QuadPoints [1 4 3 4 1 2 3 2] /C [0 1 0] >>"}},
        {"strikeout", "<strikeout rect=\"1,2,3,4\" coords=\"1,4,3,4,1,2,3,2\" subject=\"Cross\"/>",
         {"<< /Type /Annot /Subtype /StrikeOut /Rect [1 2 3 4] /QuadPoints [1 4 3 4 1 2 3 2] /Subj (Cross) >>"}},
        {"squiggly", "<squiggly rect=\"1,2,3,4\" coords=\"1,4,3,4,1,2,3,2\" color=\"#0000FF\"/>",
         {"<< /Type /Annot /Subtype /Squiggly /Rect [1 2 3 4] /QuadPoints [1 4 3 4 1 2 3 2] /C [0 0 1] >>"}},
        {"circle with dashed border",
         "<circle rect=\"100,100,200,200\" width=\"2\" style=\"dash\" dashes=\"3,2\" interior-color=\"#00FF00\""
         " fringe=\"1,1,1,1\"/>",
         {"<< /Type /Annot /Subtype /Circle /Rect [100 100 200 200] /BS @1 0 R /IC [0 1 0] /RD [1 1 1 1] >>",
          "<< /W 2 /S /D /D [3 2] >>"}},
        {"square with cloudy border",
         "<square rect=\"100,100,200,200\" style=\"cloudy\" intensity=\"2\" color=\"#0000FF\"/>",
         {"<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /BE << /S /C /I 2 >> /C [0 0 1] >>"}},
        {"line with measure",
         "<line rect=\"0,0,110,110\" start=\"10,10\" end=\"100,100\" head=\"OpenArrow\" tail=\"Butt\""
         " leaderLength=\"5\" leaderExtend=\"2\" leader-offset=\"1\" caption=\"yes\" caption-style=\"Top\""
         " caption-offset-h=\"3\" caption-offset-v=\"4\" interior-color=\"#0000FF\">"
         "<measure scale=\"1 in = 1 ft\" origin=\"10,20\"><axis>"
         "<numberformat unit=\"ft\" factor=\"1\" precision=\"100\" display=\"D\"/></axis>"
         "<distance><numberformat unit=\"in\" factor=\"12\" precision=\"2\" reduce=\"yes\"/>"
         "<numberformat unit=\"yd\" factor=\"0.333\" unit-suffix=\"s\" unit-prefix=\"p\" unit-position=\"S\""
         " decimal-symbol=\",\" thousand-symbol=\".\"/></distance>"
         "<area><numberformat unit=\"sq ft\" factor=\"1\"/></area></measure></line>",
         {"<< /Type /Annot /Subtype /Line /Rect [0 0 110 110] /L [10 10 100 100] /LE [/OpenArrow /Butt] /LL 5"
          " /LLE 2 /LLO 1 /Cap true /CP /Top /CO [3 4] /IC [0 0 1] /Measure << /R (1 in = 1 ft) /O [10 20]"
          " /X [<< /U (ft) /C 1 /D 100 /F /D >>]"
          " /D [<< /U (in) /C 12 /D 2 /FD true >> << /U (yd) /C 0.333 /SS (s) /PS (p) /O /S /RD (,) /RT (.) >>]"
          " /A [<< /U (sq ft) /C 1 >>] >> >>"}},
        {"line, end before start", "<line rect=\"0,0,9,9\" end=\"3,4\" start=\"1,2\"/>",
         {"<< /Type /Annot /Subtype /Line /Rect [0 0 9 9] /L [1 2 3 4] >>"}},
        {"caret", "<caret rect=\"5,5,15,15\" fringe=\"1,2,3,4\" symbol=\"paragraph\"/>",
         {"<< /Type /Annot /Subtype /Caret /Rect [5 5 15 15] /RD [1 2 3 4] /Sy /P >>"}},
        {"polygon",
         "<polygon rect=\"10,10,90,90\" interior-color=\"#808080\" style=\"cloudy\" intensity=\"1\">"
         "<vertices>10,10;50,90;90,10</vertices></polygon>",
         {"<< /Type /Annot /Subtype /Polygon /Rect [10 10 90 90] /IC [0.50196 0.50196 0.50196]"
          " /BE << /S /C /I 1 >> /Vertices [10 10 50 90 90 10] >>"}},
        {"polyline",
         "<polyline rect=\"10,10,90,90\" head=\"Circle\" tail=\"ClosedArrow\"><vertices>10,10;50,90</vertices>"
         "</polyline>",
         {"<< /Type /Annot /Subtype /PolyLine /Rect [10 10 90 90] /LE [/Circle /ClosedArrow]"
          " /Vertices [10 10 50 90] >>"}},
        {"stamp", "<stamp rect=\"0,0,100,50\" icon=\"Approved\" rotation=\"90\"/>",
         {"<< /Type /Annot /Subtype /Stamp /Rect [0 0 100 50] /Name /Approved /Rotate 90 >>"}},
        {"ink",
         "<ink rect=\"0,0,10,10\" width=\"3\"><inklist><gesture>1,2;3,4</gesture><gesture>5,6;7,8</gesture>"
         "</inklist></ink>",
         {"<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /BS @1 0 R /InkList [[1 2 3 4] [5 6 7 8]] >>",
          "<< /W 3 >>"}},
        {"freetext callout",
         "<freetext rect=\"0,0,200,100\" justification=\"centered\" callout=\"1,2;3,4;5,6\" head=\"OpenArrow\""
         " IT=\"FreeTextCallout\" width=\"1\"><defaultappearance>0 0 1 rg /Helv 12 Tf</defaultappearance>"
         "<defaultstyle>font: Helvetica 12pt</defaultstyle><contents>Free</contents></freetext>",
         {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 200 100] /Q 1 /CL [1 2 3 4 5 6] /LE /OpenArrow"
          " /IT /FreeTextCallout /BS @1 0 R /DA (0 0 1 rg /Helv 12 Tf) /DS (font: Helvetica 12pt)"
          " /Contents (Free) >>",
          "<< /W 1 >>"}},
        {"file attachment, plain text",
         "<fileattachment rect=\"0,0,20,20\" icon=\"Paperclip\" file=\"my report.txt\" size=\"11\""
         " mimetype=\"text/plain\" creation=\"D:20260101000000Z\" modification=\"D:20260102000000Z\">"
         "<data mimetype=\"text/plain\" encoding=\"ascii\" length=\"11\">Hello world</data></fileattachment>",
         {"<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /Name /Paperclip /FS @1 0 R >>",
          "<< /Type /Filespec /F (my_report.txt) /UF (my report.txt) /EF << /F @2 0 R >> >>",
          "<< /Type /EmbeddedFile /Filter /FlateDecode /DL 11 /Subtype /text#2Fplain /Params << /Size 11"
          " /CreationDate (D:20260101000000Z) /ModDate (D:20260102000000Z) >> /Length LEN >>\nstream\n" +
              kHelloFlate + "\nendstream"}},
        // The name is only data: its separators become "_" in F.
        {"file attachment, hexadecimal",
         "<fileattachment rect=\"0,0,20,20\" file=\"../../etc/passwd\"><data>48656c6C6F0A\n2122</data>"
         "</fileattachment>",
         {"<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 20 20] /FS @1 0 R >>",
          "<< /Type /Filespec /F (.._.._etc_passwd) /UF (../../etc/passwd) /EF << /F @2 0 R >> >>",
          "<< /Type /EmbeddedFile /Params << >> /Length LEN >>\nstream\nHello\n!\"\nendstream"}},
        {"sound",
         "<sound rect=\"0,0,20,20\" bits=\"16\" rate=\"8000\" channels=\"2\" encoding=\"signed\">"
         "<data filter=\"\" encoding=\"hex\">41 42\n43 44</data></sound>",
         {"<< /Type /Annot /Subtype /Sound /Rect [0 0 20 20] /Sound @1 0 R >>",
          "<< /Type /Sound /B 16 /R 8000 /E /Signed /C 2 /Length LEN >>\nstream\nABCD\nendstream"}},
        {"link", "<link rect=\"0,0,50,10\" width=\"0\" style=\"solid\" flags=\"print\"/>",
         {"<< /Type /Annot /Subtype /Link /Rect [0 0 50 10] /BS @1 0 R /F 4 >>", "<< /W 0 /S /S >>"}},
        {"redact",
         "<redact rect=\"0,0,50,10\" coords=\"0,10,50,10,0,0,50,0\" color=\"#FF0000\" interior-color=\"#000000\""
         " overlay-text=\"SECRET\" overlay-text-repeat=\"yes\" justification=\"right\"/>",
         {"<< /Type /Annot /Subtype /Redact /Rect [0 0 50 10] /QuadPoints [0 10 50 10 0 0 50 0] /C [1 0 0]"
          " /OC [1 0 0] /IC [0 0 0] /OverlayText (SECRET) /Repeat true /Q 2 >>"}},
        {"projection", "<projection rect=\"0,0,30,30\" name=\"p1\"/>",
         {"<< /Type /Annot /Subtype /Projection /Rect [0 0 30 30] /NM (p1) >>"}},
    };
}

// Turns the case-relative references into real object numbers: with base 20, "/AP << /N @1 0 R /D
// @2 0 R >>" becomes "/AP << /N 21 0 R /D 22 0 R >>". Stream bytes in the text pass through here
// as well, so neither they nor any string of a case may contain an "@" of their own.
std::string Numbered(std::string text, unsigned base) {
    // After a replacement the search resumes at the number just written. That number has no "@",
    // so each marker is handled once and the loop ends.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        // When the digits run to the end of the text this is npos, and both substr and replace
        // then cut the count to what is left.
        const std::size_t end = text.find_first_not_of("0123456789", at + 1);
        // An "@" without a digit after it makes stoul throw, which ends the test instead of
        // leaving a broken reference in the file.
        const unsigned n = static_cast<unsigned>(std::stoul(text.substr(at + 1, end - at - 1)));
        text.replace(at, end - at, std::to_string(base + n));
    }
    return text;
}

// The lines of annotation i (its "[i]" prefix dropped), without /Length:
// how long a stream's bytes are depends on its encoder, not on its entries.
xfdftest::Lines AnnotLines(const xfdftest::Lines& all, std::size_t i) {
    // The closing bracket is part of the prefix, so annotation 1 does not also collect the lines
    // of annotations 10 to 19.
    const std::string prefix = "[" + std::to_string(i) + "]";
    xfdftest::Lines out;
    for (const auto& [path, value] : all) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = path.substr(prefix.size());
        // The size test comes first because the subtraction is unsigned and would wrap for a path
        // shorter than the seven characters of "/Length". Only the end of the path is compared, so
        // the Length of a stream at any depth is dropped, such as "/FS/EF/F/Length".
        if (rest.size() >= 7 && rest.compare(rest.size() - 7, 7, "/Length") == 0) continue;
        // With the index gone, an entry has the same key in both files and the two maps can be
        // compared path by path.
        out[rest] = value;
    }
    return out;
}

// True for the lines a comparison leaves out: /Length everywhere (how long a
// stream's bytes are depends on its encoder), and what `skip` names.
using SkipLine = bool (*)(const std::string& path);

// Imports the cases' elements into a scratch document, lets `finish` do
// what the merge does next with each annotation, saves, and compares qpdf's
// reading of every annotation with that of the hand-written objects.
void ExpectImportedEqualWritten(const std::vector<AnnotCase>& cases, void (*finish)(SDF::SDFDoc&, SDF::Obj*),
                                SkipLine skip) {
    // All elements go into one XFDF document, so the cases are also read one after another by the
    // same reader, and something left over from one annotation would show up in the next.
    std::string elements;
    SDF::testing::PdfFixture direct;
    std::string list;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        elements += cases[i].xfdf;
        // Case 0 gets the numbers from 10, case 1 those from 20, and so on. Numbers 1 to 4 stay
        // free for the catalog, the page tree, the page and the annotation array.
        const unsigned base = static_cast<unsigned>(10 * (i + 1));
        for (std::size_t n = 0; n < cases[i].objects.size(); ++n)
            direct.Obj(base + static_cast<unsigned>(n), Numbered(cases[i].objects[n], base));
        // Only the first object of a case enters the array. The others are reached through
        // references from it.
        list += " " + std::to_string(base) + " 0 R";
    }
    // The catalog entry points at the same array as the page's Annots, so the list can be reached
    // without going through the page tree.
    direct.Obj(1, "<< /Type /Catalog /Pages 2 0 R /KzrTest 4 0 R >>");
    direct.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    direct.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 4 0 R >>");
    // The array keeps the order of the cases, which is what lets index i stand for the same
    // annotation in both files.
    direct.Obj(4, "[" + list + " ]");

    xfdftest::XfdfImport imported(xfdftest::Annots(elements));
    // An empty message means the import succeeded. Comparing the text instead of a flag puts the
    // reader's own message into the test output.
    const std::string failure = imported.RunForMessage();
    ASSERT_EQ("", failure);
    // Checked before anything is indexed: one annotation too many or too few would shift the pairs
    // and make every later case report misleading differences. A failed ASSERT leaves only this
    // helper, not the calling test.
    ASSERT_EQ(cases.size(), imported.annots.size());
    // Runs before the save below, so that whatever finish adds to or removes from an annotation is
    // in the file qpdf reads. A null finish leaves the annotations as the reader made them.
    if (finish)
        for (SDF::Obj* annot : imported.annots) finish(imported.m_doc, annot);

    support::ScratchDir dir("kzr-xfdf-annots");
    const xfdftest::Lines got = xfdftest::QpdfLines(imported.Save(dir), dir);
    // The hand-written file goes through the same qpdf reading as the imported one, so number
    // formatting and string decoding cannot make equal annotations look different.
    const xfdftest::Lines want = xfdftest::QpdfLines(dir.Write("direct.pdf", direct.Build("/Root 1 0 R")), dir);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case works on its own copies, so erasing lines below leaves the full listings
        // intact for the next case.
        xfdftest::Lines g = AnnotLines(got, i);
        xfdftest::Lines w = AnnotLines(want, i);
        if (skip) {
            // The filter is applied to both sides, as a line dropped from one alone would be
            // reported as missing or unexpected. The iterator moves on by itself only when nothing
            // is erased, because erase already returns the next element.
            for (xfdftest::Lines* lines : {&g, &w})
                for (auto it = lines->begin(); it != lines->end();) it = skip(it->first) ? lines->erase(it) : std::next(it);
        }
        // Without this, a case whose lines were found in neither file would compare nothing and
        // pass.
        ASSERT_FALSE(w.empty()) << cases[i].kind << ": the hand-written objects were not read";
        // First direction: every expected entry must be there with the same value. Failures here
        // do not stop the loop, so one run lists all the differences of all the cases.
        for (const auto& [path, value] : w) {
            // Looked up with find because operator[] would insert the missing path into g, and the
            // loop would then compare against an empty value.
            const auto it = g.find(path);
            if (it == g.end()) ADD_FAILURE() << cases[i].kind << ": " << path << " missing (expected " << value << ")";
            else EXPECT_EQ(value, it->second) << cases[i].kind << ": " << path;
        }
        // Second direction: entries the import wrote beyond the expected ones. An attribute stored
        // twice under different keys, or a helper entry left behind, is caught only here.
        for (const auto& [path, value] : g)
            if (!w.count(path)) ADD_FAILURE() << cases[i].kind << ": " << path << " = " << value << " not expected";
    }
}

// Neither a finishing step nor a filter is passed, so the reader's direct result must match in
// every entry except the stream lengths.
TEST(XFDFAnnotsTest, ImportedAnnotationsEqualTheSameWrittenAsObjects) {
    KZR_REQUIRE_TOOL("qpdf");
    ExpectImportedEqualWritten(AnnotCases(), nullptr, nullptr);
}

// A 2 x 1 RGB picture, red then blue, as a PNG data URI.
const char kPngDataUri[] =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAD0lEQVR4nGP4z8DAwPAfAAcAAf9+CLHQ\n"
    "AAAAAElFTkSuQmCC";

// Appearances carried by the XFDF: the custom appearance form (base64 of
// the XML of COS objects), and image data that the merge turns into a form
// drawing the picture over the box W x H by the matrix [W 0 0 H 0 0].
std::vector<AnnotCase> AppearanceCases() {
    // The two streams take different ways in. N gives its content as plain text and names no
    // Filter, and the expected object is a compressed stream. D is marked RAW and names
    // FlateDecode, so its bytes are already compressed and must be stored as they are; compressing
    // them again would change what qpdf decodes.
    const std::string custom =
        "<DICT><STREAM KEY=\"N\"><ARRAY KEY=\"BBox\"><INT VAL=\"0\"/><INT VAL=\"0\"/><INT VAL=\"10\"/>"
        "<INT VAL=\"20\"/></ARRAY><NAME KEY=\"Subtype\" VAL=\"Form\"/><DATA ENCODING=\"ASCII\">0 0 10 20 re f"
        "</DATA></STREAM><STREAM KEY=\"D\"><ARRAY KEY=\"BBox\"><INT VAL=\"0\"/><INT VAL=\"0\"/><INT VAL=\"10\"/>"
        "<INT VAL=\"20\"/></ARRAY><NAME KEY=\"Filter\" VAL=\"FlateDecode\"/><DATA MODE=\"RAW\" ENCODING=\"HEX\">"
        "789c33543000c2a274306568a06004e4a42aa40100369504eb</DATA></STREAM></DICT>";
    // In the image case the rect 0,0,2,1 gives the matrix 2 0 0 1 0 0, and two pixels of three
    // bytes make the six sample bytes, whose length is passed because zeros are among them. The
    // expected annotation has no imagedata entry, so one that survives the finishing step fails
    // the test as unexpected. The carriage returns in the form's content are compared too.
    return {
        {"square with a custom appearance",
         "<square rect=\"0,0,10,20\" name=\"ap\"><appearance>" + EncodeBase64(custom.data(), custom.size()) +
             "</appearance></square>",
         {"<< /Type /Annot /Subtype /Square /Rect [0 0 10 20] /NM (ap) /AP << /N @1 0 R /D @2 0 R >> >>",
          "<< /BBox [0 0 10 20] /Subtype /Form /Filter /FlateDecode /Length LEN >>\nstream\n" + kFillFlate +
              "\nendstream",
          "<< /BBox [0 0 10 20] /Filter /FlateDecode /Length LEN >>\nstream\n" + kRedFillFlate + "\nendstream"}},
        {"stamp with image data",
         std::string("<stamp rect=\"0,0,2,1\" name=\"img\" icon=\"Draft\"><imagedata>") + kPngDataUri +
             "</imagedata></stamp>",
         {"<< /Type /Annot /Subtype /Stamp /Rect [0 0 2 1] /NM (img) /Name /Draft"
          " /AP << /N @1 0 R /__kzrFromImage true >> >>",
          "<< /Type /XObject /Subtype /Form /BBox [0 0 2 1] /Resources << /XObject << /Im0 @2 0 R >> >>"
          " /Length LEN >>\nstream\n2 0 0 1 0 0 cm\r/Im0 Do\r\nendstream",
          "<< /Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8"
          " /HRes 96 /VRes 96 /Length LEN >>\nstream\n" + std::string("\xFF\x00\x00\x00\x00\xFF", 6) + "\nendstream"}},
    };
}

// How the form and the picture's samples are compressed is the encoder's
// choice; what they decode to is compared.
bool IsImageEncoding(const std::string& path) {
    // Searching the whole path also catches entries below these keys, such as the members of a
    // DecodeParms dictionary or the items of a Filter array, and those of the image nested in the
    // form's resources.
    return path.find("/Filter") != std::string::npos || path.find("/DecodeParms") != std::string::npos;
}

// The filter holds for both cases but only below "/AP/N/". The Filter of the custom appearance's D
// is therefore still compared, while that of its N is not. Both lambdas must stay free of
// captures, since the helper takes plain function pointers.
TEST(XFDFAnnotsTest, ImportedAppearancesEqualTheSameWrittenAsObjects) {
    KZR_REQUIRE_TOOL("qpdf");
    const std::vector<AnnotCase> cases = AppearanceCases();
    // The merge makes the appearance of image data once the annotation is read.
    ExpectImportedEqualWritten(
        cases,
        [](SDF::SDFDoc& doc, SDF::Obj* annot) {
            // Only the stamp still carries imagedata after the import. The square already has its
            // AP from the XFDF and is left alone, so its custom appearance is compared just as the
            // reader built it.
            if (annot->FindObj(SDF::Name("imagedata"))) IMPL_KZR_FDFDocPutAP(doc, annot, nullptr);
        },
        [](const std::string& path) { return path.rfind("/AP/N/", 0) == 0 && IsImageEncoding(path); });
}

}  // namespace
}  // namespace kzr::FDF
