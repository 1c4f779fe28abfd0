// The text of text and choice field appearances, written into a text object
// of a new stream that becomes the widget's normal appearance: the display
// text (formatted value, value kinds, option texts, wrapped lines,
// password, right-to-left order), the font choice and the import map,
// single-line, comb, multi-line and list-box placement read back with our
// reader, and the saved page checked by qpdf, pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AppearanceRenderUtil.h"
#include "PDF/Annots/TextFieldAppearance.h"
#include "PDF/Annots/WrittenPathsTestUtil.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Field.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/Font/TrueTypeFontCreate.h"
#include "PDF/Font/SubstTestSupport.h"
#include "PDF/FormScripts.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

// Adds no state or set-up of its own beyond the base; each test builds its documents locally, so a
// test can be run or changed without regard to the others.
class TextFieldAppearanceTest : public PDF::testing::SubstEnvironment {};

// A page 300 x 300 with the merged field and widget 10 (entries given) as
// the one field; the form's /DA and /DR /Font /Helv (object 5, the
// standard font without program) unless form_extra replaces them.
PDFDoc TextFieldDoc(const std::string& entries, std::map<unsigned, std::string> extra = {},
                    const std::string& form_extra = "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >>") {
    // Objects 1, 2, 3 and 10 are overwritten whatever the caller passed. A caller can replace
    // object 5 or add objects under other numbers, as the tests do with 11, 20 and 21.
    extra[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] " + form_extra + " >> >>";
    extra[2] = "<< /Type /Pages /Count 1 /Kids [3 0 R] >>";
    extra[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R] >>";
    if (!extra.count(5)) {
        extra[5] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    }
    // The default border of width 1 comes before entries, so a case that gives its own /BS writes
    // the key twice and relies on the later one being taken. The bevelled case shows it: its text
    // starts at x = 2, not 1. Keep entries last.
    extra[10] = "<< /Type /Annot /Subtype /Widget /T (f) /F 4 /P 3 0 R /BS << /W 1 >> " + entries + " >>";
    return PDF::testing::OpenObjects(extra);
}

// The text of widget 10 written inside BT/ET into a new stream of target
// (the field's own document without one) for a box w x h, made the
// widget's normal appearance.
SDF::Obj* DrawText(PDFDoc& doc, double w, double h, SDF::SDFDoc* target = nullptr, unsigned widget = 10) {
    // Fonts and the stream go into this document while the field is still read from doc. Passing a
    // target thus exercises the copying of fonts between documents.
    SDF::SDFDoc& into = target ? *target : *doc.GetSDFDoc();
    ElementWriter writer;
    writer.Begin(into);
    // The text object is opened and closed here because WriteTextContent is tested as something
    // that writes inside an open BT/ET pair. The line breaks keep the operators apart from
    // whatever it writes next to them.
    writer.GetImpl().WriteVerbatim(StringRef("BT\n"));
    WriteTextContent(Field(ObjOf(doc, widget)), Rect(0, 0, w, h), writer, into, 0);
    writer.GetImpl().WriteVerbatim(StringRef("\nET\n"));
    SDF::Obj* stream = writer.End();
    SDF::PutName(*stream, "Type", "XObject");
    SDF::PutName(*stream, "Subtype", "Form");
    SDF::PutRect(*stream, "BBox", 0, 0, w, h);
    // An object can refer only to objects of its own document, so the stream is attached to the
    // widget just when both live in the same one. With a target it is merely returned.
    if (!target) {
        SDF::Obj* ap = SDF::PutDict(*ObjOf(doc, widget), "AP");
        ap->Put(SDF::Name("N"), stream);
    }
    return stream;
}

// One text run as our reader reads it back.
struct ShownRun {
    std::string text;  // UTF-8
    double x = 0;
    double y = 0;
    double size = 0;
    std::string font;  // /BaseFont
    double descent = 0;  // of the font, as a fraction of the size
    std::vector<double> fill;
};

struct Shown {
    std::vector<ShownRun> runs;
    std::string content;
    // Joins with "|" between runs, so "Hello|World" means two runs and not one run with a space.
    // No runs and a single empty run both give "", which is why a test that must tell them apart
    // looks at the content stream instead.
    std::string All() const {
        std::string out;
        for (const ShownRun& r : runs) out += (out.empty() ? "" : "|") + r.text;
        return out;
    }
};

// Walks the stream with ElementReader and keeps the state of each text element at the moment it is
// shown. Other elements, such as the highlight rectangles of a list box, are skipped here; the
// list-box test reads those through written_test::ReadBack. The decoded content is kept as well,
// for operator counts and failure messages.
Shown ReadRuns(SDF::Obj* stream) {
    Shown out;
    out.content = appearance_test::DecodedText(stream);
    ElementReader reader;
    reader.Begin(stream);
    for (Element* e = reader.Next(); e; e = reader.Next()) {
        if (e->GetType() != Element::e_text) continue;
        ShownRun r;
        r.text = e->GetTextString().ConvertToUtf8();
        // The translation part of the text matrix is the origin of the run, in the units of the
        // stream's BBox. Expected x and y values in the tests are therefore distances from the
        // lower left corner of the box.
        const Common::Matrix2D m = e->GetTextMatrix();
        r.x = m.h;
        r.y = m.v;
        GState& gs = e->GetGState();
        r.size = gs.GetFontSize();
        r.font = gs.GetFont().IsEmpty() ? "" : gs.GetFont().GetName();
        // The descent arrives in thousandths of the size and its sign is dropped, so 207 either
        // way becomes 0.207, the same form as kHelveticaDescent. An empty font gives 0 and an
        // empty name rather than being queried.
        r.descent = gs.GetFont().IsEmpty() ? 0 : std::fabs(gs.GetFont().GetDescent() / 1000);
        const Common::ColorComponents c = gs.GetFillColor();
        // One number per component of the current space, so the length of the vector tells the
        // space apart: gray black reads back as {0} and RGB black as {0, 0, 0}. The list-box test
        // depends on this.
        for (int i = 0; i < gs.GetFillColorSpace().GetComponentNum(); ++i) r.fill.push_back(c[i]);
        out.runs.push_back(r);
    }
    reader.End();
    return out;
}


