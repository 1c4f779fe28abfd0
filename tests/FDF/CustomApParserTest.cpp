// Custom appearances: the XML form of COS objects read back into a
// document. Values, keys and text rules per element; stream data in
// hexadecimal and plain form, checked by zlib through Python and by qpdf on
// a saved file; the errors (toolkit reports, never std:: exceptions); the
// import from base64 into an annotation; and the round trip of real
// appearance dictionaries through Obj::WriteXML.
#include "ApTextForm.h"
#include "FDF/CustomApParser.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Base64.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "CorpusManifest.h"
#include "Filters/DecodeTestUtil.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/Flate.h"
#include "Filters/TestFilters.h"
#include "Filters/XmlWriter.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/ObjXml.h"
#include "SDF/SDFDoc.h"
#include "SDF/Str.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::FDF {
namespace {

using SDF::Name;
using SDF::Obj;
using support::MessageOf;

// Owns a parsed root (streams stay with the document).
struct Parsed {
    // Holds the root for the length of one test scope. One Parsed per root: a copy would hand the
    // same pointer to ReleaseObj a second time.
    Obj* obj = nullptr;
    // An indirect root, such as a top-level STREAM once it has data, belongs to its document, so
    // releasing it here would free it twice; a direct one has no other owner. When ParseXml throws
    // inside the braces, no Parsed comes into being and this does not run. Declare the document
    // before the Parsed, so that the object goes first.
    ~Parsed() {
        if (obj && !obj->IsIndirect()) SDF::ReleaseObj(obj);
    }
};

// Filter, reader and parser are locals that end with this call, and the filter reads straight from
// the bytes of xml. The text need not outlive the call, while the returned object must be taken
// over by the caller, mostly through Parsed.
Obj* ParseXml(SDF::SDFDoc& doc, const std::string& xml) {
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(xml.data()), xml.size());
    Filters::FilterReader reader(&input);
    CustomApParser parser(&reader, doc);
    return parser.Process();
}

// Raw gives the bytes as stored in the stream, Decoded the bytes after its filters. Comparing both
// tells data that was stored as given from data that was compressed on the way in.
std::string Raw(const Obj* stream) { return Filters::testing::DecodeAll(*stream->GetRawStream(false)); }
std::string Decoded(const Obj* stream) { return Filters::testing::DecodeAll(*stream->GetDecodedStream()); }

std::string NameAt(Obj* dict, const char* key) {
    Obj* value = dict->FindObj(Name(key));
    return value && value->IsName() ? value->GetName() : std::string("<none>");
}

// Scalars, keys and the text of strings ------------------------------------------

struct ValueCase {
    const char* what;
    const char* xml;
    // The one entry "K" of the DICT document element.
    int type;
    // Compared with EXPECT_EQ and no tolerance, so a new case needs a value that a double holds
    // exactly, as 42, -2147483648 and 150 are.
    double number;
    // Not looked at for numbers and nulls. For a bool, anything but "true" stands for false.
    const char* text;  // name text, string bytes, "true"/"false"
};

