// Optional content: initial states under a configuration, policies, the
// visibility expression (operators, operands that are no groups, nesting
// beyond the limit, an expression that contains itself) and the fallback to
// the policy over the groups.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Common/WarningCapture.h"
#include "PDF/NavSupport.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PDFDoc.h"
#include "PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using testing::ObjOf;
using testing::OpenObjects;

// Groups G1, G2, G3 are objects 11, 12, 13; object 14 is a dictionary that
// is no group; the default configuration is object 10; object 20 is the
// membership under test.
PDFDoc Doc(const std::string& config, const std::string& ocmd, std::map<unsigned, std::string> extra = {}) {
    extra[1] = "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R 12 0 R 13 0 R] /D 10 0 R >> >>";
    extra[2] = "<< /Type /Pages /Count 0 /Kids [] >>";
    extra[10] = config;
    for (unsigned g = 11; g <= 14; ++g) extra[g] = "<< /Type /OCG /Name (G" + std::to_string(g - 10) + ") >>";
    extra[20] = ocmd;
    return OpenObjects(extra);
}

TEST(OCMDTest, InitialStates) {
    struct StateCase {
        const char* config;
        const char* states;  // G1 G2 G3
    };
    const StateCase cases[] = {
        {"<< /BaseState /OFF /ON [11 0 R] >>", "100"},
        {"<< /BaseState /Unchanged /OFF [11 0 R] >>", "011"},
        {"<< /OFF [12 0 R] >>", "101"},
        {"<< /BaseState (OFF) /OFF [12 0 R] >>", "101"},
        {"<< /BaseState /OFF /ON 11 0 R >>", "000"},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.config);
        PDFDoc doc = Doc(c.config, "<< >>");
        OCGContext context;
        context.Init(*doc.GetSDFDoc(), OCGConfig(PDFDoc::GetRootEntryChain(*doc.GetSDFDoc())));
        std::string states;
        for (unsigned g = 11; g <= 13; ++g) states += context.LookupState(ObjOf(doc, g)) ? '1' : '0';
        EXPECT_EQ(states, c.states);
    }
}

TEST(OCMDTest, Visibility) {
    // G1 off, G2 on, G3 not in the state table.
    struct VisCase {
        const char* what;
        const char* ocmd;
        bool visible;
    };
    const VisCase cases[] = {
        {"no groups", "<< /Type /OCMD >>", true},
        {"empty group array", "<< /Type /OCMD /OCGs [] >>", true},
        {"AnyOn over G1 G2", "<< /Type /OCMD /OCGs [11 0 R 12 0 R] >>", true},
        {"AllOn over G1 G2", "<< /Type /OCMD /OCGs [11 0 R 12 0 R] /P /AllOn >>", false},
        {"AllOff over G1 and the missing G3", "<< /Type /OCMD /OCGs [11 0 R 13 0 R] /P /AllOff >>", true},
        {"AnyOff over G2", "<< /Type /OCMD /OCGs 12 0 R /P /AnyOff >>", false},
        {"unknown policy acts as AnyOn", "<< /Type /OCMD /OCGs [11 0 R] /P /AnyOnly >>", false},
        {"only groups count", "<< /Type /OCMD /OCGs [14 0 R] /P /AllOn >>", true},
        {"VE Or of G1 alone", "<< /Type /OCMD /VE [/Or 11 0 R] /OCGs [12 0 R] >>", false},
        {"VE operator alone falls back", "<< /Type /OCMD /VE [/Or] /OCGs [12 0 R] >>", true},
        {"VE And alone falls back", "<< /Type /OCMD /VE [/And] /OCGs [11 0 R] >>", false},
        {"VE Not of the missing G3", "<< /Type /OCMD /VE [/Not 13 0 R] /OCGs [11 0 R] >>", true},
        {"VE naming no group falls back", "<< /Type /OCMD /VE [/Or 14 0 R] /OCGs [11 0 R] >>", false},
        {"VE nested", "<< /Type /OCMD /VE [/And 12 0 R [/Not [/Or 11 0 R 13 0 R]]] >>", true},
        {"VE unknown operator falls back", "<< /Type /OCMD /VE [/Xor 12 0 R] /OCGs [11 0 R] >>", false},
        {"VE that contains itself falls back", "<< /Type /OCMD /VE 21 0 R /OCGs [12 0 R] >>", true},
        // OCGs of another kind holds no group: visible, as pdftoppm and
        // mutool show it, with a warning.
        {"OCGs a number", "<< /Type /OCMD /OCGs 5 /P /AllOn >>", true},
        {"OCGs a name, policy AnyOff", "<< /Type /OCMD /OCGs /G1 /P /AnyOff >>", true},
        {"OCGs a string", "<< /Type /OCMD /OCGs (G1) >>", true},
        {"OCGs null", "<< /Type /OCMD /OCGs null /P /AllOn >>", true},
        {"VE decides before OCGs, a number, is read", "<< /Type /OCMD /OCGs 5 /VE [/Not 12 0 R] >>", false},
    };
    for (const VisCase& c : cases) {
        SCOPED_TRACE(c.what);
        PDFDoc doc = Doc("<< >>", c.ocmd, {{21, "[/Not 21 0 R]"}});
        OCGContext context;
        context.SetState(ObjOf(doc, 11), false);
        context.SetState(ObjOf(doc, 12), true);
        ASSERT_TRUE(IsOCMD(ObjOf(doc, 20)));
        Common::WarningCapture warnings;
        EXPECT_EQ(OCMDIsVisible(ObjOf(doc, 20), context), c.visible);
        const bool malformed = std::string(c.what).find("OCGs a ") == 0;
        EXPECT_EQ(warnings.Contains("OCGs is neither a dictionary nor an array"), malformed);
    }
}

