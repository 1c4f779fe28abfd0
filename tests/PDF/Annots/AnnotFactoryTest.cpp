// The factory of annotation kind objects: the class made for each subtype
// value, the repairing constructors it runs, and the kinds' overrides
// reached through the base class.
#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "PDF/Annots/AnnotFactory.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/Link.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/Annots/Widget.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SaveFailureUtil.h"

namespace kzr::PDF::Annots {
namespace {

using PDF::testing::ObjOf;

// Object 10 is the annotation.
PDFDoc FactoryDoc(const std::string& subtype, const std::string& entries = "") {
    // The caller's entries come last in the annotation's dictionary, so a test can add keys such
    // as /MK to it. The fixed /Rect [100 100 200 200] matters to the repair test, which sees it
    // grow.
    return PDF::testing::OpenObjects(
        {{2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>"},
         {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [10 0 R] >>"},
         {10, "<< /Type /Annot /Subtype /" + subtype + " /Rect [100 100 200 200] " + entries + " >>"}});
}

// Looks the entry up in the document afresh on each call, so it shows what an annotation object
// has just written. A missing key gives the word "absent", which lets tables state presence and
// value in one string.
std::string FactoryEntryText(PDFDoc& doc, const char* key) {
    SDF::Obj* entry = ObjOf(doc, 10)->FindObj(SDF::Name(key));
    return entry ? SDF::test::ObjectText(*entry) : "absent";
}

TEST(AnnotFactoryTest, MakesTheClassOfEverySubtype) {
    struct Case {
        int type;
        // type_info objects cannot be copied into a vector; type_index wraps one and compares by
        // value.
        std::type_index made;
    };
    // Values with no class of their own, such as 21 and 28, and values outside the run 0 to 28,
    // such as -1 and 1 << 30, must fall back to plain Annot and not fail.
    const std::vector<Case> cases = {
        {0, typeid(Text)},         {1, typeid(Link)},         {2, typeid(FreeText)},
        {3, typeid(Line)},         {4, typeid(Square)},       {5, typeid(Circle)},
        {6, typeid(Polygon)},      {7, typeid(PolyLine)},     {8, typeid(Highlight)},
        {9, typeid(Underline)},    {10, typeid(Squiggly)},    {11, typeid(StrikeOut)},
        {12, typeid(RubberStamp)}, {13, typeid(Caret)},       {14, typeid(Ink)},
        {15, typeid(Popup)},       {16, typeid(FileAttachment)}, {17, typeid(Sound)},
        {18, typeid(Movie)},       {19, typeid(Widget)},      {20, typeid(Screen)},
        {21, typeid(Annot)},       {22, typeid(Annot)},       {23, typeid(Watermark)},
        {24, typeid(Annot)},       {25, typeid(Redaction)},   {26, typeid(Annot)},
        {27, typeid(Annot)},       {28, typeid(Annot)},       {-1, typeid(Annot)},
        {29, typeid(Annot)},       {1 << 30, typeid(Annot)},
    };
    for (const Case& c : cases) {
        // The dictionary's own subtype plays no part in the choice.
        PDFDoc doc = FactoryDoc("Square");
        SDF::Obj* dict = ObjOf(doc, 10);
        const AnnotObjectPtr made = CreateAnnotObject(c.type, dict);
        ASSERT_TRUE(made) << c.type;
        // typeid gives the class really made when applied to a polymorphic object, not to the
        // pointer that owns it, hence the reference.
        const Annot& object = *made;
        EXPECT_EQ(std::type_index(typeid(object)), c.made) << c.type;
        // Equal pointers show that the object works on the very dictionary it was given, so later
        // writes reach the document.
        EXPECT_EQ(made->GetSDFObj(), dict) << c.type;

        // A null dictionary gives an invalid object of the same class.
        const AnnotObjectPtr empty = CreateAnnotObject(c.type, nullptr);
        const Annot& invalid = *empty;
        EXPECT_EQ(std::type_index(typeid(invalid)), c.made) << c.type;
        EXPECT_FALSE(empty->IsValid()) << c.type;
    }
}

TEST(AnnotFactoryTest, LineKindsRepairTheirRequiredEntry) {
    struct Case {
        const char* subtype;
        int type;
        const char* l;
        const char* vertices;
        const char* rect;
    };
    // The missing entry is written as zeros, and /Rect [100 100 200 200] then widens to [0 0 200
    // 200] to take in the point 0 0. The repair needs the class and the dictionary's subtype to
    // agree: the last two rows mix them, and nothing is written.
    const std::vector<Case> cases = {
        {"Line", Annot::e_Line, "[0 0 0 0]", "absent", "[0 0 200 200]"},
        {"Polygon", Annot::e_Polygon, "absent", "[0 0]", "[0 0 200 200]"},
        {"PolyLine", Annot::e_Polyline, "absent", "[0 0]", "[0 0 200 200]"},
        // A line object over a dictionary of another subtype writes no /L.
        {"Square", Annot::e_Line, "absent", "absent", "[100 100 200 200]"},
        {"Line", Annot::e_Square, "absent", "absent", "[100 100 200 200]"},
    };
    for (const Case& c : cases) {
        PDFDoc doc = FactoryDoc(c.subtype);
        // Construction alone does the repair; no method is called on the object before the entries
        // are read back.
        const AnnotObjectPtr made = CreateAnnotObject(c.type, ObjOf(doc, 10));
        EXPECT_EQ(FactoryEntryText(doc, "L"), c.l) << c.subtype << " " << c.type;
        EXPECT_EQ(FactoryEntryText(doc, "Vertices"), c.vertices) << c.subtype << " " << c.type;
        EXPECT_EQ(FactoryEntryText(doc, "Rect"), c.rect) << c.subtype << " " << c.type;
    }
    PDFDoc doc = FactoryDoc("Line");
    const AnnotObjectPtr line = CreateAnnotObject(Annot::e_Line, ObjOf(doc, 10));
    // The cast to a reference throws if the factory made another class. The 0 comes from the /L
    // just written, since the fixture has none.
    EXPECT_EQ(dynamic_cast<const Line&>(*line).GetEndPoint().x, 0);
}

TEST(AnnotFactoryTest, OverridesAreReachedThroughTheBase) {
    PDFDoc doc = FactoryDoc("Square", "/MK << /BM /Multiply >> /ca 0.2");
    SDF::Obj* dict = ObjOf(doc, 10);
    EXPECT_TRUE(CreateAnnotObject(Annot::e_Stamp, dict)->SupportsNonStandardRotation());
    EXPECT_FALSE(CreateAnnotObject(Annot::e_Square, dict)->SupportsNonStandardRotation());
    // The class made decides, not the dictionary: ink takes Multiply from /MK and gives 2, while
    // the square leaves /MK aside and gives 1.
    EXPECT_EQ(CreateAnnotObject(Annot::e_Ink, dict)->GetBlendMode(), 2);
    EXPECT_EQ(CreateAnnotObject(Annot::e_Square, dict)->GetBlendMode(), 1);

    // One opacity of markup kinds: both entries written, the stroke one read.
    const AnnotObjectPtr square = CreateAnnotObject(Annot::e_Square, dict);
    Markup& markup = dynamic_cast<Markup&>(*square);
    // The dictionary holds /ca 0.2 but no /CA, so 1.0 is the default for a missing /CA; reading
    // /ca would give 0.2.
    EXPECT_EQ(markup.GetOpacity(), 1.0);
    markup.SetOpacity(0.5);
    EXPECT_EQ(FactoryEntryText(doc, "CA"), "0.5");
    EXPECT_EQ(FactoryEntryText(doc, "ca"), "0.5");
    EXPECT_EQ(markup.GetOpacity(), 0.5);

    // Kinds without an appearance generator keep their entries as they are.
    for (int type : {int(Annot::e_Movie), int(Annot::e_Screen)}) {
        CreateAnnotObject(type, dict)->RefreshAppearanceImpl(nullptr);
        EXPECT_EQ(FactoryEntryText(doc, "AP"), "absent") << type;
    }
}

}  // namespace
}  // namespace kzr::PDF::Annots
