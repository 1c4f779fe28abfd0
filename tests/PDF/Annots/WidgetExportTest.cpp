// The widget entries of the form description for the script engine: each
// case writes one widget into {"widgets": [...]} through the JSON
// serializer, and Python's json module reads the text back keeping every
// member in order, repeats included (objects become lists of [key, value]
// pairs), so the expected text shows exactly what was written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Common/NullKeyValueSerializer.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Annots/PythonJsonTestUtil.h"
#include "PDF/Annots/WidgetExport.h"
#include "SDF/Obj.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::Objects;
using testing::ObjOf;
using testing::OpenForm;

// Each JSON text as Python reads it, objects as pair lists.
std::vector<std::string> WidgetExportPairs(const std::vector<std::string>& texts) {
    return testing::ReadJsonInPython(texts, ", object_pairs_hook=lambda p: [list(m) for m in p]", "");
}

// Widget 10 inside the open "widgets" array, between two markers that show
// the array is left as it was found.
std::string WidgetExportText(PDFDoc& doc) {
    JsonSerializer json(false, false, true);
    KeyValueSerializerBase* s = &json.StartArray("widgets");
    s = &s->PutString("", "before");
    WriteWidgetEntry(*s, Annots::Widget(ObjOf(doc, 10)));
    s->PutString("", "after").EndArray();
    const StringRef text = json.GetJsonText();
    return std::string(text.data(), text.size());
}

const char* const kStream = "<< /Length 0 >>\nstream\n\nendstream";

struct WidgetExportCase {
    const char* what;
    Objects objects;
    const char* expected;  // the widgets array as pair lists, markers omitted
};

const std::vector<WidgetExportCase>& WidgetExportCases() {
    static const std::vector<WidgetExportCase> cases = {
        // Within one dictionary the states come in the dictionary's key order.
        {"check box: /N then /D, repeats kept",
         {{10, "<< /Subtype /Widget /FT /Btn /T (c) /AP << /N << /Yes 20 0 R /Off 20 0 R >> "
               "/D << /Yes 20 0 R /Off 20 0 R >> >> >>"},
          {20, kStream}},
         R"([[["fieldName","c"],["appearances",[["Off",[]],["Yes",[]],["Off",[]],["Yes",[]]]]]])"},
        {"radio kid: parent names joined, /N then /R then /D",
         {{10, "<< /Subtype /Widget /Parent 11 0 R /AP << /D << /d 20 0 R >> /R << /r 20 0 R >> "
               "/N << /n 20 0 R >> >> >>"},
          {11, "<< /T (b) /Parent 12 0 R /Kids [10 0 R] >>"},
          {12, "<< /T (a) /FT /Btn /Ff 32768 /Kids [11 0 R] >>"},
          {20, kStream}},
         R"([[["fieldName","a.b"],["appearances",[["n",[]],["r",[]],["d",[]]]]]])"},
        {"appearances through references",
         {{10, "<< /Subtype /Widget /FT /Btn /T (c) /AP 21 0 R >>"},
          {20, kStream},
          {21, "<< /N 22 0 R >>"},
          {22, "<< /On 20 0 R >>"}},
         R"([[["fieldName","c"],["appearances",[["On",[]]]]]])"},
        {"check box without /AP", {{10, "<< /Subtype /Widget /FT /Btn /T (c) >>"}},
         R"([[["fieldName","c"],["appearances",[]]]])"},
        {"empty state name passed over",
         {{10, "<< /Subtype /Widget /FT /Btn /T (c) /AP << /N << / 20 0 R /Yes 20 0 R >> >> >>"}, {20, kStream}},
         R"([[["fieldName","c"],["appearances",[["Yes",[]]]]]])"},
        {"name in UTF-16, states that need escapes",
         {{10, "<< /Subtype /Widget /FT /Btn /T <FEFF00E9> /AP << /N << /a#22b 20 0 R /c#5Cd 20 0 R >> >> >>"},
          {20, kStream}},
         "[[[\"fieldName\",\"\xC3\xA9\"],[\"appearances\",[[\"a\\\"b\",[]],[\"c\\\\d\",[]]]]]]"},
        {"state name that is no UTF-8 still reads back",
         {{10, "<< /Subtype /Widget /FT /Btn /T (c) /AP << /N << /a#E9 20 0 R >> >> >>"}, {20, kStream}},
         "[[[\"fieldName\",\"c\"],[\"appearances\",[[\"a\xEF\xBF\xBD\",[]]]]]]"},
        {"text field", {{10, "<< /Subtype /Widget /FT /Tx /T (t) /AP << /N << /Yes 20 0 R >> >> >>"}, {20, kStream}},
         "[]"},
        {"push button",
         {{10, "<< /Subtype /Widget /FT /Btn /Ff 65536 /T (p) /AP << /N << /Yes 20 0 R >> >> >>"}, {20, kStream}},
         "[]"},
        {"choice field", {{10, "<< /Subtype /Widget /FT /Ch /T (l) >>"}}, "[]"},
        {"signature field", {{10, "<< /Subtype /Widget /FT /Sig /T (s) >>"}}, "[]"},
        {"unknown field type", {{10, "<< /Subtype /Widget /FT /Xx /T (x) >>"}}, "[]"},
    };
    return cases;
}

