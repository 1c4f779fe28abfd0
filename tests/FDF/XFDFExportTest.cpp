// The XFDF export of annotation entries: the name tables, value texts and
// number formats, the attribute walk, and whole annotation elements written
// exactly; hostile entries still give XFDF that Python's xml.etree and
// xmllint parse; and what our own reader makes of the written XFDF equals
// the original annotations as qpdf reads both.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FDF/XFDFExport.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/XmlWriter.h"
#include "PDF/AnnotOptions.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"
#include "XMLParserGen/XFDFSchemaDefinition.h"
#include "XFDFImportDriver.h"

namespace kzr::FDF {
namespace {

// What the writes give, without declaration or indentation.
std::string Written(const std::function<void(XmlWriter&)>& write) {
    Filters::MemoryFilter memory(4096, false);
    Filters::FilterWriter out(&memory);
    XmlWriter writer(out, true, false);
    write(writer);
    // Text still held by the FilterWriter has to reach the memory filter before its buffer is
    // read; without the flush the end of the output could be missing.
    out.Flush();
    // The length comes from Count() and not from a terminator, since the buffer is plain bytes and
    // the text may hold anything.
    return std::string(reinterpret_cast<const char*>(memory.GetBuffer()), static_cast<std::size_t>(memory.Count()));
}

// A PDF string of any bytes.
std::string Hex(const std::string& bytes) {
    std::string hex = "<";
    // Two hexadecimal digits and the terminating zero that snprintf adds.
    char digits[3];
    // The loop variable is unsigned so that a byte from 80 upwards is not sign-extended: C3 must
    // print as "C3", not as the tail of a negative int.
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", b);
        hex += digits;
    }
    return hex + ">";
}

// A document of the given objects, numbered from 1 (object 1 first).
class Objects {
public:
    // The bodies take the numbers 1 to n in the order given, so a body can refer to a later one as
    // "2 0 R". The catalog takes the next free number, which is what n holds after the loop: with
    // three bodies it is object 4, and the trailer says "/Root 4 0 R".
    explicit Objects(const std::vector<std::string>& bodies) {
        SDF::testing::PdfFixture pdf;
        unsigned n = 1;
        for (const std::string& body : bodies) pdf.Obj(n++, body);
        pdf.Obj(n, "<< /Type /Catalog >>");
        m_bytes = pdf.Build("/Root " + std::to_string(n) + " 0 R");
        // The document is built on a pointer into m_bytes and not on the local fixture's text,
        // which ends with the constructor.
        m_doc = std::make_unique<SDF::SDFDoc>(reinterpret_cast<const UInt8*>(m_bytes.data()), m_bytes.size(), false, 0);
    }
    // The object belongs to the document, so the pointer is good only while this Objects lives,
    // and callers do not release it. A value needed for longer has to be cloned, as
    // ValueTextsByKindAndKey does.
    SDF::Obj* Get(UInt32 n) { return m_doc->GetObj(n); }

private:
    // Declared before m_doc on purpose: members are destroyed in reverse order, so the bytes
    // outlive the document that was opened on them.
    std::string m_bytes;
    std::unique_ptr<SDF::SDFDoc> m_doc;
};

class XFDFExportTest : public ::testing::Test {
protected:
    // Has to stay above m_tables, which takes its address: it is then constructed first and
    // destroyed last. Each test gets a fresh fixture, so options and tables never carry over from
    // one test to the next.
    PDF::XFDFExportOptions m_options;
    XFDFExportTables m_tables{&m_options};

