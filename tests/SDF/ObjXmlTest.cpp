// The XML form of objects: elements and attribute order per kind, the ASCII
// test of strings, dictionaries of the trailer and without owner, references
// and their cycles, the nesting bound, and well-formed output for random
// trees of any bytes (checked by Python's XML parser).
#include "SDF/ObjXml.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "Filters/XmlWriter.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"
#include "SDF/WalkGuard.h"
#include "Support/ExceptionText.h"
#include "Support/Command.h"
#include "Support/ScratchDir.h"
#include "Support/Missing.h"

namespace kzr::SDF {
namespace {

using Filters::testing::StringSink;

// Members are built in the order they are declared, and each later one takes the one before it:
// the writer needs the sink, the XML writer needs the writer. Reordering them would hand over an
// object that is not constructed yet.
struct XmlDoc {
    StringSink sink{64};
    Filters::FilterWriter out{&sink};
    XmlWriter xml{out, true, false};
    // Flushes before reading the sink, so that bytes the writer still holds are part of the text
    // returned.
    std::string Text() {
        out.Flush();
        return sink.m_out;
    }
};

// Writes one object into a document of its own. WriteXML must hand the set back empty: a container
// is in it only while its own content is being written, which is what lets the same target be
// written a second time beside itself. Exceptions pass through to the caller, so a test can wrap
// this call in MessageOf.
std::string Xml(const Obj& obj, const char* key = nullptr) {
    XmlDoc d;
    ObjSet written;
    obj.WriteXML(d.xml, key, written);
    EXPECT_TRUE(written.empty());
    return d.Text();
}

using support::MessageOf;

struct ScalarCase {
    const char* what;
    // A factory rather than an object, so that each test run builds and owns its own object and
    // the static table holds none.
    std::function<Obj*()> make;
    const char* key;
    const char* xml;
};

// Numbers within 32 bits that are whole, or only a rounding error away from it, are written as
// INT: 1 + 2^-52 gives 1 and -0.0 gives 0. 4294967296 does not fit and becomes FIXED with six
// decimals. Hex strings show the text as UTF-8, so U+00E9 U+20AC gives C3A9 E282AC, and the lone
// surrogate D800 becomes the replacement character EFBFBD before 41.
const ScalarCase kScalarCases[] = {
    {"true under a key: VAL then KEY", [] { return new Bool(true); }, "Open", "<BOOL VAL=\"true\" KEY=\"Open\" />"},
    {"false", [] { return new Bool(false); }, nullptr, "<BOOL VAL=\"false\" />"},
    {"null", [] { return new Null(); }, "K", "<NULL KEY=\"K\" />"},
    {"integer", [] { return new Number(3); }, nullptr, "<INT VAL=\"3\" />"},
    {"real", [] { return new Number(3.5); }, nullptr, "<FIXED VAL=\"3.500000\" />"},
    {"negative zero", [] { return new Number(-0.0); }, nullptr, "<INT VAL=\"0\" />"},
    {"one unit off an integer", [] { return new Number(1 + std::ldexp(1.0, -52)); }, nullptr, "<INT VAL=\"1\" />"},
    {"negative real", [] { return new Number(-2.25); }, nullptr, "<FIXED VAL=\"-2.250000\" />"},
    {"largest integer", [] { return new Number(2147483647.0); }, nullptr, "<INT VAL=\"2147483647\" />"},
    {"smallest integer", [] { return new Number(-2147483648.0); }, nullptr, "<INT VAL=\"-2147483648\" />"},
    {"beyond 32 bits", [] { return new Number(4294967296.0); }, nullptr, "<FIXED VAL=\"4294967296.000000\" />"},
    {"name", [] { return new Name("Type"); }, "S", "<NAME VAL=\"Type\" KEY=\"S\" />"},
    {"name to escape", [] { return new Name("a<&\"b"); }, nullptr, "<NAME VAL=\"a&lt;&amp;&quot;b\" />"},
    {"plain string", [] { return new Str("hello world"); }, "T", "<STRING ENCODING=\"ASCII\" KEY=\"T\">hello world</STRING>"},
    {"string failing the ASCII test", [] { return new Str("a<b"); }, nullptr, "<STRING ENCODING=\"HEX\">613C62</STRING>"},
    {"empty string", [] { return new Str(""); }, nullptr, "<STRING ENCODING=\"ASCII\"></STRING>"},
    {"UTF-16 text as UTF-8 hex", [] { return new Str(UString(StringRef("\xC3\xA9\xE2\x82\xAC"))); }, nullptr,
     "<STRING ENCODING=\"HEX\">C3A9E282AC</STRING>"},
    {"lone surrogate", [] { return new Str(reinterpret_cast<const UInt8*>("\xFE\xFF\xD8\x00\x00\x41"), 6); }, nullptr,
     "<STRING ENCODING=\"HEX\">EFBFBD41</STRING>"},
    {"empty array", [] { return new Array(); }, "A", "<ARRAY KEY=\"A\" />"},
    {"array", [] {
         // Nobody but the outer array holds the three elements. They carry no KEY, since only
         // dictionary entries and the top call have one, and the empty inner array closes itself.
         auto* a = new Array();
         a->PushBack(new Number(1));
         a->PushBack(new Array());
         a->PushBack(new Name("N"));
         return a;
     }, nullptr, "<ARRAY><INT VAL=\"1\" /><ARRAY /><NAME VAL=\"N\" /></ARRAY>"},
};

class ObjXmlScalars : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ObjXmlScalars, ElementAndAttributes) {
    const ScalarCase& c = GetParam();
    std::unique_ptr<Obj> obj(c.make());
    EXPECT_EQ(Xml(*obj, c.key), c.xml) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Kinds, ObjXmlScalars, ::testing::ValuesIn(kScalarCases));

// Checks the test byte by byte and then by length, because a string of harmless characters is
// still refused once it is too long.
TEST(ObjXml, AsciiTestOfStrings) {
    EXPECT_TRUE(PassesXmlAsciiTest(StringRef("\t\r\n !#$%'();=?~")));
    // The counter is an int, so that it can reach 256 and end the loop. Each byte is passed with
    // length 1, which lets the zero byte be tested like the others.
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        // Tab, LF, CR and 0x20 to 0x7E pass, apart from the double quote and the three markup
        // characters. So 39, the apostrophe, passes, while 38, the ampersand, and 127 fail.
        const bool ok = c == 9 || c == 10 || c == 13 || (c >= 0x20 && c <= 0x7E && c != '"' && c != '&' &&
                                                         c != '<' && c != '>');
        EXPECT_EQ(PassesXmlAsciiTest(StringRef(&byte, 1)), ok) << c;
    }
    // The bound lies between these two lengths: 4095 plain bytes pass and 4096 do not.
    EXPECT_TRUE(PassesXmlAsciiTest(StringRef(std::string(4095, 'a'))));
    EXPECT_FALSE(PassesXmlAsciiTest(StringRef(std::string(4096, 'a'))));
    Str long_text(std::string(4096, 'a').c_str());
    // The opening tag takes 23 characters, so 31 leaves the first 8 hex digits, which are four
    // times the letter a (61).
    EXPECT_EQ(Xml(long_text).substr(0, 31), "<STRING ENCODING=\"HEX\">61616161");
}

