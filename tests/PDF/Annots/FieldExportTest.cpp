// The JSON export of form fields for the script engine: each case writes
// fields and the calculation order through the JSON serializer, and
// Python's json module reads the text back (strict UTF-8) and prints it in
// one canonical form (members sorted, no spaces) that must equal the
// expected document. Bounds and failures are checked on a counting
// serializer, without Python.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Common/NullKeyValueSerializer.h"
#include "PDF/Annots/FieldExport.h"
#include "PDF/Annots/FieldTestUtil.h"
#include "PDF/Annots/PythonJsonTestUtil.h"
#include "PDF/PDFLimits.h"
#include "SDF/Obj.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

using testing::Objects;
using testing::ObjOf;
using testing::OpenForm;

// Each JSON text in one canonical form: members sorted, no spaces.
std::vector<std::string> CanonicalJson(const std::vector<std::string>& texts) {
    // Sorting by key drops the order in which members were written, so these cases cannot notice a
    // change of member order: triggers written as C V K F are expected as C F K V. Arrays keep
    // their order, and there it is checked.
    return testing::ReadJsonInPython(texts, "", ", sort_keys=True");
}

using testing::HavePythonJson;

// Writes fields 10 (and, when given, 11) into {"fields": [...]}; with
// order, the calculation order before them.
std::string ExportText(PDFDoc& doc, bool order, bool second_field) {
    JsonSerializer json(false, false, true);
    // The writers and StartArray return the serializer to go on with, so s is replaced after each
    // step and the next write goes to what the last one returned.
    KeyValueSerializerBase* s = &json;
    if (order) s = &WriteCalculationOrder(*s, *doc.GetSDFDoc());
    s = &s->StartArray("fields");
    s = &WriteField(*s, Field(ObjOf(doc, 10)));
    if (second_field) s = &WriteField(*s, Field(ObjOf(doc, 11)));
    // The array has to be closed before the text is taken, or the JSON would be incomplete and
    // Python could not read it.
    s->EndArray();
    const StringRef text = json.GetJsonText();
    // Copied into a string of its own while the serializer still exists, since json goes away when
    // this function returns.
    return std::string(text.data(), text.size());
}

struct ExportCase {
    const char* what;
    // Has to contain object 10, and object 11 too when second_field is set, as those are the two
    // fields that get written.
    Objects objects;
    const char* expected;  // canonical JSON
    bool second_field = false;
    // Further entries for the form dictionary; the cases use it to give /CO.
    const char* form_extra = "";
    // Writes the calculation order as well. Items of /CO that are no valid field are dropped and
    // repeats are kept: [11 13 10 null 99 (x) 10], with 13 untyped and 99 missing, gives y, p.x,
    // p.x. A form without /CO, or with one that is no array, still gets an empty list.
    bool order = false;
};

