// Flow documents through their property streams: each settable kind, and
// random text styles, read from JSON, written with flags 0 and 1, read back
// and written again. The second writing must be the first byte for byte,
// what was set must be in it, and styles read back must have the same
// values as the ones first read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "Layout/Model/FlowDocumentProperties.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/iContentNode.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Style/iTextStyle.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::Layout {
namespace {

// One section holding `content` (the children array's members).
std::string RoundTripDoc(const std::string& content, const std::string& section_extra = "") {
    return "{\"1\": 8, \"5\": [{\"1\": 23" + section_extra + ", \"5\": [" + content + "]}]}";
}

struct RoundTripResult {
    std::string first;
    std::string second;
};

RoundTripResult RoundTrip(const std::string& json, UInt32 flags) {
    SimpleFlowDocument a;
    ReadFlowDocument(json, a);
    RoundTripResult r;
    r.first = WriteFlowDocument(a, flags);
    SimpleFlowDocument b;
    ReadFlowDocument(r.first, b);
    r.second = WriteFlowDocument(b, flags);
    return r;
}

struct KindCase {
    const char* kind;
    std::string json;
    // Compact fragments the first writing must hold (white space removed).
    std::vector<std::string> holds;
};

std::string RoundTripCompact(std::string text) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) in_string = !in_string;
        if (!in_string && (c == ' ' || c == '\n' || c == '\t')) continue;
        out += c;
    }
    return out;
}

std::vector<KindCase> RoundTripKinds() {
    return {
        {"group", RoundTripDoc("{\"1\": 8, \"161\": 3, \"159\": 0, \"143\": 2, \"163\": 120, \"164\": true}"),
         {"\"161\":3", "\"143\":2", "\"163\":120", "\"164\":true"}},
        {"box", RoundTripDoc("{\"1\": 12, \"35\": {\"11\": 40, \"13\": 4000}, \"40\": {\"12\": 8}, \"74\": 2, \"79\": 3}"),
         {"\"74\":2", "\"79\":3", "\"13\":4000"}},
        {"nested groups and boxes",
         RoundTripDoc("{\"1\": 8, \"5\": [{\"1\": 12, \"5\": [{\"1\": 8, \"143\": 3}]}, {\"1\": 12, \"75\": 2}]}"),
         {"\"143\":3", "\"75\":2"}},
        {"paragraph with runs",
         RoundTripDoc("{\"1\": 14, \"122\": 17, \"5\": [{\"1\": 7, \"4\": \"Hello \"}, {\"1\": 7, \"4\": \"w\\u00f6rld\","
                      " \"3\": {\"22\": true, \"34\": 480, \"23\": 4294901760}}]}"),
         {"\"4\":\"Hello \"", "\"122\":17", "\"22\":true"}},
        {"hyperlink run and signal",
         RoundTripDoc("{\"1\": 14, \"5\": [{\"1\": 7, \"4\": \"see\", \"3\": {\"31\": true}, \"6\": \"https://a.example/x\"},"
                      " {\"1\": 39, \"120\": 3}, {\"1\": 7, \"4\": \"plain\"}]}"),
         {"\"6\":\"https://a.example/x\"", "\"4\":\"see\"", "\"31\":true", "\"1\":39", "\"4\":\"plain\""}},
        {"borders and structure properties",
         RoundTripDoc("{\"1\": 12, \"81\": {\"17\": 4278190335}, \"NestedStructProps\": {\"NestedStructProps\":"
                      " [{\"122\": 5, \"123\": \"Figure\"}, {\"122\": 6}]}},"
                      " {\"1\": 8, \"81\": {\"17\": 4278190335}}, {\"1\": 8, \"81\": {\"17\": 255}}"),
         {"\"Borders\":\"Borders1\"", "\"Borders\":\"Borders2\"", "\"Borders1\":{\"17\":4278190335}",
          "\"122\":5,\"123\":\"Figure\"", "\"122\":6"}},
        {"floating box", RoundTripDoc("{\"1\": 28, \"5\": [{\"1\": 8}]}"), {"\"1\":28", "\"1\":8"}},
        {"fixed content", RoundTripDoc("{\"1\": 24, \"186\": {\"11\": 40, \"14\": 8}, \"123\": \"logo\"}"),
         {"\"1\":24", "\"186\":{\"11\":40"}},
        {"reference", RoundTripDoc("{\"1\": 38}"), {"\"1\":38"}},
        {"content stream", RoundTripDoc("{\"1\": 11, \"5\": [{\"1\": 8, \"143\": 4}]}"), {"\"1\":11", "\"143\":4"}},
        {"image", RoundTripDoc("{\"1\": 19, \"36\": 100, \"37\": 50}"), {"\"1\":19"}},
        {"headers and footers",
         RoundTripDoc("", ", \"175\": {\"5\": [{\"1\": 14, \"5\": [{\"1\": 7, \"4\": \"head\"}]}]},"
                          " \"180\": {\"5\": [{\"1\": 12, \"74\": 3}]}"),
         {"\"HeaderFirstPage\":\"Header1\"", "\"FooterEvenPage\":\"Footer1\"", "\"4\":\"head\"", "\"74\":3"}},
        {"section settings", RoundTripDoc("", ", \"189\": 24480, \"190\": 31680"), {}},
        {"node flags", RoundTripDoc("{\"1\": 8, \"7\": 8}"), {"\"7\":8"}},
        // Children read from a stream are owned, whatever its flags say, so
        // they go with their parent (the leak check sees the image's values);
        // reading the children leaves no change mark the stream did not have.
        {"ownership flag", RoundTripDoc("{\"1\": 8, \"7\": 72, \"5\": [{\"1\": 19, \"67\": 752}]}"), {"\"7\":8"}},
        // Flags given before the properties that mark the content changed,
        // or none at all, read back as given: the first writing is stable.
        {"change mark", RoundTripDoc("{\"1\": 14, \"5\": [{\"1\": 7, \"4\": \"x\", \"7\": 0}], \"7\": 0}"), {"\"4\":\"x\""}},
        {"group placed at the start", RoundTripDoc("{\"1\": 8, \"162\": 1}"), {"\"162\":1"}},
        {"change mark kept", RoundTripDoc("{\"1\": 14, \"7\": 32, \"5\": [{\"1\": 7, \"4\": \"x\"}]}"), {"\"7\":32"}},
        // Headers and footers keep the change mark their stream gives, as
        // children do, whatever came before the flags.
        {"header change mark", RoundTripDoc("", ", \"175\": {\"5\": [{\"1\": 14}], \"7\": 0}"),
         {"\"Header1\":{\"5\":[{\"1\":14}]}"}},
        {"header change mark kept", RoundTripDoc("", ", \"175\": {\"7\": 32, \"5\": [{\"1\": 14}]}"), {"\"7\":32"}},
        // An unnamed base is written as a resource the base list names: it
        // is read back from there, not looked up as a style name.
        {"unnamed base style",
         RoundTripDoc("{\"1\": 14, \"3\": {\"10\": [{\"72\": 2}]}}, {\"1\": 14, \"3\": {\"72\": 3}}"),
         {"\"10\":[\"PStyle1\"]", "\"PStyle1\":{\"72\":2}", "\"72\":3"}},
    };
}

