// Actions of the XFDF reader in both forms (element form of annotations,
// attribute form of widgets and fields), driven over whole small documents
// as the merge drives the reader. The dictionaries are saved and read back
// with qpdf, so chains, destinations and flags are seen by another reader.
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
using xfdftest::Lines;
using xfdftest::XfdfImport;

// Every line under prefix (the prefix dropped), as "path=value" joined by
// spaces in path order: one text shows a whole dictionary, so an entry too
// many fails as surely as one missing.
std::string XfdfActionsSubtree(const Lines& lines, const std::string& prefix) {
    std::string out;
    for (const auto& [path, value] : lines) {
        if (path.compare(0, prefix.size(), prefix) != 0) continue;
        if (path.size() > prefix.size() && path[prefix.size()] != '/' && path[prefix.size()] != '[' &&
            path[prefix.size()] != '#')
            continue;
        if (!out.empty()) out += ' ';
        out += path.substr(prefix.size()) + "=" + value;
    }
    return out.empty() ? "absent" : out;
}

const std::string kXfdfActionsBox = " page=\"0\" rect=\"0,0,10,10\"";

TEST(XFDFActions, FitKindNames) {
    const std::pair<const char*, int> cases[] = {
        {"XYZ", 0},   {"Fit", 1},    {"FitH", 2},  {"FitV", 3}, {"FitR", 4},     {"FitB", 5},
        {"FitBH", 6}, {"FitBV", 7},  {"Named", 8}, {"fit", 9},  {"FitX", 9},     {"FitBHV", 9},
        {"xyz", 9},   {"", 9},       {"GoTo", 9},  {"Fi", 9},   {"NamedX", 9},   {"FitRH", 9},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(kind, ParseFitKindName(name)) << name;
}

// Action elements (or Dest inside a link) whose children are named like
// action and destination types.
TEST(XFDFActions, ElementFormBuildsAndChainsActions) {
    KZR_REQUIRE_TOOL("qpdf");
    const std::string& box = kXfdfActionsBox;
    XfdfImport x(Annots(
        "<link" + box + "><OnActivation><Action><URI Name=\"u\" IsMap=\"false\"/></Action></OnActivation></link>"
        "<link" + box + "><Dest><Fit Page=\"3\"/></Dest></link>"
        "<link" + box + "><OnActivation><Action><Named Name=\"NextPage\"/></Action>"
        "<Action><URI Name=\"v\" IsMap=\"maybe\"/></Action><Action><JavaScript>go(1)</JavaScript></Action>"
        "</OnActivation></link>"
        "<link" + box + "><OnActivation><Action><Launch Name=\"x\"/></Action></OnActivation></link>"
        "<link" + box + "><OnActivation><Action><GoToE NewWindow=\"T\"><Target>"
        "<Child FileName=\"a.pdf\" Page=\"3\"/><Target><Parent AnnotName=\"n1\" Annot=\"4\"/>"
        "<Target><relation_missed Page=\"0x10\" Annot=\"7\"/></Target></Target>"
        "</Target></GoToE></Action></OnActivation></link>"
        "<text" + box + "><Action><Hide Hide=\"false\" Fields=\"a,,b\"/></Action>"
        "<Action><SubmitForm Fields=\"a,b,\" Flags=\"12x\" URL=\"http://x/\"/></Action>"
        "<Action><ResetForm Fields=\"\"/></Action></text>"
        "<link" + box + "><Dest><XYZ Page=\"1\" Left=\"5\"/></Dest><Action><GoToR><File OriginalName=\"r\xC3\xA9.pdf\"/>"
        "<FitH Page=\"x\" Top=\"9\"/></GoToR></Action></link>"));
    x.Run();
    ASSERT_EQ(7u, x.annots.size());
    const Lines got = x.Dump();
    EXPECT_EQ("/IsMap=false /S=/URI /URI=\"u\"", XfdfActionsSubtree(got, "[0]/A"));
    EXPECT_EQ("/D#=2 /D[0]=2 /D[1]=/Fit /S=/GoTo", XfdfActionsSubtree(got, "[1]/A"));
    // Each action is the Next of the one before; an unreadable boolean
    // writes nothing; a script's text becomes JS.
    EXPECT_EQ("/N=/NextPage /Next/Next/JS=\"go(1)\" /Next/Next/S=/JavaScript /Next/S=/URI /Next/URI=\"v\" /S=/Named",
              XfdfActionsSubtree(got, "[2]/A"));
    // An unknown type leaves the action empty, and an empty action is not
    // attached.
    EXPECT_EQ("absent", XfdfActionsSubtree(got, "[3]/A"));
    // Each Target level nests the next relation inside the one before; a
    // page that is no whole decimal integer writes no P.
    EXPECT_EQ("/NewWindow=true /S=/GoToE /T/N=\"a.pdf\" /T/P=3 /T/R=/C /T/T/A=\"n1\" /T/T/R=/P "
              "/T/T/T/A=7 /T/T/T/R=/relation_missed",
              XfdfActionsSubtree(got, "[4]/A"));
    // Fields split at commas (an empty item kept, none after a trailing
    // comma); an empty Fields of a reset writes none.
    EXPECT_EQ("/H=false /Next/F/F=\"http://x/\" /Next/F/FS=/URL /Next/Fields#=2 /Next/Fields[0]=\"a\" "
              "/Next/Fields[1]=\"b\" /Next/Flags=12 /Next/Next/S=/ResetForm /Next/S=/SubmitForm /S=/Hide "
              "/T#=3 /T[0]=\"a\" /T[1]=\"\" /T[2]=\"b\"",
              XfdfActionsSubtree(got, "[5]/A"));
    // A page that is no number gives no destination; File names the target
    // file as Unicode text.
    EXPECT_EQ("/D#=5 /D[0]=0 /D[1]=/XYZ /D[2]=5 /D[3]=0 /D[4]=0 /Next/F/F=\"r\xC3\xA9.pdf\" "
              "/Next/F/Type=/Filespec /Next/S=/GoToR /S=/GoTo",
              XfdfActionsSubtree(got, "[6]/A"));
}

// The last action attached belongs to the annotation read before: an
// action of an annotation whose A came from its "actions" joins that
// annotation's own chain.
TEST(XFDFActions, NextActionStaysWithItsAnnotation) {
    KZR_REQUIRE_TOOL("qpdf");
    XfdfImport x(Annots(
        "<link" + kXfdfActionsBox + "><OnActivation><Action><URI Name=\"first\"/></Action></OnActivation></link>"
        "<widget field=\"w\"><actions><action trigger=\"U\"><uri uri=\"http://w/\"/></action></actions>"
        "<Action><Named Name=\"Print\"/></Action><Action><Named Name=\"Close\"/></Action></widget>"));
    x.Run();
    ASSERT_EQ(2u, x.annots.size());
    const Lines got = x.Dump();
    EXPECT_EQ("/S=/URI /URI=\"first\"", XfdfActionsSubtree(got, "[0]/A"));
    EXPECT_EQ("/Next/N=/Print /Next/Next/N=/Close /Next/Next/S=/Named /Next/S=/Named /S=/URI /URI=\"http://w/\"",
              XfdfActionsSubtree(got, "[1]/A"));
}

// A long chain of element-form actions is joined in linear time; after an A
// of "actions" (where the chain is walked from its start) a chain past the
// walk's bound is refused.
TEST(XFDFActions, LongActionChains) {
    std::string many;
    for (int i = 0; i < 3000; ++i) many += "<Action><Named Name=\"NextPage\"/></Action>";
    XfdfImport x(Annots("<link" + kXfdfActionsBox + "><OnActivation>" + many + "</OnActivation></link>"));
    x.Run();
    ASSERT_EQ(1u, x.annots.size());
    UInt32 length = 0;
    for (SDF::Obj* a = x.annots[0]->FindObj(SDF::Name("A")); a && a->IsDict(); a = a->FindObj(SDF::Name("Next")))
        ++length;
    EXPECT_EQ(3000u, length);

    XfdfImport y(Annots("<widget field=\"w\"><actions><action trigger=\"U\"><uri uri=\"u\"/></action></actions>" +
                        many + "</widget>"));
    EXPECT_NE(std::string::npos, y.RunForMessage().find("XFDF action chain of more than 1024 actions"));
}

// actions > action (trigger first) > lower-case action elements: U goes to
// A, other triggers to AA, later elements of one action chain by Next.
TEST(XFDFActions, AttributeFormTriggersAndBodies) {
    KZR_REQUIRE_TOOL("qpdf");
    XfdfImport x(Annots(
        "<widget field=\"w1\"><actions>"
        "<action trigger=\"U\"><goto><dest page=\"2\" fit=\"XYZ\" left=\"10\" top=\"20\" zoom=\"0\"/></goto></action>"
        "<action trigger=\"E\"><goto><dest page=\"2\" fit=\"FitR\" top=\"4\" left=\"1\" right=\"3\" bottom=\"2\"/>"
        "</goto><uri uri=\"http://a/\"/></action>"
        "</actions></widget>"
        "<widget field=\"w2\"><actions>"
        "<action trigger=\"U\"><goto><dest page=\"0\" fit=\"Fit\"/></goto></action>"
        "<action trigger=\"D\"><GoToR NewWindow=\"true\"><file name=\"other.pdf\"/><dest Name=\"chap1\"/></GoToR></action>"
        "<action trigger=\"X\"><gotor NewWindow=\"true\"/></action>"
        "<action trigger=\"PO\"><GoToR><dest page=\"3\" fit=\"FitH\" top=\"700\"/></GoToR></action>"
        "<action trigger=\"PC\"><unknown/><named name=\"Quit\"/></action>"
        "</actions></widget>"
        "<widget field=\"w3\"><actions>"
        "<action trigger=\"C\"><reset-form exclude=\"true\"><ffield name=\"a\"/><ffield name=\"b\"/></reset-form></action>"
        "<action trigger=\"Bl\"><reset-form exclude=\"false\"/></action>"
        "<action trigger=\"Fo\"><hide hide=\"true\"><ffield name=\"h\"/></hide><named name=\"NextPage\"/>"
        "<javascript>app.alert(1)</javascript></action>"
        "<action trigger=\"PC\"><hide hide=\"no\"/></action>"
        "</actions></widget>"));
    x.Run();
    ASSERT_EQ(3u, x.annots.size());
    // Triggers other than U are new indirect objects under a direct AA.
    SDF::Obj* triggers = x.annots[0]->FindObj(SDF::Name("AA"));
    ASSERT_NE(nullptr, triggers);
    EXPECT_FALSE(triggers->IsIndirect());
    ASSERT_NE(nullptr, triggers->FindObj(SDF::Name("E")));
    EXPECT_TRUE(triggers->FindObj(SDF::Name("E"))->IsIndirect());
    EXPECT_FALSE(x.annots[0]->FindObj(SDF::Name("A"))->IsIndirect());

    const Lines got = x.Dump();
    EXPECT_EQ("/D#=5 /D[0]=1 /D[1]=/XYZ /D[2]=10 /D[3]=20 /D[4]=0 /S=/GoTo", XfdfActionsSubtree(got, "[0]/A"));
    // Destination numbers follow left, bottom, right, top whatever their
    // order in the element.
    EXPECT_EQ("/E/D#=6 /E/D[0]=1 /E/D[1]=/FitR /E/D[2]=1 /E/D[3]=2 /E/D[4]=3 /E/D[5]=4 /E/Next/S=/URI "
              "/E/Next/URI=\"http://a/\" /E/S=/GoTo",
              XfdfActionsSubtree(got, "[0]/AA"));

    // Page 0 gives no destination; a lower-case gotor starts no action; an
    // unknown element before the first action type starts none either.
    EXPECT_EQ("/S=/GoTo", XfdfActionsSubtree(got, "[1]/A"));
    EXPECT_EQ("/D/D=\"chap1\" /D/F/F=\"other.pdf\" /D/F/Type=/Filespec /D/NewWindow=true /D/S=/GoToR "
              "/PC/N=/Quit /PC/S=/Named /PO/D#=3 /PO/D[0]=2 /PO/D[1]=/FitH /PO/D[2]=700 /PO/S=/GoToR",
              XfdfActionsSubtree(got, "[1]/AA"));

    EXPECT_EQ("/Bl/S=/ResetForm "
              "/C/Fields#=2 /C/Fields[0]=\"a\" /C/Fields[1]=\"b\" /C/Flags=1 /C/S=/ResetForm "
              "/Fo/H=true /Fo/Next/N=/NextPage /Fo/Next/Next/JS=\"app.alert(1)\" /Fo/Next/Next/S=/JavaScript "
              "/Fo/Next/S=/Named /Fo/S=/Hide /Fo/T#=1 /Fo/T[0]=\"h\" "
              "/PC/H=false /PC/S=/Hide",
              XfdfActionsSubtree(got, "[2]/AA"));
}

// The submit-form element: url, the flag words of flags, format and method,
// exclude, and the ffield children.
TEST(XFDFActions, SubmitFormAttributes) {
    KZR_REQUIRE_TOOL("qpdf");
    const std::pair<const char*, const char*> cases[] = {
        {"format=\"HTML\" method=\"GET\"", "/Flags=12"},
        {"flags=\"IncludeAnnotations XFDF\"", "/Flags=160"},
        {"flags=\"EmbedForm ExclFKey ExclNonUserAnnots CanonicalFormat PDF IncludeAppendSaves SubmitCoordinates "
         "IncludeNoValueFields\"",
         "/Flags=12114"},
        // Unknown words, doubled and trailing spaces change nothing.
        {"flags=\"Bogus  XFDF \" method=\"get\"", "/Flags=32"},
        {"exclude=\"yes\"", "/Flags=1"},
        {"exclude=\"\" format=\"XFDF\"", "/Flags=33"},
        {"exclude=\"false\"", ""},
        {"flags=\"\" url=\"http://s/\xE2\x82\xAC\"", "/F/F=\"http://s/\xE2\x82\xAC\" /F/FS=/URL"},
    };
    std::string body = "<widget field=\"s\"><actions>";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        body += "<action trigger=\"T" + std::to_string(i) + "\"><submit-form " + cases[i].first + "/></action>";
    body += "<action trigger=\"U\"><submit-form><ffield name=\"a\"/><ffield name=\"\"/><ffield/>"
            "<ffield name=\"\xC3\xA4.b\"/></submit-form></action></actions></widget>";
    XfdfImport x(Annots(body));
    x.Run();
    ASSERT_EQ(1u, x.annots.size());
    const Lines got = x.Dump();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string expected = cases[i].second;
        expected += std::string(expected.empty() ? "" : " ") + "/S=/SubmitForm";
        EXPECT_EQ(expected, XfdfActionsSubtree(got, "[0]/AA/T" + std::to_string(i))) << cases[i].first;
    }
    EXPECT_EQ("/Fields#=2 /Fields[0]=\"a\" /Fields[1]=\"\xC3\xA4.b\" /S=/SubmitForm", XfdfActionsSubtree(got, "[0]/A"));
}

}  // namespace
}  // namespace kzr::FDF