// Helvetica advances (thousandths of the size) of the characters used.
double HelveticaWidth(const std::string& text, double size) {
    static const std::map<char, double> widths = {{'H', 722}, {'e', 556}, {'l', 222}, {'o', 556}, {' ', 278},
                                                  {'4', 556}, {'2', 556}, {'1', 556}, {'W', 944}, {'r', 333},
                                                  {'d', 556}, {'x', 500}, {'a', 556}, {'b', 556}};
    double w = 0;
    for (char c : text) w += widths.at(c);
    return w * size / 1000;
}

// A fraction of the font size. The single-line baseline expected below is (H - (1 - d) * size) /
// 2: for H = 20 and size 17 that is (20 - 13.481) / 2 = 3.2595.
constexpr double kHelveticaDescent = 0.207;

// Stores the JSON as it is given, without parsing it, so malformed or wrongly typed data reaches
// the drawing code unchanged.
void SetCustomData(PDFDoc& doc, const std::string& json) {
    SDF::PutString(*ObjOf(doc, 10), "KzrCustomData", json.c_str());
}

// Each case gives a field value, optional custom data and the text expected in the runs. The box
// of 200 x 100 is roomy, so that size and wrapping do not disturb the comparison.
TEST_F(TextFieldAppearanceTest, DisplayTextComesFromTheValueAsShown) {
    const std::string hebrew = "\xD7\x90\xD7\x91 12";  // alef bet, then digits
    struct Case {
        const char* name;
        std::string entries;
        std::string custom;  // KzrCustomData, "" for none
        std::string shown;   // the runs' texts joined by "|"
        bool nothing = false;  // not even a font set
    };
    // Two kinds of "no text" are kept apart: a missing or array value just shows no text, while a
    // number or name value must not even select a font. In the last case the two Hebrew letters
    // swap places and end up after the digits, while 12 keeps its own order.
    const Case cases[] = {
        {"string value", "/FT /Tx /V (Hello)", "", "Hello"},
        {"formatted value wins over the value", "/FT /Tx /V (1)", R"({"kzr-formatted-value":"Hello"})", "Hello"},
        {"stream value with UTF-16 mark", "/FT /Tx /V 20 0 R", "", "Hi"},
        {"stream value with UTF-8 mark", "/FT /Tx /V 21 0 R", "", "H\xC3\xA9"},
        {"array value: nothing from the value", "/FT /Tx /V [(a) (b)]", "", ""},
        {"no value", "/FT /Tx", "", ""},
        {"number value draws nothing", "/FT /Tx /V 5", "", "", true},
        {"name value draws nothing", "/FT /Tx /V /Hello", "", "", true},
        {"option pair gives the display text", "/FT /Ch /Ff 131072 /Opt [[(e) (Shown)] (x)] /V (e)", "", "Shown"},
        {"multi-select keeps the value", "/FT /Ch /Ff 2228224 /Opt [[(e) (Shown)]] /V (e)", "", "e"},
        {"password: one asterisk a unit", "/FT /Tx /Ff 8192 /V (abc)", "", "***"},
        {"password masks the formatted value too", "/FT /Tx /Ff 8192 /V (x)", R"({"kzr-formatted-value":"abcd"})",
         "****"},
        {"wrapped lines replace the value", "/FT /Tx /Ff 4096 /V (one two)",
         R"({"kzr-wrapped-text-lines":"[\"Hello\",\"World\"]"})", "Hello|World"},
        {"right-to-left text in visual order", "/FT /Tx /V <FEFF05D005D100200031 0032>", "",
         "12 \xD7\x91\xD7\x90"},
    };
    (void)hebrew;
    // The first stream holds NUL bytes, so its string is built with an explicit length of 6: two
    // for the mark and two for each of the letters H and i. Without the length it would end at the
    // first NUL and disagree with /Length. The second also counts 6 bytes: three for the mark, one
    // for H and two for the accented letter.
    const std::map<unsigned, std::string> streams = {
        {20, "<< /Length 6 >>\nstream\n" + std::string("\xFE\xFF\0H\0i", 6) + "\nendstream"},
        {21, "<< /Length 6 >>\nstream\n\xEF\xBB\xBFH\xC3\xA9\nendstream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = TextFieldDoc("/Rect [0 0 200 100] " + c.entries, streams);
        if (!c.custom.empty()) SetCustomData(doc, c.custom);
        const Shown shown = ReadRuns(DrawText(doc, 200, 100));
        EXPECT_EQ(shown.All(), c.shown) << shown.content;
        if (c.nothing) {
            // Empty text alone would also pass if a font were set and nothing shown, so the
            // absence of a Tf operator is checked in the stream itself.
            EXPECT_EQ(appearance_test::CountOperator(shown.content, "Tf"), 0) << shown.content;
        }
    }
}

TEST_F(TextFieldAppearanceTest, WrappedLinesMustBeStrings) {
    // Both inputs are valid JSON but of the wrong shape: an array with a number in it, and an
    // object where an array of strings belongs. The same message is expected for each.
    for (const char* json : {R"({"kzr-wrapped-text-lines":"[\"a\",3]"})", R"({"kzr-wrapped-text-lines":"{}"})"}) {
        SCOPED_TRACE(json);
        PDFDoc doc = TextFieldDoc("/FT /Tx /Rect [0 0 200 100] /V (x)");
        SetCustomData(doc, json);
        try {
            DrawText(doc, 200, 100);
            // Reached only if the drawing did not throw; without it the test would pass silently
            // when the bad data is accepted.
            ADD_FAILURE() << "no failure";
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.what()).find("Expected JSON string"), std::string::npos) << e.what();
        }
    }
    // Calls the joining function directly. The empty string in the middle must survive as an empty
    // line, hence two line breaks in a row.
    EXPECT_EQ(CreateContentsFromKzrWrappedTextLines(UString(StringRef(R"(["a","","b c"])"))).ConvertToUtf8(),
              "a\n\nb c");
}

// The script glue's stand-in: scripts on for every document, the Format
// event giving a fixed text.
bool TextFieldScriptsOn(SDF::SDFDoc&) { return true; }
UString TextFieldFormatEvent(const Field&) { return UString(StringRef("from script")); }