// In the case with several lines, "\n  one\r\n\n   \ttwo\n  " loses its empty first line, the
// blank line in the middle and the two spaces before the end tag. What stays is "  one\n
// \ttwo\n": kept lines hold on to their own leading white space, and CR LF becomes LF.
const ValueCase kValueCases[] = {
    {"name", R"(<DICT><NAME KEY="K" VAL="XObject"/></DICT>)", Obj::e_name, 0, "XObject"},
    {"int with space before and letters after", R"(<DICT><INT KEY="K" VAL=" 42abc"/></DICT>)", Obj::e_number, 42, ""},
    {"negative int", R"(<DICT><INT KEY="K" VAL="-2147483648"/></DICT>)", Obj::e_number, -2147483648.0, ""},
    {"fixed prefix", R"(<DICT><FIXED KEY="K" VAL="1.5e2pt"/></DICT>)", Obj::e_number, 150, ""},
    {"bool true", R"(<DICT><BOOL KEY="K" VAL="true"/></DICT>)", Obj::e_bool, 0, "true"},
    {"bool True", R"(<DICT><BOOL KEY="K" VAL="True"/></DICT>)", Obj::e_bool, 0, "false"},
    {"bool 1", R"(<DICT><BOOL KEY="K" VAL="1"/></DICT>)", Obj::e_bool, 0, "false"},
    {"null", R"(<DICT><NULL KEY="K"/></DICT>)", Obj::e_null, 0, ""},
    {"string up to its end tag", R"(<DICT><STRING KEY="K">a  b </STRING></DICT>)", Obj::e_string, 0, "a  b "},
    {"string with a line break before its end tag", "<DICT><STRING KEY=\"K\">ab\n</STRING></DICT>", Obj::e_string, 0,
     "ab\n"},
    {"string lines, blank line and indentation dropped",
     "<DICT><STRING KEY=\"K\">\n  one\r\n\n   \ttwo\n  </STRING></DICT>", Obj::e_string, 0, "  one\n   \ttwo\n"},
    {"empty string", R"(<DICT><STRING KEY="K"></STRING></DICT>)", Obj::e_string, 0, ""},
    {"HEX string keeps its digits", R"(<DICT><STRING KEY="K" ENCODING="HEX">C3A9</STRING></DICT>)", Obj::e_string,
     0, "C3A9"},
    {"escaped text", R"(<DICT><STRING KEY="K">&lt;a&amp;b&gt;</STRING></DICT>)", Obj::e_string, 0, "<a&b>"},
    {"text inside a dict goes to the next string", R"(<DICT>lost<STRING KEY="K">x</STRING></DICT>)",
     Obj::e_string, 0, "lostx"},
    {"a later KEY replaces the earlier entry", R"(<DICT><INT KEY="K" VAL="1"/><NAME KEY="K" VAL="B"/></DICT>)",
     Obj::e_name, 0, "B"},
};

TEST(CustomApParser, ValuesKeysAndText) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(c.what);
        SDF::SDFDoc doc;
        Parsed root{ParseXml(doc, c.xml)};
        ASSERT_TRUE(root.obj->IsDict());
        // A count of one also proves the duplicate KEY case: the second entry took the place of
        // the first rather than standing beside it.
        ASSERT_EQ(root.obj->Size(), 1u);
        Obj* value = root.obj->FindObj(Name("K"));
        if (c.type == Obj::e_null) {
            // A null value counts as absent; the entry is still there.
            EXPECT_TRUE(root.obj->Get(Name("K"))->second->IsNull());
            continue;
        }
        ASSERT_NE(value, nullptr);
        // The type has to be right before the switch, because the getters below are picked by the
        // expected type and not by the type that was found.
        ASSERT_EQ(value->GetType(), c.type);
        switch (c.type) {
            case Obj::e_name: EXPECT_STREQ(value->GetName(), c.text); break;
            case Obj::e_number: EXPECT_EQ(value->GetNumber(), c.number); break;
            case Obj::e_bool: EXPECT_EQ(value->GetBool(), std::string(c.text) == "true"); break;
            case Obj::e_string: EXPECT_EQ(value->GetAsPDFText(), c.text); break;
            // A case with a type that has no comparison above fails here instead of passing
            // unchecked.
            default: FAIL();
        }
    }
}

TEST(CustomApParser, StructureOfContainers) {
    SDF::SDFDoc doc;
    // No KEY: the empty name. KEY inside an array: ignored. Nesting kept.
    Parsed root{ParseXml(doc, R"(<DICT><INT VAL="7"/><ARRAY KEY="A"><NAME KEY="X" VAL="a"/>)"
                              R"(<DICT><BOOL KEY="b" VAL="true"/></DICT><ARRAY/></ARRAY></DICT>)")};
    ASSERT_TRUE(root.obj->IsDict());
    EXPECT_EQ(root.obj->FindObj(Name(""))->GetNumber(), 7);
    Obj* array = root.obj->FindObj(Name("A"));
    ASSERT_TRUE(array && array->IsArray());
    // Three elements: the name, the dict and the empty ARRAY, which still counts as an element.
    // The NAME's KEY "X" adds nothing, and order follows the XML.
    ASSERT_EQ(array->Size(), 3u);
    EXPECT_STREQ(array->GetAt(0)->GetName(), "a");
    EXPECT_TRUE(array->GetAt(1)->FindObj(Name("b"))->GetBool());
    EXPECT_TRUE(array->GetAt(2)->IsArray());

    // A document of one scalar is that scalar; KEY on the root is ignored.
    Parsed scalar{ParseXml(doc, R"(<NAME KEY="Z" VAL="Only"/>)")};
    EXPECT_STREQ(scalar.obj->GetName(), "Only");
    // A STREAM without DATA stays a dictionary.
    Parsed plain{ParseXml(doc, R"(<STREAM><NAME KEY="Type" VAL="XObject"/></STREAM>)")};
    EXPECT_TRUE(plain.obj->IsDict());
    EXPECT_FALSE(plain.obj->IsStream());
}