    // One annotation element as WriteAnnotElement writes it.
    std::string Annot(SDF::Obj* annot) {
        // No page number is passed here, which is why the elements expected from this helper carry
        // no page attribute, while those from XfdfDocument do. The bool result is dropped;
        // SubtypesWithoutElementWriteNothing calls WriteAnnotElement itself to check it.
        return Written([&](XmlWriter& w) { m_tables.WriteAnnotElement(w, annot); });
    }
    // The attributes one writer queues, on an element "x".
    std::string Attributes(const std::function<void(XmlWriter&)>& write) {
        // The writer collects attributes first and puts them on the next element started. The
        // callback therefore runs before StartElement; the other way round its attributes would
        // not land on "x".
        return Written([&](XmlWriter& w) {
            write(w);
            w.StartElement("x");
            w.EndElement();
        });
    }
};

// --- Name tables ----------------------------------------------------------------

TEST_F(XFDFExportTest, NameTablesMapExactKeysOnly) {
    // The exact sizes make any added or removed entry show up here. A new name also has to be
    // declared in the schema, which TheSchemaDeclaresEveryNameOfTheExportTables checks.
    EXPECT_EQ(19u, m_tables.GetElementTable().size());
    EXPECT_EQ(35u, m_tables.GetAttributeTable().size());
    EXPECT_EQ(16u, m_tables.GetChildTable().size());
    struct Lookup {
        // A reference, so the cases look into the fixture's own tables and not into copies.
        const XFDFExportTables::NameTable& table;
        const char* key;
        const char* name;  // null: no entry
    };
    const Lookup cases[] = {
        {m_tables.GetElementTable(), "Highlight", "highlight"},
        {m_tables.GetElementTable(), "FileAttachment", "fileattachment"},
        {m_tables.GetElementTable(), "highlight", nullptr},  // case-sensitive
        {m_tables.GetElementTable(), "Widget", nullptr},
        {m_tables.GetElementTable(), "Popup", nullptr},
        {m_tables.GetAttributeTable(), "NM", "name"},
        {m_tables.GetAttributeTable(), "LLE", "leaderExtend"},
        {m_tables.GetAttributeTable(), "GoToPage", "Page"},
        {m_tables.GetAttributeTable(), "DA", "defaultappearance"},
        {m_tables.GetChildTable(), "DA", "defaultappearance"},
        {m_tables.GetChildTable(), "A", "Action"},
        {m_tables.GetChildTable(), "AA", "Action"},
        {m_tables.GetChildTable(), "RC", "contents-richtext"},
        {m_tables.GetChildTable(), "DS", "defaultstyle"},
        {m_tables.GetChildTable(), "Rect", nullptr},
    };
    for (const Lookup& c : cases) {
        const auto it = c.table.find(c.key);
        // Three outcomes are kept apart: an entry that must be absent, one that is missing, and
        // one to compare. The iterator is dereferenced only in the last branch, as end() must not
        // be.
        if (!c.name) EXPECT_TRUE(it == c.table.end()) << c.key;
        else if (it == c.table.end()) ADD_FAILURE() << c.key << " missing";
        else EXPECT_EQ(c.name, it->second) << c.key;
    }
    EXPECT_EQ(nullptr, m_tables.FindElementName("Widget"));
    // An ASSERT and not an EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(nullptr, m_tables.FindChildName("KzrCustomData"));
    EXPECT_EQ("kzr-custom-data", *m_tables.FindChildName("KzrCustomData"));
    // Having a name and having a writer are separate things: Rect has a writer although the child
    // table does not list it, while NM is in the attribute table and has none.
    EXPECT_NE(nullptr, m_tables.FindWriter("Rect"));
    EXPECT_EQ(nullptr, m_tables.FindWriter("NM"));
}

// --- Value texts and number formats ---------------------------------------------------

TEST_F(XFDFExportTest, ValueTextsByKindAndKey) {
    // Objects 1 to 3 serve the "@N" cases. Object 3 is UTF-16 with the unit D800 between "h" and
    // "i", a high surrogate with no low one after it, so "hi" is what remains.
    Objects objs({"<< /Subtype /Text >>", "<< /NM (parent) >>", "<FEFF0068D8000069>"});
    struct Case {
        const char* key;
        std::string value;  // PDF syntax; "@N" is object N
        const char* text;
    };
    // The key decides the format as much as the value does. Under Length 12.6 is rounded to 13,
    // and under Size 1234567 keeps all its digits. Under W the same number has six significant
    // digits, 1.23457e+06, which also turns 0.30000000000000004 into 0.3. Booleans become "yes"
    // and "no", and a reply is named by the NM of the dictionary it points to.
    const std::vector<Case> cases = {
        {"Length", "12.6", "13"},
        {"Ff", "4096", "4096"},
        {"Size", "1234567", "1234567"},  // an embedded file's size, not six digits of it
        {"W", "4096", "4096"},
        {"W", "0.30000000000000004", "0.3"},
        {"W", "1234567", "1.23457e+06"},
        {"Open", "true", "yes"},
        {"Open", "false", "no"},
        {"Name", "/Caf#C3#A9", "Caf\xC3\xA9"},
        {"T", "<FEFF006100010062DC00000B0063FFFE>", "abc"},  // units XML cannot hold are left out
        {"T", "(a\x01" "b)", "a\xEF\xBF\xBD" "b"},        // no PDFDocEncoding character: U+FFFD
        {"T", "@3", "hi"},                          // a lone surrogate is left out
        {"IRT", "@1", ""},                          // a dictionary without NM
        {"IRT", "@2", "parent"},
        {"Filter", "[/FlateDecode /ASCIIHexDecode]", "FlateDecode,ASCIIHexDecode"},
        {"W", "[1 2]", ""},                         // arrays only under Filter
        {"W", "null", ""},
    };
    for (const Case& c : cases) {
        // Lives outside the branches so that a clone made below is still there for the comparison,
        // and is released at the end of each round. For "@N" it stays null, so an object owned by
        // objs is not released here.
        std::unique_ptr<SDF::Obj, void (*)(SDF::Obj*)> owned(nullptr, SDF::ReleaseObj);
        SDF::Obj* value = nullptr;
        if (c.value[0] == '@') {
            // Everything after the "@" is the number, so it may have more than one digit.
            value = objs.Get(static_cast<UInt32>(std::stoul(c.value.substr(1))));
        } else {
            Objects one({c.value});
            // The document "one" ends with this block and takes its objects with it, so the value
            // has to be cloned to outlive it.
            owned.reset(one.Get(1)->Resolve(true)->Clone());
            value = owned.get();
        }
        EXPECT_EQ(c.text, XFDFExportTables::ValueToText(c.key, value)) << c.key << " " << c.value;
    }
    // A null pointer is a valid input and gives an empty text, just as the PDF null object does in
    // the cases above.
    EXPECT_EQ("", XFDFExportTables::ValueToText("T", nullptr));
}

TEST_F(XFDFExportTest, NumberFormats) {
    // At most four decimals, without trailing zeros and without an exponent: 0.12345 becomes
    // 0.1235, and 1e20 is spelled out with its twenty zeros. A negative value that rounds to
    // nothing keeps its sign, so -0.00001 gives "-0".
    const std::pair<double, const char*> decimals[] = {
        {1.5, "1.5"}, {2, "2"}, {100, "100"}, {0.12345, "0.1235"}, {0, "0"}, {-0.00001, "-0"}, {1e20, "100000000000000000000"},
    };
    for (const auto& [value, text] : decimals) EXPECT_EQ(text, XFDFExportTables::FormatDecimal4(value)) << value;

    Objects objs({"[1 2 3 4 5 6]", "[1 2 3 4 5]", "[1]", "[]", "[1.25 (x)]"});
    // Numbers are separated by commas within a point and points by semicolons; FormatNumberList
    // uses commas throughout.
    EXPECT_EQ("1,2;3,4;5,6", XFDFExportTables::FormatPointList(objs.Get(1)));
    // With an odd count the last point is formed from the last two numbers. Five numbers give 1,2
    // and 3,4 and then 4,5, so the 4 appears in two points and no number is lost.
    EXPECT_EQ("1,2;3,4;4,5", XFDFExportTables::FormatPointList(objs.Get(2)));  // item 3 twice
    // A single number has no partner to form a point with, so the result is empty and not an
    // error.
    EXPECT_EQ("", XFDFExportTables::FormatPointList(objs.Get(3)));
    EXPECT_EQ("1,2,3,4,5,6", XFDFExportTables::FormatNumberList(objs.Get(1)));
    EXPECT_EQ("", XFDFExportTables::FormatNumberList(objs.Get(4)));
    // A list holding no number fails as the object does.
    EXPECT_NE("", support::MessageOf([&] { XFDFExportTables::FormatNumberList(objs.Get(5)); }));
}

// --- The attribute walk -----------------------------------------------------------------

TEST_F(XFDFExportTest, WalkWritesAttributesInKeyOrderAndSkipsChildKeys) {
    // Contents is listed in the child table and Unknown in neither table, so both stay out of the
    // attributes. The keys are given out of order on purpose: the output has to follow C, NM,
    // Rect.
    Objects objs({"<< /Subtype /Square /Rect [0 0 1 1] /NM (n) /C [1 0 0] /Contents (c) /Unknown 1 >>"});
    EXPECT_EQ("<x color=\"#FF0000\" name=\"n\" rect=\"0,0,1,1\" />", Attributes([&](XmlWriter& w) {
                  m_tables.WriteDictAttributes(w, objs.Get(1), objs.Get(1), m_tables.GetAttributeTable());
              }));
}

TEST_F(XFDFExportTest, WalkEndsAtBorderStylesThatHoldThemselves) {
    // 1: a border style holding itself; 2: border styles nested without end.
    Objects objs({"<< /Subtype /Square /BS 2 0 R >>", "<< /W 3 /BS 2 0 R >>", "<< /Subtype /Square /BS 4 0 R >>",
                  "<< /S /D /BS << /BS << /BS << /BS << /BS << /BS << /BS << /BS << /BS << /W 1 >> >> >> >> >> >> >> >> >> >>"});
    // Object 2 is its own border style. The walk has to come to an end and still write its width
    // exactly once, since an element with the same attribute twice is not well-formed XML.
    EXPECT_EQ("<square width=\"3\" />", Annot(objs.Get(1)));
    // The S entry at the top of the chain is written, but the W at the bottom is not: the walk
    // gives up on the nesting before it gets there.
    EXPECT_EQ("<square style=\"dash\" />", Annot(objs.Get(3)));
}

// --- Whole annotation elements --------------------------------------------------------------

struct ElementCase {
    // Printed when the case fails, as the array index alone would not tell which annotation it
    // was.
    const char* what;
    std::vector<std::string> objects;  // object 1 is the annotation
    // Compared as a whole string, so the order of attributes, the spacing and the escaping all
    // count.
    const char* xfdf;
};

// Attributes follow the byte order of the PDF keys, which puts CO before Cap, and the entries of a
// border style appear at the place of BS. For the first square that gives D, S and W of BS, then
// C, F, IC, NM and Rect. Child elements such as contents, vertices or data come after all
// attributes.
TEST_F(XFDFExportTest, AnnotationElementsOfEveryKind) {
    // Colours: one component is grey, three are RGB, four are CMYK, and arrays of none or two give
    // no attribute. A component is limited to 0 to 1, scaled to 255 and rounded: 0.5 gives 127.5,
    // then 128, which is 80 in hexadecimal, so [2 -1 0.5] gives #FF0080. Flags are named bit by
    // bit: F 28 is 4 + 8 + 16, hence "print,nozoom,norotate". Q 3 has bits 0 and 1 set, and bit 0
    // wins with "centered".
    const std::vector<ElementCase> cases = {
        {"square: colours, flags, border style",
         {"<< /Type /Annot /Subtype /Square /Rect [10 20 30.5 40] /NM (sq1) /C [1 0.5 0] /IC [0.5] /F 4"
          " /BS << /W 2 /S /D /D [3 2] >> >>"},
         "<square dashes=\"3,2\" style=\"dash\" width=\"2\" color=\"#FF8000\" flags=\"print\" interior-color=\"#808080\""
         " name=\"sq1\" rect=\"10,20,30.5,40\" />"},
        {"circle: CMYK colour, no colour for empty and two-item arrays",
         {"<< /Subtype /Circle /C [0 0 0 0] /IC [] /AFC [1 0] >>"},
         "<circle color=\"#FFFFFF\" />"},
        {"square: components out of range still give two digits each",
         {"<< /Subtype /Square /C [2 -1 0.5] /IC [7] >>"},
         "<square color=\"#FF0080\" interior-color=\"#FFFFFF\" />"},
        {"line: points, endings, caption offset, legacy border",
         {"<< /Subtype /Line /L [10 20 30.5 40] /LE [/OpenArrow /None] /IC [0 0 1] /Border [0 0 1.5] /CO [0 5]"
          " /Cap true /LL 3 >>"},
         "<line style=\"solid\" width=\"1.5\" caption-offset-v=\"5\" caption-offset-h=\"0\" caption=\"yes\""
         " interior-color=\"#0000FF\" start=\"10,20\" end=\"30.5,40\" head=\"OpenArrow\" tail=\"None\""
         " leaderLength=\"3\" />"},
        {"line: a one-item caption offset and a border array beside a border style",
         {"<< /Subtype /Line /CO [1] /Border [0 0 4] /BS << /W 2 >> >>"},
         "<line width=\"2\" />"},
        {"free text: justification, appearance string as attribute, contents escaped",
         {"<< /Subtype /FreeText /Q 1 /DA (/Helv 12 Tf 0 g) /Contents (a < b & \"c\") /Rect [0 0 10 10] >>"},
         "<freetext defaultappearance=\"/Helv 12 Tf 0 g\" justification=\"centered\" rect=\"0,0,10,10\">"
         "<contents>a &lt; b &amp; &quot;c&quot;</contents></freetext>"},
        {"free text: bit 0 of Q before bit 1",
         {"<< /Subtype /FreeText /Q 3 >>"},
         "<freetext justification=\"centered\" />"},
        {"redaction: colour from OC only, its own justification words",
         {"<< /Subtype /Redact /C [1 0 0] /OC [0 0 0] /Q 2 /OverlayText (X) /Repeat true >>"},
         "<redact color=\"#000000\" overlay-text=\"X\" justification=\"Right-justified\" overlay-text-repeat=\"yes\" />"},
        {"square: no justification, rotation written",
         {"<< /Subtype /Square /Q 1 /Rotate 12.34567 >>"},
         "<square rotation=\"12.3457\" />"},
        {"stamp: a right angle is written, a rotation name is not",
         {"<< /Subtype /Stamp /Rotate 90 /Name /Draft >>"},
         "<stamp icon=\"Draft\" rotation=\"90\" />"},
        {"stamp: a turn the appearance shows is not written",
         {"<< /Subtype /Stamp /Rotate 30 /AP << /N 2 0 R >> >>",
          "<< /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream"},
         "<stamp />"},
        {"ink: strokes as gestures",
         {"<< /Subtype /Ink /InkList [[1 2 3 4 5] [0 0 1 1]] >>"},
         "<ink><inklist><gesture>1,2;3,4;4,5</gesture><gesture>0,0;1,1</gesture></inklist></ink>"},
        {"polygon: cloudy effect without a border style",
         {"<< /Subtype /Polygon /Vertices [1 2 3 4 5 6] /BE << /S /C /I 2 >> >>"},
         "<polygon intensity=\"2\" style=\"cloudy\"><vertices>1,2;3,4;5,6</vertices></polygon>"},
        {"polyline: cloudy from the border style's name, once",
         {"<< /Subtype /PolyLine /BS << /S /S >> /BE << /S /C /I 2 >> >>"},
         "<polyline intensity=\"2\" style=\"cloudy\" />"},
        {"square: a border array beside a cloudy effect gives one style",
         {"<< /Subtype /Square /Border [0 0 1] /BE << /S /C /I 1 >> >>"},
         "<square intensity=\"1\" style=\"cloudy\" width=\"1\" />"},
        {"square: width beside a border style's width is written once",
         {"<< /Subtype /Square /W 3 /BS << /W 2 >> >>"},
         "<square width=\"3\" />"},
        {"line: endings inside a border style are written once",
         {"<< /Subtype /Line /LE [/OpenArrow /None] /BS << /LE [/Circle /Square] /W 1 >> >>"},
         "<line width=\"1\" head=\"OpenArrow\" tail=\"None\" />"},
        {"caret: symbol and fringe",
         {"<< /Subtype /Caret /Sy /P /RD [1 2 3 4] >>"},
         "<caret fringe=\"1,2,3,4\" symbol=\"paragraph\" />"},
        {"caret: another symbol; a fringe that is no array is not written",
         {"<< /Subtype /Caret /Sy /None /RD 5 >>"},
         "<caret symbol=\"none\" />"},
        {"highlight: quad points",
         {"<< /Subtype /Highlight /QuadPoints [1 2 3 4 5 6 7 8] /CA 0.5 >>"},
         "<highlight opacity=\"0.5\" coords=\"1,2,3,4,5,6,7,8\" />"},
        {"text: reply to another annotation, reply type, popup",
         {"<< /Subtype /Text /IRT 2 0 R /RT /Group /Name /Comment /Open false /Popup 3 0 R >>",
          "<< /Subtype /Text /NM (first) >>",
          "<< /Subtype /Popup /Parent 1 0 R /Rect [40 20 140 80] /Open true /F 28 >>"},
         "<text inreplyto=\"first\" icon=\"Comment\" open=\"no\" replyType=\"group\">"
         "<popup flags=\"print,nozoom,norotate\" open=\"yes\" rect=\"40,20,140,80\" /></text>"},
        {"square: appearance references; one without GenNum writes nothing",
         {"<< /Subtype /Square /Aprefs [<< /ObjNum 12 /GenNum 0 /X 1.5 /Y 2 /AnnotState /On /AppearanceState /Off"
          " /BlendMode /Multiply >> << /ObjNum 13 /X 0 /Y 0 >> << /ObjNum -1 /GenNum 0 /X 0 /Y 0 >>] >>"},
         "<square><apref blend-mode=\"Multiply\" appearance-state=\"Off\" annotation-state=\"On\" y=\"2\" x=\"1.5\""
         " gennum=\"0\" objnum=\"12\" /></square>"},
        {"square: custom data",
         {"<< /Subtype /Square /KzrCustomData ({\"a\":1}) >>"},
         "<square><kzr-custom-data bytes=\"{&quot;a&quot;:1}\" /></square>"},
        {"file attachment: file name, the embedded file's details and its bytes",
         {"<< /Subtype /FileAttachment /FS << /F (old.txt) /UF <FEFF00E9002E007400780074> /EF << /F 2 0 R >> >> >>",
          "<< /Subtype /text#2Fplain /Params << /Size 11 /ModDate (D:2026) /CreationDate (D:2025) >> /Length 11 >>\n"
          "stream\nHello world\nendstream"},
         "<fileattachment creation=\"D:2025\" modification=\"D:2026\" size=\"11\" mimetype=\"text/plain\""
         " file=\"\xC3\xA9.txt\"><data encoding=\"hex\">48656C6C6F20776F726C64</data></fileattachment>"},
        {"file attachment: stored bytes under their filter; a chain is decoded",
         {"<< /Subtype /FileAttachment /FS << /EF << /F 2 0 R >> >> /NM (a) >>",
          "<< /Filter /ASCIIHexDecode /Length 5 >>\nstream\n4142>\nendstream"},
         "<fileattachment name=\"a\"><data filter=\"ASCIIHexDecode\" encoding=\"hex\">343134323E</data>"
         "</fileattachment>"},
        {"file attachment: a filter chain gives the decoded bytes",
         {"<< /Subtype /FileAttachment /FS << /EF << /F 2 0 R >> >> >>",
          "<< /Filter [/ASCIIHexDecode] /Length 5 >>\nstream\n4142>\nendstream"},
         "<fileattachment><data encoding=\"hex\">4142</data></fileattachment>"},
        {"file attachment: data that does not decode is left out, the annotation is not",
         {"<< /Subtype /FileAttachment /FS << /EF << /F 2 0 R >> >> /NM (b) >>",
          "<< /Filter [/NoSuchDecode] /Length 4 >>\n"
          "stream\nxxxx\nendstream"},
         "<fileattachment name=\"b\" />"},
        {"sound: the stored bytes in hexadecimal, whatever they hold",
         {"<< /Subtype /Sound /Sound 2 0 R >>",
          "<< /Type /Sound /R 8000 /Filter /ASCIIHexDecode /Length LEN >>\nstream\n48656C>\nendstream"},
         "<sound><data ENCODING=\"HEX\" MODE=\"RAW\" encoding=\"hex\" filter=\"ASCIIHexDecode\" length=\"7\">"
         "3438363536433E</data></sound>"},
        {"sound: no filter",
         {"<< /Subtype /Sound /Sound 2 0 R >>", "<< /Length 3 >>\nstream\n\x01\x02\xFF\nendstream"},
         "<sound><data ENCODING=\"HEX\" MODE=\"RAW\" encoding=\"hex\" filter=\"\" length=\"3\">0102FF</data></sound>"},
    };
    // Several entries can claim one attribute, and the cases fix which wins. The annotation's own
    // W 3 beats the border style's W 2, and its own LE beats the one inside BS. A Border array
    // counts for nothing beside a BS, and a cloudy effect takes the place of a style name. Every
    // attribute must still come out once.
    for (const ElementCase& c : cases) {
        // Stream data depends on how Filter is given. As a single name, the five stored bytes
        // "4142>" are written as they are, 343134323E, with the filter named beside them. As an
        // array, they are decoded first, which gives the two bytes 4142 and no filter attribute.
        // If decoding fails, the data element is left out and the annotation is kept.
        Objects objs(c.objects);
        EXPECT_EQ(c.xfdf, Annot(objs.Get(1))) << c.what;
    }
}

TEST_F(XFDFExportTest, SubtypesWithoutElementWriteNothing) {
    // Four ways to have no element: two subtypes the element table does not list, a dictionary
    // without a Subtype, and an object that is no dictionary at all. A popup is written only as a
    // child of the annotation that refers to it, as the text case above shows.
    Objects objs({"<< /Subtype /Widget /Rect [0 0 1 1] >>", "<< /Subtype /Popup >>", "<< /Rect [0 0 1 1] >>", "5"});
    for (UInt32 n = 1; n <= 4; ++n) {
        // The result and the output are checked together: false has to mean that not even an empty
        // tag was started.
        EXPECT_EQ("", Written([&](XmlWriter& w) { EXPECT_FALSE(m_tables.WriteAnnotElement(w, objs.Get(n))); })) << n;
    }
}

TEST_F(XFDFExportTest, WritersFailForValuesOfTheWrongKind) {
    struct Case {
        const char* annot;
        // Matched as a substring, because the report may say more than this.
        const char* message;  // part of the report
    };
    // A line needs four numbers, so reading the fourth of [1 2 3] runs past the end of the array.
    // The other two cases give a string or an array where the writer asks for another kind of
    // object.
    const Case cases[] = {
        {"<< /Subtype /Line /L [1 2 3] >>", "Index is out of range"},
        {"<< /Subtype /Square /Rect (0 0 1 1) >>", "can't be invoked"},
        {"<< /Subtype /Square /BS [1] >>", "can't be invoked"},
    };
    for (const Case& c : cases) {
        Objects objs({c.annot});
        const std::string message = support::MessageOf([&] { Annot(objs.Get(1)); });
        // If nothing was thrown the message does not hold the expected part, so a writer that
        // quietly accepts the value fails the test as well.
        EXPECT_NE(std::string::npos, message.find(c.message)) << c.annot << ": " << message;
    }
}

// --- Rich contents -------------------------------------------------------------------------------

TEST_F(XFDFExportTest, RichContentsAsMarkupOnlyWhenItCannotBreakTheDocument) {
    struct Case {
        const char* what;
        // The plain bytes of the rich text; the test turns them into a PDF string.
        std::string rc;
        std::string xfdf;
    };
    // Rich text is copied as markup only if it is balanced and uses references that XML itself
    // defines. Otherwise all of it is escaped and not just the offending part: "<p>a & b</p>"
    // becomes "&lt;p&gt;a &amp; b&lt;/p&gt;", from which a parser gets the original characters
    // back as text. A document type is escaped although it is well-formed by itself, as it may not
    // stand inside an element.
    const std::vector<Case> cases = {
        {"declaration removed, markup kept", "<?xml version=\"1.0\"?><body><p>a &amp; b</p></body>",
         "<contents-richtext><body><p>a &amp; b</p></body></contents-richtext>"},
        {"text before the declaration kept", "  <?xml version=\"1.0\"?><body/>",
         "<contents-richtext>  <body/></contents-richtext>"},
        {"numeric references accepted", "<p>&#65;&#x4a;&#x4A;</p>",
         "<contents-richtext><p>&#65;&#x4a;&#x4A;</p></contents-richtext>"},
        // XML writes the hexadecimal reference with a small x only.
        {"a reference with a capital X is text", "<p>&#X41;</p>",
         "<contents-richtext>&lt;p&gt;&amp;#X41;&lt;/p&gt;</contents-richtext>"},
        {"a bare ampersand escapes everything", "<p>a & b</p>",
         "<contents-richtext>&lt;p&gt;a &amp; b&lt;/p&gt;</contents-richtext>"},
        {"an unknown entity escapes everything", "<p>&nbsp;</p>",
         "<contents-richtext>&lt;p&gt;&amp;nbsp;&lt;/p&gt;</contents-richtext>"},
        {"markup that closes the element is text", "</contents-richtext><evil/>",
         "<contents-richtext>&lt;/contents-richtext&gt;&lt;evil/&gt;</contents-richtext>"},
        {"unclosed markup is text", "<p>open", "<contents-richtext>&lt;p&gt;open</contents-richtext>"},
        {"a document type is text", "<!DOCTYPE p [<!ENTITY e \"x\">]><p>&amp;</p>",
         "<contents-richtext>&lt;!DOCTYPE p [&lt;!ENTITY e &quot;x&quot;&gt;]&gt;&lt;p&gt;&amp;amp;&lt;/p&gt;"
         "</contents-richtext>"},
    };
    for (const Case& c : cases) {
        // Written in hexadecimal so that parentheses and backslashes in the rich text need no
        // escaping of PDF's own.
        Objects objs({"<< /Subtype /Text /RC " + Hex(c.rc) + " >>"});
        EXPECT_EQ("<text>" + c.xfdf + "</text>", Annot(objs.Get(1))) << c.what;
    }
}

// --- Independent reading (Python's xml.etree, xmllint) ---------------------------------------------------------------------------

// Prints, per element below "annots", its tag and its sorted attributes,
// then each child's tag and text; fails on anything not well-formed.
const char kReadScript[] = R"PY(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
out = []
for annot in root.find('{http://ns.adobe.com/xfdf/}annots'):
    tag = annot.tag.split('}')[1]
    out.append(tag + ' ' + ' '.join('%s=%r' % kv for kv in sorted(annot.attrib.items())))
    for child in annot:
        out.append('  ' + child.tag.split('}')[1] + ' ' + repr(''.join(child.itertext())))
sys.stdout.buffer.write('\n'.join(out).encode('utf-8') + b'\n')
)PY";