// An option is written when it is a string or an array of exactly two items, whose first is the
// export value. Of (a), [(e) (Eee)], 3, [(x)], [(p) (q) (r)] and /n only a and e remain. A value
// that is present but has no text, such as an array, is written as an empty string, while a
// missing value leaves the member out.
const std::vector<ExportCase>& ExportCases() {
    // The flag numbers are sums of bits. 2490369 is 2097152 + 262144 + 131072 + 1, which for a
    // choice field are MultiSelect, Edit, Combo and ReadOnly; 98304 is 65536 + 32768, PushButton
    // and Radio for a button. The words come out in a fixed order of their own, not by bit value,
    // and the expected arrays hold that order.
    static const std::vector<ExportCase> cases = {
        {"number value", {{10, "<< /FT /Tx /T (t) /V 12 >>"}},
         R"({"fields":[{"flags":[],"name":"t","type":"Tx","value":"12"}]})"},
        {"fraction value and default", {{10, "<< /FT /Tx /T (t) /V 0.5 /DV 1000000 >>"}},
         R"({"fields":[{"defaultValue":"1e+06","flags":[],"name":"t","type":"Tx","value":"0.5"}]})"},
        {"boolean value", {{10, "<< /FT /Tx /T (t) /V true >>"}},
         R"({"fields":[{"flags":[],"name":"t","type":"Tx","value":"true"}]})"},
        {"name value", {{10, "<< /FT /Btn /T (c) /V /Yes /DV /Off >>"}},
         R"({"fields":[{"defaultValue":"Off","flags":[],"name":"c","type":"Btn","value":"Yes"}]})"},
        {"array value has no text", {{10, "<< /FT /Ch /T (l) /V [(a) (b)] >>"}},
         R"({"fields":[{"flags":[],"name":"l","type":"Ch","value":""}]})"},
        {"text that needs escapes, in UTF-16", {{10, "<< /FT /Tx /T <FEFF00E9> /V (q\"b\\\\n\\nt\\t\\r) >>"}},
         "{\"fields\":[{\"flags\":[],\"name\":\"\xC3\xA9\",\"type\":\"Tx\",\"value\":\"q\\\"b\\\\n\\nt\\t\\r\"}]}"},
        {"options: export values, other items skipped",
         {{10, "<< /FT /Ch /T (l) /Opt [(a) [(e) (Eee)] 3 [(x)] [(p) (q) (r)] /n] >>"}},
         R"({"fields":[{"flags":[],"name":"l","options":[{"value":"a"},{"value":"e"}],"type":"Ch"}]})"},
        {"options through a reference", {{10, "<< /FT /Ch /T (l) /Opt 12 0 R >>"}, {12, "[(a) 13 0 R]"}, {13, "(b)"}},
         R"({"fields":[{"flags":[],"name":"l","options":[{"value":"a"},{"value":"b"}],"type":"Ch"}]})"},
        {"read-only multiline text", {{10, "<< /FT /Tx /T (t) /Ff 4097 >>"}},
         R"({"fields":[{"flags":["Multiline","ReadOnly"],"name":"t","type":"Tx"}]})"},
        {"flag words in their order", {{10, "<< /FT /Ch /T (c) /Ff 2490369 >>"}},
         R"({"fields":[{"flags":["Edit","Combo","ReadOnly","MultiSelect"],"name":"c","type":"Ch"}]})"},
        {"push button and radio", {{10, "<< /FT /Btn /T (b) /Ff 98304 >>"}},
         R"({"fields":[{"flags":["PushButton","Radio"],"name":"b","type":"Btn"}]})"},
        {"widget: the field's full name, value and flags",
         {{10, "<< /Parent 11 0 R /Subtype /Widget >>"},
          {11, "<< /T (b) /Parent 12 0 R /V (v) /Ff 1 /Kids [10 0 R] >>"},
          {12, "<< /T (a) /FT /Tx /Kids [11 0 R] >>"}},
         R"({"fields":[{"flags":["ReadOnly"],"name":"a.b","type":"Tx","value":"v"}]})"},
        {"keystroke chain through a URI action",
         {{10, "<< /FT /Tx /T (t) /AA << /K 12 0 R >> >>"},
          {12, "<< /S /JavaScript /JS (a\\(\\);) /Next << /S /URI /URI (http://x) /Next 13 0 R >> >>"},
          {13, "<< /S /JavaScript /JS 14 0 R >>"},
          {14, "<< /Length 4 >>\nstream\nb();\nendstream"}},
         R"({"fields":[{"actions":{"K":[{"javascript":"a();","name":"JavaScript"},)"
         R"({"javascript":"b();","name":"JavaScript"}]},"flags":[],"name":"t","type":"Tx"}]})"},
        {"triggers in the order C V K F, inherited from the field",
         {{10, "<< /Parent 11 0 R >>"},
          {11, "<< /FT /Tx /T (t) /Kids [10 0 R] /AA << /F 12 0 R /K 12 0 R /V 12 0 R /C 12 0 R /Bl 12 0 R >> >>"},
          {12, "<< /S /JavaScript /JS (s) >>"}},
         R"({"fields":[{"actions":{"C":[{"javascript":"s","name":"JavaScript"}],)"
         R"("F":[{"javascript":"s","name":"JavaScript"}],"K":[{"javascript":"s","name":"JavaScript"}],)"
         R"("V":[{"javascript":"s","name":"JavaScript"}]},"flags":[],"name":"t","type":"Tx"}]})"},
        {"a chain that loops is written once",
         {{10, "<< /FT /Tx /T (t) /AA << /C 12 0 R >> >>"},
          {12, "<< /S /JavaScript /JS (x) /Next 13 0 R >>"},
          {13, "<< /S /JavaScript /JS (y) /Next [12 0 R] >>"}},
         R"({"fields":[{"actions":{"C":[{"javascript":"x","name":"JavaScript"},)"
         R"({"javascript":"y","name":"JavaScript"}]},"flags":[],"name":"t","type":"Tx"}]})"},
        {"a chain back to its start ends",
         {{10, "<< /FT /Tx /T (t) /AA << /V 12 0 R >> >>"}, {12, "<< /S /JavaScript /JS (x) /Next 12 0 R >>"}},
         R"({"fields":[{"actions":{"V":[{"javascript":"x","name":"JavaScript"}]},"flags":[],"name":"t","type":"Tx"}]})"},
        {"action without script writes an empty array",
         {{10, "<< /FT /Tx /T (t) /AA << /F << /S /Named /N /Print >> >> >>"}},
         R"({"fields":[{"actions":{"F":[]},"flags":[],"name":"t","type":"Tx"}]})"},
        {"names in a /Parent loop end",
         {{10, "<< /FT /Tx /T (a) /Parent 11 0 R >>"}, {11, "<< /T (b) /Parent 10 0 R >>"}},
         R"({"fields":[{"flags":[],"name":"b.a","type":"Tx"}]})"},
        {"type that is no name is left out", {{10, "<< /FT (Tx) /T (t) >>"}},
         R"({"fields":[{"flags":[],"name":"t"}]})"},
        {"form without /CO", {{10, "<< /FT /Tx /T (t) >>"}},
         R"({"calculationOrder":[],"fields":[{"flags":[],"name":"t","type":"Tx"}]})", false, "", true},
        {"calculation order: valid fields only, in order",
         {{10, "<< /FT /Tx /T (x) /Parent 12 0 R >>"}, {11, "<< /FT /Tx /T (y) >>"}, {12, "<< /T (p) >>"},
          {13, "<< /T (untyped) >>"}},
         R"({"calculationOrder":["y","p.x","p.x"],"fields":[{"flags":[],"name":"p.x","type":"Tx"},)"
         R"({"flags":[],"name":"y","type":"Tx"}]})",
         true, "/CO [11 0 R 13 0 R 10 0 R null 99 0 R (x) 10 0 R]", true},
        {"calculation order that is no array", {{10, "<< /FT /Tx /T (t) >>"}},
         R"({"calculationOrder":[],"fields":[{"flags":[],"name":"t","type":"Tx"}]})", false, "/CO 10 0 R", true},
    };
    // The table is built once and returned by reference, so the test below can go over it again by
    // index and find each case beside its text.
    return cases;
}