// Streams ----------------------------------------------------------------------------

TEST(CustomApParser, HexDataIsStoredAsItStandsWithItsFilter) {
    SDF::SDFDoc doc;
    // Compressed bytes of "BT ET" written in hexadecimal over three lines.
    const std::string compressed = "x\x9cs\nQp\r\x01\x00\x04\x8a\x01\x91";
    std::string hex;
    static const char kDigits[] = "0123456789abcdef";
    // The loop variable is unsigned so that a byte such as 0x9c gives the index 9 from the shift;
    // as a negative char it would index before the start of kDigits.
    for (const unsigned char c : compressed) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
        if (hex.size() % 10 == 0) hex += "\n   ";
    }
    Parsed root{ParseXml(doc, "<DICT><STREAM KEY=\"N\"><NAME KEY=\"Filter\" VAL=\"FlateDecode\"/>"
                              "<INT KEY=\"Length\" VAL=\"999\"/><DATA MODE=\"RAW\" ENCODING=\"HEX\">\n" +
                                  hex + "\n</DATA></STREAM></DICT>")};
    Obj* stream = root.obj->FindObj(Name("N"));
    ASSERT_TRUE(stream && stream->IsStream() && stream->IsIndirect());
    EXPECT_EQ(Raw(stream), compressed);
    EXPECT_EQ(NameAt(stream, "Filter"), "FlateDecode");
    // The Length of 999 in the XML does not survive: the entry has to hold the number of bytes
    // that were really stored.
    EXPECT_EQ(stream->FindObj(Name("Length"))->GetNumber(), compressed.size());
    EXPECT_EQ(Decoded(stream), "BT ET");
}

TEST(CustomApParser, PlainDataIsCompressedAndTheSettingLasts) {
    SDF::SDFDoc doc;
    // The second DATA has no ENCODING: the first one's stands.
    Parsed root{ParseXml(doc,
                         "<ARRAY><STREAM><DATA encoding=\"ASCII\">\n  q 1 0 0 RG\n\n  0 0 m 5 5 l S\r\nQ</DATA>"
                         "</STREAM><DICT><NAME KEY=\"Type\" VAL=\"XObject\"/><DATA>4142</DATA></DICT></ARRAY>")};
    ASSERT_EQ(root.obj->Size(), 2u);
    for (UInt32 i = 0; i < 2; ++i) {
        Obj* stream = root.obj->GetAt(i);
        ASSERT_TRUE(stream->IsStream());
        EXPECT_EQ(NameAt(stream, "Filter"), "FlateDecode");
    }
    // The empty first line and the blank line are gone and CR LF is LF, as in the text of strings.
    // The last line, "Q", has no break in the XML and gets none.
    EXPECT_EQ(Decoded(root.obj->GetAt(0)), "  q 1 0 0 RG\n  0 0 m 5 5 l S\nQ");
    // A DICT with DATA is a stream like a STREAM; its data is plain text.
    EXPECT_EQ(Decoded(root.obj->GetAt(1)), "4142");
    EXPECT_EQ(NameAt(root.obj->GetAt(1), "Type"), "XObject");

    // zlib (through Python) reads the stored bytes as the same text.
    if (!support::HaveTool(support::Python())) KZR_SKIP_MISSING("python3");
    support::ScratchDir dir("customap");
    const std::string path = dir.Write("data.z", Raw(root.obj->GetAt(0)));
    // The stored bytes go to Python as they are, without passing through the toolkit's own Flate
    // decoder. A mistake shared by its encoder and decoder would cancel out in Decoded but shows
    // up here.
    const support::CommandResult r = support::RunCommand(
        {support::Python(), "-c", "import sys,zlib;sys.stdout.write(zlib.decompress(open(sys.argv[1],'rb').read()).decode())",
         path});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "  q 1 0 0 RG\n  0 0 m 5 5 l S\nQ");
}

struct HexCase {
    const char* what;
    const char* data;
    // Null and "" differ: null means that parsing must throw, while "" means that a stream with no
    // bytes must come out.
    const char* bytes;  // null: fails
};

