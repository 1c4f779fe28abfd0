// Actions: type codes, the unsupported test, the comparison of actions and
// their "Next" chains (chains that loop, the tolerance of views, the last
// page), the XML form (script and file names as data, chains that loop),
// and the file path of file specifications.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Common/WarningCapture.h"
#include "PDF/Action.h"
#include "PDF/FileSpec.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFDocFDF.h"
#include "NavTestUtil.h"
#include "SDF/Obj.h"
#include "Support/ExceptionText.h"

namespace kzr::PDF {
namespace {

using support::MessageOf;
using testing::ObjOf;
using testing::OpenObjects;

PDFDoc Doc(std::map<unsigned, std::string> objects, const std::string& catalog_extra = "") {
    return testing::ThreePageNavDoc(catalog_extra, std::move(objects));
}

TEST(ActionTest, TypesAndSupport) {
    struct TypeCase {
        const char* action;
        int type;
        bool unsupported;
        int page;  // GetActionPageNumber
    };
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
        PDFDoc doc = Doc({{20, c.action}, {21, "<< /Type /Annot >>"}}, "/Dests << /Chap [5 0 R /Fit] >>");
        SDF::Obj* action = ObjOf(doc, 20)->Resolve(true);
        Common::WarningCapture warnings;
        if (c.type == -2) {
            EXPECT_FALSE(MessageOf([&] { IMPL_KZR_ActionGetType(action); }).empty());
        } else {
            EXPECT_EQ(IMPL_KZR_ActionGetType(action), c.type);
            EXPECT_EQ(GetActionPageNumber(action), c.page);
        }
        EXPECT_EQ(IsUnsupportedActionType(action), c.unsupported);
    }
    Common::WarningCapture warnings;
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
        PDFDoc doc = Doc({{20, c.a}, {21, c.b}, {22, "<< /S /Named /N /B /Next 20 0 R >>"}},
                         "/Dests << /Chap [4 0 R /Fit] >>");
        EXPECT_EQ(ActionsMatch(ObjOf(doc, 20), ObjOf(doc, 21), c.follow_next), c.match);
    }
    PDFDoc doc = Doc({{20, "<< /S /GoTo /D [3 0 R /Fit] >>"}});
    EXPECT_TRUE(ActionsMatch(nullptr, nullptr, true));
    EXPECT_FALSE(ActionsMatch(ObjOf(doc, 20), nullptr, true));
    EXPECT_FALSE(ActionsMatch(nullptr, ObjOf(doc, 20), true));
}

TEST(ActionTest, XmlForm) {
    struct XmlCase {
        const char* action;
        const char* xml;
    };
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
        EXPECT_EQ(ActionToXmlString(ObjOf(doc, 20)).ConvertToUtf8(), c.xml);
    }
    EXPECT_EQ(ActionToXmlString(nullptr).ConvertToUtf8(), "");
}

TEST(ActionTest, FileSpecPaths) {
    struct PathCase {
        const char* file_spec;
        const char* path;
    };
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
    PDFDoc doc = Doc({{20, "<< /UF 5 >>"}});
    EXPECT_FALSE(MessageOf([&] { IMPL_KZR_FileSpecGetFilePath(ObjOf(doc, 20)); }).empty());
    EXPECT_THROW(IMPL_KZR_FileSpecGetFilePath(nullptr), Common::Exception);
}

}  // namespace
}  // namespace kzr::PDF