TEST(FieldExportTest, JsonReadsBackInPython) {
    if (!HavePythonJson()) KZR_SKIP_MISSING("python3");
    // All texts are collected first and handed to Python together, which saves starting it once
    // per case.
    std::vector<std::string> texts;
    for (const ExportCase& c : ExportCases()) {
        PDFDoc doc = OpenForm("[10 0 R]", c.objects, c.form_extra);
        texts.push_back(ExportText(doc, c.order, c.second_field));
    }
    const std::vector<std::string> canonical = CanonicalJson(texts);
    // The loop below indexes both lists by position, so a short result has to end the test here
    // instead of being read past its end.
    ASSERT_EQ(canonical.size(), texts.size()) << "Python could not read every text";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The text as written is added to the message because the canonical form no longer shows
        // the original member order and spacing.
        EXPECT_EQ(canonical[i], ExportCases()[i].expected) << ExportCases()[i].what << "\nwritten: " << texts[i];
    }
}

// Strings, names, numbers and booleans have a text. An array, a null object and a null pointer all
// give the empty text, so a caller cannot tell them apart by the result.
TEST(FieldExportTest, FieldValueText) {
    PDFDoc doc = OpenForm("[]", {{10, "(a)"}, {11, "-2.25"}, {12, "/N"}, {13, "false"}, {14, "[1]"}, {15, "null"}});
    EXPECT_EQ(FieldValueToJsonText(ObjOf(doc, 10)), "a");
    EXPECT_EQ(FieldValueToJsonText(ObjOf(doc, 11)), "-2.25");
    EXPECT_EQ(FieldValueToJsonText(ObjOf(doc, 12)), "N");
    EXPECT_EQ(FieldValueToJsonText(ObjOf(doc, 13)), "false");
    EXPECT_EQ(FieldValueToJsonText(ObjOf(doc, 14)), "");
    EXPECT_EQ(FieldValueToJsonText(ObjOf(doc, 15)), "");
    EXPECT_EQ(FieldValueToJsonText(nullptr), "");
}

// Counts puts of strings and their bytes by key, nothing else.
class CountingSerializer : public NullKeyValueSerializer {
public:
    // The key is copied into a string because the map must keep it after the call. Returning this
    // object keeps chained writes on the counter.
    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        const std::string k(key.data(), key.size());
        ++m_count[k];
        m_bytes += value.size();
        return *this;
    }
    // Looks the key up without adding it, so a key that was never written counts as 0.
    int Count(const std::string& key) const {
        const auto it = m_count.find(key);
        return it == m_count.end() ? 0 : it->second;
    }
    unsigned long long m_bytes = 0;