// In "4142 4" the space is skipped, 41 and 42 give "A" and "B", and the lone 4 is completed with a
// zero to 0x40, which is "@".
const HexCase kHexCases[] = {
    {"odd count: the last digit is a high half", "4142 4", "AB@"},
    {"end marker stops the data", "4142>junk", "AB"},
    {"lower case", "6a6B", "jk"},
    {"empty", "  ", ""},
    {"stray letter", "41g2", nullptr},
    {"sign", "-41", nullptr},
};

TEST(CustomApParser, HexDataIsCheckedNotCutShort) {
    for (const HexCase& c : kHexCases) {
        SCOPED_TRACE(c.what);
        SDF::SDFDoc doc;
        const std::string xml = std::string("<STREAM><DATA ENCODING=\"HEX\">") + c.data + "</DATA></STREAM>";
        // The failing cases return a message and no object, so they are settled before the root is
        // parsed for the checks below.
        if (!c.bytes) {
            EXPECT_NE(MessageOf([&] { Parsed p{ParseXml(doc, xml)}; }).find("stream data is not hexadecimal"),
                      std::string::npos);
            continue;
        }
        Parsed root{ParseXml(doc, xml)};
        ASSERT_TRUE(root.obj->IsStream());
        EXPECT_EQ(Raw(root.obj), c.bytes);
        // Hexadecimal data gets no Filter of its own, so a reader takes the stored bytes as they
        // stand. Plain data differs: it is compressed and marked FlateDecode.
        EXPECT_EQ(root.obj->FindObj(Name("Filter")), nullptr);
    }
}

// Errors -------------------------------------------------------------------------------

struct ErrorCase {
    const char* what;
    const char* xml;
    const char* message;  // a part of it
};

// The number cases sit at the edge of their ranges: 2147483648 is one more than a 32-bit integer
// holds, while -2147483648 is accepted among the values above, and 1e999 lies beyond the largest
// double, about 1.8e308. In the entity case the levels b to f multiply by 16 five times, 1048576
// copies of a for one &f;, and the STRING asks for eight of those.
const ErrorCase kErrorCases[] = {
    {"unknown element deep inside", "<DICT><ARRAY><FOO/></ARRAY></DICT>",
     "Unknown SDF element or corrupt custom AP object"},
    {"element in a namespace", "<DICT xmlns=\"urn:x\"/>", "Unknown SDF element or corrupt custom AP object"},
    {"int of letters", R"(<INT VAL="abc"/>)", "INT value \"abc\" is not a 32-bit integer"},
    {"int beyond 32 bits", R"(<INT VAL="2147483648"/>)", "is not a 32-bit integer"},
    {"fixed of letters", R"(<FIXED VAL="x1"/>)", "is not a finite number"},
    {"fixed beyond double", R"(<FIXED VAL="1e999"/>)", "is not a finite number"},
    {"fixed nan", R"(<FIXED VAL="nan"/>)", "is not a finite number"},
    {"name without VAL", "<NAME/>", "NAME element without VAL"},
    {"bool without VAL", "<BOOL/>", "BOOL element without VAL"},
    {"data under an array", "<ARRAY><DATA>41</DATA></ARRAY>", "Invalid custom AP: no dict inside the stream"},
    {"second data of one stream", "<STREAM><DATA>41</DATA><DATA>42</DATA></STREAM>",
     "Invalid custom AP: no dict inside the stream"},
    {"entry after the data", R"(<STREAM><DATA>41</DATA><INT KEY="Length" VAL="1"/></STREAM>)",
     "PushBack() can't be invoked on Obj of this type."},
    {"child of a scalar", R"(<NAME VAL="a"><INT VAL="1"/></NAME>)", "PushBack() can't be invoked"},
    {"malformed XML", "<DICT><ARRAY></DICT>", "XML Parsing error"},
    {"empty document", "", "XML Parsing error"},
    {"entities that amplify without end",
     "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
     "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
     "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
     "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]><STRING>&f;&f;&f;&f;&f;&f;&f;&f;</STRING>",
     "XML Parsing error"},
};