TEST(OCMDTest, ExpressionsDeeperThanTheLimitFail) {
    std::string ve = "12 0 R";
    for (UInt32 i = 0; i < kMaxVisibilityExpressionDepth + 1; ++i) ve = "[/Not " + ve + "]";
    PDFDoc doc = Doc("<< >>", "<< /Type /OCMD /VE " + ve + " >>");
    OCGContext context;
    context.SetState(ObjOf(doc, 12), true);
    bool value = false;
    EXPECT_FALSE(EvalVisibilityExpression(ObjOf(doc, 20), ObjOf(doc, 20)->FindObj(SDF::Name("VE")), context, value));
    // The same expression within the limit evaluates.
    std::string shallow = "12 0 R";
    for (int i = 0; i < 3; ++i) shallow = "[/Not " + shallow + "]";
    PDFDoc doc2 = Doc("<< >>", "<< /Type /OCMD /VE " + shallow + " >>");
    context.SetState(ObjOf(doc2, 12), true);
    EXPECT_TRUE(EvalVisibilityExpression(ObjOf(doc2, 20), ObjOf(doc2, 20)->FindObj(SDF::Name("VE")), context, value));
    EXPECT_FALSE(value);
}

TEST(OCMDTest, GroupsAndMemberships) {
    PDFDoc doc = Doc("<< >>", "<< /Type /OCMDX >>");
    EXPECT_TRUE(IsOCG(ObjOf(doc, 11)));
    EXPECT_TRUE(IsOCG(ObjOf(doc, 11)->Resolve(true)));
    EXPECT_FALSE(IsOCG(ObjOf(doc, 14)));
    EXPECT_FALSE(IsOCMD(ObjOf(doc, 20)));
    Common::WarningCapture warnings;
    PDFDoc doc2 = Doc("<< >>", "<< /Type /OCMD /P /AnyOnly >>");
    EXPECT_EQ(GetVisibilityPolicy(ObjOf(doc2, 20)), e_AnyOn);
    EXPECT_TRUE(warnings.Contains("Unknown Policy"));
}

}  // namespace
}  // namespace kzr::PDF