// The widgets array without the two markers, as a pair-list text.
std::string WidgetExportInner(const std::string& pairs) {
    const std::string head = R"([["widgets",["before",)";
    const std::string tail = R"("after"]]])";
    if (pairs.compare(0, head.size(), head) != 0 || pairs.size() < head.size() + tail.size() ||
        pairs.compare(pairs.size() - tail.size(), tail.size(), tail) != 0) {
        return "unexpected frame: " + pairs;
    }
    std::string inner = pairs.substr(head.size(), pairs.size() - head.size() - tail.size());
    if (!inner.empty() && inner.back() == ',') inner.pop_back();
    return inner.empty() ? "[]" : "[" + inner + "]";
}

TEST(WidgetExportTest, JsonReadsBackInPython) {
    if (!testing::HavePythonJson()) KZR_SKIP_MISSING("python3");
    std::vector<std::string> texts;
    for (const WidgetExportCase& c : WidgetExportCases()) {
        PDFDoc doc = OpenForm("[10 0 R]", c.objects);
        texts.push_back(WidgetExportText(doc));
    }
    const std::vector<std::string> pairs = WidgetExportPairs(texts);
    ASSERT_EQ(pairs.size(), texts.size()) << "Python could not read every text";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(WidgetExportInner(pairs[i]), WidgetExportCases()[i].expected)
            << WidgetExportCases()[i].what << "\nwritten: " << texts[i];
    }
}

TEST(WidgetExportTest, FailuresOfTheFieldPassToTheCaller) {
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /Subtype /Widget /T (c) /AP << /N << /Yes 20 0 R >> >> >>"},
                                       {20, kStream}});
    NullKeyValueSerializer sink;
    // No /FT on the widget or a parent: the field has no type.
    EXPECT_THROW(WriteWidgetEntry(sink, Annots::Widget(ObjOf(doc, 10))), Common::Exception);
    EXPECT_THROW(WriteWidgetEntry(sink, Annots::Widget()), Common::Exception);
}

TEST(WidgetExportTest, FailureReadingTheStatesWritesNothing) {
    // /AP is object 21, which is only a reference to itself.
    PDFDoc doc = OpenForm("[10 0 R]", {{10, "<< /Subtype /Widget /FT /Btn /T (c) /AP 21 0 R >>"}, {21, "21 0 R"}});
    JsonSerializer json(false, false, true);
    KeyValueSerializerBase* s = &json.StartArray("widgets");
    const std::string before = json.GetJsonText().ToString();
    EXPECT_THROW(WriteWidgetEntry(*s, Annots::Widget(ObjOf(doc, 10))), Common::Exception);
    EXPECT_EQ(json.GetJsonText().ToString(), before);
}

}  // namespace
}  // namespace kzr::PDF
