// Actions: type codes, the unsupported test, the comparison of actions and
// their "Next" chains (chains that loop, the tolerance of views, the last
// page), the XML form (script and file names as data, chains that loop),
// and the file path of file specifications.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Action.h"
#include "PDF/ExportOptionSet.h"
#include "PDF/Field.h"
#include "PDF/FileSpec.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFDocFDF.h"
#include "NavTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using support::MessageOf;
using testing::ObjOf;
using testing::OpenObjects;

// Builds a three-page file whose pages 1, 2 and 3 are objects 3, 4 and 5; the tests add their own
// objects from 20 up. The catalog text is used for a /Dests dictionary, which gives named
// destinations their targets.
PDFDoc Doc(std::map<unsigned, std::string> objects, const std::string& catalog_extra = "") {
    return testing::ThreePageNavDoc(catalog_extra, std::move(objects));
}

TEST(ActionTest, TypesAndSupport) {
    struct TypeCase {
        const char* action;
        // -2 is this test's own marker for an action whose type lookup throws; the page number is
        // then not asked for.
        int type;
        bool unsupported;
        // Counts from 1. Here -1 means that no page can be told, and 0 that there is a destination
        // whose target is no page of the document.
        int page;  // GetActionPageNumber
    };
    // What is not a dictionary counts as a destination and so as a go-to, even the bare number 5,
    // while a dictionary without /S is unknown even if it has a /D. The go-tos that reach no page
    // are unsupported, and so is a URI action without its text. Launch and SetOCGState have known
    // types and are unsupported all the same. The page index of a remote go-to counts from 0, so 9
    // is reported as page 10.
    const TypeCase cases[] = {
        {"[4 0 R /Fit]", Action::e_GoTo, false, 2},
        {"/Chap", Action::e_GoTo, false, 3},
        {"(Chap)", Action::e_GoTo, true, -1},  // no name tree: leads nowhere
        {"5", Action::e_GoTo, true, -1},
        {"<< /D [3 0 R /Fit] >>", Action::e_Unknown, true, -1},
        {"<< /S /Frobnicate >>", Action::e_Unknown, true, -1},
        {"<< /S /GoTo /D [21 0 R /Fit] >>", Action::e_GoTo, true, 0},  // not a page
        {"<< /S /GoTo >>", Action::e_GoTo, true, -1},
        {"<< /S /GoToR /D /Remote /F (x.pdf) >>", Action::e_GoToR, false, -1},
        {"<< /S /GoToR /D [9 /Fit] /F (x.pdf) >>", Action::e_GoToR, false, 10},
        {"<< /S /URI >>", Action::e_URI, true, -1},
        {"<< /S /URI /URI (http://x) >>", Action::e_URI, false, -1},
        {"<< /S /Launch /F (calc.exe) >>", Action::e_Launch, true, -1},
        {"<< /S /JavaScript /JS (app.alert(1)) >>", Action::e_JavaScript, false, -1},
        {"<< /S /Named /N /NextPage >>", Action::e_Named, false, -1},
        {"<< /S /SetOCGState >>", Action::e_SetOCGState, true, -1},
        {"<< /S (GoTo) >>", -2, true, -1},  // S is no name: the type fails
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.action);
        // Object 21 is a target that exists but is no page. Chap is defined in /Dests, where the
        // name /Chap is looked up; the string (Chap) would need a name tree.
        PDFDoc doc = Doc({{20, c.action}, {21, "<< /Type /Annot >>"}}, "/Dests << /Chap [5 0 R /Fit] >>");
        SDF::Obj* action = ObjOf(doc, 20)->Resolve(true);
        Common::WarningCapture warnings;
        if (c.type == -2) {
            EXPECT_FALSE(MessageOf([&] { IMPL_KZR_ActionGetType(action); }).empty());
        } else {
            EXPECT_EQ(IMPL_KZR_ActionGetType(action), c.type);
            EXPECT_EQ(GetActionPageNumber(action), c.page);
        }
        // Asked for the case with the failing type too: the support test has to answer true there
        // and not let the exception through.
        EXPECT_EQ(IsUnsupportedActionType(action), c.unsupported);
    }
    Common::WarningCapture warnings;
    // The bare number is typed as a go-to, but with a warning. A null action has no type at all
    // and throws.
    PDFDoc doc = Doc({{20, "5"}});
    EXPECT_EQ(IMPL_KZR_ActionGetType(ObjOf(doc, 20)), Action::e_GoTo);
    EXPECT_TRUE(warnings.Contains("Bad Action"));
    EXPECT_EQ(MessageOf([] { IMPL_KZR_ActionGetType(nullptr); }), "Invalid Action");
}