private:
    std::map<std::string, int> m_count;
};

TEST(FieldExportTest, ListsThatRepeatOneLargeObjectAreCut) {
    // One string of 1 MiB named 200 times by reference, in /Opt, in an
    // action chain's scripts and (as a field name) in /CO: written in full,
    // each would be 200 MiB of text from a file of 1 MiB.
    const std::string big = "(" + std::string(1 << 20, 'x') + ")";
    std::string refs;
    for (int i = 0; i < 200; ++i) refs += "30 0 R ";
    Objects objects{{10, "<< /FT /Ch /T 30 0 R /Opt [" + refs + "] /AA << /K 100 0 R >> >>"}, {30, big}};
    // 200 distinct script actions sharing the script.
    for (int i = 0; i < 200; ++i) {
        // Every action is a separate object, so the check for repeated actions cannot be what ends
        // this chain. The last one, 299, points at object 300, which does not exist.
        objects[100 + i] = "<< /S /JavaScript /JS 30 0 R /Next " + std::to_string(101 + i) + " 0 R >>";
    }
    // Names field 10 two hundred times in /CO. Its /T is the large string, so every item would add
    // another 1 MiB of name.
    PDFDoc doc = OpenForm("[10 0 R]", objects, "/CO [" + [&] {
        std::string co;
        for (int i = 0; i < 200; ++i) co += "10 0 R ";
        return co;
    }() + "]");
    // Each repeated string is exactly 1 MiB, so the limit shifted down by 20 bits is the number of
    // strings that fit; a limit of 64 MiB, for example, would give 64. The test relies on that
    // number staying below the 200 repeats.
    const int fit = static_cast<int>(kMaxFieldExportTextBytes >> 20);
    CountingSerializer counter;
    WriteField(counter, Field(ObjOf(doc, 10)));
    // Options and scripts each reach the full count within one WriteField call, so each list has
    // its own allowance. With a shared one, the list written second would come out shorter.
    EXPECT_EQ(counter.Count("value"), fit);
    EXPECT_EQ(counter.Count("javascript"), fit);
    // A new counter keeps the names of the calculation order apart from what the field wrote.
    CountingSerializer order;
    WriteCalculationOrder(order, *doc.GetSDFDoc());
    EXPECT_EQ(order.Count(""), fit);
}

TEST(FieldExportTest, ActionChainsEndAtTheChainLimit) {
    Objects objects{{10, "<< /FT /Tx /T (t) /AA << /C 100 0 R >> >>"}};
    // 1500 different actions, objects 100 to 1599, without a loop. Their scripts are one byte
    // each, so the text limit is far away and only the number of actions can end the chain.
    for (int i = 0; i < 1500; ++i) {
        objects[100 + i] = "<< /S /JavaScript /JS (s) /Next " + std::to_string(101 + i) + " 0 R >>";
    }
    PDFDoc doc = OpenForm("[10 0 R]", objects);
    CountingSerializer counter;
    // Starts at the first action directly, so the limit is shown to belong to the chain writer
    // itself and not to the writing of a whole field.
    WriteActionChain(counter, ObjOf(doc, 100));
    // The chain is cut without an exception: the first 1024 scripts are written and the remaining
    // 476 are left out.
    EXPECT_EQ(counter.Count("javascript"), 1024);
}

TEST(FieldExportTest, FailuresOfTheFieldPass) {
    // No /FT: the flags cannot be read.
    PDFDoc untyped = OpenForm("[10 0 R]", {{10, "<< /T (t) >>"}});
    CountingSerializer counter;
    // This differs from an /FT of the wrong type, which the table above expects to be written
    // without a type and with empty flags. Only a field with no type at all fails here.
    EXPECT_THROW(WriteField(counter, Field(ObjOf(untyped, 10))), Common::Exception);
    // A widget without /T whose chain ends without a named field: /Opt has
    // no field to come from.
    PDFDoc orphan = OpenForm("[10 0 R]", {{10, "<< /FT /Ch /Opt [(a)] >>"}});
    // The field has a type, so this failure does not come from the flags. The exception leaves
    // WriteField instead of being turned into a missing member, and callers have to be ready for
    // it.
    EXPECT_THROW(WriteField(counter, Field(ObjOf(orphan, 10))), Common::Exception);
}

}  // namespace
}  // namespace kzr::PDF