TEST(CustomApParser, FailuresAreToolkitReports) {
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.what);
        SDF::SDFDoc doc;
        // MessageOf lets any other exception through, which fails the case.
        const std::string message = MessageOf([&] { Parsed p{ParseXml(doc, c.xml)}; });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST(CustomApParser, DocumentTypesWithDeclarationsAreRefused) {
    SDF::SDFDoc doc;
    support::ScratchDir dir("customap");
    // Write puts the file on disk and returns its path, so the entity points at a file that exists
    // and could be read. A missing file would make the parse fail for another reason.
    const std::string secret = dir.Write("secret.txt", "secret");
    const std::string message = MessageOf([&] {
        Parsed root{ParseXml(doc, "<!DOCTYPE d [<!ENTITY e SYSTEM \"file://" + secret +
                                      "\">]><DICT><STRING KEY=\"K\">[&e;]</STRING></DICT>")};
    });
    EXPECT_NE(message.find("not allowed"), std::string::npos) << message;
    // The word is in the file's name as well as in its content, so neither may turn up in the
    // report.
    EXPECT_EQ(message.find("secret"), std::string::npos);
}

TEST(CustomApParser, DepthIsBoundedByThePullParser) {
    SDF::SDFDoc doc;
    std::string xml;
    for (int i = 0; i < 5000; ++i) xml += "<ARRAY>";
    for (int i = 0; i < 5000; ++i) xml += "</ARRAY>";
    // Opening and closing tags balance, so the XML is well formed and its depth is the one reason
    // to refuse it.
    EXPECT_NE(MessageOf([&] { Parsed p{ParseXml(doc, xml)}; }).find("nested deeper"), std::string::npos);
}

// Import into an annotation ---------------------------------------------------------

std::string Base64Lines(const std::string& bytes) {
    std::string text = EncodeBase64(bytes.data(), bytes.size());
    std::string out;
    // Pieces of 40 characters are followed by CR, LF and a tab, so the importer has to skip white
    // space in the base64. As 40 is a multiple of 4, the breaks fall between groups of four
    // characters and not inside one.
    for (std::size_t i = 0; i < text.size(); i += 40) out += text.substr(i, 40) + "\r\n\t";
    return out;
}

TEST(CustomApParser, ImportPutsTheAppearanceOrLeavesTheOldOne) {
    SDF::SDFDoc doc;
    Obj* annot = SDF::SDFDoc::CreateIndirectDict(doc);
    // An AP of another type is put in first, so that the failed import can be told from one that
    // removed or emptied the entry.
    SDF::PutName(*annot, "AP", "Old");

    // Broken XML: nothing changes.
    EXPECT_NE(MessageOf([&] { ImportCustomAppearance(annot, Base64Lines("<DICT>"), doc); }), "");
    EXPECT_EQ(NameAt(annot, "AP"), "Old");

    const std::string xml =
        "<DICT><STREAM KEY=\"N\"><ARRAY KEY=\"BBox\"><INT VAL=\"0\"/><INT VAL=\"0\"/><INT VAL=\"10\"/>"
        "<FIXED VAL=\"20.500000\"/></ARRAY><DATA ENCODING=\"ASCII\">0 0 10 20.5 re f</DATA></STREAM></DICT>";
    ImportCustomAppearance(annot, Base64Lines(xml), doc);
    Obj* ap = annot->FindObj(Name("AP"));
    // The dictionary itself sits directly inside the annotation, but the stream within it must be
    // an indirect object of the same document, as PDF requires of streams.
    ASSERT_TRUE(ap && ap->IsDict() && !ap->IsIndirect());
    Obj* n = ap->FindObj(Name("N"));
    ASSERT_TRUE(n && n->IsStream() && n->IsIndirect());
    EXPECT_EQ(n->GetDoc(), &doc);
    EXPECT_EQ(n->FindObj(Name("BBox"))->GetAt(3)->GetNumber(), 20.5);
    EXPECT_EQ(Decoded(n), "0 0 10 20.5 re f");

    // Base64 stops at "=" and at the first character outside the alphabet.
    ImportCustomAppearance(annot, EncodeBase64("<NAME VAL=\"A\"/>", 15) + "=*garbage", doc);
    // The XML is 15 bytes, a multiple of 3, so its base64 is 20 characters without padding and the
    // "=" added by hand is what ends it. The NAME also replaces the dictionary of the import
    // before.
    EXPECT_EQ(NameAt(annot, "AP"), "A");
}

