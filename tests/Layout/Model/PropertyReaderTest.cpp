// The JSON form of property streams read back into serializer calls: the
// same values in the same order as Python's reader finds them, and one
// located error for every malformed text.
#include "Layout/Model/PropertyReader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Common/NullKeyValueSerializer.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/TreeSerializer.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

namespace fs = std::filesystem;

// Replays the text into a JSON writer, so a lost, changed or reordered call shows up as a
// difference in plain text. Numbers pass through as doubles, which is why 14 comes back as 14.0.
std::string PropReaderRewrite(const std::string& text) {
    JsonSerializer json(false, false, true);
    ReplayJsonProperties(text, json);
    return json.GetJsonText().ToString();
}

TEST(PropertyReaderTest, RewritesWhatItReads) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"{}", "{}"},
        {" {\"1\" : 14 ,\"4\":\"x\\u00e9\\ud83d\\ude00\\n\"}\n", "{\"1\":14.0,\"4\":\"x\xc3\xa9\xf0\x9f\x98\x80\\n\"}"},
        {"{\"5\":[{\"1\":7},[],{}],\"7\":null,\"22\":true,\"31\":false}",
         "{\"5\":[{\"1\":7.0},[],{}],\"7\":null,\"22\":true,\"31\":false}"},
        // An integer -0 is the integer 0, as JSON readers take it; -0.0 keeps its sign.
        {"{\"34\":-1.5e2,\"35\":0.25,\"36\":-0,\"37\":-0.0}",
         "{\"34\":-150.0,\"35\":0.25,\"36\":0.0,\"37\":-0.0}"},
        // Members keep their order and their repeats.
        {"{\"3\":1,\"1\":2,\"3\":3}", "{\"3\":1.0,\"1\":2.0,\"3\":3.0}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PropReaderRewrite(c.in), c.out) << c.in;
    }
}

TEST(PropertyReaderTest, MalformedTextFailsWithItsOffset) {
    const struct {
        std::string in;
        // A part of the expected message. Offsets count bytes from 0: the text {"1":1 is 6 bytes
        // long, so the missing brace is reported at byte 6, just past the end.
        const char* message;
    } cases[] = {
        {"", "at byte 0: The document is empty."},
        {"[1]", "malformed JSON: an object expected"},
        {"{\"1\":1", "at byte 6: Missing a comma or '}' after an object member."},
        {"{\"1\":1,}", "at byte 7: Missing a name for object member."},
        {"{\"1\" 1}", "at byte 5: Missing a colon after a name of object member."},
        {"{\"1\":[1,]}", "at byte 8: Invalid value."},
        {"{\"1\":01}", "at byte 6: Missing a comma or '}' after an object member."},
        {"{\"1\":1.}", "at byte 7: Miss fraction part in number."},
        {"{\"1\":1e999}", "at byte 5: Number too big to be stored in double."},
        {"{\"1\":tru}", "at byte 8: Invalid value."},
        {"{\"1\":\"a\x01\"}", "at byte 7: Invalid escape character in string."},
        {"{\"1\":\"\\ud800\"}", "at byte 6: The surrogate pair in string is invalid."},
        {"{\"1\":\"\\udc00\"}", "at byte 6: The surrogate pair in string is invalid."},
        {"{\"1\":\"\\x\"}", "at byte 6: Invalid escape character in string."},
        {"{\"1\":\"\xc0\x80\"}", "at byte 6: Invalid encoding in string."},
        {"{\"1\":\"\xed\xa0\x80\"}", "at byte 6: Invalid encoding in string."},
        {"{\"1\":\"abc", "at byte 9: Missing a closing quotation mark in string."},
        {"{} {}", "at byte 3: The document root must not follow by other values."},
        // The parser stops at a 0 byte: one anywhere is refused, not read as the end.
        {std::string("{\"1\":1}\0", 8), "malformed JSON: a 0 byte in the text"},
        {std::string("{\"1\":1\0}", 8), "malformed JSON: a 0 byte in the text"},
    };
    // The sink has no output to compare; the exception is the result. Reaching the line after the
    // replay means the text was accepted, which is recorded without stopping the remaining cases.
    for (const auto& c : cases) {
        NullKeyValueSerializer sink;
        try {
            ReplayJsonProperties(c.in, sink);
            ADD_FAILURE() << "accepted: " << c.in;
        } catch (const Common::Exception& e) {
            // Searches for the expected part instead of comparing whole messages, so the wording
            // around it may differ.
            EXPECT_NE(std::string(e.GetMessage()).find(c.message), std::string::npos)
                << c.in << " -> " << e.GetMessage();
        }
    }
}