TEST(ObjXml, DataElementsAndLineEndings) {
    XmlDoc d;
    d.xml.StartElement("S");
    // Attributes wait for the next element that is started. S has already been started, so this
    // KEY lands on the first DATA element, as the expected text shows.
    d.xml.AddAttribute("KEY", "k");
    WriteXmlDataElement(d.xml, "DATA", StringRef("abc"), true, XmlDataEncoding::e_decide);
    // Neither byte could be written as ASCII. The reader works through the filter on this buffer,
    // so all three stay in scope until the element is written.
    const unsigned char raw[] = {0x00, 0xFF};
    Filters::ExtBufInputFilter source(raw, sizeof raw);
    Filters::FilterReader reader(&source);
    WriteXmlDataElement(d.xml, "DATA", reader, true, XmlDataEncoding::e_hex);

    // Two names give head and tail in array order. The call comes before StartElement, because it
    // only queues attributes for the element that follows.
    Array ends;
    ends.PushBack(new Name("Circle"));
    ends.PushBack(new Name("OpenArrow"));
    WriteLineEndingAttributes(d.xml, ends);
    d.xml.StartElement("A");
    d.xml.EndElement();
    WriteLineEndingAttributes(d.xml, Name("Square"));
    d.xml.StartElement("B");
    d.xml.EndElement();
    // An array of one name writes nothing, unlike the bare name Square above, which gives a head.
    // Element C is there to show it: anything queued by this array or by the empty one would
    // appear on it.
    Array one;
    one.PushBack(new Name("Circle"));
    WriteLineEndingAttributes(d.xml, one);
    WriteLineEndingAttributes(d.xml, Array());
    d.xml.StartElement("C");
    d.xml.EndElement();
    d.xml.EndElement();
    EXPECT_EQ(d.Text(),
              "<S><DATA ENCODING=\"ASCII\" MODE=\"FILTERED\" KEY=\"k\">abc</DATA>"
              "<DATA ENCODING=\"HEX\" MODE=\"RAW\">00FF</DATA>"
              "<A head=\"Circle\" tail=\"OpenArrow\" /><B head=\"Square\" /><C /></S>");
    // A number is neither a name nor an array and is refused with an exception. This runs after
    // the text was compared, so it cannot disturb the expected output.
    EXPECT_NE(MessageOf([&] { WriteLineEndingAttributes(d.xml, Number(1)); }), "");
}