TEST(ActionTest, ChainsMatch) {
    struct MatchCase {
        const char* what;
        const char* a;  // object 20 (its Next chain from 22 on)
        const char* b;  // object 21 (its chain from 25 on)
        bool follow_next;
        bool match;
    };
    // Views have a tolerance: tops 0.004 apart match, 0.01 apart do not. On the last page, object
    // 5, the view is ignored, so /XYZ matches /FitH. Blanks around a URI text do not count, and a
    // file is the same whether given as a string or as a dictionary with /F. Unsupported actions
    // are stepped over, so a Launch followed by a go-to matches that go-to alone.
    const MatchCase cases[] = {
        {"same page, tops 100 and 100.004", "<< /S /GoTo /D [3 0 R /XYZ 0 100 0] >>",
         "<< /S /GoTo /D [3 0 R /XYZ 0 100.004 0] >>", true, true},
        {"same page, tops 100 and 100.01", "<< /S /GoTo /D [3 0 R /XYZ 0 100 0] >>",
         "<< /S /GoTo /D [3 0 R /XYZ 0 100.01 0] >>", true, false},
        {"last page: views do not count", "<< /S /GoTo /D [5 0 R /XYZ 0 1 0] >>",
         "<< /S /GoTo /D [5 0 R /FitH 500] >>", true, true},
        {"different pages", "<< /S /GoTo /D [3 0 R /Fit] >>", "<< /S /GoTo /D [4 0 R /Fit] >>", true, false},
        {"a destination against its named form", "[4 0 R /Fit]", "<< /S /GoTo /D /Chap >>", true, true},
        {"unsupported Launch before a go-to is skipped",
         "<< /S /Launch /F (x) /Next << /S /GoTo /D [3 0 R /Fit] >> >>", "<< /S /GoTo /D [3 0 R /Fit] >>", true,
         true},
        {"URI texts", "<< /S /URI /URI (http://a) >>", "<< /S /URI /URI ( http://a ) >>", true, true},
        {"URI texts differ", "<< /S /URI /URI (http://a) >>", "<< /S /URI /URI (http://b) >>", true, false},
        {"types differ", "<< /S /Named /N /NextPage >>", "<< /S /URI /URI (x) >>", true, false},
        {"chains compared when asked", "<< /S /Named /N /A /Next << /S /Named /N /B >> >>",
         "<< /S /Named /N /A /Next << /S /Named /N /C >> >>", true, false},
        {"chains not compared otherwise", "<< /S /Named /N /A /Next << /S /Named /N /B >> >>",
         "<< /S /Named /N /A /Next << /S /Named /N /C >> >>", false, true},
        {"two chains that loop in step", "<< /S /Named /N /A /Next 20 0 R >>", "<< /S /Named /N /A /Next 21 0 R >>",
         true, true},
        {"chains that loop out of step", "<< /S /Named /N /A /Next 22 0 R >>", "<< /S /Named /N /A /Next 21 0 R >>",
         true, false},
        {"a loop of unsupported actions matches nothing but null", "<< /S /Launch /Next 20 0 R >>",
         "<< /S /Named /N /A >>", true, false},
        {"remote go-tos by name and file", "<< /S /GoToR /D /X /F (a.pdf) >>", "<< /S /GoToR /D /X /F << /F (a.pdf) >> >>",
         true, true},
        {"remote go-tos to other files", "<< /S /GoToR /D /X /F (a.pdf) >>", "<< /S /GoToR /D /X /F << /F (b.pdf) >> >>",
         true, false},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Object 22 closes the loop 20, 22, 20 for the out-of-step case, where the second pair is
        // B from object 22 against A from object 21 and ends the comparison with a mismatch. In
        // the in-step case both sides return to their start with equal actions, which has to end
        // as a match instead of running forever.
        PDFDoc doc = Doc({{20, c.a}, {21, c.b}, {22, "<< /S /Named /N /B /Next 20 0 R >>"}},
                         "/Dests << /Chap [4 0 R /Fit] >>");
        // A Launch that is its own follow-up leaves no supported action to compare, so it cannot
        // match the Named action on the other side.
        EXPECT_EQ(ActionsMatch(ObjOf(doc, 20), ObjOf(doc, 21), c.follow_next), c.match);
    }
    PDFDoc doc = Doc({{20, "<< /S /GoTo /D [3 0 R /Fit] >>"}});
    // Null matches only null, whichever side it is on.
    EXPECT_TRUE(ActionsMatch(nullptr, nullptr, true));
    EXPECT_FALSE(ActionsMatch(ObjOf(doc, 20), nullptr, true));
    EXPECT_FALSE(ActionsMatch(nullptr, ObjOf(doc, 20), true));
}