TEST(FlowRoundTripTest, EveryKindWritesWhatItReadTwiceTheSame) {
    for (const KindCase& c : RoundTripKinds()) {
        for (UInt32 flags : {0u, 1u}) {
            RoundTripResult r;
            try {
                r = RoundTrip(c.json, flags);
            } catch (const Common::Exception& e) {
                ADD_FAILURE() << c.kind << " flags " << flags << ": " << e.GetMessage();
                continue;
            }
            EXPECT_EQ(r.first, r.second) << c.kind << " flags " << flags;
            const std::string compact = RoundTripCompact(r.first);
            for (const std::string& fragment : c.holds) {
                EXPECT_NE(compact.find(RoundTripCompact(fragment)), std::string::npos)
                    << c.kind << " flags " << flags << " lost " << fragment << "\n" << r.first;
            }
        }
    }
}

// A random text style as properties: flags, sizes, colours, a face.
std::string RoundTripRandomStyle(std::mt19937& rng) {
    static const char* const kFaces[] = {"Arial", "Times New Roman", "Noto Sans CJK", "\\u00c9l\\u00e9gance", "Mono"};
    std::string s = "{";
    bool first = true;
    auto add = [&](int id, const std::string& value) {
        if (!first) s += ", ";
        first = false;
        s += "\"" + std::to_string(id) + "\": " + value;
    };
    std::uniform_int_distribution<int> coin(0, 1);
    for (int id : {21, 22, 27, 31, 41, 43, 44, 47, 48, 54, 55, 58}) {
        if (coin(rng)) add(id, coin(rng) ? "true" : "false");
    }
    if (coin(rng)) add(34, std::to_string(std::uniform_int_distribution<int>(40, 4000)(rng)));
    if (coin(rng)) add(23, std::to_string(std::uniform_int_distribution<UInt32>(0, 0xFFFFFFFFu)(rng)));
    if (coin(rng)) add(52, std::to_string(std::uniform_int_distribution<UInt32>(0, 0xFFFFFFFFu)(rng)));
    if (coin(rng)) add(53, std::to_string(std::uniform_int_distribution<int>(0, 6)(rng)));
    if (coin(rng)) add(42, std::to_string(std::uniform_int_distribution<int>(-400, 400)(rng)));
    if (coin(rng)) add(57, std::to_string(std::uniform_int_distribution<int>(10, 300)(rng)));
    if (coin(rng)) add(28, std::string("\"") + kFaces[std::uniform_int_distribution<int>(0, 4)(rng)] + "\"");
    if (coin(rng)) add(32, coin(rng) ? "\"de-DE\"" : "\"fr-FR\"");
    return s + "}";
}