std::string XfdfDocument(XFDFExportTables& tables, const std::vector<SDF::Obj*>& annots) {
    return Written([&](XmlWriter& w) {
        // Both attributes are queued for the xfdf element started after them. The default
        // namespace matters to the Python script, which looks for "annots" by its full name and
        // would find nothing without it.
        w.AddAttribute("xml:space", "preserve");
        w.AddAttribute("xmlns", "http://ns.adobe.com/xfdf/");
        w.StartElement("xfdf");
        w.StartElement("annots");
        // The page index 0 becomes page="0" on each element unless the annotation has a Page entry
        // of its own.
        for (SDF::Obj* annot : annots) tables.WriteAnnotElement(w, annot, 0);
        // Closes both annots and xfdf, whatever is still open.
        w.EndAllElements();
    });
}

TEST_F(XFDFExportTest, HostileEntriesGiveXfdfThatPythonAndOurReaderRead) {
    // Tries the import itself and not just the interpreter, since Python can be installed without
    // a working XML module.
    if (support::RunCommand({support::Python(), "-c", "import xml.etree.ElementTree"}).status != 0)
        KZR_SKIP_MISSING("python3 with xml.etree");
    Objects objs({
        // Controls, quotes and markup characters in texts; a name of bytes that are no UTF-8.
        "<< /Subtype /Text /T <FEFF006100010022003C0027003E0026001F0062> /Contents <FEFF0078000D000A00790007007A>"
        " /Name /#FF#FEbad /NM (n1) >>",
        // UTF-16 with a lone surrogate; line endings of bytes that are no UTF-8.
        "<< /Subtype /Line /T <FEFFD800004100E9> /LE [/#C3 /#80#80] /L [0 0 1 1] /NM (n2) >>",
        // Rich text that would close the element, and every source of "style" and "width" at once.
        "<< /Subtype /Square /RC (</contents-richtext></annots><x a='1'>) /S /D /W 1 /Border [0 0 2]"
        " /BS << /S /S /W 4 /D [1] >> /BE << /S /C /I 1 >> /I 3 /NM (n3) >>",
        // Rich text with a bare ampersand in markup; a page number given twice.
        "<< /Subtype /FreeText /RC (<p>a & b</p>) /Page 2 /NM (n4) >>",
    });
    std::vector<SDF::Obj*> annots;
    // In object order, which is also the order of the lines expected from the script.
    for (UInt32 n = 1; n <= 4; ++n) annots.push_back(objs.Get(n));
    const std::string xfdf = XfdfDocument(m_tables, annots);

    support::ScratchDir dir("kzr-xfdf-export");
    const std::string path = dir.Write("out.xfdf", xfdf);
    // The script is stored as a file and gets the path of the XFDF as its one argument, read there
    // as sys.argv[1].
    const support::CommandResult read = support::RunCommand({support::Python(), dir.Write("read.py", kReadScript), path});
    // A parse error makes Python exit with a non-zero status. The document is printed along with
    // it, because the parser reports just a position in it.
    ASSERT_EQ(0, read.status) << read.output << "\n" << xfdf;
    const std::vector<std::string> lines = support::OutputLines(read.output);
    // Two lines for the text annotation, one for the line, two for the square and two for the free
    // text. This has to be an ASSERT, as the lines are indexed below.
    ASSERT_EQ(7u, lines.size()) << read.output;
    // A name's bytes that are no UTF-8 stay readable as escapes.
    EXPECT_EQ("text icon='\\\\xFF\\\\xFEbad' name='n1' page='0' title='a\"<\\'>&b'", lines[0]);
    // The bell character between y and z is gone, but the carriage return is still there. A parser
    // turns a literal CR LF into a single LF, so it survives only when written as a character
    // reference.
    EXPECT_EQ("  contents 'x\\r\\nyz'", lines[1]);
    // Each stray byte of a line ending becomes one U+FFFD: C3 gives one for the head, and 80 80
    // gives two for the tail. In the title the lone D800 is dropped without a substitute, leaving
    // "A" and "é".
    EXPECT_EQ("line end='1,1' head='\xEF\xBF\xBD' name='n2' page='0' start='0,0' tail='\xEF\xBF\xBD\xEF\xBF\xBD'"
              " title='A\xC3\xA9'",
              lines[2]);
    EXPECT_EQ("square dashes='1' intensity='3' name='n3' page='0' style='dash' width='1'", lines[3]);
    // The closing tags in the rich text come back as characters of one child element, so they
    // ended neither the element nor the list of annotations.
    EXPECT_EQ("  contents-richtext \"</contents-richtext></annots><x a='1'>\"", lines[4]);
    // The Page entry takes the place of the index passed by XfdfDocument. Writing both would
    // repeat the attribute, and the parser would refuse the document.
    EXPECT_EQ("freetext name='n4' page='2'", lines[5]);
    EXPECT_EQ("  contents-richtext '<p>a & b</p>'", lines[6]);

    // The same text now goes through our own reader, which must report no failure and find the
    // four annotations.
    xfdftest::XfdfImport ours(xfdf);
    EXPECT_EQ("", ours.RunForMessage());
    EXPECT_EQ(4u, ours.annots.size());

    // Required this late so that the checks above have already run on a machine without xmllint.
    KZR_REQUIRE_TOOL("xmllint");
    // --noout keeps the parsed document out of the output, so what is left is errors, and --nonet
    // forbids fetching anything over the network.
    const support::CommandResult lint = support::RunCommand({"xmllint", "--noout", "--nonet", path});
    EXPECT_EQ(0, lint.status) << lint.output;
}