TEST(CustomApParser, SavedStreamsPassQpdf) {
    KZR_REQUIRE_TOOL("qpdf");
    const auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    Obj* annot = SDF::SDFDoc::CreateIndirectDict(*doc);
    // Hangs the annotation on the trailer, so that the saved file has a path from its root to the
    // annotation and its two streams.
    doc->GetTrailer()->Put(Name("Annot"), annot);
    const std::string xml =
        "<DICT><STREAM KEY=\"N\"><DATA ENCODING=\"ASCII\">q\n1 g\nQ\n</DATA></STREAM>"
        "<STREAM KEY=\"D\"><DATA ENCODING=\"HEX\">515a</DATA></STREAM></DICT>";
    ImportCustomAppearance(annot, EncodeBase64(xml.data(), xml.size()), *doc);
    support::ScratchDir dir("customap");
    const std::string path = dir.File("ap.pdf");
    doc->Save(UString::FromStdStringUtf8(path), 0, nullptr, "%PDF-1.7");
    const support::CommandResult check = support::RunCommand({"qpdf", "--check", path});
    EXPECT_EQ(check.status, 0) << check.output;
    const Obj* n = annot->FindObj(Name("AP"))->FindObj(Name("N"));
    // The object number comes from the document in memory and is looked up in the file, so the two
    // have to agree for the right stream to be printed.
    const support::CommandResult data = support::RunCommand(
        {"qpdf", "--show-object=" + std::to_string(n->GetObjNum()), "--filtered-stream-data", path});
    EXPECT_EQ(data.output, "q\n1 g\nQ\n");
}

// Round trip of real appearances through the XML form -------------------------------

std::string WriteXmlForm(const Obj& obj) {
    Filters::testing::StringSink sink(256);
    Filters::FilterWriter out(&sink);
    XmlWriter xml(out, true, true);
    SDF::ObjSet written;
    obj.WriteXML(xml, nullptr, written);
    // Order matters here: the open elements are closed first, then the writer's buffer is flushed,
    // and only then does the sink hold the whole text.
    xml.EndAllElements();
    out.Flush();
    return sink.m_out;
}

// Compares an original with its copy through the XML form, resolving
// references; what the form cannot carry is counted, not failed:
// text strings outside its ASCII set (written as HEX digits), plain data
// of streams whose filters are more than one FlateDecode (the copy is
// Flate-compressed under the original filter names), numbers beyond the
// six decimals of FIXED. Containers met again on the way are a cycle,
// which the writer leaves out.
// The value stored under the key, also a null one (FindObj passes those by).
const Obj* StoredValue(const Obj* dict, const std::string& key) {
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
        if (key == it->first->GetName()) return it->second;
    }
    return nullptr;
}

// Walks original and copy side by side. The counters add up over several calls when one instance
// is passed to several round trips, so the totals at the end cover all of them.
struct RoundTripCompare {
    int m_objects = 0;
    int m_streams = 0;
    int m_not_carried = 0;
    // The resolved containers of the original from the root down to the one being compared.
    // Compare adds a container before it goes into its children and takes it off afterwards, so a
    // container that is merely shared by two branches is compared twice and not taken for a cycle.
    std::vector<const Obj*> m_path;