const iTextStyle* RoundTripFirstRunStyle(SimpleFlowDocument& doc) {
    const iContentNode* section = AsNode(doc.RootNode().FirstChild());
    const iContentNode* paragraph = section ? AsNode(section->FirstChild()) : nullptr;
    const iContentElement* run = paragraph ? paragraph->FirstChild() : nullptr;
    return run ? run->GetTextStyle() : nullptr;
}

TEST(FlowRoundTripTest, RandomTextStylesKeepTheirValues) {
    std::mt19937 rng(22203);
    UInt32 compared = 0;
    for (int i = 0; i < 500; ++i) {
        const std::string style = RoundTripRandomStyle(rng);
        const std::string json = RoundTripDoc("{\"1\": 14, \"5\": [{\"1\": 7, \"4\": \"x\", \"3\": " + style + "}]}");
        for (UInt32 flags : {0u, 1u}) {
            SimpleFlowDocument a;
            ReadFlowDocument(json, a);
            const std::string first = WriteFlowDocument(a, flags);
            SimpleFlowDocument b;
            ReadFlowDocument(first, b);
            ASSERT_EQ(WriteFlowDocument(b, flags), first) << style << " flags " << flags;
            const iTextStyle* sa = RoundTripFirstRunStyle(a);
            const iTextStyle* sb = RoundTripFirstRunStyle(b);
            ASSERT_TRUE(sa && sb) << style;
            EXPECT_TRUE(sa->SameValues(*sb) && sb->SameValues(*sa)) << style << " flags " << flags << "\n" << first;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 1000u);
}

TEST(FlowRoundTripTest, BadDocumentsFailWithOneMessage) {
    const struct {
        std::string json;
        const char* message;
    } cases[] = {
        {"{\"1\": 12}", "the document's root must be of type 8"},
        {RoundTripDoc("{\"1\": 99}"), "unknown type 99"},
        {RoundTripDoc("{\"1\": 8.5}"), "unknown type 8.5"},
        {RoundTripDoc("{\"143\": 2, \"1\": 8}"), "\"Type\" does not come first"},
        {RoundTripDoc("{}"), "without its \"Type\""},
        {"{\"5\": [", "malformed JSON"},
        // New children go into a content stream that comes first (or the
        // group heading one): written after it, they could not be read back
        // under the parent they were written in.
        {RoundTripDoc("{\"1\": 11, \"5\": [{\"1\": 8}, {\"1\": 14}]}"), "behind a content stream"},
        {RoundTripDoc("{\"1\": 8, \"5\": [{\"1\": 11}, {\"1\": 12}]}"), "behind a content stream"},
        {RoundTripDoc("{\"1\": 8, \"5\": [{\"1\": 11}, {\"1\": 14, \"5\": [{\"1\": 7, \"4\": \"x\"}]}]}"),
         "behind a content stream"},
        // A header or footer given again would replace the first one read,
        // whose content streams had already been numbered.
        {RoundTripDoc("", ", \"180\": {\"5\": [{\"1\": 11}]}, \"180\": {\"5\": [{\"1\": 11}]}"),
         "FooterEvenPage given twice"},
        {RoundTripDoc("", ", \"175\": {}, \"HeaderFirstPage\": {}"), "HeaderFirstPage given twice"},
        // Their content streams are numbered in reading order: out of the
        // written order, the next reading would number them differently.
        {RoundTripDoc("", ", \"180\": {\"5\": [{\"1\": 11}]}, \"176\": {\"5\": [{\"1\": 11}]}"),
         "HeaderOddPage after its FooterEvenPage"},
        {"{\"1\": 8, \"5\": [{\"1\": 23, \"5\": [{\"1\": 11}], \"175\": {\"5\": [{\"1\": 11}]}}]}",
         "HeaderFirstPage after its content"},
    };
    for (const auto& c : cases) {
        SimpleFlowDocument doc;
        try {
            ReadFlowDocument(c.json, doc);
            ADD_FAILURE() << "accepted " << c.json;
        } catch (const Common::Exception& e) {
            EXPECT_NE(std::string(e.GetMessage()).find(c.message), std::string::npos) << c.json << ": " << e.GetMessage();
        }
    }
}

// 1,000 random documents (Python makes them): each read, then written once
// through the tree serializer (shared named objects) and once inlined.
// Python expands the references of the first and finds the second.
TEST(FlowRoundTripTest, StoredAndInlinedDocumentsAgree) {
    if (!support::HaveTool(support::Python())) KZR_SKIP_MISSING("python3 (python3)");
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("kzr-flowtrees-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* kGenerate = R"(
import json, random, sys
random.seed(22203)
KINDS = [8, 12, 14, 28, 24, 38]
def node(depth, kind):
    d = {"1": kind}
    for _ in range(random.randint(0, 3)):
        d[str(random.choice([74, 75, 143, 161, 163, 186, 122]))] = random.randint(0, 4)
    if random.random() < 0.4: d["81"] = {"17": random.choice([255, 4278190335, 16711680])}
    if random.random() < 0.2: d["NestedStructProps"] = {"NestedStructProps": [{"122": random.randint(1, 3)}]}
    if kind == 14:
        d["5"] = [{"1": 7, "4": random.choice(["a", "b c"]), "3": {"22": random.random() < 0.5, "34": random.choice([200, 480])}}
                  for _ in range(random.randint(0, 3))]
    elif depth < 4:
        d["5"] = [node(depth + 1, random.choice(KINDS)) for _ in range(random.randint(0, 3))]
    return d
for i in range(1000):
    doc = {"1": 8, "5": [{"1": 23, "5": [node(0, random.choice(KINDS)) for _ in range(random.randint(1, 3))]}]}
    open(sys.argv[1] + '/doc%d.json' % i, 'w').write(json.dumps(doc))
)";
    const auto gen = support::RunCommand({support::Python(), "-c", kGenerate, dir.string()});
    ASSERT_EQ(gen.status, 0) << gen.output;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = std::to_string(i) + ".json";
        std::ifstream in(dir / ("doc" + name), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SimpleFlowDocument doc;
        ReadFlowDocument(text, doc);
        std::ofstream(dir / ("stored" + name)) << WriteFlowDocument(doc, 0);
        JsonSerializer json(false, false, true);
        InliningTreeSerializer inlined(json);
        inlined.PutInt32AtIndex(1, 8);
        doc.RootNode().WriteProperties(inlined, 0);
        std::ofstream(dir / ("inlined" + name)) << json.GetJsonText().ToString();
    }
    const char* kCompare = R"(
import json, sys
by_id = {'Borders': '81', 'Style': '3'}
def load(p): return json.load(open(p, encoding='utf-8'), object_pairs_hook=lambda kv: kv)
def expand(v, res):
    if isinstance(v, list) and v and all(isinstance(e, tuple) for e in v):
        return [(by_id.get(k, k), expand(res[x], res)) if isinstance(x, str) and x in res else (k, expand(x, res)) for k, x in v]
    if isinstance(v, list):
        return [expand(e, res) for e in v]
    return v
bad, shared = [], 0
for i in range(1000):
    stored = load(sys.argv[1] + '/stored%d.json' % i)
    res = dict(next((v for k, v in stored if k == 'Resources'), []))
    refs = json.dumps([v for k, v in stored if k != 'Resources']).count('"Borders')
    if refs > len([k for k in res if k.startswith('Borders')]): shared += 1
    if expand([(k, v) for k, v in stored if k != 'Resources'], res) != load(sys.argv[1] + '/inlined%d.json' % i):
        bad.append(i)
print('differ:', bad[:5]) if bad else print('ok', shared > 100)
)";
    const auto cmp = support::RunCommand({support::Python(), "-c", kCompare, dir.string()});
    EXPECT_EQ(cmp.output, "ok True\n");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace kzr::Layout
