// Form fields and widgets of the XFDF reader: "ffield" definitions, the
// widgets that start as copies of them, their children and the default
// appearance text, driven over whole small documents as the merge drives
// the reader and read back with qpdf.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "FDF/XFDFParser.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/Missing.h"
#include "XFDFImportDriver.h"

namespace kzr::FDF {
namespace {

using xfdftest::Annots;
using xfdftest::ExpectAbsent;
using xfdftest::ExpectLines;
using xfdftest::Lines;
using xfdftest::Xfdf;
using xfdftest::XfdfImport;

// A widget naming a known field starts as a copy of the field's dictionary.
TEST(XFDFForms, WidgetOfAKnownFieldCarriesFieldAndWidgetKeys) {
    KZR_REQUIRE_TOOL("qpdf");
    XfdfImport x(Xfdf(
        "<ffield name=\"a\" type=\"Tx\" flags=\"Required Multiline\" max-len=\"5\"/>"
        "<ffield name=\"d\" type=\"Tx\" tooltip-name=\"first\"/>"
        "<ffield name=\"d\" type=\"Ch\" tooltip-name=\"second\"/>"
        "<ffield name=\"lonely\"/>"
        "<annots>"
        "<widget field=\"a\" page=\"1\" index=\"2\" flags=\"Print\"><rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/></widget>"
        "<widget field=\"d\"/>"
        "<widget field=\"lonely\"/>"
        "<widget field=\"nobody\" page=\"2\"/>"
        "<widget field=\"a\" flags=\"NoPrint\"/>"
        "<widget page=\"3\"/>"
        "</annots>"));
    x.Run();
    ASSERT_EQ(6u, x.annots.size());
    EXPECT_EQ(2u, x.widget_indexes[0]);
    EXPECT_EQ(0u, x.widget_indexes[3]);
    // Each widget is a copy: the field's dictionary is not the widget's.
    EXPECT_NE(x.annots[0], x.annots[4]);
    const Lines got = x.Dump();
    ExpectLines(got, {
                         {"[0]/FT", "/Tx"},
                         {"[0]/Ff", "4098"},
                         {"[0]/MaxLen", "5"},
                         {"[0]/T", "\"a\""},
                         {"[0]/Page", "0"},
                         {"[0]/Rect#", "4"},
                         {"[0]/Rect[2]", "100"},
                         {"[0]/Rect[3]", "20"},
                         {"[0]/F", "4"},
                         {"[0]/Subtype", "/Widget"},
                         {"[0]/Type", "/Annot"},
                         // The first definition of a name wins.
                         {"[1]/FT", "/Tx"},
                         {"[1]/TU", "\"first\""},
                         {"[2]/T", "\"lonely\""},
                         {"[3]/T", "\"nobody\""},
                         {"[3]/Page", "1"},
                         // A widget given NoPrint keeps its F of 0.
                         {"[4]/F", "0"},
                         {"[4]/FT", "/Tx"},
                         {"[5]/Page", "2"},
                         {"[5]/F", "4"},
                     });
    // A field with only a name defines nothing to copy; an unknown field
    // gives the widget its own attributes only.
    ExpectAbsent(got, {"[2]/FT", "[2]/Page", "[3]/FT", "[3]/Ff", "[5]/T", "[5]/FT"});
}

// Check boxes, radio buttons and choice fields as a filled form carries
// them: states as names, Unicode text in tooltips, options and defaults.
TEST(XFDFForms, ButtonStatesChoicesAndUnicode) {
    KZR_REQUIRE_TOOL("qpdf");
    XfdfImport x(Xfdf(
        "<ffield name=\"check\" type=\"Btn\"><default-value>Yes</default-value></ffield>"
        "<ffield name=\"radio\" type=\"Btn\" flags=\"Radio NoToggleToOff RadiosInUnison\">"
        "<default-value>Off</default-value></ffield>"
        "<ffield name=\"push\" type=\"Btn\" flags=\"PushButton\"/>"
        "<ffield name=\"choice\" type=\"Ch\" flags=\"Combo Edit\" tooltip-name=\"W\xC3\xA4hle \xE6\x97\xA5\">"
        "<options><option display-value=\"\xC3\x9C" "ber\" value=\"\xC3\xBC\"/><option value=\"\xCE\xA9\xE2\x82\xAC\"/>"
        "<option display-value=\"Plain\" value=\"p\"/></options>"
        "<default-value>\xCE\xA9\xE2\x82\xAC</default-value></ffield>"
        "<ffield name=\"list\" type=\"Ch\" flags=\"MultiSelect Sort CommitOnSelChange\"><options/></ffield>"
        "<annots>"
        "<widget field=\"check\" appearance=\"Yes\"/>"
        "<widget field=\"check\" appearance=\"Off\"/>"
        "<widget field=\"radio\" index=\"1\" appearance=\"Choice2\"/>"
        "<widget field=\"radio\" appearance=\"_DEFAULT\"/>"
        "<widget field=\"push\"><captions Normal=\"Dr\xC3\xBC" "cken\"/></widget>"
        "<widget field=\"choice\"/>"
        "<widget field=\"list\"/>"
        "</annots>"));
    x.Run();
    ASSERT_EQ(7u, x.annots.size());
    EXPECT_EQ(1u, x.widget_indexes[2]);
    const Lines got = x.Dump();
    ExpectLines(got, {
                         {"[0]/DV", "/Yes"},
                         {"[0]/AS", "/Yes"},
                         {"[1]/AS", "/Off"},
                         {"[2]/Ff", "33603584"},
                         {"[2]/DV", "/Off"},
                         {"[2]/AS", "/Choice2"},
                         {"[3]/Ff", "33603584"},
                         {"[4]/Ff", "65536"},
                         {"[4]/MK/CA", "\"Dr\xC3\xBC" "cken\""},
                         {"[5]/FT", "/Ch"},
                         {"[5]/Ff", "393216"},
                         {"[5]/TU", "\"W\xC3\xA4hle \xE6\x97\xA5\""},
                         {"[5]/Opt#", "3"},
                         {"[5]/Opt[0]#", "2"},
                         {"[5]/Opt[0][0]", "\"\xC3\xBC\""},
                         {"[5]/Opt[0][1]", "\"\xC3\x9C" "ber\""},
                         {"[5]/Opt[1]", "\"\xCE\xA9\xE2\x82\xAC\""},
                         {"[5]/Opt[2][0]", "\"p\""},
                         {"[5]/Opt[2][1]", "\"Plain\""},
                         {"[5]/DV", "\"\xCE\xA9\xE2\x82\xAC\""},
                         {"[6]/Ff", "69730304"},
                         {"[6]/Opt#", "0"},
                     });
    // The default state writes no AS.
    ExpectAbsent(got, {"[3]/AS"});
}

TEST(XFDFForms, FieldFlagWords) {
    const std::pair<const char*, double> cases[] = {
        {"ReadOnly Required Comb", 16777219},
        {"NoExport Password FileSelect DoNotSpellCheck DoNotScroll", 13639684},
        {"RichText RadiosInUnison", 33554432},
        {"readonly Bogus  ", 0},
    };
    std::string body;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        body += "<ffield name=\"f" + std::to_string(i) + "\" type=\"Tx\" flags=\"" + cases[i].first + "\"/>";
    body += "<annots>";
    for (std::size_t i = 0; i < std::size(cases); ++i) body += "<widget field=\"f" + std::to_string(i) + "\"/>";
    XfdfImport x(Xfdf(body + "</annots>"));
    x.Run();
    ASSERT_EQ(std::size(cases), x.annots.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SDF::Obj* ff = x.annots[i]->FindObj(SDF::Name("Ff"));
        // A sum of 0 writes no Ff at all.
        if (cases[i].second == 0) {
            EXPECT_EQ(nullptr, ff) << cases[i].first;
            continue;
        }
        ASSERT_TRUE(ff && ff->IsNumber()) << cases[i].first;
        EXPECT_EQ(cases[i].second, ff->GetNumber()) << cases[i].first;
    }
}

TEST(XFDFForms, WidgetRectColoursBorderCaptionsAndLock) {
    KZR_REQUIRE_TOOL("qpdf");
    XfdfImport x(Annots(
        "<widget field=\"b1\" rotation=\"90\"><rect x1=\"10\" y1=\"20\" x2=\"30\" y2=\"60\"/><border style=\"solid\"/></widget>"
        "<widget field=\"b2\"><color r=\"255\" g=\"0\" b=\"0\"/><border width=\"2\" style=\"dash\"/>"
        "<captions Normal=\"OK\" Rollover=\"R\" Down=\"D\"/><background-color r=\"0\" g=\"128\" b=\"255\"/></widget>"
        "<widget field=\"b3\"><color a=\"0\" r=\"255\"/><captions Normal=\"\" Down=\"D\"/></widget>"
        "<widget field=\"b4\" rotation=\"90\"><rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/>"
        "<rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/></widget>"
        "<widget field=\"b5\" rotation=\"270\"><rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/></widget>"
        "<widget field=\"b6\" rotation=\"180\"><rect x1=\"0\" y1=\"0\" x2=\"100\" y2=\"20\"/></widget>"
        "<widget field=\"b7\"><color g=\"64\"/><border/>"
        "<lock type=\"Lock\" action=\"Include\" fields=\"a,b\" permission=\"2\"/></widget>"
        "<widget field=\"b8\"><border style=\"cloudy\"/><lock permission=\"2x\"/></widget>"
        "<widget field=\"b9\"><rect x1=\"1e400\" y1=\"nan\" x2=\"0x10\" y2=\"-3.5\"/>"
        "<color r=\"-255\" g=\"510\" b=\"junk\"/></widget>"));
    x.Run();
    ASSERT_EQ(9u, x.annots.size());
    const Lines got = x.Dump();
    ExpectLines(got, {
                         // Rotation 90 or 270 trades width and height
                         // keeping x1 and y2; without a colour a border is
                         // black.
                         {"[0]/Rect[0]", "10"},
                         {"[0]/Rect[1]", "40"},
                         {"[0]/Rect[2]", "50"},
                         {"[0]/Rect[3]", "60"},
                         {"[0]/MK/BC#", "3"},
                         {"[0]/MK/BC[0]", "0"},
                         {"[0]/MK/R", "90"},
                         {"[0]/BS/S", "/S"},
                         {"[0]/BS/W", "1"},
                         {"[1]/MK/BC[0]", "1"},
                         {"[1]/MK/BC[1]", "0"},
                         {"[1]/MK/BG[1]", "0.502"},
                         {"[1]/MK/BG[2]", "1"},
                         {"[1]/MK/CA", "\"OK\""},
                         {"[1]/MK/RC", "\"R\""},
                         {"[1]/MK/AC", "\"D\""},
                         {"[1]/BS/S", "/D"},
                         {"[1]/BS/W", "2"},
                         // Transparent: MK without BC; captions whose first
                         // value is empty write nothing.
                         {"[2]/MK", "<<>>"},
                         // The rotation serves the next rect only; each rect
                         // appends its four numbers.
                         {"[3]/Rect#", "8"},
                         {"[3]/Rect[1]", "-80"},
                         {"[3]/Rect[2]", "20"},
                         {"[3]/Rect[5]", "0"},
                         {"[3]/Rect[6]", "100"},
                         {"[4]/Rect[1]", "-80"},
                         {"[4]/Rect[2]", "20"},
                         {"[5]/Rect[1]", "0"},
                         {"[5]/Rect[2]", "100"},
                         // Missing components are 0.
                         {"[6]/MK/BC#", "3"},
                         {"[6]/MK/BC[0]", "0"},
                         {"[6]/MK/BC[1]", "0.251"},
                         {"[6]/Lock/Type", "/Lock"},
                         {"[6]/Lock/Action", "/Include"},
                         {"[6]/Lock/Fields#", "2"},
                         {"[6]/Lock/Fields[1]", "\"b\""},
                         {"[6]/Lock/P", "2"},
                         // A cloudy style goes to BE; BS still gets its
                         // width. A permission that is no whole integer
                         // writes no P.
                         {"[7]/BE/S", "/C"},
                         {"[7]/BS/W", "1"},
                         {"[7]/Lock", "<<>>"},
                         // Numbers out of range or of other forms read as 0;
                         // colours are not clamped.
                         {"[8]/Rect[0]", "0"},
                         {"[8]/Rect[1]", "0"},
                         {"[8]/Rect[2]", "0"},
                         {"[8]/Rect[3]", "-3.5"},
                         {"[8]/MK/BC[0]", "-1"},
                         {"[8]/MK/BC[1]", "2"},
                         {"[8]/MK/BC[2]", "0"},
                     });
    // A border without attributes makes no BS.
    ExpectAbsent(got, {"[2]/MK/BC#", "[2]/MK/CA", "[6]/BS", "[6]/BS/W", "[7]/Lock/P"});
}

// Default appearance text from font and colour elements: ffield children,
// and a widget's extra element (a font directly in a widget writes nothing).
TEST(XFDFForms, DefaultAppearanceStrings) {
    KZR_REQUIRE_TOOL("qpdf");
    const std::pair<const char*, const char*> cases[] = {
        {"<font name=\"Helv\" size=\"12\"/>", "/Helv 12 Tf 0 g"},
        {"<font name=\"Helv\" size=\"12\"><fill-color r=\"255\" g=\"0\" b=\"0\"/></font>", "/Helv 12 Tf 1 0 0 rg"},
        {"<font name=\"Helv\" size=\"12\" text-rendering=\"2\" horizontal-scaling=\"90\"/>", "2 Tr /Helv 12 Tf 90 Tz 0 g"},
        {"<font name=\"Helv\"/>", "/Helv 0 Tf 0 g"},
        {"<font name=\"Helv\" size=\"10\"><stroke-color r=\"0\" g=\"0\" b=\"255\"/></font>", "/Helv 10 Tf 0 0 1 RG 0 g"},
        {"<fill-color r=\"255\"/><font name=\"Helv\" size=\"12\"/>", " 1 0 0 rg/Helv 12 Tf"},
        {"<fill-color g=\"128\"/><font/>", " 0 0.502 0 rg 0"},
        {"<fill-color/><font name=\"F\"/>", " 0 0 0/F 0 Tf"},
        // Negative and large components keep their sign and size; a number out
        // of range reads as 0.
        {"<font name=\"Helv\" size=\"9\"><fill-color r=\"-128\" g=\"300\" b=\"1e999\"/></font>",
         "/Helv 9 Tf -0.502 1.176 0 rg"},
    };
    std::string body;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        body += "<ffield name=\"f" + std::to_string(i) + "\" type=\"Tx\">" + cases[i].first + "</ffield>";
    body += "<annots>";
    for (std::size_t i = 0; i < std::size(cases); ++i) body += "<widget field=\"f" + std::to_string(i) + "\"/>";
    body +=
        "<widget field=\"x\"><extra><font name=\"Helv\" size=\"0\"/></extra></widget>"
        "<widget field=\"y\"><font name=\"Helv\" size=\"0\"/></widget>"
        "<widget field=\"f0\"><extra><font name=\"ZaDb\" size=\"0\"><fill-color r=\"0\" g=\"0\" b=\"255\"/></font>"
        "</extra></widget>"
        "</annots>";
    XfdfImport x(Xfdf(body));
    x.Run();
    const std::size_t n = std::size(cases);
    ASSERT_EQ(n + 3, x.annots.size());
    const Lines got = x.Dump();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string key = "[" + std::to_string(i) + "]/DA";
        EXPECT_EQ("\"" + std::string(cases[i].second) + "\"", got.count(key) ? got.at(key) : "absent")
            << cases[i].first;
    }
    ExpectLines(got, {{"[" + std::to_string(n) + "]/DA", "\"/Helv 0 Tf 0 g\""},
                      // The widget's own DA replaces the one of its field.
                      {"[" + std::to_string(n + 2) + "]/DA", "\"/ZaDb 0 Tf 0 0 1 rg\""}});
    ExpectAbsent(got, {"[" + std::to_string(n + 1) + "]/DA"});
}

TEST(XFDFForms, OptionsDefaultsAndFieldActions) {
    KZR_REQUIRE_TOOL("qpdf");
    XfdfImport x(Xfdf(
        "<ffield name=\"c\" type=\"Ch\"><options>"
        "<option display-value=\"Yes\" value=\"Y\"/><option value=\"N\"/><option value=\"V\" display-value=\"D\"/>"
        "<option display-value=\"only\"/><option/>"
        "</options><default-value>N</default-value></ffield>"
        "<ffield name=\"btn\" type=\"Btn\"><default-value>On</default-value>"
        "<actions><action trigger=\"K\"><javascript>go()</javascript></action>"
        "<action trigger=\"U\"><named name=\"Print\"/></action></actions></ffield>"
        "<ffield name=\"after\" type=\"Tx\"><option value=\"lost\"/><default-value></default-value></ffield>"
        "<annots><widget field=\"c\"/><widget field=\"btn\"/><widget field=\"after\"/>"
        "<widget field=\"btn\"><actions><action trigger=\"K\"><named name=\"Quit\"/></action></actions></widget>"
        "</annots>"));
    x.Run();
    ASSERT_EQ(4u, x.annots.size());
    const Lines got = x.Dump();
    ExpectLines(got, {
                         // A value before its display-value gives the plain
                         // value and then an empty pair; a display-value
                         // alone an empty pair.
                         {"[0]/Opt#", "5"},
                         {"[0]/Opt[0]#", "2"},
                         {"[0]/Opt[0][0]", "\"Y\""},
                         {"[0]/Opt[0][1]", "\"Yes\""},
                         {"[0]/Opt[1]", "\"N\""},
                         {"[0]/Opt[2]", "\"V\""},
                         {"[0]/Opt[3]#", "0"},
                         {"[0]/Opt[4]#", "0"},
                         {"[0]/DV", "\"N\""},
                         // A push-button default is a name; the field's
                         // actions reach its widgets.
                         {"[1]/DV", "/On"},
                         {"[1]/AA/K/JS", "\"go()\""},
                         {"[1]/AA/K/S", "/JavaScript"},
                         {"[1]/A/S", "/Named"},
                         {"[1]/A/N", "/Print"},
                         {"[2]/DV", "\"\""},
                         // A widget's own trigger replaces the copied one.
                         {"[3]/AA/K/S", "/Named"},
                         {"[3]/AA/K/N", "/Quit"},
                         {"[3]/A/N", "/Print"},
                     });
    // An option outside an options element of its own field goes nowhere.
    ExpectAbsent(got, {"[2]/Opt#", "[3]/AA/K/JS"});
    // The copied trigger of the second widget leaves the field's as it was.
    SDF::Obj* first = x.annots[1]->FindObj(SDF::Name("AA"))->FindObj(SDF::Name("K"));
    ASSERT_TRUE(first && first->IsDict());
    EXPECT_NE(nullptr, first->FindObj(SDF::Name("JS")));
}

// Widgets of a few bytes each copy their field whole: the copies of one
// document are bounded in all, and past the bound the import fails instead
// of multiplying a large field past memory.
TEST(XFDFForms, FieldCopiesAreBounded) {
    const std::string tooltip(4 << 20, 'x');
    std::string widgets;
    for (int i = 0; i < 15; ++i) widgets += "<widget field=\"big\"/>";
    XfdfImport few(Xfdf("<ffield name=\"big\" type=\"Tx\" tooltip-name=\"" + tooltip + "\"/><annots>" + widgets +
                        "</annots>"));
    few.Run();
    ASSERT_EQ(15u, few.annots.size());
    SDF::Obj* tu = few.annots[14]->FindObj(SDF::Name("TU"));
    ASSERT_TRUE(tu && tu->IsString());
    EXPECT_EQ(tooltip.size(), tu->Size());

    XfdfImport many(Xfdf("<ffield name=\"big\" type=\"Tx\" tooltip-name=\"" + tooltip + "\"/><annots>" + widgets +
                         "<widget field=\"big\"/></annots>"));
    EXPECT_EQ("XFDF widgets copy more than 67108864 bytes of their fields", many.RunForMessage());
}

}  // namespace
}  // namespace kzr::FDF