TEST(ActionTest, ChainLengthsAndTriggers) {
    struct LengthCase {
        const char* what;
        const char* action;  // object 20; 22 is << /S /Named /N /B /Next 20 0 R >>
        // Counts the follow-ups, not the action itself.
        UInt32 length;
    };
    // The walk ends at an action it has already met: 20, 22, 20 gives one follow-up, and an action
    // pointing to itself gives none. Only a /Next that is a single action is followed; the array
    // case yields 0 although it holds one.
    const LengthCase cases[] = {
        {"no follow-up", "<< /S /Named /N /A >>", 0},
        {"two follow-ups", "<< /S /Named /N /A /Next << /S /Named /N /B /Next << /S /URI /URI (x) >> >> >>", 2},
        {"an array of follow-ups is not walked", "<< /S /Named /N /A /Next [<< /S /Named /N /B >>] >>", 0},
        {"a chain back to itself counts each action once", "<< /S /Named /N /A /Next 22 0 R >>", 1},
        {"an action that is its own follow-up", "<< /S /Named /N /A /Next 20 0 R >>", 0},
        {"a destination has none", "[3 0 R /Fit]", 0},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = Doc({{20, c.action}, {22, "<< /S /Named /N /B /Next 20 0 R >>"}});
        EXPECT_EQ(ActionChainLength(ObjOf(doc, 20)), c.length);
    }
    EXPECT_EQ(ActionChainLength(nullptr), 0u);

    struct TriggerCase {
        const char* object;
        const char* trigger;
        bool not_applicable;
    };
    // A dictionary with /T stands for a field, one with /Subtype /Widget for an annotation. In PDF
    // the triggers K, F, V and C belong to fields, while E, U, Fo and PO belong to annotations,
    // and each kind refuses the other's. The empty dictionary is no widget, so U does not apply to
    // it.
    const TriggerCase triggers[] = {
        {"<< /T (name) >>", "K", false},       {"<< /T (name) >>", "V", false},
        {"<< /T (name) >>", "E", true},        {"<< /Subtype /Widget >>", "C", true},
        {"<< /Subtype /Widget >>", "F", true}, {"<< /Subtype /Widget >>", "PO", false},
        {"<< /Subtype /Widget >>", "Fo", false}, {"<< >>", "U", true},
    };
    for (const TriggerCase& c : triggers) {
        SCOPED_TRACE(std::string(c.object) + " " + c.trigger);
        PDFDoc doc = Doc({{20, c.object}});
        EXPECT_EQ(TriggerNotApplicable(ObjOf(doc, 20), c.trigger), c.not_applicable);
    }
}

TEST(ActionTest, CreatedGoTosLeadWhereTheirDestinationsDo) {
    PDFDoc doc = Doc({{20, "[5 0 R /Fit]"}}, "/Dests << /Chap [4 0 R /Fit] >>");
    struct GotoCase {
        SDF::Obj* dest;
        int page;
    };
    // A direct copy of object 20: its page reference stays one.
    const GotoCase cases[] = {{new SDF::Name("Chap"), 2}, {ObjOf(doc, 20)->Resolve(true)->Clone(), 3}};
    for (const GotoCase& c : cases) {
        SDF::Obj* action = Action::CreateGoto(c.dest);
        ASSERT_TRUE(action->IsDict());
        EXPECT_STREQ(action->FindObj(SDF::Name("S"))->GetName(), "GoTo");
        EXPECT_EQ(action->FindObj(SDF::Name("D")), c.dest);  // taken over, not copied
        // Names resolve in a document: the catalog takes the action over.
        doc.GetSDFDoc()->GetRoot()->Put(SDF::Name("OpenAction"), action);
        EXPECT_EQ(IMPL_KZR_ActionGetType(action), Action::e_GoTo);
        EXPECT_EQ(GetActionPageNumber(action), c.page);
    }
    EXPECT_EQ(MessageOf([] { Action::CreateGoto(nullptr); }), "Invalid Destination");
}