TEST(ObjXml, DictionariesNeedAnOwnerOtherThanTheTrailer) {
    // A dictionary's writer asks for the object number, which a dictionary outside any document
    // cannot answer, so the exception reaches the caller.
    Dict loose;
    loose.Put(Name("A"), new Number(1));
    EXPECT_EQ(MessageOf([&] { Xml(loose); }), "GetObjNum() can't be invoked on Obj of this type.");

    SDFDoc doc;
    Indirect* entry = SDFDoc::CreateIndirectDict(doc);
    // The keys go in as B, A, C and come out as A, B, C, since the output follows the dictionary's
    // key order and not the order of insertion. The nested dictionary under A is direct, but finds
    // its number through its owner. The null entry is written too.
    entry->Put(Name("B"), new Str("x"));
    entry->Put(Name("A"), new Dict());
    entry->Put(Name("C"), new Null());
    EXPECT_EQ(Xml(*entry, "Root"),
              "<DICT KEY=\"Root\"><DICT KEY=\"A\" /><STRING ENCODING=\"ASCII\" KEY=\"B\">x</STRING>"
              "<NULL KEY=\"C\" /></DICT>");
    // The trailer (object 0) and everything in it write nothing, and no KEY
    // is left queued for the next element.
    Obj* trailer = doc.GetImpl()->GetObj(0)->Resolve(true);
    // Fatal check, since the lines below write through this pointer.
    ASSERT_TRUE(trailer && trailer->IsDict());
    XmlDoc d;
    ObjSet written;
    trailer->WriteXML(d.xml, "Lost", written);
    d.xml.StartElement("E");
    d.xml.EndElement();
    EXPECT_EQ(d.Text(), "<E />");
}

TEST(ObjXml, ReferencesWriteTheirTargetAndStopAtCycles) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* a = SDFDoc::CreateIndirectArray(doc);
    Indirect* b = SDFDoc::CreateIndirectDict(doc);
    // The walk from a enters b, meets a again under Back and writes nothing for it, then writes N.
    // The KEY of the skipped Back entry must not slip onto the INT element, so the expected text
    // has KEY="N" alone.
    a->PushBack(b);
    a->PushBack(b);  // not on the same path: written again
    b->Put(Name("Back"), a);
    b->Put(Name("N"), new Number(2));
    EXPECT_EQ(Xml(*a),
              "<ARRAY><DICT><INT VAL=\"2\" KEY=\"N\" /></DICT><DICT><INT VAL=\"2\" KEY=\"N\" /></DICT></ARRAY>");

    // A free entry writes nothing.
    Indirect* free_entry = impl.AddObj(new Number(5));
    free_entry->SetEntryType(Indirect::e_free);
    // Not even the KEY given here may show up as output.
    EXPECT_EQ(Xml(*free_entry, "K"), "");
}

// A chain of references longer than the nesting bound fails cleanly instead
// of exhausting the stack, and leaves the set of containers empty.
TEST(ObjXml, LongReferenceChainsStopAtTheNestingBound) {
    SDFDoc doc;
    std::vector<Indirect*> chain;
    // Each array holds the next one and the last is empty, so a walk from entry 0 would have to go
    // 1500 levels deep.
    for (int i = 0; i < 1500; ++i) chain.push_back(SDFDoc::CreateIndirectArray(doc));
    for (int i = 0; i + 1 < 1500; ++i) chain[i]->PushBack(chain[i + 1]);
    XmlDoc d;
    ObjSet written;
    // Calls WriteXML directly instead of through Xml, because the set has to be looked at after
    // the exception.
    EXPECT_EQ(MessageOf([&] { chain[0]->WriteXML(d.xml, nullptr, written); }), "Exceeds maximum nesting level");
    EXPECT_TRUE(written.empty());
    // The depth is asked of the class and not of one walk, so a level left behind by the exception
    // would shorten the walks that follow, such as the one below.
    EXPECT_EQ(WalkGuard::Depth(), 0u);
    // Within the bound the chain is written.
    XmlDoc short_doc;
    // Entries 800 to 1499 make 700 levels. A fresh document is used because the failed walk left
    // open elements in the first one. The innermost array is empty and gives the text searched
    // for.
    chain[800]->WriteXML(short_doc.xml, nullptr, written);
    EXPECT_NE(short_doc.Text().find("<ARRAY />"), std::string::npos);
}

// Python's expat-based parser reads the document; prints "ok" and the number
// of elements, or the parse error.
const char kParseScript[] = R"PY(
import sys, xml.etree.ElementTree as ET
try:
    root = ET.parse(sys.argv[1]).getroot()