TEST_F(TextFieldAppearanceTest, ScriptsOnTakeTheFormatEvent) {
    // The hooks object is local and is registered by address, so the earlier hooks have to be put
    // back before this function returns.
    FormScriptHooks hooks;
    hooks.document_scripts_on = TextFieldScriptsOn;
    hooks.run_format_event = TextFieldFormatEvent;
    const FormScriptHooks* before = SetFormScriptHooks(&hooks);
    // The scripts switch is global state shared with other tests. Its former value is remembered
    // rather than assumed to be off.
    const bool was_on = GetFormScriptsEnabled();
    SetFormScriptsEnabled(true);
    PDFDoc doc = TextFieldDoc("/FT /Tx /Rect [0 0 200 100] /V (value)");
    // The stale formatted value would win over /V if no script ran, so seeing "from script" proves
    // that the Format event takes precedence over both. The second key is there to show that
    // removing the formatted value leaves its neighbours alone.
    SetCustomData(doc, R"({"kzr-formatted-value":"old","other":"kept"})");
    const Shown shown = ReadRuns(DrawText(doc, 200, 100));
    // Both globals are restored before the first expectation, so a failing check cannot leave
    // scripts switched on for later tests.
    SetFormScriptsEnabled(was_on);
    SetFormScriptHooks(before);
    EXPECT_EQ(shown.All(), "from script");
    Annot widget(ObjOf(doc, 10));
    // Drawing also changes the widget: once the event has run, the stored formatted value is gone
    // from the custom data.
    EXPECT_TRUE(widget.GetCustomData(UString(StringRef("kzr-formatted-value"))).Empty());
    EXPECT_EQ(widget.GetCustomData(UString(StringRef("other"))).ConvertToUtf8(), "kept");
}

// The DejaVu Sans program as an embedded simple font of the document, or
// an empty handle when the font is not installed.
Font DejaVuFont(SDF::SDFDoc& doc) {
    std::ifstream in(PDF::testing::kDejaVuSans, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty()) return Font();
    return Fnt::StreamCreate(doc, reinterpret_cast<const UInt8*>(data.data()), Int64(data.size()), true, false);
}

// The font dictionary of the stream's resource for the only Tf.
SDF::Obj* UsedFontDict(SDF::Obj* stream) {
    SDF::Obj* fonts = stream->FindObj(SDF::Name("Resources"));
    fonts = fonts ? fonts->FindObj(SDF::Name("Font")) : nullptr;
    // Returns null unless there is exactly one font resource. With two, the first dictionary entry
    // would depend on the names and might not be the font the text uses.
    if (!fonts || !fonts->IsDict() || fonts->Size() != 1) return nullptr;
    return fonts->DictBegin()->second;
}

// The expected font is identified by object number, not by name, since a font made for the text
// could carry the same base name as the one in /DR. Omega, U+03A9, is outside WinAnsiEncoding, and
// the ideograph U+4E2D is outside DejaVu Sans, so each forces the step to a new font.
TEST_F(TextFieldAppearanceTest, FontIsTheFirstThatShowsTheText) {
    KZR_REQUIRE_FILE(PDF::testing::kDejaVuSans);
    struct Case {
        const char* name;
        std::string form;  // AcroForm /DA and /DR
        std::string value;
        bool embedded_da;       // DejaVu, embedded, named /F1 in /DR
        std::string expect;     // "5" (object 5), "da" (the embedded font) or "new"
    };
    const Case cases[] = {
        {"/DR font that encodes the text", "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >>", "(Hello)", false,
         "5"},
        {"/DR font that cannot: a font made for the text",
         "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >>", "<FEFF03A9>", false, "new"},
        {"blank text: the /DR font is not asked", "/DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >>",
         "(   )", false, "new"},
        {"embedded /DA font that encodes the text", "/DA (/F1 0 Tf 0 g) /DR << /Font << >> >>", "(Hello)", true,
         "da"},
        {"embedded /DA font that cannot: a font made for the text", "/DA (/F1 0 Tf 0 g) /DR << /Font << >> >>",
         "<FEFF4E2D>", true, "new"},
        {"/DA without a font: a substitute", "/DA (0 g) /DR << /Font << /Helv 5 0 R >> >>", "(Hello)", false, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = TextFieldDoc("/FT /Tx /Rect [0 0 200 40] /V " + c.value, {}, c.form);
        // Stays 0 in the cases without an embedded font. No indirect object has number 0, so the
        // check against it then holds for any font object.
        UInt32 da_font = 0;
        if (c.embedded_da) {
            const Font dejavu = DejaVuFont(*doc.GetSDFDoc());
            // The lookups go unchecked because the form string of each embedded case contains a
            // /DR with an empty /Font dictionary. The font must be in place before DrawText, as
            // the /DA refers to it by the name /F1.
            SDF::Obj* fonts = ObjOf(doc, 1)->FindObj(SDF::Name("AcroForm"))->FindObj(SDF::Name("DR"));
            fonts = fonts->FindObj(SDF::Name("Font"));
            fonts->Put(SDF::Name("F1"), dejavu.GetImpl()->GetSDFObj());
            da_font = dejavu.GetImpl()->GetSDFObj()->GetObjNum();
        }
        SDF::Obj* stream = DrawText(doc, 200, 40);
        SDF::Obj* font = UsedFontDict(stream);
        ASSERT_TRUE(font) << appearance_test::DecodedText(stream);
        if (c.expect == "new") {
            EXPECT_NE(font->GetObjNum(), 5u);
            EXPECT_NE(font->GetObjNum(), da_font);
        } else if (c.expect == "da") {
            EXPECT_EQ(font->GetObjNum(), da_font);
        } else {
            EXPECT_EQ(std::to_string(font->GetObjNum()), c.expect);
        }
        // Choosing the right font is not enough: the text must also come back from the stream as
        // at least one run.
        EXPECT_FALSE(ReadRuns(stream).runs.empty());
    }
}


// A document with a catalog and nothing else, to draw into.
PDFDoc EmptyTarget() {
    return PDF::testing::OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Count 0 /Kids [] >>"}});
}

TEST_F(TextFieldAppearanceTest, FontsOfAnotherDocumentAreCopiedOnce) {
    KZR_REQUIRE_FILE(PDF::testing::kDejaVuSans);
    PDFDoc doc = TextFieldDoc("/FT /Tx /Rect [0 0 200 40] /V (Hello)", {},
                              "/DA (/F1 0 Tf 0 g) /DR << /Font << >> >>");
    const Font dejavu = DejaVuFont(*doc.GetSDFDoc());
    SDF::Obj* source = dejavu.GetImpl()->GetSDFObj();
    ObjOf(doc, 1)
        ->FindObj(SDF::Name("AcroForm"))
        ->FindObj(SDF::Name("DR"))
        ->FindObj(SDF::Name("Font"))
        ->Put(SDF::Name("F1"), source);
    // The import map is keyed by the font's object number in the source document, written as a
    // decimal name. The value under that key is the number of the copy in the target.
    const std::string key = std::to_string(source->GetObjNum());

    PDFDoc target = EmptyTarget();
    SDF::SDFDoc& into = *target.GetSDFDoc();
    // Two draws of the same field into one target: the first copies the font and records it, the
    // second must find the record. Equal object numbers and a map of size 1 show that no second
    // copy was made.
    SDF::Obj* first = UsedFontDict(DrawText(doc, 200, 40, &into));
    SDF::Obj* second = UsedFontDict(DrawText(doc, 200, 40, &into));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->GetDoc(), &into);
    EXPECT_EQ(first->GetObjNum(), second->GetObjNum());
    SDF::Obj* map = into.GetRoot()->FindObj(SDF::Name("__kzrImportedFontMap"));
    ASSERT_TRUE(map && map->IsDict());
    EXPECT_EQ(map->Size(), 1u);
    SDF::Obj* entry = map->FindObj(SDF::Name(key.c_str()));
    ASSERT_TRUE(entry && entry->IsNumber());
    EXPECT_EQ(entry->GetNumber(), first->GetObjNum());

    // An entry that names no font of the target is replaced by a new copy.
    SDF::PutNumberByName(*map, key.c_str(), 2);
    SDF::Obj* third = UsedFontDict(DrawText(doc, 200, 40, &into));
    ASSERT_TRUE(third);
    EXPECT_NE(third->GetObjNum(), 2u);
    EXPECT_EQ(map->FindObj(SDF::Name(key.c_str()))->GetNumber(), third->GetObjNum());
    // The form's /DR font (no program) goes the same way.
    PDFDoc helv = TextFieldDoc("/FT /Tx /Rect [0 0 200 40] /V (Hello)");
    SDF::Obj* copied = UsedFontDict(DrawText(helv, 200, 40, &into));
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->GetDoc(), &into);
    EXPECT_EQ(map->FindObj(SDF::Name("5"))->GetNumber(), copied->GetObjNum());
    // A map that is no dictionary is made again.
    SDF::PutNumberByName(*into.GetRoot(), "__kzrImportedFontMap", 1);
    DrawText(doc, 200, 40, &into);
    EXPECT_TRUE(into.GetRoot()->FindObj(SDF::Name("__kzrImportedFontMap"))->IsDict());
}