// With 100,000 open arrays a reader that called itself once per level could run out of stack
// before it reported anything. The error has to be an ordinary exception with its own message.
TEST(PropertyReaderTest, DeepNestingIsRefusedWithoutRecursion) {
    std::string deep = "{\"5\":";
    for (int i = 0; i < 100000; ++i) deep += "[";
    for (int i = 0; i < 100000; ++i) deep += "]";
    deep += "}";
    NullKeyValueSerializer sink;
    try {
        ReplayJsonProperties(deep, sink);
        ADD_FAILURE() << "accepted";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("nested too deeply"), std::string::npos) << e.GetMessage();
    }
    std::string ok = "{\"5\":";
    // Counting from 1 gives 2 * kMaxNesting - 1 arrays; the object around them makes the depth
    // exactly 2 * kMaxNesting, which must still be read.
    for (UInt32 i = 1; i < 2 * Limits::kMaxNesting; ++i) ok += "[";
    for (UInt32 i = 1; i < 2 * Limits::kMaxNesting; ++i) ok += "]";
    ok += "}";
    EXPECT_NO_THROW(ReplayJsonProperties(ok, sink));
}

// Random documents read by Python and by the replay must agree member by
// member, order included.
TEST(PropertyReaderTest, AgreesWithPythonOnRandomDocuments) {
    if (!support::HaveTool(support::Python())) KZR_SKIP_MISSING("python3 (python3)");
    // The process id keeps test runs going on at the same time out of each other's files. The
    // directory is emptied first in case an earlier process with the same id left one behind.
    const fs::path dir = fs::temp_directory_path() / ("kzr-propreader-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* kGenerate = R"(
import json, random, sys
random.seed(8613)
def value(depth):
    r = random.random()
    if depth > 5 or r < 0.5:
        return random.choice([None, True, False, random.randint(-2**40, 2**40), random.uniform(-1e6, 1e6),
                              ''.join(random.choice('ab"\\\u00e9\u4e2d\U0001f600\n\t/') for _ in range(random.randint(0, 6)))])
    if r < 0.75:
        return [value(depth + 1) for _ in range(random.randint(0, 4))]
    return {str(random.randint(0, 220)): value(depth + 1) for _ in range(random.randint(0, 5))}
for i in range(200):
    doc = {str(random.randint(0, 220)): value(0) for _ in range(random.randint(0, 8))}
    text = json.dumps(doc, ensure_ascii=random.random() < 0.5, indent=random.choice([None, 1]))
    open(sys.argv[1] + '/in%d.json' % i, 'w', encoding='utf-8').write(text)
)";
    auto gen = support::RunCommand({support::Python(), "-c", kGenerate, dir.string()});
    ASSERT_EQ(gen.status, 0) << gen.output;
    for (int i = 0; i < 200; ++i) {
        std::ifstream in(dir / ("in" + std::to_string(i) + ".json"), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The stream is a temporary, so it's flushed and closed at the end of the statement,
        // before Python opens the file.
        std::ofstream(dir / ("out" + std::to_string(i) + ".json"), std::ios::binary) << PropReaderRewrite(text);
    }
    // The hook keeps each object as a list of pairs instead of a dictionary, so member order
    // counts in the comparison. Python takes 14 and 14.0 as equal, so the change of number form is
    // no difference.
    const char* kCompare = R"(
import json, sys
pairs = lambda p: json.load(open(p, encoding='utf-8'), object_pairs_hook=lambda kv: kv)
bad = [i for i in range(200) if pairs(sys.argv[1] + '/in%d.json' % i) != pairs(sys.argv[1] + '/out%d.json' % i)]
print('differ:', bad[:5]) if bad else print('ok')
)";
    auto cmp = support::RunCommand({support::Python(), "-c", kCompare, dir.string()});
    // The whole output is compared, so a failure prints the numbers of up to five documents that
    // differ.
    EXPECT_EQ(cmp.output, "ok\n");
    fs::remove_all(dir);
}

// Logs every call it takes; nested objects under ids 3, 81 and 92 are
// recorders of their own.
class PropReaderLog : public iSettableProperties {
public:
    // The recorders share one log by reference, so calls to nested objects land between those of
    // their parent in the order they were made. The log must outlive the root and its children.
    PropReaderLog(std::string name, std::vector<std::string>& log) : m_name(std::move(name)), m_log(log) {}

    // An entry reads path.id[index]=value; "r.10[1]='b'" is the second element of the array under
    // id 10 of the root. std::to_string writes six decimals, so 3 appears as 3.000000.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override {
        std::string v;
        switch (value.GetKind()) {
        case PropertyValue::eEmpty: v = "none"; break;
        case PropertyValue::eBool: v = value.AsBool() ? "true" : "false"; break;
        case PropertyValue::eNumber: v = std::to_string(value.AsNumber()); break;
        case PropertyValue::eString: v = "'" + value.AsString().ToString() + "'"; break;
        default: v = "?"; break;
        }
        m_log.push_back(m_name + "." + std::to_string(id) + "[" + std::to_string(index) + "]=" + v);
        return true;
    }
    // Id 121 gets a recorder too. Each call makes a new one, so two objects in one array don't
    // share state. For other ids the null answer makes the reader drop an object, as with "999" in
    // the stream test, while plain values still go to SetProperty.
    iSettableProperties* GetPropertyTarget(UInt16 id) override {
        if (id != 3 && id != 81 && id != 92 && id != 121) return nullptr;
        m_children.push_back(std::make_unique<PropReaderLog>(m_name + "/" + std::to_string(id), m_log));
        // The parent owns the child. The raw pointer stays valid while m_children grows, because
        // the vector moves the unique_ptr and not the recorder.
        return m_children.back().get();
    }
    bool EndProperties() override {
        m_log.push_back(m_name + " end");
        return true;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
    std::vector<std::unique_ptr<PropReaderLog>> m_children;
};

std::vector<std::string> PropReaderRead(const std::string& json) {
    std::vector<std::string> log;
    PropReaderLog root("r", log);
    ReadJsonProperties(json, root, nullptr);
    return log;
}

// The index is the place in the array, counted over objects too: in "92" the 7 stands between two
// objects and gets index 1, while values inside an object start again at 0. A name that isn't
// known, an id too big for 16 bits and the "Resources" member produce no call. Nested objects get
// an end call, but the root doesn't.
TEST(PropertyReaderTest, CallsTheSettersOfTheStream) {
    const std::vector<std::string> log = PropReaderRead(
        "{\"7\": 3, \"22\": true, \"28\": \"Serif\", \"4\": null,"
        " \"92\": [{\"109\": 1.5}, 7, {\"109\": 2}],"
        " \"10\": [\"a\", \"b\"], \"3\": {\"34\": 12, \"5\": [1]}, \"999\": {\"1\": 1},"
        " \"Unknown\": 1, \"70000\": 2, \"Resources\": {}}");
    const std::vector<std::string> expected = {
        "r.7[0]=3.000000", "r.22[0]=true", "r.28[0]='Serif'", "r.4[0]=none",
        "r/92.109[0]=1.500000", "r/92 end", "r.92[1]=7.000000", "r/92.109[0]=2.000000", "r/92 end",
        "r.10[0]='a'", "r.10[1]='b'", "r/3.34[0]=12.000000", "r/3.5[0]=1.000000", "r/3 end",
    };
    EXPECT_EQ(log, expected);
}

TEST(PropertyReaderTest, ReferencesReadTheirResourceInPlace) {
    // As a tree serializer writes it: named objects once, referenced by id.
    JsonSerializer json(false, false, true);
    TreeSerializer tree(json);
    tree.PutDoubleAtIndex(7, 1);
    for (int i = 0; i < 2; ++i) {
        tree.BeginNamedObjectAtIndex("TStyle", 3);
        tree.PutDoubleAtIndex(34, 9);
        tree.BeginNamedObjectAtIndex("Borders", 81);
        tree.PutDoubleAtIndex(17, 255);
        tree.EndNamedObject();
        tree.EndNamedObject();
    }
    tree.Finish();
    const std::string text = json.GetJsonText().ToString();
    // Makes sure the text really holds a reference. Had the writer put both objects in full, the
    // comparison below would pass without testing the lookup.
    ASSERT_NE(text.find("\"Style\":\"TStyle1\""), std::string::npos) << text;
    // Both uses of the style expand in full, including the borders inside it, so the receiver
    // can't tell a reference from an object written in place.
    const std::vector<std::string> expected = {
        "r.7[0]=1.000000", "r/3.34[0]=9.000000", "r/3/81.17[0]=255.000000", "r/3/81 end", "r/3 end",
        "r/3.34[0]=9.000000", "r/3/81.17[0]=255.000000", "r/3/81 end", "r/3 end",
    };
    EXPECT_EQ(PropReaderRead(text), expected);
    // An unknown id is a plain text; a numeric key never refers.
    EXPECT_EQ(PropReaderRead("{\"Style\": \"TStyle9\", \"3\": \"TStyle1\", \"Resources\": {\"TStyle1\": {}}}"),
              (std::vector<std::string>{"r.3[0]='TStyle9'", "r.3[0]='TStyle1'"}));
}

// The first text closes the loop in one step, the second through S1, S2 and S1 again. Following
// either would never end, so the reader must throw. A resource counts as a loop only while it's
// still being expanded: the last check uses S1 twice in a row and gets a value and an end for
// each, 4 entries.
TEST(PropertyReaderTest, ResourcesThatReferToThemselvesFail) {
    for (const char* text : {
             "{\"Style\": \"S1\", \"Resources\": {\"S1\": {\"Style\": \"S1\"}}}",
             "{\"Style\": \"S1\", \"Resources\": {\"S1\": {\"Style\": \"S2\"}, \"S2\": {\"Style\": \"S1\"}}}",
         }) {
        try {
            PropReaderRead(text);
            ADD_FAILURE() << "accepted " << text;
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find("refers to itself"), std::string::npos) << e.GetMessage();
        }
    }
    // The same resource twice side by side is fine.
    EXPECT_EQ(PropReaderRead("{\"Style\": \"S1\", \"Borders\": \"S1\", \"Resources\": {\"S1\": {\"1\": 2}}}").size(), 4u);
}