except ET.ParseError as e:
    print("ERROR", e)
    sys.exit(0)
print("ok", sum(1 for _ in root.iter()))
)PY";

// The directory object stays in scope until the command has returned, since Python reads both
// files from it. The script exits with 0 on a parse error too and prints the reason, so a failed
// assertion can show it.
std::string ParseWithPython(const std::string& document) {
    support::ScratchDir dir("kzr-objxml");
    const std::string path = dir.Write("document.xml", document);
    const std::string script = dir.Write("parse.py", kParseScript);
    return support::RunCommand({support::Python(), script, path}, support::ErrorOutput::e_discard).output;
}

// Random trees of every kind, with names, keys and strings of any bytes and
// references between entries (cycles included): the output always parses.
TEST(ObjXml, RandomTreesOfAnyBytesGiveWellFormedXml) {
    if (support::RunCommand({support::Python(), "-c", "pass"}).status != 0) KZR_SKIP_MISSING("python3");
    // A fixed seed lets the same build repeat its trees. Another compiler may build different
    // ones, since the order in which a call's arguments draw from the generator is not specified.
    std::mt19937 rng(2108);
    SDFDoc doc;
    std::vector<Indirect*> entries;
    // All entries exist before any is filled, so a reference can point at a later entry or at the
    // entry that holds it.
    for (int i = 0; i < 40; ++i) {
        entries.push_back(rng() % 2 ? SDFDoc::CreateIndirectDict(doc) : SDFDoc::CreateIndirectArray(doc));
    }
    // The length is 0 to max - 1, so max must not be 0.
    auto bytes = [&](std::size_t max) {
        std::string s(rng() % max, '\0');
        for (char& c : s) c = static_cast<char>(rng() % 256);
        return s;
    };
    auto name_bytes = [&] {
        std::string s = bytes(12);
        for (char& c : s) {
            if (c == 0) c = 'z';  // names end at a zero byte
        }
        return s;
    };
    // Below depth 4 only the six kinds without content are drawn, which ends the recursion:
    // containers can be made at depths 0 to 4. It is a std::function so that the lambda can call
    // itself by name.
    std::function<Obj*(int)> make = [&](int depth) -> Obj* {
        switch (depth > 4 ? rng() % 6 : rng() % 9) {
        case 0: return new Null();
        case 1: return new Bool(rng() % 2);
        // The divisor is 1 to 1000 and never zero. It gives whole and fractional values of both
        // signs.
        case 2: return new Number(static_cast<double>(static_cast<Int32>(rng())) / (1 + rng() % 1000));
        case 3: return new Name(name_bytes());
        case 4: {
            // Three strings in four have up to 29 bytes, the others up to 4999. The length is
            // passed on because the bytes may contain zeros.
            const std::string s = bytes(rng() % 4 ? 30 : 5000);
            return new Str(reinterpret_cast<const UInt8*>(s.data()), static_cast<UInt32>(s.size()));
        }
        // Hands out an entry the document already has, not a new object. This is where shared
        // targets and cycles come from.
        case 5: return entries[rng() % entries.size()];
        case 6:
        case 7: {
            auto* a = new Array();
            for (int n = rng() % 5; n > 0; --n) a->PushBack(make(depth + 1));
            return a;
        }
        default: {
            auto* d = new Dict();
            for (int n = rng() % 5; n > 0; --n) d->Put(Name(name_bytes()), make(depth + 1));
            return d;
        }
        }
    };
    for (Indirect* e : entries) {
        for (int n = 1 + rng() % 6; n > 0; --n) {
            if (e->IsArray()) e->PushBack(make(0));
            else e->Put(Name(name_bytes()), make(0));
        }
    }
    Filters::testing::StringSink sink(4096);
    Filters::FilterWriter out(&sink);
    XmlWriter xml(out, false, true);
    // A document may have only one root element, so the entries are wrapped in one.
    xml.StartElement("OBJECTS");
    for (Indirect* e : entries) {
        ObjSet written;
        // The temporary key lives until the end of this statement, hence through the whole call.
        e->WriteXML(xml, name_bytes().c_str(), written);
    }
    xml.EndElement();
    out.Flush();
    const std::string parsed = ParseWithPython(sink.m_out);
    ASSERT_EQ(parsed.rfind("ok ", 0), 0u) << parsed;
    // The 40 entries and the root alone would make 41 elements, so a count above 300 shows that
    // their contents were written as well. The offset skips the three characters of "ok ".
    EXPECT_GT(std::atoi(parsed.c_str() + 3), 300) << parsed;  // the trees were written, not skipped
}

}  // namespace
}  // namespace kzr::SDF