// The forms' default /DA has size 0, which asks for an automatic size; cases with a fixed size
// bring their own /DA. Width and height serve both as the /Rect and as the box handed to the
// drawing code.
TEST_F(TextFieldAppearanceTest, SingleLineSizeBaselineAndQuadding) {
    struct Case {
        const char* name;
        std::string entries;  // besides /FT /Rect /V
        const char* ft;
        std::string value;
        double w, h;
        double size, x, y;
    };
    const double d = kHelveticaDescent;
    // Automatic sizes start at 0.85 x 20 = 17 and shrink by a factor of 0.95 until the text fits.
    // In a box 40 wide, "Hello" at 17 takes 38.73 against an inner 38, and one step gives 16.15.
    // The combo box needs five steps, 17 x 0.95^5 = 13.154, and the small multi-line field nine,
    // since "Hello World" at 11.28 is still 58.27 against 58. At size 12 in a height of 4 the
    // centred baseline would be -2.758, so it is raised to 0.207 x 12 + 1 = 3.484.
    const Case cases[] = {
        {"automatic size fits at 0.85 H", "", "/Tx", "Hello", 100, 20, 17, 1, (20 - (1 - d) * 17) / 2},
        {"automatic size shrinks by 5% steps", "", "/Tx", "Hello", 40, 20, 16.15, 1, 3.596525},
        // A choice field does not take the /DR font: the baseline is that of
        // the font made for it (with Helvetica's widths).
        {"combo box leaves room for its button", "/Ff 131072 /Opt [(Hello)]", "/Ch", "Hello", 40, 20,
         13.1542759375, 1, NAN},
        {"centred", "/Q 1 /DA (/Helv 10 Tf 0 g)", "/Tx", "Hello", 100, 20, 10,
         (100 - HelveticaWidth("Hello", 10)) / 2, (20 - (1 - d) * 10) / 2},
        {"right", "/Q 2 /DA (/Helv 10 Tf 0 g)", "/Tx", "Hello", 100, 20, 10, 100 - HelveticaWidth("Hello", 10) - 1,
         (20 - (1 - d) * 10) / 2},
        {"baseline below the border moves up to it", "/DA (/Helv 12 Tf 0 g)", "/Tx", "Hello", 100, 4, 12, 1,
         d * 12 + 1},
        {"bevelled border counts twice", "/BS << /W 1 /S /B >> /DA (/Helv 10 Tf 0 g)", "/Tx", "Hello", 100, 20,
         10, 2, (20 - (1 - d) * 10) / 2},
        {"small automatic multi-line field set as one line", "/Ff 4096", "/Tx", "Hello World", 60, 20,
         10.7142399653, 1, 5.75180385375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = TextFieldDoc(std::string("/FT ") + c.ft + " /Rect [0 0 " + std::to_string(c.w) + " " +
                                  std::to_string(c.h) + "] /V (" + c.value + ") " + c.entries);
        const Shown shown = ReadRuns(DrawText(doc, c.w, c.h));
        ASSERT_EQ(shown.runs.size(), 1u) << shown.content;
        const ShownRun& r = shown.runs[0];
        EXPECT_EQ(r.text, c.value);
        EXPECT_NEAR(r.size, c.size, 1e-3);
        EXPECT_NEAR(r.x, c.x, 1e-3);
        // NAN marks the case whose font is chosen at run time. Its baseline is computed from the
        // size and the descent that were read back, with the same centring formula as the others.
        const double y = std::isnan(c.y) ? (c.h - (1 - r.descent) * r.size) / 2 : c.y;
        EXPECT_NEAR(r.y, y, 1e-3);
    }
}

TEST_F(TextFieldAppearanceTest, CombFieldsDrawOneCharacterACell) {
    const double y = (20 - (1 - kHelveticaDescent) * 10) / 2;
    // A digit is 5.56 wide at size 10, so it starts (20 - 5.56) / 2 = 7.22 into its cell. The
    // cells are 100 / 5 = 20 wide.
    const double half = (20 - HelveticaWidth("4", 10)) / 2;  // a digit centred in a 20-point cell
    struct Case {
        const char* name;
        std::string entries;
        std::string value;
        std::vector<double> xs;  // one per run
    };
    // Right quadding places whole cells: two characters in five cells leave three empty, so the
    // first starts at 3 x 20 + 7.22 = 67.22. Centred fields give the same result, not a middle
    // position. The last two cases add a further flag to the comb flag, and the text then comes
    // out as one ordinary run, at 3 for multi-line and at 1 for password.
    const Case cases[] = {
        {"right: the last two of five cells", "/MaxLen 5 /Q 2", "42", {half + 60, half + 80}},
        {"centred: as right", "/MaxLen 5 /Q 1", "42", {half + 60, half + 80}},
        {"left: the first cells", "/MaxLen 5", "42", {half, half + 20}},
        {"longer than MaxLen: the first n", "/MaxLen 5", "12121212", {half, half + 20, half + 40, half + 60, half + 80}},
        {"MaxLen 0: nothing", "/MaxLen 0", "42", {}},
        {"no MaxLen: nothing", "", "42", {}},
        {"multi-line: no comb", "/MaxLen 5 /Ff 16781312", "42", {3}},
        {"password: no comb", "/MaxLen 5 /Ff 16785408", "42", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string entries = c.entries;
        // The comb flag is added only when the case has no /Ff of its own, as a second /Ff would
        // compete with the first.
        if (entries.find("/Ff") == std::string::npos) entries += " /Ff 16777216";
        PDFDoc doc = TextFieldDoc("/FT /Tx /Rect [0 0 100 20] /DA (/Helv 10 Tf 0 g) /V (" + c.value + ") " + entries);
        const Shown shown = ReadRuns(DrawText(doc, 100, 20));
        ASSERT_EQ(shown.runs.size(), c.xs.size()) << shown.content;
        for (std::size_t i = 0; i < c.xs.size(); ++i) {
            EXPECT_NEAR(shown.runs[i].x, c.xs[i], 1e-3) << i;
            // Cases with a single run are those where no comb is drawn. Their text is the whole
            // value or its asterisks, and their baseline may follow other rules, so only x is
            // compared.
            if (c.xs.size() > 1) {
                EXPECT_EQ(shown.runs[i].text, c.value.substr(i, 1));
                EXPECT_NEAR(shown.runs[i].y, y, 1e-3);
            }
        }
    }
}

TEST_F(TextFieldAppearanceTest, MultiLineTextWrapsFromTheTop) {
    // Helvetica's first-line ink at 12 points stays below 9.6, so the first
    // line factor is 0.8: with size 10, leading 12, H 100 the first baseline
    // is 100 - 12 - 1.5, raised by (12 + 1.5 - 8) / 3 once there are lines
    // after it.
    const double first = 100 - 12 - 1.5 + (12 + 1.5 - 8) / 3;
    struct Case {
        const char* name;
        std::string entries;
        std::string value;
        std::vector<std::string> lines;
        std::vector<double> xs, ys;
        std::string custom = "";
    };
    const double hello = HelveticaWidth("Hello", 10);
    // Four times "Hello" with spaces is 99.46 wide at size 10, more than the inner width of 98, so
    // the fourth word moves down. The trailing space stays with the first line and counts in right
    // quadding: 99 - 76.68 = 22.32. Wrapped lines may use 98 x 1.05 = 102.9, so the same text fits
    // there unbroken. The empty line draws no run but takes its 12 units, which puts the second
    // run 24 below the first.
    const Case cases[] = {
        {"greedy lines of the inner width", "/DA (/Helv 10 Tf 0 g)", "Hello Hello Hello Hello",
         {"Hello Hello Hello ", "Hello"}, {3, 3}, {first, first - 12}},
        {"one line is not raised", "/DA (/Helv 10 Tf 0 g)", "Hello", {"Hello"}, {3}, {100 - 12 - 1.5}},
        {"leading from the DA", "/DA (/Helv 10 Tf 15 TL 0 g)", "Hello\\nHello", {"Hello", "Hello"}, {3, 3},
         {first, first - 15}},
        {"right quadding against the inner width", "/Q 2 /DA (/Helv 10 Tf 0 g)", "Hello Hello Hello Hello",
         {"Hello Hello Hello ", "Hello"}, {1 + 98 - 3 * HelveticaWidth("Hello ", 10), 1 + 98 - hello},
         {first, first - 12}},
        // 99.46 wide against 98, but wrapped lines widen the line by 5%.
        {"wrapped lines: the inner width 5% wider", "/DA (/Helv 10 Tf 0 g)", "x", {"Hello Hello Hello Hello"}, {3},
         {100 - 12 - 1.5}, R"({"kzr-wrapped-text-lines":"[\"Hello Hello Hello Hello\"]"})"},
        {"an empty line between two breaks", "/DA (/Helv 10 Tf 0 g)", "Hello\\r\\n\\r\\nHello", {"Hello", "Hello"},
         {3, 3}, {first, first - 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The breaks in the values are PDF string escapes: the doubled backslash in the C++ source
        // leaves \n or \r\n for the PDF parser to decode.
        PDFDoc doc = TextFieldDoc("/FT /Tx /Ff 4096 /Rect [0 0 100 100] /V (" + c.value + ") " + c.entries);
        if (!c.custom.empty()) SetCustomData(doc, c.custom);
        const Shown shown = ReadRuns(DrawText(doc, 100, 100));
        ASSERT_EQ(shown.runs.size(), c.lines.size()) << shown.content;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(shown.runs[i].text, c.lines[i]);
            EXPECT_NEAR(shown.runs[i].size, 10, 1e-9);
            EXPECT_NEAR(shown.runs[i].x, c.xs[i], 1e-3);
            EXPECT_NEAR(shown.runs[i].y, c.ys[i], 1e-3);
        }
    }
}

TEST_F(TextFieldAppearanceTest, AutomaticMultiLineSizeStaysWithinFourAndTwelve) {
    const std::string words = "Hello World Hello World Hello World Hello World Hello World";
    struct Case {
        const char* name;
        double w, h;
        std::string value;
        double low, high;  // the size found
        std::size_t lines;
    };
    // A line count of 0 means it is not checked. The bounds 4.01 and 11.99 demand a size strictly
    // between the limits, so the text was really fitted and not clamped. The last box is as low as
    // the one in the single-line test, but its text fits at 12, so it keeps the multi-line
    // placement at x = 3.
    const Case cases[] = {
        {"short text in a tall box: at most 12", 200, 400, "Hello", 12, 12, 1},
        {"long text in a low box: at least 4", 50, 10, words, 4, 4, 0},
        {"fits somewhere between", 120, 60, words, 4.01, 11.99, 0},
        {"small box but the text fits at 12: still multi-line", 200, 20, "Hello", 4, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = TextFieldDoc("/FT /Tx /Ff 4096 /Rect [0 0 " + std::to_string(c.w) + " " + std::to_string(c.h) +
                                  "] /V (" + c.value + ")");
        const Shown shown = ReadRuns(DrawText(doc, c.w, c.h));
        ASSERT_FALSE(shown.runs.empty()) << shown.content;
        if (c.lines) EXPECT_EQ(shown.runs.size(), c.lines);
        for (const ShownRun& r : shown.runs) {
            EXPECT_GE(r.size, c.low - 1e-9);
            EXPECT_LE(r.size, c.high + 1e-9);
            // Laid out to the whole box width, from bw + 2.
            EXPECT_LE(HelveticaWidth(r.text, r.size), c.w + 1e-6) << r.text;
            EXPECT_NEAR(r.x, 3, 1e-9);
        }
        // True only for the case that lands between the limits. At 4 or 12 the size is clamped,
        // and the lines may then overflow the box or leave it mostly empty.
        if (c.low > 4 && c.high < 12) {
            // The lines fill 0.85 H within a line.
            const double leading = 1.2 * shown.runs[0].size;
            // For the box 60 high the target is 51. The line count is a whole number, so the sum
            // may miss it by up to about one leading.
            EXPECT_NEAR(shown.runs.size() * leading, 0.85 * c.h, leading + 1);
        }
    }
}

// Option entries (o0) ... (o9).
std::string TenOptions() {
    std::string out = "/Opt [";
    for (int i = 0; i < 10; ++i) out += "(o" + std::to_string(i) + ") ";
    return out + "]";
}

// Rows of 1.2 x the size from the top of the inner box, as many as show
// whole; a selection among them leaves the list at its top, one further
// down scrolls it into view.
TEST_F(TextFieldAppearanceTest, ListBoxScrollsToTheSelectionAndHighlightsIt) {
    struct Case {
        const char* name;
        std::string entries;
        double h;
        std::vector<std::string> shown;  // one per line, "" where nothing is drawn
        std::vector<int> highlighted;    // indices into shown
    };
    // At size 10 a row is 12 high, so an inner height of 48 shows four. The inner 58 of the taller
    // box is less than 5 x 12, yet five rows are expected, because the glyphs of the last row
    // still fit. With o8 selected, starting there would leave two rows empty, so the list ends at
    // o9 instead. In the multi-select case o3 comes first and is already visible, so the list does
    // not scroll and o4 stays out of view.
    const Case cases[] = {
        {"no selection: from the first option", "", 50, {"o0", "o1", "o2", "o3"}, {}},
        {"a box of five rows shows five", "", 60, {"o0", "o1", "o2", "o3", "o4"}, {}},
        {"selection among the rows: from the first option", "/V (o2)", 50, {"o0", "o1", "o2", "o3"}, {2}},
        {"selection below the rows, room after it: from the selection", "/V (o5)", 50, {"o5", "o6", "o7", "o8"},
         {0}},
        {"selection near the end: the last rows", "/V (o8)", 50, {"o6", "o7", "o8", "o9"}, {2}},
        {"multi-select: the first given position decides", "/Ff 2097152 /V [(o3) (o1) (o4)]", 50,
         {"o0", "o1", "o2", "o3"}, {1, 3}},
        {"multi-select scrolled", "/Ff 2097152 /V [(o6) (o7)]", 50, {"o6", "o7", "o8", "o9"}, {0, 1}},
        {"option pairs show their second element, other entries an empty line",
         "/V (one) /Opt [(o0) [(o1) (one)] [(o2)] 7 (o4) (o5)]", 50, {"o0", "one", "", ""}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string entries = c.entries;
        if (entries.find("/Opt") == std::string::npos) entries += " " + TenOptions();
        PDFDoc doc = TextFieldDoc("/FT /Ch /DA (/Helv 10 Tf 0 g) /Rect [0 0 50 " + std::to_string(c.h) + "] " +
                                  entries);
        SDF::Obj* stream = DrawText(doc, 50, c.h);
        const Shown shown = ReadRuns(stream);
        ASSERT_FALSE(shown.runs.empty()) << shown.content;
        // The first baseline the height of lower-case ascenders below the
        // inner top (border 1); the last row's descenders inside the box.
        const double top = shown.runs[0].y;
        // For a height of 50 the first baseline must lie between 40 and 43. A range is used since
        // the exact ascender depends on the font that was chosen.
        EXPECT_GT(top, c.h - 1 - 9);
        EXPECT_LT(top, c.h - 1 - 6);
        EXPECT_GE(top - 12.0 * (c.shown.size() - 1) - 2.5, 1 - 1e-9);
        // Counts runs separately from rows: an empty row takes up its height but draws no run, so
        // the two indices drift apart after it.
        std::size_t run = 0;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            SCOPED_TRACE(i);
            if (c.shown[i].empty()) continue;
            ASSERT_LT(run, shown.runs.size()) << shown.content;
            const ShownRun& r = shown.runs[run++];
            EXPECT_EQ(r.text, c.shown[i]);
            EXPECT_NEAR(r.x, 3, 1e-9);
            EXPECT_NEAR(r.y, top - 12.0 * i, 1e-3);
            const bool lit = std::find(c.highlighted.begin(), c.highlighted.end(), int(i)) != c.highlighted.end();
            // Text on a highlight is set in RGB black, other rows keep the gray black of the /DA.
            // Both look the same on the page, and the number of components is what tells them
            // apart.
            if (lit) {
                EXPECT_EQ(r.fill, (std::vector<double>{0, 0, 0}));
            } else {
                EXPECT_EQ(r.fill, (std::vector<double>{0}));
            }
        }
        // Catches extra runs, such as a fifth row drawn partly outside the box.
        EXPECT_EQ(run, shown.runs.size()) << shown.content;
        const written_test::Written painted = written_test::ReadBack(stream);
        ASSERT_EQ(painted.paths.size(), c.highlighted.size()) << painted.content;
        for (std::size_t k = 0; k < c.highlighted.size(); ++k) {
            const written_test::WrittenPath& p = painted.paths[k];
            EXPECT_TRUE(p.filled);
            EXPECT_FALSE(p.stroked);
            ASSERT_EQ(p.points.size(), 4u);
            // The four numbers are those of a rectangle: x, y, width and height. It spans the
            // inner box, from the border at 1 over 50 - 2 = 48 units.
            EXPECT_NEAR(p.points[0], 1, 1e-9);
            EXPECT_NEAR(p.points[2], 48, 1e-9);
            // The band of the row: no taller than a row, inside the box,
            // around the glyphs.
            const double baseline = top - 12.0 * c.highlighted[k];
            EXPECT_LE(p.points[3], 12 + 1e-9);
            EXPECT_GE(p.points[1], 1 - 1e-9);
            EXPECT_LE(p.points[1] + p.points[3], c.h - 1 + 1e-9);
            EXPECT_LT(p.points[1], baseline - 1.5);
            EXPECT_GT(p.points[1] + p.points[3], baseline + 6);
            EXPECT_EQ(p.fill_space, ColorSpace::e_device_rgb);
            EXPECT_NEAR(p.fill_color[0], 0.6, 1e-9);
            EXPECT_NEAR(p.fill_color[1], 0.75, 1e-9);
            EXPECT_NEAR(p.fill_color[2], 0.85, 1e-9);
        }
        // One q/Q pair belongs to each highlight, and a list without a selection writes none.
        // Equal counts also show that the graphics state is left balanced.
        EXPECT_EQ(appearance_test::CountOperator(shown.content, "q"), int(c.highlighted.size()));
        EXPECT_EQ(appearance_test::CountOperator(shown.content, "Q"), int(c.highlighted.size()));
    }
}

TEST_F(TextFieldAppearanceTest, ListBoxAutomaticSize) {
    // The widest option at 12 points fits the inner width: 12, leading 14.4.
    PDFDoc doc = TextFieldDoc("/FT /Ch /Rect [0 0 100 50] /Opt [(Hello) (Hello Hello)]");
    const Shown fits = ReadRuns(DrawText(doc, 100, 50));
    ASSERT_EQ(fits.runs.size(), 2u) << fits.content;
    EXPECT_NEAR(fits.runs[0].size, 12, 1e-9);
    EXPECT_NEAR(fits.runs[0].y - fits.runs[1].y, 14.4, 1e-9);
    // Too wide: the integer part of 12 x inner width / widest.
    PDFDoc narrow = TextFieldDoc("/FT /Ch /Rect [0 0 40 50] /Opt [(Hello) (Hello Hello)]");
    const Shown shrunk = ReadRuns(DrawText(narrow, 40, 50));
    ASSERT_FALSE(shrunk.runs.empty()) << shrunk.content;
    // "Hello Hello" is 58.008 wide at size 12 and the inner width is 38, so 38 / 58.008 x 12 =
    // 7.86 is cut to 7. Unlike single-line fields, the size does not go down in 5% steps.
    EXPECT_NEAR(shrunk.runs[0].size, std::floor(38 / HelveticaWidth("Hello Hello", 12) * 12), 1e-9);
}


TEST_F(TextFieldAppearanceTest, SavedFieldsCheckRenderAndReadBack) {
    for (const char* tool : {"qpdf", "pdftoppm", "mutool", "pdftotext"}) KZR_REQUIRE_TOOL(tool);
    std::map<unsigned, std::string> extra;
    extra[11] = "<< /Type /Annot /Subtype /Widget /T (l) /F 4 /P 3 0 R /BS << /W 1 >> /FT /Ch "
                "/Rect [50 50 150 100] /DA (/Helv 10 Tf 0 g) " + TenOptions() + " /V (o5) >>";
    PDFDoc doc = TextFieldDoc("/FT /Tx /Rect [50 200 250 230] /DA (/Helv 12 Tf 0 g) /V (Hello World)", extra);
    // TextFieldDoc knows only widget 10, so the second one is added by hand to the page's
    // annotations, to be drawn, and to the form's fields, to belong to the form.
    ObjOf(doc, 3)->FindObj(SDF::Name("Annots"))->PushBack(ObjOf(doc, 11));
    ObjOf(doc, 1)->FindObj(SDF::Name("AcroForm"))->FindObj(SDF::Name("Fields"))->PushBack(ObjOf(doc, 11));
    // The boxes equal the sizes of the two /Rect entries, so the appearance is not scaled and box
    // units can be added to the rectangle's corner to get page positions.
    DrawText(doc, 200, 30);
    DrawText(doc, 100, 50, nullptr, 11);

    support::ScratchDir dir("kzr-textfield");
    for (const appearance_test::PageImage& page : appearance_test::SaveCheckAndRender(doc, dir, "fields", 300)) {
        SCOPED_TRACE(page.tool);
        ASSERT_TRUE(page.ok) << page.log;
        // The value inside its box, starting at the border; nothing above.
        EXPECT_TRUE(page.Inked(51, 203, 60, 215));
        EXPECT_TRUE(page.Inked(100, 203, 120, 215));
        EXPECT_FALSE(page.Inked(50, 232, 250, 250));
        EXPECT_FALSE(page.Inked(125, 203, 249, 229));
        // The selected option's highlight: the first line of the list box.
        const std::vector<int> lit = page.At(140, 50 + 49 - 3);
        EXPECT_NEAR(lit[0], 153, 10);
        EXPECT_NEAR(lit[1], 191, 10);
        EXPECT_NEAR(lit[2], 217, 10);
        // The second line is not lit.
        EXPECT_GT(page.At(140, 50 + 49 - 12 - 3)[2], 240);
    }
    const support::CommandResult text = support::RunCommand({"pdftotext", dir.File("fields.pdf"), "-"});
    ASSERT_EQ(text.status, 0) << text.output;
    EXPECT_NE(text.output.find("Hello World"), std::string::npos) << text.output;
    for (const char* option : {"o5", "o6", "o7", "o8"}) {
        EXPECT_NE(text.output.find(option), std::string::npos) << option << text.output;
    }
    // The list starts at the selected o5, so the option just before it must not appear in the
    // page's text at all.
    EXPECT_EQ(text.output.find("o4"), std::string::npos) << text.output;
}

TEST_F(TextFieldAppearanceTest, HostileSizesDrawWellFormedContent) {
    KZR_REQUIRE_TOOL("qpdf");
    struct Case {
        const char* name;
        std::string entries;
        double w, h;
    };
    const std::string huge = "1000000000000000000000000000000";
    // Each case puts an extreme into one of the calculations: a division of the box by a MaxLen of
    // 0, an inner width of 20 - 100 = -80 under a border of 50, or sizes where line counts become
    // zero or enormous. What the text looks like is left open; the content has to stay small and
    // the file well formed.
    const Case cases[] = {
        {"comb with MaxLen 0", "/FT /Tx /Ff 16777216 /MaxLen 0 /V (42)", 100, 20},
        {"comb with a negative MaxLen", "/FT /Tx /Ff 16777216 /MaxLen -3 /V (42)", 100, 20},
        {"empty box, automatic size", "/FT /Tx /V (Hello)", 0, 0},
        {"empty box, multi-line", "/FT /Tx /Ff 4096 /V (Hello World)", 0, 0},
        {"empty box, comb", "/FT /Tx /Ff 16777216 /MaxLen 4 /V (42)", 0, 0},
        {"empty box, list", "/FT /Ch /V (o1) " + TenOptions(), 0, 0},
        {"border wider than the box", "/FT /Tx /Ff 4096 /BS << /W 50 >> /V (Hello World)", 20, 20},
        {"huge size", "/FT /Tx /DA (/Helv " + huge + " Tf 0 g) /V (Hello)", 100, 20},
        {"huge size, multi-line", "/FT /Tx /Ff 4096 /DA (/Helv " + huge + " Tf 0 g) /V (Hello World)", 100, 20},
        {"huge size, list", "/FT /Ch /DA (/Helv " + huge + " Tf 0 g) /V (o1) " + TenOptions(), 100, 20},
        {"negative size", "/FT /Tx /DA (/Helv -5 Tf 0 g) /V (Hello)", 100, 20},
        {"huge box", "/FT /Tx /Ff 4096 /V (Hello World)", 1e9, 1e9},
        {"list of a huge box", "/FT /Ch /V (o1) " + TenOptions(), 100, 1e12},
    };
    support::ScratchDir dir("kzr-textfield-hostile");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = TextFieldDoc("/Rect [0 0 100 20] " + c.entries);
        // The box comes from the case while the /Rect stays at 100 x 20, so the extreme values act
        // on the text layout and on the stream's /BBox.
        SDF::Obj* stream = DrawText(doc, c.w, c.h);
        // Our reader reads it back, and qpdf finds the saved file sound.
        const Shown shown = ReadRuns(stream);
        // A bound on the amount of output: an enormous box, or a size near zero, must not lead to
        // rows or lines being written without end.
        EXPECT_LT(shown.content.size(), 100000u);
        const std::string pdf = appearance_test::SaveDoc(doc, dir, "hostile.pdf");
        const support::CommandResult check = appearance_test::QpdfCheck(pdf);
        EXPECT_EQ(check.status, 0) << check.output;
    }
}

TEST_F(TextFieldAppearanceTest, LargeValuesStayBounded) {
    // A megabyte value: one line, wrapped into lines, and as one word; and a
    // list of 100000 options. Each draws what fits the box or a bounded
    // multiple of the value.
    std::string words;
    while (words.size() < (1u << 20)) words += "Hello World ";
    // A single word with no place to break. Layout code that splits at spaces has to cope with it
    // without failing or repeating text.
    const std::string word(1u << 20, 'x');
    struct Case {
        const char* name;
        std::string entries;
        std::size_t max_content;
    };
    // The limits are in proportion to the value of about 1 MB: three times for one line, eight
    // times where each wrapped line brings its own operators. The comb draws at most ten
    // characters, so its limit is a flat 2000 bytes however long the value is.
    const Case cases[] = {
        {"one line", "/FT /Tx /V (" + words + ")", 3u << 20},
        {"multi-line", "/FT /Tx /Ff 4096 /V (" + words + ")", 8u << 20},
        {"multi-line, fixed size", "/FT /Tx /Ff 4096 /DA (/Helv 10 Tf 0 g) /V (" + words + ")", 8u << 20},
        {"one long word, multi-line", "/FT /Tx /Ff 4096 /V (" + word + ")", 8u << 20},
        {"comb", "/FT /Tx /Ff 16777216 /MaxLen 10 /V (" + word + ")", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc = TextFieldDoc("/Rect [0 0 300 100] " + c.entries);
        const Shown shown = ReadRuns(DrawText(doc, 300, 100));
        EXPECT_FALSE(shown.runs.empty());
        EXPECT_LT(shown.content.size(), c.max_content);
    }
    std::string options = "/Opt [";
    for (int i = 0; i < 100000; ++i) options += "(option " + std::to_string(i) + ") ";
    // The selected option has nine more after it, so the list can start right at it. At 12 points
    // the rows are 14.4 high, and three of them, 43.2, fit the inner height of 48.
    PDFDoc doc = TextFieldDoc("/FT /Ch /Rect [0 0 100 50] /V (option 99990) " + options + "]");
    const Shown shown = ReadRuns(DrawText(doc, 100, 50));
    ASSERT_FALSE(shown.runs.empty()) << shown.content;
    // From the selection, which leaves enough after it, the three rows of
    // the automatic size that show whole.
    ASSERT_EQ(shown.runs.size(), 3u);
    EXPECT_EQ(shown.runs.front().text, "option 99990");
}

}  // namespace
}  // namespace kzr::PDF::Annots