namespace kzr::PDF {
namespace {

// The context's answers: groups by identity, what "OCGs" lists that is no
// group, groups of another document, memberships evaluated afresh on every
// question and before the state table is consulted.
TEST(OCMDTest, ContextGroupStates) {
    // G1 (11) listed twice and off once; a number, null, a missing object,
    // an array and a name in "OCGs" beside the groups; 14 is not listed.
    const char* catalog =
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [11 0 R 5 null 11 0 R 40 0 R [12 0 R] /G 12 0 R "
        "13 0 R] /D 10 0 R >> >>";
    std::map<unsigned, std::string> objects = {{1, catalog},
                                               {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                               {10, "<< /OFF [11 0 R] >>"},
                                               {20, "<< /Type /OCMD /OCGs [11 0 R 12 0 R] /P /AnyOn >>"},
                                               {21, "<< /Type /OCMD /OCGs 12 0 R /P /AllOff >>"}};
    for (unsigned g = 11; g <= 14; ++g) objects[g] = "<< /Type /OCG /Name (G" + std::to_string(g - 10) + ") >>";
    PDFDoc doc = OpenObjects(objects);
    ASSERT_EQ(GetOCGs(*doc.GetSDFDoc())->Size(), 9u);
    PDFDoc other = Doc("<< >>", "<< >>");
    OCGContext context;
    context.Init(*doc.GetSDFDoc(), OCGConfig(PDFDoc::GetRootEntryChain(*doc.GetSDFDoc())));

    struct Case {
        const char* what;
        SDF::Obj* obj;
        bool known;
        bool state;
    } const cases[] = {
        {"group listed twice, off", ObjOf(doc, 11), true, false},
        {"its resolved dictionary", ObjOf(doc, 11)->Resolve(true), true, false},
        {"group on", ObjOf(doc, 12), true, true},
        {"group not listed", ObjOf(doc, 14), false, false},
        {"group of another document", ObjOf(other, 12), false, false},
        {"membership AnyOn over G1 G2", ObjOf(doc, 20), true, true},
        {"membership AllOff over G2", ObjOf(doc, 21), true, false},
        {"null", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool start : {false, true}) {
            bool state = start;
            SDF::Obj* answer = context.GetOCGState(c.obj, state);
            EXPECT_EQ(answer, c.known ? c.obj : nullptr);
            EXPECT_EQ(state, c.known ? c.state : start);
        }
    }

    // A membership is evaluated on every question, never kept.
    bool state = false;
    context.SetState(ObjOf(doc, 12), false);
    EXPECT_EQ(context.GetOCGState(ObjOf(doc, 20), state), ObjOf(doc, 20));
    EXPECT_FALSE(state);
    EXPECT_EQ(context.GetOCGState(ObjOf(doc, 21), state), ObjOf(doc, 21));
    EXPECT_TRUE(state);

    // A group in the table that its document no longer lists is not known.
    SDF::Obj* groups = GetOCGs(*doc.GetSDFDoc());
    groups->EraseAt(groups->Size() - 1);
    state = true;
    EXPECT_TRUE(context.HasState(ObjOf(doc, 13)));
    EXPECT_EQ(context.GetOCGState(ObjOf(doc, 13), state), nullptr);
    EXPECT_TRUE(state);

    // With no group in the table a membership is still answered.
    PDFDoc empty = OpenObjects({{1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /D << >> >> >>"},
                                {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                                {20, "<< /Type /OCMD >>"},
                                {21, "<< /Type /OCG /Name (G) >>"}});
    OCGContext bare;
    bare.Init(*empty.GetSDFDoc(), OCGConfig(PDFDoc::GetRootEntryChain(*empty.GetSDFDoc())));
    state = false;
    EXPECT_EQ(bare.GetOCGState(ObjOf(empty, 20), state), ObjOf(empty, 20));
    EXPECT_TRUE(state);
    EXPECT_EQ(bare.GetOCGState(ObjOf(empty, 21), state), nullptr);
}

// Init empties what a context held before and stores the configuration's
// entries as they are.
TEST(OCMDTest, InitReplacesTheContext) {
    PDFDoc doc = Doc("<< /Intent [/View /Design] /AS [<< /Event /View >>] /OFF [12 0 R] >>", "<< >>");
    PDFDoc other = Doc("<< >>", "<< >>");
    OCGContext context;
    context.Init(*other.GetSDFDoc(), OCGConfig(PDFDoc::GetRootEntryChain(*other.GetSDFDoc())));
    context.PushMembership(ObjOf(other, 11));
    context.SetState(ObjOf(other, 11), false);
    context.PushMembership(ObjOf(other, 11));
    EXPECT_FALSE(context.IsVisible());

    SDF::Obj* config = PDFDoc::GetRootEntryChain(*doc.GetSDFDoc());
    context.Init(*doc.GetSDFDoc(), OCGConfig(config));
    EXPECT_TRUE(context.IsVisible());
    EXPECT_EQ(context.GetDepth(), 0u);
    EXPECT_FALSE(context.IsGroupRecognised());
    EXPECT_FALSE(context.HasState(ObjOf(other, 11)));
    EXPECT_EQ(context.GetDoc(), doc.GetSDFDoc());
    EXPECT_EQ(context.GetIntent(), config->FindObj(SDF::Name("Intent")));
    EXPECT_EQ(context.GetUsageApplication(), config->FindObj(SDF::Name("AS")));
    bool state = true;
    EXPECT_EQ(context.GetOCGState(ObjOf(doc, 12), state), ObjOf(doc, 12));
    EXPECT_FALSE(state);
}

}  // namespace
}  // namespace kzr::PDF