    void Compare(const Obj* a, const Obj* b, const std::string& where) {
        // Resolving comes before the search of the path, because the path holds resolved objects
        // and the test is on the pointer. The search in turn comes before the check of b, since
        // for a cycle the copy may have nothing at that place.
        a = a->Resolve(true);
        for (const Obj* on : m_path) {
            if (on == a) return;
        }
        ASSERT_NE(b, nullptr) << where;
        b = b->Resolve(true);
        ++m_objects;
        ASSERT_EQ(a->GetType(), b->GetType()) << where;
        switch (a->GetType()) {
            case Obj::e_number:
                // The tolerance matches the six decimals of FIXED: a value with more digits comes
                // back rounded.
                EXPECT_NEAR(a->GetNumber(), b->GetNumber(), 1e-6) << where;
                return;
            case Obj::e_bool: EXPECT_EQ(a->GetBool(), b->GetBool()) << where; return;
            case Obj::e_name: EXPECT_STREQ(a->GetName(), b->GetName()) << where; return;
            case Obj::e_null: return;
            case Obj::e_string: {
                const std::string text = a->GetAsPDFText();
                // Such a string comes back as its hexadecimal digits, so comparing the texts would
                // fail although the form did what it is meant to do.
                if (!SDF::PassesXmlAsciiTest(StringRef(text))) {
                    ++m_not_carried;
                    return;
                }
                EXPECT_EQ(text, b->GetAsPDFText()) << where;
                return;
            }
            default: break;
        }
        m_path.push_back(a);
        if (a->IsArray()) {
            ASSERT_EQ(a->Size(), b->Size()) << where;
            for (UInt32 i = 0; i < a->Size(); ++i) Compare(a->GetAt(i), b->GetAt(i), where + "/" + std::to_string(i));
        } else {
            std::set<std::string> keys;
            for (auto it = a->DictBegin(); it != a->DictEnd(); ++it) {
                const std::string key = it->first->GetName();
                // The copy may be compressed anew, so its Length may rightly differ; the data is
                // compared on its own below. Keys are taken from the original alone, so a Filter
                // that the copy gained does not count as a difference.
                if (a->IsStream() && key == "Length") continue;
                keys.insert(key);
                const Obj* value = it->second ? it->second->Resolve(true) : nullptr;
                if (!value) continue;
                // An entry that leads back up the path is left out by the writer.
                bool cycle = false;
                for (const Obj* on : m_path) cycle = cycle || on == value;
                if (cycle) continue;
                Compare(value, StoredValue(b, key), where + "/" + key);
            }
            if (a->IsStream()) CompareData(a, b, where);
        }
        m_path.pop_back();
    }

    void CompareData(const Obj* a, const Obj* b, const std::string& where) {
        ++m_streams;
        std::string text;
        bool decodes = true;
        // A stream whose filters fail to decode is no error here. It takes the hexadecimal way,
        // where the stored bytes are compared.
        try {
            text = Decoded(a);
        } catch (const Common::Exception&) {
            decodes = false;
        }
        // This must be the same choice that the writer makes: 4095 bytes of ASCII text count as
        // plain, 4096 do not. If the limits drift apart, the wrong pair of bytes is compared and
        // sound streams fail.
        const bool plain = decodes && text.size() < 4096 && SDF::PassesXmlAsciiTest(StringRef(text));
        if (!plain) {
            // Written as the stored bytes in hexadecimal.
            EXPECT_EQ(Raw(a), Raw(b)) << where;
            return;
        }
        const Obj* filter = const_cast<Obj*>(a)->FindObj(Name("Filter"));
        const bool flate_only =
            !filter || (filter->IsName() && std::string(filter->GetName()) == "FlateDecode") ||
            (filter->IsArray() && filter->Size() == 1 && std::string(filter->GetAt(0)->GetName()) == "FlateDecode");
        // DecodeParms can name a predictor. The copy's data is compressed without one, so decoding
        // it with the original's parameters need not give the text back.
        if (!flate_only || const_cast<Obj*>(a)->FindObj(Name("DecodeParms"))) {
            ++m_not_carried;
            return;
        }
        // Both sides go through ApTextForm because the original can still hold CR breaks and blank
        // lines that the copy has lost. It also ends the last line with LF, so "Q" and "Q\n"
        // compare as equal.
        EXPECT_EQ(kzr::testing::ApTextForm(text), kzr::testing::ApTextForm(Decoded(b))) << where;
    }
};

// The copy lives in a document that ends with this function, so the comparison has to be finished
// here. The source keeps its own document, and nothing is moved between the two.
void RoundTrip(Obj* ap, RoundTripCompare& compare, const std::string& where) {
    const std::string xml = WriteXmlForm(*ap);
    SDF::SDFDoc target;
    Obj* annot = SDF::SDFDoc::CreateIndirectDict(target);
    ImportCustomAppearance(annot, Base64Lines(xml), target);
    compare.Compare(ap, annot->FindObj(Name("AP")), where);
}