// --- Round trip through our reader --------------------------------------------------------------------

// An embedded file of bytes that are no text: a zero, a byte that is no
// UTF-8, line breaks and markup characters.
const char kBinaryFile[] =
    "<< /Type /EmbeddedFile /Subtype /text#2Fplain /Params << >> /Length LEN >>\nstream\n\x00\xFF\r\n\rA<&\nendstream";

// Annotations of every kind the reader covers, as PDF objects; "@N" is the
// number of the case's object N.
const std::vector<std::vector<std::string>>& RoundTripCases() {
    // Built once and shared by reference. Unlike in ElementCase, numbering within a case starts at
    // 0: the annotation is object 0 and "@1" is the string after it. The marker is replaced
    // wherever it occurs, stream bytes included, so no case may hold a stray "@". The binary file
    // is given with an explicit length because it contains a zero byte, at which a plain C string
    // would end.
    static const std::vector<std::vector<std::string>> cases = {
        {"<< /Type /Annot /Subtype /Text /Rect [10 20 30 40] /C [1 0 0] /NM (t1) /T (Ann) /Subj (Note)"
         " /M (D:20260102030405Z) /CreationDate (D:20260101000000Z) /F 28 /Name /Comment /CA 0.75"
         " /State (Accepted) /StateModel (Review) /Contents (Hello & more) /Open true >>"},
        {"<< /Type /Annot /Subtype /Square /Rect [0 0 50 60] /NM (s1) /IC [0 0 1] /BS << /W 2 /S /D /D [3 2] >>"
         " /RD [1 1 1 1] >>"},
        {"<< /Type /Annot /Subtype /Circle /Rect [0 0 50 60] /NM (c1) /BE << /S /C /I 2 >> >>"},
        {"<< /Type /Annot /Subtype /Line /Rect [0 0 100 100] /NM (l1) /L [10 20 30.5 40] /LE [/OpenArrow /Circle]"
         " /LL 3 /LLE 1 /LLO 2 /Cap true /CP /Top /CO [0 5] >>"},
        {"<< /Type /Annot /Subtype /Polygon /Rect [0 0 10 10] /NM (p1) /Vertices [1 2 3 4 5 6]"
         " /Measure << /R (1 in = 1 ft) /X [<< /U (ft) /C 1 /D 100 >>] >> >>"},
        {"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /NM (lk1) /A << /S /URI /URI (http://example.com/) >> >>"},
        {"<< /Type /Annot /Subtype /PolyLine /Rect [0 0 10 10] /NM (p2) /Vertices [1 2 3 4] >>"},
        {"<< /Type /Annot /Subtype /Ink /Rect [0 0 10 10] /NM (i1) /InkList [[1 2 3 4] [5 6 7 8]] >>"},
        {"<< /Type /Annot /Subtype /Highlight /Rect [0 0 10 10] /NM (h1) /QuadPoints [0 10 10 10 0 0 10 0] >>"},
        {"<< /Type /Annot /Subtype /StrikeOut /Rect [0 0 10 10] /NM (k1) /QuadPoints [0 10 10 10 0 0 10 0] >>"},
        {"<< /Type /Annot /Subtype /Underline /Rect [0 0 10 10] /NM (u1) /QuadPoints [0 10 10 10 0 0 10 0] >>"},
        {"<< /Type /Annot /Subtype /Squiggly /Rect [0 0 10 10] /NM (q1) /QuadPoints [0 10 10 10 0 0 10 0] >>"},
        {"<< /Type /Annot /Subtype /Projection /Rect [0 0 10 10] /NM (pr1) /F 4 >>"},
        {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /NM (f1) /DA (/Helv 12 Tf 0 g) /Q 2"
         " /CL [1 2 3 4] >>"},
        {"<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /NM (a1) /Sy /P >>"},
        {"<< /Type /Annot /Subtype /Stamp /Rect [0 0 10 10] /NM (st1) /Name /Draft /Rotate 90 >>"},
        {"<< /Type /Annot /Subtype /Redact /Rect [0 0 10 10] /NM (r1) /OverlayText (X) /Repeat true"
         " /IC [1 1 0] >>"},
        {"<< /Type /Annot /Subtype /Sound /Rect [0 0 10 10] /NM (so1) /Sound @1 0 R >>",
         "<< /Type /Sound /Filter /ASCIIHexDecode /Length LEN >>\nstream\n48656C6C6F>\nendstream"},
        {"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (t2) /IRT @1 0 R /RT /Group >>",
         "<< /Type /Annot /Subtype /Text /NM (t1) >>"},
        // Embedded files of bytes no text holds: one of plain text type, one
        // stored under a filter.
        {"<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /NM (fa1)"
         " /FS << /Type /Filespec /F (data.bin) /EF << /F @1 0 R >> >> >>",
         std::string(kBinaryFile, sizeof kBinaryFile - 1)},
        {"<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /NM (fa2)"
         " /FS << /Type /Filespec /F (hex.bin) /EF << /F @1 0 R >> >> >>",
         "<< /Type /EmbeddedFile /Subtype /application#2Foctet-stream /Filter /ASCIIHexDecode /Params << >>"
         " /Length LEN >>\n"
         "stream\n00FF0D0A0D41>\nendstream"},
        // Line breaks of every kind in a default style, contents and rich text.
        {"<< /Type /Annot /Subtype /FreeText /Rect [0 0 10 10] /NM (f2) /DA (/Helv 12 Tf 0 g)"
         " /DS (font: 12pt\\rcolor:#FF0000\\r\\ntext-align:left) /Contents (one\\rtwo\\r\\nthree) >>"},
        {"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (rx1) /RC (<?xml version=\"1.0\"?><body"
         " xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\""
         " xfa:APIVersion=\"Acrobat:11.0.23\" xfa:spec=\"2.0.2\"><p>one&#13;two</p></body>) >>"},
        {"<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /NM (rx2) /RC (<?xml version=\"1.0\"?><body"
         " xmlns=\"http://www.w3.org/1999/xhtml\"><p dir=\"ltr\">a &amp; b&#13;\\nc \xE9</p></body>) >>"},
    };
    return cases;
}