TEST(ActionTest, XmlForm) {
    struct XmlCase {
        const char* action;
        const char* xml;
    };
    // Text taken from the file is escaped, so & becomes &amp; and a quote &quot;. A value of the
    // wrong type, such as /N as a string, leaves an empty Action element, and so does Launch,
    // whose file name is not written out. A destination without a view, [3 0 R], yields no text at
    // all. A null left edge is written as 0, and \056 is the octal escape of a full stop, hence
    // doc.pdf. Follow-ups are written as sibling elements, and the looping chain stops when it
    // gets back to object 20.
    const XmlCase cases[] = {
        {"<< /S /URI /URI (http://example.com/?a=1&b=2) >>",
         "<Action>\n\t<URI Name=\"http://example.com/?a=1&amp;b=2\" />\n</Action>"},
        {"<< /S /Named /N (NextPage) >>", "<Action />"},
        {"<< /S /Named /N /NextPage >>", "<Action>\n\t<Named Name=\"NextPage\" />\n</Action>"},
        {"<< /S /JavaScript /JS (if (a < b) app.launchURL\\(\"x\"\\);) >>",
         "<Action>\n\t<JavaScript>if (a &lt; b) app.launchURL(&quot;x&quot;);</JavaScript>\n</Action>"},
        {"<< /S /Launch /F (../../etc/passwd) >>", "<Action />"},
        {"<< /S /GoTo /D [3 0 R /XYZ null 700 0] >>",
         "<Action>\n\t<GoTo>\n\t\t<Dest>\n\t\t\t<XYZ GoToZoom=\"0\" GoToTop=\"700\" GoToLeft=\"0\" GoToPage=\"1\" "
         "/>\n\t\t</Dest>\n\t</GoTo>\n</Action>"},
        // Not a page: written with page 0, which no page has.
        {"<< /S /GoTo /D [21 0 R /Fit] >>",
         "<Action>\n\t<GoTo>\n\t\t<Dest>\n\t\t\t<Fit GoToPage=\"0\" />\n\t\t</Dest>\n\t</GoTo>\n</Action>"},
        {"<< /S /GoTo /D [3 0 R] >>", ""},
        {"<< /S /GoToR /F << /UF (../doc\\056pdf) >> /D (Intro) /NewWindow true >>",
         "<Action>\n\t<GoToR NewWindow=\"true\">\n\t\t<File OriginalName=\"../doc.pdf\" />\n\t\t<Dest>\n\t\t\t<Named "
         "GoToName=\"Intro\" />\n\t\t</Dest>\n\t</GoToR>\n</Action>"},
        {"<< /S /Named /N /A /Next << /S /Named /N /B /Next 20 0 R >> >>",
         "<Action>\n\t<Named Name=\"A\" />\n</Action>\n<Action>\n\t<Named Name=\"B\" />\n</Action>"},
    };
    for (const XmlCase& c : cases) {
        SCOPED_TRACE(c.action);
        PDFDoc doc = Doc({{20, c.action}, {21, "<< /Type /Annot >>"}});
        // Compared character by character, so tabs, line ends and the order of the attributes are
        // part of the expected form.
        EXPECT_EQ(ActionToXmlString(ObjOf(doc, 20)).ConvertToUtf8(), c.xml);
    }
    EXPECT_EQ(ActionToXmlString(nullptr).ConvertToUtf8(), "");
}