TEST(PropertyReaderTest, SharedResourcesCannotMultiplyTheStream) {
    // One resource of 2,000 values referred to by 1,000 objects: two
    // million values from a text of some 30 KB.
    std::string resource, body;
    // Repeated keys are kept, so 2,000 members can share the id 17. At 7 bytes each they take
    // about 14 KB, and the 1,000 references of 16 bytes add about 16 KB.
    for (int i = 0; i < 2000; ++i) resource += std::string(i ? "," : "") + "\"17\":1";
    for (int i = 0; i < 1000; ++i) body += std::string(i ? "," : "") + "{\"Borders\":\"R\"}";
    const std::string text = "{\"92\":[" + body + "],\"Resources\":{\"R\":{" + resource + "}}}";
    try {
        std::vector<std::string> log;
        PropReaderLog root("r", log);
        // Every element of 92 is an object of its own that takes 81.
        ReadJsonProperties(text, root, nullptr);
        ADD_FAILURE() << "read " << log.size() << " calls";
    } catch (const Common::Exception& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("resources expand"), std::string::npos) << e.GetMessage();
    }
    // A few references stay well within.
    EXPECT_EQ(PropReaderRead("{\"92\":[{\"Borders\":\"R\"},{\"Borders\":\"R\"}],\"Resources\":{\"R\":{" + resource + "}}}").size(),
              2u * 2000 + 2 * 2 /* the two border ends and the two list ends */);
}

// PropReaderRead passes null as the last argument. The empty log shows that neither the value 8
// nor an end call reached the recorder.
TEST(PropertyReaderTest, ChildrenNeedANodeAndATypeFirst) {
    // Without a node, children are passed over.
    EXPECT_TRUE(PropReaderRead("{\"5\": [{\"1\": 8}]}").empty());
}

}  // namespace
}  // namespace kzr::Layout