TEST_F(XFDFExportTest, OurReaderReadsTheWrittenXfdfBackToTheSameEntries) {
    // Both tools are asked for before any work is done, since the comparison rests on qpdf and the
    // schema check on xmllint.
    KZR_REQUIRE_TOOL("qpdf");
    KZR_REQUIRE_TOOL("xmllint");
    SDF::testing::PdfFixture original;
    std::string list;
    const auto& cases = RoundTripCases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each case owns a block of ten object numbers, starting at 10, which leaves 1 to 4 free
        // for the catalog, the page tree and the array of annotations. A case may therefore have
        // ten objects at most before it runs into the next block.
        const unsigned base = static_cast<unsigned>(10 * (i + 1));
        for (std::size_t n = 0; n < cases[i].size(); ++n) {
            std::string text = cases[i][n];
            // The marker is exactly two characters, so N is a single digit. The sound case is the
            // eighteenth, its base is 180, and "/Sound @1 0 R" becomes "/Sound 181 0 R". The
            // search goes on from the place of the replacement, which holds digits only, so the
            // loop comes to an end.
            for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at))
                text.replace(at, 2, std::to_string(base + (text[at + 1] - '0')));
            original.Obj(base + static_cast<unsigned>(n), text);
        }
        list += " " + std::to_string(base) + " 0 R";
    }
    original.Obj(1, "<< /Type /Catalog /Pages 2 0 R /KzrTest 4 0 R >>");
    original.Obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    original.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 4 0 R >>");
    // The array lists the annotations in case order, the order in which they are exported below.
    // Equal positions on both sides are what makes the paths comparable.
    original.Obj(4, "[" + list + " ]");
    const std::string bytes = original.Build("/Root 1 0 R");

    SDF::SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
    std::vector<SDF::Obj*> annots;
    // Takes the first object of each block, so the other objects of a case are reached just
    // through the annotation that refers to them.
    for (std::size_t i = 0; i < cases.size(); ++i) annots.push_back(doc.GetObj(static_cast<UInt32>(10 * (i + 1))));
    const std::string xfdf = XfdfDocument(m_tables, annots);

    xfdftest::XfdfImport imported(xfdf);
    // An ASSERT, because after a failed import each entry compared below would be reported as
    // missing and bury the cause.
    ASSERT_EQ("", imported.RunForMessage()) << xfdf;
    // One annotation lost or added would shift the positions of those after it, so the count is
    // settled before entries are compared.
    ASSERT_EQ(cases.size(), imported.annots.size()) << xfdf;
    support::ScratchDir dir("kzr-xfdf-export");
    const xfdftest::Lines got = xfdftest::QpdfLines(imported.Save(dir), dir);
    // Original and import pass through the same tool, so differences in layout or object numbering
    // between the two files do not count, just the values found at each path.
    const xfdftest::Lines want = xfdftest::QpdfLines(dir.Write("original.pdf", bytes), dir);
    // This direction finds entries that were lost or changed; the loop over got at the end finds
    // those that were added.
    for (const auto& [path, value] : want) {
        // Only the name of the annotation replied to travels; the reader
        // keeps it as the text of IRT until the merge links the reply.
        const std::size_t irt = path.find("/IRT/");
        // The comparison runs to the end of the path, so it lets through exactly the NM directly
        // below IRT and nothing deeper.
        if (irt != std::string::npos && path.compare(irt, std::string::npos, "/IRT/NM") != 0) continue;
        // For a reply the path is cut after "/IRT", four characters from where it was found: the
        // original's ".../IRT/NM" is compared with the import's ".../IRT".
        const auto it = got.find(irt == std::string::npos ? path : path.substr(0, irt + 4));
        if (it == got.end()) ADD_FAILURE() << path << " missing (expected " << value << ")";
        else EXPECT_EQ(value, it->second) << path;
    }
    // Valid against the schema of our vocabulary, too.
    const support::CommandResult lint =
        support::RunCommand({"xmllint", "--noout", "--nonet", "--schema",
                             dir.Write("xfdf.xsd", XFDF::XFDFSchemaDefinition()), dir.Write("out.xfdf", xfdf)});
    // Well-formed output is not enough here: an attribute or element the schema does not allow
    // also gives a non-zero status.
    EXPECT_EQ(0, lint.status) << lint.output;
    // Nothing more comes back than the page number every element carries.
    for (const auto& [path, value] : got) {
        // The length is tested first because size() - 5 is unsigned and would wrap around for a
        // shorter path.
        const bool page = path.size() > 5 && path.compare(path.size() - 5, 5, "/Page") == 0;
        // Paths with IRT are passed over, since the import has a text there where the original has
        // a dictionary, and the first loop has already compared them.
        if (!page && path.find("/IRT") == std::string::npos && !want.count(path))
            ADD_FAILURE() << path << " = " << value << " not in the original";
    }
}

