// A check-box widget's /AS brought in step with its field's value: kept
// states, states set from names and strings, and calls from another
// document ignored.
#include "PDF/WidgetStateSync.h"

#include <gtest/gtest.h>

#include <string>

#include "PDFTestUtil.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {
namespace {

using SDF::Name;
using SDF::Obj;
using testing::ObjOf;
using testing::OpenObjects;

struct WidgetSyncCase {
    const char* what;
    const char* widget_extra;  // entries of the widget (object 4), which has /AP /N << /On 5 0 R /Off 5 0 R >>
    const char* value;         // the field's /V, or empty
    const char* as_after;      // "<none>" when the widget has no /AS
};

class SyncWidgetState : public ::testing::TestWithParam<WidgetSyncCase> {};

TEST_P(SyncWidgetState, SetsOrKeepsAS) {
    const WidgetSyncCase& c = GetParam();
    std::string field = "<< /FT /Btn /T (box) /Kids [4 0 R]";
    if (*c.value) field += std::string(" /V ") + c.value;
    field += " >>";
    PDFDoc pdf = OpenObjects({{2, "<< /Type /Pages /Count 0 /Kids [] >>"},
                              {3, field},
                              {4, std::string("<< /Subtype /Widget /Parent 3 0 R /AP << /N << /On 5 0 R /Off 5 0 R >> >> ") +
                                      c.widget_extra + " >>"},
                              {5, "<< /Length 0 >>\nstream\n\nendstream"}});
    Obj* widget = ObjOf(pdf, 4);
    SyncWidgetAppearanceState(widget, ObjOf(pdf, 3), widget);
    Obj* as = widget->FindObj(Name("AS"));
    EXPECT_EQ(as && as->IsName() ? std::string(as->GetName()) : std::string("<none>"), c.as_after);
}

const WidgetSyncCase kSyncCases[] = {
    {"off state kept whatever the value", "/AS /Off", "/On", "Off"},
    {"off state in other letters kept", "/AS /OFF", "/On", "OFF"},
    {"state with an appearance kept", "/AS /On", "/Off", "On"},
    {"state without appearance, no value", "/AS /Gone", "", "Gone"},
    {"state without appearance, on value", "/AS /Gone", "/On", "On"},
    {"state without appearance, other value", "/AS /Gone", "/Other", "Off"},
    {"no state, no value", "", "", "Off"},
    {"no state, number value", "", "3", "Off"},
    {"no state, null value", "", "null", "Off"},
    {"no state, on value", "", "/On", "On"},
    {"no state, other name", "", "/Yes", "Off"},
    // A string value is taken as the state's name as it stands.
    {"no state, string value", "", "(Maybe)", "Maybe"},
    {"AS of the wrong kind, on value", "/AS 7", "/On", "On"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SyncWidgetState, ::testing::ValuesIn(kSyncCases));

TEST(WidgetStateSyncTest, CallerOfAnotherDocumentChangesNothing) {
    const std::map<unsigned, std::string> objects = {
        {2, "<< /Type /Pages /Count 0 /Kids [] >>"},
        {3, "<< /FT /Btn /T (box) /V /On /Kids [4 0 R] >>"},
        {4, "<< /Subtype /Widget /Parent 3 0 R /AS /Gone /AP << /N << /On 5 0 R >> >> >>"},
        {5, "<< /Length 0 >>\nstream\n\nendstream"}};
    PDFDoc pdf = OpenObjects(objects);
    PDFDoc other = OpenObjects(objects);
    Obj* widget = ObjOf(pdf, 4);
    SyncWidgetAppearanceState(widget, ObjOf(pdf, 3), ObjOf(other, 4));
    EXPECT_STREQ(widget->FindObj(Name("AS"))->GetName(), "Gone");
    // A direct object names no document: the call goes ahead.
    Name direct("x");
    SyncWidgetAppearanceState(widget, ObjOf(pdf, 3), &direct);
    EXPECT_STREQ(widget->FindObj(Name("AS"))->GetName(), "On");
}

}  // namespace
}  // namespace kzr::PDF