TEST(ActionTest, HideNamesAFieldAsTheFormDoes) {
    // A field dictionary in a hide action's "T" is written under the full
    // name the rest of the form code finds it by.
    std::map<unsigned, std::string> deep;
    std::string deep_name;
    // Objects 30 to 99 form one chain: object 30 is the root n0, and object 30 + i has object 29 +
    // i as its parent. The expected name runs from the root down, n0.n1 and so on to n69, so a
    // walk up the parents that gives up before seventy levels fails.
    for (unsigned i = 0; i < 70; ++i) {
        const std::string part = "n" + std::to_string(i);
        deep[30 + i] = "<< /T (" + part + ")" + (i ? " /Parent " + std::to_string(29 + i) + " 0 R" : "") + " >>";
        deep_name += (i ? "." : "") + part;
    }
    // The widget has no /T, so it adds no part to the name and takes that of object 99, the
    // deepest field.
    deep[21] = "<< /Subtype /Widget /Parent 99 0 R >>";
    struct Case {
        const char* what;
        std::map<unsigned, std::string> objects;
        std::string name;
    };
    const Case cases[] = {
        {"a field below its parent", {{21, "<< /T (kid) /Parent 22 0 R >>"}, {22, "<< /T (top) >>"}}, "top.kid"},
        {"a widget has its field's name",
         {{21, "<< /Subtype /Widget /Parent 22 0 R >>"}, {22, "<< /T (b) /Parent 23 0 R >>"}, {23, "<< /T (a) >>"}},
         "a.b"},
        {"a partial name written as a name", {{21, "<< /T /kid /Parent 22 0 R >>"}, {22, "<< /T (top) >>"}},
         "top.kid"},
        {"seventy levels", deep, deep_name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is const, so the hide action that points to object 21 is added to a copy.
        std::map<unsigned, std::string> objects = c.objects;
        objects[20] = "<< /S /Hide /T 21 0 R >>";
        PDFDoc doc = Doc(objects);
        // Both calls are held against the same expected name, so the form's naming and the XML's
        // cannot drift apart unnoticed.
        EXPECT_EQ(GetFullFieldName(ObjOf(doc, 21)).ConvertToUtf8(), c.name);
        EXPECT_EQ(ActionToXmlString(ObjOf(doc, 20)).ConvertToUtf8(),
                  "<Action>\n\t<Hide Fields=\"" + c.name + "\" />\n</Action>");
    }
}

TEST(ExportOptionSetTest, DefaultsStringOptionsSortedAndBadText) {
    const ExportOptionSet defaults;
    EXPECT_EQ(defaults.GetStringOptions().GetCount(), 0u);
    // With no options given, GetBool answers with its second argument.
    EXPECT_TRUE(defaults.GetBool("WriteImagedata", true));

    // Only the string values are collected, so the number and the boolean are left out. They come
    // sorted by value in byte order, which puts the capital M before the small letters; by key the
    // order would have been alpha, zeta, Mid.
    const ExportOptionSet options(R"({"b": "zeta", "a": "alpha", "WriteImagedata": false, "n": 3, "c": "Mid"})");
    const RecordStack& strings = options.GetStringOptions();
    ASSERT_EQ(strings.GetCount(), 3u);
    EXPECT_STREQ(strings[0].data(), "Mid");
    EXPECT_STREQ(strings[1].data(), "alpha");
    EXPECT_STREQ(strings[2].data(), "zeta");
    EXPECT_FALSE(options.GetBool("WriteImagedata", true));
    EXPECT_TRUE(options.GetBool("n", true));  // not a boolean

    // An array, an object that breaks off and a bare literal share one message: being valid JSON
    // is not enough, the top level has to be an object.
    for (const char* bad : {"[1, 2]", "{\"a\": ", "true"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(MessageOf([&] { ExportOptionSet set(bad); }), "Export options must be a JSON object");
    }
}

TEST(ActionTest, FileSpecPaths) {
    struct PathCase {
        const char* file_spec;
        const char* path;
    };
    // /UF and /Unix are each taken before /F, while /DOS alone gives no path. A specification that
    // is neither string nor dictionary, such as 12, gives an empty path and no exception. The path
    // comes back as written, with its ../ parts. The last case is UTF-16 with a byte order mark:
    // 00E9 becomes the two UTF-8 bytes C3 A9.
    const PathCase cases[] = {
        {"<< /UF (unicode.pdf) /F (general.pdf) >>", "unicode.pdf"},
        {"<< /Unix (unix.pdf) /F (general.pdf) >>", "unix.pdf"},
        {"<< /DOS (dos.pdf) >>", ""},
        {"()", ""},
        {"12", ""},
        {"(../../etc/passwd)", "../../etc/passwd"},
        {"<FEFF00E9002E007000640066>", "\xC3\xA9.pdf"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.file_spec);
        PDFDoc doc = Doc({{20, c.file_spec}});
        EXPECT_EQ(IMPL_KZR_FileSpecGetFilePath(ObjOf(doc, 20)->Resolve(true)).ConvertToUtf8(), c.path);
    }
    // A number inside the dictionary is treated more strictly than a number in place of the whole
    // specification: /UF 5 throws, where 12 above gave an empty path.
    PDFDoc doc = Doc({{20, "<< /UF 5 >>"}});
    EXPECT_FALSE(MessageOf([&] { IMPL_KZR_FileSpecGetFilePath(ObjOf(doc, 20)); }).empty());
    EXPECT_THROW(IMPL_KZR_FileSpecGetFilePath(nullptr), Common::Exception);
}

}  // namespace
}  // namespace kzr::PDF