// The schema names its export vocabulary by hand (its module sits below
// this one): every element, attribute and child name of the export's own
// tables must be declared there, or an export using it fails validation.
TEST_F(XFDFExportTest, TheSchemaDeclaresEveryNameOfTheExportTables) {
    const std::string schema = XFDF::XFDFSchemaDefinition();
    // A plain text search: it finds a declaration only if name is the first attribute, after a
    // single space and in double quotes. A declaration laid out differently in the schema would
    // count as missing.
    const auto declared = [&schema](const char* kind, const std::string& name) {
        return schema.find(std::string("<xs:") + kind + " name=\"" + name + "\"") != std::string::npos;
    };
    for (const auto& [subtype, name] : m_tables.GetElementTable()) EXPECT_TRUE(declared("element", name)) << name;
    // A child key without a writer writes nothing.
    for (const auto& [key, name] : m_tables.GetChildTable())
        if (m_tables.FindWriter(key)) EXPECT_TRUE(declared("element", name)) << name;
    // The parts of a destination go inside actions, whose content the
    // schema leaves open.
    for (const auto& [key, name] : m_tables.GetAttributeTable())
        if (key.rfind("GoTo", 0) != 0) EXPECT_TRUE(declared("attribute", name)) << name;
}

}  // namespace
}  // namespace kzr::FDF