TEST(CustomApParser, RoundTripOfABuiltAppearance) {
    SDF::SDFDoc doc;
    Obj* annot = SDF::SDFDoc::CreateIndirectDict(doc);
    Obj* font = SDF::SDFDoc::CreateIndirectDict(doc);
    SDF::PutName(*font, "Type", "Font");
    SDF::PutName(*font, "BaseFont", "Helvetica");
    SDF::PutString(*font, "Note", "(parens) & <angles>");
    // -0.125 needs three decimals, so it passes through FIXED without loss and does not depend on
    // the tolerance.
    SDF::PutNumberByName(*font, "Ratio", -0.125);
    SDF::PutBool(*font, "Flag", true);
    SDF::PutNull(*font, "Nothing");

    Obj* normal = SDF::CreateIndirectStream(doc, StringRef("BT /F1 9 Tf (Hi) Tj ET\n\tq 1 0 0 RG Q\n"),
                                            std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
    SDF::PutRect(*normal, "BBox", 0, 0, 100.5, 20);
    SDF::PutName(*normal, "Subtype", "Form");
    SDF::PutDict(*SDF::PutDict(*normal, "Resources"), "Font")->Put(Name("F1"), font);
    // Binary data: written in hexadecimal, stored as it stands.
    std::string binary;
    // The cast keeps the low eight bits, and as 7 is odd, the first 256 steps produce each byte
    // value once. Zero bytes and bytes above 0x7f are therefore in the data, which keeps it out of
    // the plain text form.
    for (int i = 0; i < 300; ++i) binary += static_cast<char>(i * 7);
    Obj* down = SDF::CreateIndirectStream(doc, StringRef(binary));
    Obj* ap = SDF::PutDict(*annot, "AP");
    ap->Put(Name("N"), normal);
    SDF::Dict* states = SDF::PutDict(*ap, "D");
    states->Put(Name("On"), down);
    SDF::PutName(*states, "Off", "None");

    RoundTripCompare compare;
    RoundTrip(ap, compare, "AP");
    EXPECT_EQ(compare.m_streams, 2);
    // The one value the form cannot carry: "&" and "<" put the note outside
    // the ASCII set, so it is written in HEX and read back as the digits.
    EXPECT_EQ(compare.m_not_carried, 1);
    // A floor and not an exact count: AP, N, the BBox with its four numbers, the entries down to
    // the font and its values, and D with its two states already come to more than 15.
    EXPECT_GE(compare.m_objects, 15);
}

TEST(CustomApParser, RoundTripOfCorpusAppearances) {
    const std::filesystem::path corpus = test::CorpusDir();
    if (corpus.empty()) KZR_SKIP_MISSING(test::kCorpusWhat);
    const char* const kFiles[] = {
        "pdfjs/annotation-highlight.pdf",      "pdfjs/annotation-square-circle.pdf",
        "pdfjs/annotation-freetext.pdf",       "pdfjs/annotation-button-widget.pdf",
        "pdfium/annotation_stamp_with_ap.pdf", "pdfium/annotation_highlight_square_with_ap.pdf",
    };
    // One instance for all files, so the figures printed at the end are totals.
    RoundTripCompare compare;
    int appearances = 0;
    for (const char* name : kFiles) {
        SCOPED_TRACE(name);
        const std::filesystem::path path = corpus / name;
        // A file that is not in this corpus is passed over without a word; the minimum at the end
        // keeps the test from passing when too few are left.
        if (!std::filesystem::exists(path)) continue;
        auto doc = SDF::SDFLinarDoc::OpenFile(UString::FromStdStringUtf8(path.string()));
        // Starts at 1 because object 0 heads the list of free entries in a PDF and is never a real
        // object.
        for (UInt32 n = 1; n < doc->XRefSize(); ++n) {
            Obj* obj = nullptr;
            try {
                obj = doc->GetObj(n)->Resolve(true);
            } catch (const Common::Exception&) {
                // An object that cannot be read says nothing about the XML form, so the walk goes
                // on with the next number.
                continue;
            }
            if (!obj || !obj->IsDict()) continue;
            Obj* subtype = obj->FindObj(Name("Type"));
            if (!subtype || !subtype->IsName() || std::string(subtype->GetName()) != "Annot") continue;
            Obj* ap = obj->FindObj(Name("AP"));
            // Takes an AP that is held directly in the annotation; one stored as a separate object
            // is left out of the count.
            if (!ap || !ap->IsDict() || ap->IsIndirect()) continue;
            RoundTrip(ap, compare, std::string(name) + " " + std::to_string(n));
            ++appearances;
        }
    }
    EXPECT_GE(appearances, 6);
    // The number of values not carried goes into the test report and has no limit, since it
    // depends on what the files contain.
    RecordProperty("not_carried", compare.m_not_carried);
    std::printf("round trip: %d appearances, %d objects, %d streams, %d values the form cannot carry\n",
                appearances, compare.m_objects, compare.m_streams, compare.m_not_carried);
}

}  // namespace
}  // namespace kzr::FDF
