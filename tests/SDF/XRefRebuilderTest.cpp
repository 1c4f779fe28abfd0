// Rebuilding the cross-reference table from a scan of a damaged file: where
// objects are found, how streams are measured, which trailer wins, what the
// scan does with damaged objects, and files of hostile shape.
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/ObjParser.h"
#include "SDF/ParserTestUtil.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/XRefRebuilder.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using test::Describe;

constexpr const char* kHeader = "%PDF-1.7\n";

// The file's bytes; counts the seeks of the document's own reader (every
// object load makes one; the scan reads through an iterator of its own).
class CountingInput : public Filters::ExtBufInputFilter {
public:
    CountingInput(const std::string& bytes, UInt32& seeks)
        : ExtBufInputFilter(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), m_seeks(seeks) {}
    void Seek(Int64 offset, int origin) override {
        ++m_seeks;
        ExtBufInputFilter::Seek(offset, origin);
    }

private:
    UInt32& m_seeks;
};

// A document over the bytes of a file, rebuilt by a scan.
class RepairDoc {
public:
    explicit RepairDoc(std::string bytes, UInt32 mode = 0) : m_bytes(std::move(bytes)) {
        SDFDocImpl& impl = Impl();
        impl.m_conformance.m_conformance_mode = mode;
        impl.m_source.m_input = std::make_unique<CountingInput>(m_bytes, m_seeks);
        impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));
    }

    // Runs the rebuild; the message that ended the scan early, if any.
    std::string Rebuild() {
        XRefRebuilderImpl rebuilder(Impl());
        rebuilder.Rebuild();
        return rebuilder.GetStopMessage();
    }

    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }
    XRefTable& XRef() { return Impl().m_xref; }
    Indirect* Entry(UInt32 n) { return XRef().Get(n); }
    // The value of object n, loaded from the file.
    std::string Value(UInt32 n) {
        Indirect* e = Entry(n);
        if (!e) return "<no entry>";
        return Describe(e->GetRefObj());
    }
    Obj* Trailer() { return Entry(0) ? Entry(0)->Resolve(false) : nullptr; }
    std::string TrailerValue() { return Trailer() ? Describe(Trailer()) : "<none>"; }
    UInt64 Find(const std::string& text) const { return m_bytes.find(text); }
    UInt64 FindLast(const std::string& text) const { return m_bytes.rfind(text); }
    std::set<UInt32> Issues() {
        std::set<UInt32> codes;
        for (const auto& issue : Impl().m_conformance.m_conformance_log.Issues()) codes.insert(issue.first);
        return codes;
    }
    UInt32 Seeks() const { return m_seeks; }

private:
    std::string m_bytes;
    UInt32 m_seeks = 0;
    SDFDoc m_doc;
};

// The value stored under the key, as stored (FindObj answers null for a
// null value or a free entry).
Obj* Stored(Obj* dict, const char* key) {
    for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) {
        if (std::string(it->first->GetName()) == key) return it->second;
    }
    return nullptr;
}

std::string MessageOf(RepairDoc& doc) {
    return support::MessageOf([&] { doc.Rebuild(); });
}

// Where objects are found ------------------------------------------------------

TEST(XRefRebuild, ObjectsAreFoundAtTheirHeaders) {
    RepairDoc doc(std::string(kHeader) +
                  "1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
                  "2 0 obj\n<</Type/Pages/Count 0/Kids[]>>\nendobj\n"
                  "trailer\n<</Root 1 0 R/Size 3>>\n");
    EXPECT_EQ(doc.Rebuild(), "");
    ASSERT_EQ(doc.XRef().size(), 3u);
    EXPECT_EQ(doc.Entry(1)->GetOffset(), doc.Find("1 0 obj"));
    EXPECT_EQ(doc.Entry(2)->GetOffset(), doc.Find("2 0 obj"));
    EXPECT_EQ(doc.Entry(1)->GetEntryType(), UInt32{Indirect::e_used});
    EXPECT_EQ(doc.Entry(1)->GetFlags(), UInt32{Indirect::e_used | Indirect::kDirty | Indirect::kModified});
    EXPECT_FALSE(doc.Entry(1)->IsLoaded()) << "objects load on demand";
    EXPECT_EQ(doc.Impl().m_source.m_header, "%PDF-1.7");
    EXPECT_EQ(doc.Value(2), "<</Count 0 /Kids [] /Type /Pages>>");
    EXPECT_EQ(doc.Impl().GetRoot(), doc.Entry(1));
    EXPECT_EQ(doc.Entry(0)->GetGenNum(), 65535);
    EXPECT_TRUE(doc.Entry(0)->IsFree());
}

TEST(XRefRebuild, HeadersAndBodies) {
    struct Case {
        const char* what;
        std::string body;       // after the file header
        UInt32 obj;             // the object looked at
        std::string at;         // its header; empty: no entry in use
        bool last;              // the last occurrence of `at`
        std::string value;      // its value when loaded
    };
    const Case cases[] = {
        {"the later of two definitions wins", "7 0 obj (old) endobj\n7 0 obj (new) endobj\n", 7, "7 0 obj", true,
         "<6E6577>"},
        {"no endobj before the next header: first", "1 0 obj <<>>\n2 0 obj <</A 1>> endobj\n", 1, "1 0 obj", false,
         "<<>>"},
        {"no endobj before the next header: second", "1 0 obj <<>>\n2 0 obj <</A 1>> endobj\n", 2, "2 0 obj", false,
         "<</A 1>>"},
        {"a header right after a number body", "1 0 obj 5\n3 0 obj (x) endobj\n", 3, "3 0 obj", false, "<78>"},
        {"junk before a header", "garbage ( (string) ) 9 0 obj [1] endobj\n", 9, "9 0 obj", false, "[1]"},
        {"an empty body", "4 0 obj\nendobj\n", 4, "4 0 obj", false, "null"},
        {"an object after startxref", "startxref\n123\n%%EOF\n5 0 obj /N endobj\n", 5, "5 0 obj", false, "/N"},
        {"a header in a comment is none", "%6 0 obj\n6 0 obj 2 endobj\n", 6, "6 0 obj", true, "2"},
        {"generation kept", "8 3 obj true endobj\n", 8, "8 3 obj", false, "true"},
        {"number 9000000 skipped with its body", "9000000 0 obj (a 2 0 obj) endobj\n2 0 obj 1 endobj\n", 2,
         "2 0 obj 1", false, "1"},
        {"a damaged object skipped to its endobj", "3 0 obj <zz> endobj\n4 0 obj 1 endobj\n", 3, "", false, ""},
        {"and the scan goes on after it", "3 0 obj <zz> endobj\n4 0 obj 1 endobj\n", 4, "4 0 obj", false, "1"},
        {"endobj must follow a separator", "3 0 obj <zz> xendobj 4 0 obj 1 endobj 5 0 obj 2 endobj\n", 5,
         "5 0 obj", false, "2"},
        {"a damaged object without endobj: the next header", "3 0 obj <zz>\n4 0 obj 1 endobj\n", 4, "4 0 obj", false,
         "1"},
        {"a junk token in a dictionary keeps the other entries", "3 0 obj <</A x/B 2>> endobj\n", 3, "3 0 obj", false,
         "<</B 2>>"},
        {"a damaged endobj keeps the object", "1 0 obj (a) endobx\n2 0 obj (b) endobj\n", 1, "1 0 obj", false,
         "<61>"},
        {"and the next object", "1 0 obj (a) endobx\n2 0 obj (b) endobj\n", 2, "2 0 obj", false, "<62>"},
        {"junk after the body keeps the object", "1 0 obj [1] x endobj\n", 1, "1 0 obj", false, "[1]"},
        {"a string to the end of the file costs its object", "1 0 obj (a endobj\n2 0 obj 2 endobj\n", 1, "", false,
         ""},
        {"but not the next", "1 0 obj (a endobj\n2 0 obj 2 endobj\n", 2, "2 0 obj", false, "2"},
        {"a dictionary whose string runs to the end costs only itself",
         "1 0 obj <</A 1/B (x>> endobj\n2 0 obj 2 endobj\n", 2, "2 0 obj", false, "2"},
        {"an unbalanced string between objects", "1 0 obj 1 endobj\n( junk\n2 0 obj 2 endobj\n", 2, "2 0 obj",
         false, "2"},
        {"a header in a damaged stream's data is found",
         "1 0 obj <</Length 3>> strxam\nabc\nendstream endobj 2 0 obj 2 endobj\n", 2, "2 0 obj", false, "2"},
    };
    for (const Case& c : cases) {
        RepairDoc doc(kHeader + c.body);
        doc.Rebuild();
        Indirect* e = doc.Entry(c.obj);
        if (c.at.empty()) {
            EXPECT_TRUE(!e || e->IsFree()) << c.what;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->GetOffset(), c.last ? doc.FindLast(c.at) : doc.Find(c.at)) << c.what;
        EXPECT_EQ(doc.Value(c.obj), c.value) << c.what;
    }
}

TEST(XRefRebuild, NumberTooLargeLeavesNoEntry) {
    RepairDoc doc(std::string(kHeader) + "9000000 0 obj 1 endobj\n2 0 obj 1 endobj\n");
    doc.Rebuild();
    EXPECT_EQ(doc.XRef().size(), 3u);
}

TEST(XRefRebuild, GenerationKeptIn16Bits) {
    RepairDoc doc(std::string(kHeader) + "8 3 obj true endobj\n");
    doc.Rebuild();
    EXPECT_EQ(doc.Entry(8)->GetGenNum(), 3);
}

// References --------------------------------------------------------------------

TEST(XRefRebuild, References) {
    // The stream's dictionary is kept by the scan, so its references show
    // what the scan made of them.
    RepairDoc doc(std::string(kHeader) +
                  "1 0 obj <</A 0 0 R/B 2 0 R/C 500 0 R/D [-3 0 R]>> stream\nx\nendstream endobj\n"
                  "2 0 obj 7 endobj\n");
    doc.Rebuild();
    // 0 0 R is the shared Null and makes no entry; 500 exists only as a
    // reference.
    ASSERT_EQ(doc.XRef().size(), 501u);
    EXPECT_EQ(doc.Entry(2)->GetOffset(), doc.Find("2 0 obj"));
    Indirect* missing = doc.Entry(500);
    EXPECT_TRUE(missing->IsFree());
    EXPECT_EQ(missing->GetOffset(), 0u);
    EXPECT_TRUE(missing->IsDirty());
    // Holes between are free entries of generation 1.
    Indirect* hole = doc.Entry(3);
    ASSERT_NE(hole, nullptr);
    EXPECT_TRUE(hole->IsFree());
    EXPECT_EQ(hole->GetGenWord(), 1u);
    EXPECT_EQ(hole->GetFlags(), UInt32{Indirect::kDirty | Indirect::kModified});
    Obj* stream = doc.Entry(1)->Resolve(false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(Describe(Stored(stream, "A")), "null");
    EXPECT_EQ(Stored(stream, "B"), doc.Entry(2));
    EXPECT_EQ(Stored(stream, "C"), doc.Entry(500));
    EXPECT_EQ(Describe(Stored(stream, "D")), "[null]");
}

TEST(XRefRebuild, ReferencesInsideNestedContainersTakeOnlyTheirOwnOperands) {
    // "R" after "[ [" would pop the outer operands; the object is skipped.
    RepairDoc doc(std::string(kHeader) + "1 0 obj 1 2 [ [ R ] ] endobj\n2 0 obj (ok) endobj\n");
    doc.Rebuild();
    EXPECT_EQ(doc.Value(2), "<6F6B>");

    // The object parser loading the same body reports instead of wrapping
    // the element count.
    RepairDoc plain(std::string(kHeader) + "1 0 obj\n[1 2 [ [ R ] ]]\nendobj\n");
    plain.Rebuild();
    EXPECT_NO_THROW(plain.Value(1));
    test::ParserOver<ObjParser> parser("1 2 [ [ R ] ]");
    EXPECT_THROW(parser->NextOperator(), Common::Exception);
}

// Streams --------------------------------------------------------------------------

TEST(XRefRebuild, StreamLengthIsMeasured) {
    const std::string data80(80, 'x');
    struct Case {
        const char* what;
        std::string object;
        double length;
    };
    const Case cases[] = {
        {"LF before endstream", "<</Length 100>>stream\n" + data80 + "\nendstream\nendobj\n", 80},
        {"CR LF around the data, endobj after", "<</Length 100>>stream\r\n" + data80 + "\r\nendstream\nendobj\n",
         80},
        {"CR LF after stream, no endobj", "<</Length 100>>stream\r\n" + data80 + "\r\nendstream\n", 81},
        {"no data at all", "<</Length 5>>stream\nendstream\nendobj\n", 0},
        {"no end of line before endstream", "<<>>stream\nabcendstream endobj\n", 2},
        {"a partial match inside the data", "<<>>stream\nendstrendstrea\nendstream endobj\n", 14},
    };
    for (const Case& c : cases) {
        RepairDoc doc(kHeader + std::string("4 0 obj\n") + c.object + "5 0 obj 1 endobj\n");
        EXPECT_EQ(doc.Rebuild(), "") << c.what;
        Indirect* e = doc.Entry(4);
        ASSERT_NE(e, nullptr) << c.what;
        ASSERT_TRUE(e->IsLoaded()) << c.what << ": the stream is kept";
        auto* stream = dynamic_cast<FileStream*>(e->Resolve(false));
        ASSERT_NE(stream, nullptr) << c.what;
        EXPECT_EQ(stream->FindObj(Name("Length"))->GetNumber(), c.length) << c.what;
        EXPECT_EQ(stream->GetStreamObjNum(), 4u);
        EXPECT_EQ(e->GetOffset(), doc.Find("4 0 obj")) << c.what;
        EXPECT_EQ(doc.Entry(5)->GetOffset(), doc.Find("5 0 obj")) << c.what << ": the scan goes on after it";
    }
}

TEST(XRefRebuild, StreamDataReadsBack) {
    RepairDoc doc(std::string(kHeader) + "3 0 obj\n<</Length 999>>\nstream\nhello\nendstream\nendobj\n");
    doc.Rebuild();
    Obj* stream = doc.Entry(3)->GetRefObj();
    auto raw = stream->GetRawStream(false);
    Filters::FilterReader reader(raw.get());
    unsigned char buffer[16] = {};
    const UInt64 n = reader.Read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n), "hello");
}

TEST(XRefRebuild, WrongStreamLengthIsAnIssueInConformanceModes) {
    const std::string file = std::string(kHeader) + "3 0 obj <</Length 9>>stream\nabc\nendstream endobj\n" +
                             "4 0 obj <</Length 3>>stream\nabc\nendstream endobj\n";
    RepairDoc checked(file, 5);
    checked.Rebuild();
    const auto* issue = checked.Impl().m_conformance.m_conformance_log.Find(173);
    ASSERT_NE(issue, nullptr);
    EXPECT_EQ(issue->objects, std::set<UInt64>{3});

    RepairDoc plain(file, 0);
    plain.Rebuild();
    EXPECT_TRUE(plain.Issues().empty());
}

TEST(XRefRebuild, DamageCostsOnlyItsPart) {
    // Each damage used to end the scan, or to hide the objects up to a far
    // '>' or ')', losing them.
    struct Case {
        const char* what;
        std::string body;
        UInt32 kept;   // found before the damage
        UInt32 after;  // after it
        bool reported = true;
    };
    const Case cases[] = {
        {"endstream missing", "1 0 obj 1 endobj\n2 0 obj <<>> stream\nabc\n3 0 obj 3 endobj\n", 1, 3},
        {"a stream in the stream without endstream",
         "1 0 obj 1 endobj\n2 0 obj <<>> stream\n3 0 obj <<>> stream\nx\n4 0 obj 4 endobj", 1, 4},
        {"an unexpected operator", "1 0 obj 1 endobj\n2 0 obj 5 foo\n3 0 obj 3 endobj\n", 1, 3},
        {"a stream without a dictionary", "1 0 obj 1 endobj\n2 0 obj [1] stream\nx\nendstream\n3 0 obj 3 endobj\n", 1,
         3},
        {"xref without trailer", "1 0 obj 1 endobj\nxref\n0 1\n0000000000 65535 f \n3 0 obj 3 endobj\n", 1, 3},
        {"xref with a damaged entry", "1 0 obj 1 endobj\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 x \n"
         "3 0 obj 3 endobj\n", 1, 3},
        {"trailer without dictionary", "1 0 obj 1 endobj\ntrailer\n3 0 obj 3 endobj\n", 1, 3},
        // A damaged '<' reaches no further than its first byte that is no
        // hexadecimal digit, not to the '>' of a later object.
        {"a '<' in a damaged header", "1 0 obj 1 endobj\n2< 0 obj [1] endobj 3 0 obj 3 endobj 4 0 obj <<>> endobj\n", 1,
         3, false},
        // Stream data whose header was damaged is skipped, not read as
        // tokens: its '(' would run on through the objects after it.
        {"stream data after a damaged header",
         "1 0 obj 1 endobj\n2 0 ocj <<>> stream\n(abc\nendstream endobj 3 0 obj 3 endobj 4 0 obj (x)) endobj\n", 1, 3,
         false},
        // A '(' in a damaged dictionary that a later ')' closes swallows the
        // objects between; their headers at line starts are found again.
        {"a '(' in a damaged dictionary", "1 0 obj 1 endobj\n2 0 obj << /C ( [1] >> endobj\n3 0 obj 3 endobj\n"
         "4 0 obj (x)) endobj\n", 1, 3, false},
    };
    for (const Case& c : cases) {
        RepairDoc doc(kHeader + c.body);
        Common::WarningCapture capture;
        EXPECT_EQ(doc.Rebuild(), "") << c.what;
        if (c.reported) EXPECT_GT(capture.Count(), 0u) << c.what << ": the damage is reported";
        for (UInt32 n : {c.kept, c.after}) {
            ASSERT_NE(doc.Entry(n), nullptr) << c.what;
            EXPECT_FALSE(doc.Entry(n)->IsFree()) << c.what << ": object " << n;
            EXPECT_EQ(doc.Value(n), std::to_string(n)) << c.what;
        }
        EXPECT_NE(doc.Trailer(), nullptr) << c.what << ": a trailer is made";
    }
    // "5 foo": the value read before the junk is the object, as loading
    // reads it.
    RepairDoc doc(std::string(kHeader) + "2 0 obj 5 foo\n3 0 obj 3 endobj\n");
    doc.Rebuild();
    EXPECT_EQ(doc.Value(2), "5");
}

TEST(XRefRebuild, GoingBackOverDamageIsBounded) {
    // Every '(' runs to the end of the file: going back after each would
    // read the file once per byte. The scan stops when its budget for
    // reading bytes again is spent, keeping what it found.
    const std::string file = std::string(kHeader) + "1 0 obj 1 endobj\n" + std::string(400000, '(') +
                             "\n2 0 obj 2 endobj\n";
    RepairDoc doc(file);
    EXPECT_EQ(doc.Rebuild(), "Corrupt string");
    EXPECT_EQ(doc.Value(1), "1");
    EXPECT_GT(RepairRescanBudget(file.size()), 2 * file.size());
}

// Trailers ------------------------------------------------------------------------

TEST(XRefRebuild, TrailerChoice) {
    struct Case {
        const char* what;
        std::string body;
        std::string trailer;
        bool xref_stream;
    };
    const Case cases[] = {
        {"one update: the first trailer stays",
         "1 0 obj 1 endobj\ntrailer\n<</Root 1 0 R/Size 2>>\n1 0 obj 2 endobj\ntrailer\n<</Root 1 0 R/Prev 9/Size 2>>\n",
         "<</Root R1 /Size 2>>", false},
        {"linearized: the final trailer replaces the first-page one",
         "1 0 obj 1 endobj\ntrailer\n<</Prev 99/Size 3>>\nstartxref\n0\n%%EOF\n2 0 obj 2 endobj\ntrailer\n<</Size 3>>\n",
         "<</Size 3>>", false},
        {"a trailer after an xref table",
         "1 0 obj 1 endobj\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<</Size 2/ID[(a)(b)]>>\n",
         "<</ID [<61> <62>] /Size 2>>", false},
        {"no trailer at all", "1 0 obj 1 endobj\n", "<<>>", false},
        {"a cross-reference stream", "1 0 obj 1 endobj\n2 0 obj <</Type/XRef/Size 3/W[1 1 1]>>stream\nabc\nendstream\n",
         "<kind 7>", true},
    };
    for (const Case& c : cases) {
        RepairDoc doc(kHeader + c.body);
        EXPECT_EQ(doc.Rebuild(), "") << c.what;
        EXPECT_EQ(doc.TrailerValue(), c.trailer) << c.what;
        EXPECT_EQ(doc.Impl().m_source.m_has_xref_stream, c.xref_stream) << c.what;
    }
}

TEST(XRefRebuild, CrossReferenceStreamIsNoObject) {
    RepairDoc doc(std::string(kHeader) + "1 0 obj 1 endobj\n3 0 obj 3 endobj\n" +
                  "2 0 obj <</Type/XRef/Size 4/W[1 1 1]>>stream\nabc\nendstream\nendobj\n");
    doc.Rebuild();
    EXPECT_TRUE(doc.Impl().m_source.m_has_xref_stream);
    EXPECT_TRUE(doc.Entry(2)->IsFree()) << "its number is free";
    EXPECT_TRUE(doc.Trailer()->IsStream());
}

TEST(XRefRebuild, RefusedCrossReferenceStreamIsAnObject) {
    RepairDoc doc(std::string(kHeader) + "trailer <</Size 3>>\n" +
                  "2 0 obj <</Type/XRef/Prev 5/Size 3/W[1 1 1]>>stream\nabc\nendstream\nendobj\n");
    doc.Rebuild();
    EXPECT_FALSE(doc.Impl().m_source.m_has_xref_stream);
    EXPECT_EQ(doc.TrailerValue(), "<</Size 3>>");
    EXPECT_TRUE(doc.Entry(2)->IsLoaded());
    EXPECT_TRUE(doc.Entry(2)->IsStream());
}

// Object streams --------------------------------------------------------------------

// An object stream without filters holding objects 5 and 6.
std::string ObjStm(UInt32 number, const std::string& n_value = "2") {
    const std::string data = "5 0 6 9 <</A 1>> [7 0 R]";
    return std::to_string(number) + " 0 obj <</Type/ObjStm/N " + n_value + "/First 8/Length " +
           std::to_string(data.size()) + ">> stream\n" + data + "\nendstream endobj\n";
}

TEST(XRefRebuildObjStm, MembersBecomeCompressedEntries) {
    RepairDoc doc(std::string(kHeader) + "1 0 obj 1 endobj\n" + ObjStm(3) + "trailer <</Size 8>>\n");
    EXPECT_EQ(doc.Rebuild(), "");
    ASSERT_GE(doc.XRef().size(), 8u);
    EXPECT_EQ(doc.Entry(5)->GetEntryType(), UInt32{Indirect::e_compressed});
    EXPECT_EQ(doc.Entry(5)->GetOffset(), 3u);
    EXPECT_EQ(doc.Value(5), "<</A 1>>");
    EXPECT_EQ(doc.Value(6), "[R7]");
    EXPECT_TRUE(doc.Entry(7)->IsFree()) << "referenced from inside, defined nowhere";
    EXPECT_TRUE(doc.Entry(3)->IsStream());
}

TEST(XRefRebuildObjStm, WhenTheyAreExpanded) {
    struct Case {
        const char* what;
        std::string body;
        UInt32 type_of_5;
        std::string value_of_5;
    };
    const Case cases[] = {
        {"at the end: over a later definition", ObjStm(3) + "5 0 obj (later) endobj\n", Indirect::e_compressed,
         "<</A 1>>"},
        {"at the end: over a later stream too", ObjStm(3) + "5 0 obj <<>> stream\nx\nendstream endobj\n",
         Indirect::e_compressed, "<</A 1>>"},
        {"at a trailer: a later definition wins", ObjStm(3) + "trailer <<>>\n5 0 obj (later) endobj\n",
         Indirect::e_used, "<6C61746572>"},
        {"not when its number was defined again", ObjStm(3) + "3 0 obj (plain) endobj\n", Indirect::e_free, ""},
        // N is object 9, found after the trailer: the first try fails, the
        // one at the end succeeds.
        {"retried at the end", ObjStm(3, "9 0 R") + "trailer <<>>\n9 0 obj 2 endobj\n", Indirect::e_compressed,
         "<</A 1>>"},
    };
    for (const Case& c : cases) {
        RepairDoc doc(kHeader + c.body);
        EXPECT_EQ(doc.Rebuild(), "") << c.what;
        Indirect* e = doc.Entry(5);
        if (c.type_of_5 == Indirect::e_free) {
            EXPECT_TRUE(!e || e->IsFree()) << c.what;
            continue;
        }
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(e->GetEntryType(), c.type_of_5) << c.what;
        EXPECT_EQ(doc.Value(5), c.value_of_5) << c.what;
    }
}

TEST(XRefRebuildObjStm, AFailureLeavesTheOthersToExpand) {
    // Stream 3 has no N; stream 4 after it still gives its members, at the
    // end of the scan and at a trailer alike.
    const std::string broken = "3 0 obj <</Type/ObjStm/First 0/Length 1>> stream\nx\nendstream endobj\n";
    for (const char* trailer : {"", "trailer <<>>\n"}) {
        RepairDoc doc(std::string(kHeader) + broken + ObjStm(4) + trailer + "1 0 obj 1 endobj\n");
        EXPECT_EQ(doc.Rebuild(), "");
        ASSERT_NE(doc.Entry(5), nullptr) << trailer;
        EXPECT_EQ(doc.Entry(5)->GetEntryType(), UInt32{Indirect::e_compressed}) << trailer;
        EXPECT_EQ(doc.Value(5), "<</A 1>>") << trailer;
        EXPECT_FALSE(doc.Entry(1)->IsFree());
    }
}

TEST(XRefRebuildObjStm, ManyTrailersDoNotRetryAFailedStream) {
    // A failing stream followed by many trailers is tried once there and
    // once at the end, not at every trailer.
    auto seeks = [](int trailers) {
        std::string file = std::string(kHeader) + ObjStm(3, "9 0 R");
        for (int i = 0; i < trailers; ++i) file += "trailer <<>>\n";
        file += "9 0 obj 2 endobj\n";
        RepairDoc doc(file);
        EXPECT_EQ(doc.Rebuild(), "");
        return doc.Seeks();
    };
    EXPECT_EQ(seeks(1), seeks(2000));
}

TEST(XRefRebuildObjStm, MembersBeyondTheBoundAreRefused) {
    // A member numbered far beyond what the file's size justifies would make
    // a tiny stream cost a table of millions of slots: the members before it
    // are kept, it and those after it are not.
    const std::string data = "5 0 3000000 9 6 15 <</A 1>> (far) 7";
    RepairDoc doc(std::string(kHeader) + "3 0 obj <</Type/ObjStm/N 3/First 19/Length " +
                  std::to_string(data.size()) + ">> stream\n" + data + "\nendstream endobj\n");
    EXPECT_EQ(doc.Rebuild(), "");
    EXPECT_LE(doc.XRef().size(), UInt64{kRepairMinXRefSize});
    EXPECT_EQ(doc.Value(5), "<</A 1>>");
    EXPECT_EQ(doc.Impl().GetObj(3000000), doc.Impl().GetPlaceholder());
    EXPECT_EQ(doc.Impl().GetObj(6), doc.Impl().GetPlaceholder());
}

// Files the scan cannot start on ------------------------------------------------------

TEST(XRefRebuild, WithoutAHeaderTheScanDecides) {
    // Readers open files whose header is missing or late: the scan starts at
    // the first byte, and only a file with no object at all is refused.
    RepairDoc bare("1 0 obj 1 endobj\ntrailer <</Root 1 0 R>>\n");
    EXPECT_EQ(bare.Rebuild(), "");
    EXPECT_EQ(bare.Value(1), "1");
    EXPECT_EQ(bare.Entry(1)->GetOffset(), 0u);
    EXPECT_EQ(bare.Impl().m_source.m_header, "");
    RepairDoc late(std::string(5000, ' ') + kHeader + "1 0 obj 2 endobj\n");
    EXPECT_EQ(late.Rebuild(), "");
    EXPECT_EQ(late.Value(1), "2");
    for (const char* nothing : {"garbage (text) 1 0 R trailer <<>>\n", "", "endobj endstream xref\n"}) {
        RepairDoc doc(nothing);
        EXPECT_EQ(MessageOf(doc), "PDF header not found. The file is not a valid PDF document.") << nothing;
    }
}

TEST(XRefRebuild, NoSeekableInputFails) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    impl.m_source.m_input.reset();
    try {
        RebuildXRef(impl);
        FAIL() << "no input";
    } catch (const Common::Exception& e) {
        EXPECT_STREQ(e.GetMessage(), "The input filter is not seekable");
        EXPECT_STREQ(e.GetConditionalExpression(),
                     "m_stream_owner.get() && m_stream_owner->CanSeek() && m_stream_owner->IsInputFilter()");
        EXPECT_STREQ(e.GetFunction(), "Rebuild");
    }
}

TEST(XRefRebuild, OnlyAHeader) {
    RepairDoc doc(kHeader);
    EXPECT_EQ(doc.Rebuild(), "");
    ASSERT_EQ(doc.XRef().size(), 1u);
    EXPECT_EQ(doc.TrailerValue(), "<<>>");
    EXPECT_EQ(doc.Entry(0)->GetGenNum(), 65535);
}

TEST(XRefRebuild, JunkBeforeTheHeaderKeepsFileOffsets) {
    RepairDoc doc("JUNK JUNK\n" + std::string(kHeader) + "1 0 obj (one) endobj\n");
    doc.Rebuild();
    EXPECT_EQ(doc.Entry(1)->GetOffset(), doc.Find("1 0 obj"));
    EXPECT_EQ(doc.Value(1), "<6F6E65>");
}

TEST(XRefRebuild, TruncatedFiles) {
    const std::string full = std::string(kHeader) +
                             "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
                             "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
                             "3 0 obj <</Type/Page/Contents 4 0 R>> endobj\n"
                             "4 0 obj <</Length 5>> stream\nabcde\nendstream endobj\n"
                             "trailer <</Root 1 0 R>>\n";
    // Every cut rebuilds without failing; the objects wholly before the cut
    // are found.
    for (std::size_t cut = std::string(kHeader).size(); cut <= full.size(); ++cut) {
        RepairDoc doc(full.substr(0, cut));
        EXPECT_NO_THROW(doc.Rebuild()) << cut;
        for (UInt32 n = 1; n < doc.XRef().size(); ++n) {
            Indirect* e = doc.Entry(n);
            ASSERT_NE(e, nullptr);
            if (e->IsFree()) continue;
            try {
                e->GetRefObj();
            } catch (const Common::Exception&) {
            }
        }
        if (cut >= full.find("2 0 obj")) {
            EXPECT_FALSE(doc.Entry(1)->IsFree()) << cut;
        }
    }
}

// Hostile shapes ---------------------------------------------------------------------

TEST(XRefRebuild, TableIsBoundedByTheFileSize) {
    // A small file may name objects up to the floor, not beyond.
    const UInt32 floor_max = kRepairMinXRefSize - 1;
    RepairDoc doc(std::string(kHeader) + std::to_string(floor_max) + " 0 obj 1 endobj\n" +
                  std::to_string(floor_max + 1) + " 0 obj 2 endobj\n1 0 obj [" +
                  std::to_string(floor_max + 5) + " 0 R] endobj\n2 0 obj 2 endobj\n");
    doc.Rebuild();
    EXPECT_EQ(doc.XRef().size(), kRepairMinXRefSize);
    EXPECT_FALSE(doc.Entry(floor_max)->IsFree());
    EXPECT_TRUE(doc.Entry(1)->IsFree()) << "the object with the reference beyond the bound is skipped";
    EXPECT_FALSE(doc.Entry(2)->IsFree());

    // A larger file justifies more.
    std::string big = std::string(kHeader) + "200000 0 obj 1 endobj\n";
    big.append(500000 - big.size(), ' ');
    RepairDoc large(big);
    large.Rebuild();
    ASSERT_EQ(large.XRef().size(), 200001u);
    EXPECT_FALSE(large.Entry(200000)->IsFree());
}

TEST(XRefRebuild, ManyObjectHeaders) {
    // A million headers without bodies or endobj: each ends the previous
    // object.
    const UInt32 count = 1000000;
    std::string file = kHeader;
    file.reserve(count * 14);
    char line[32];
    for (UInt32 n = 1; n <= count; ++n) {
        std::snprintf(line, sizeof line, "%u 0 obj\n", n);
        file += line;
    }
    file += "endobj\n";
    RepairDoc doc(file);
    EXPECT_EQ(doc.Rebuild(), "");
    ASSERT_EQ(doc.XRef().size(), count + 1);
    EXPECT_EQ(doc.Entry(1)->GetOffset(), doc.Find("1 0 obj"));
    EXPECT_EQ(doc.Entry(count)->GetOffset(), doc.Find(std::to_string(count) + " 0 obj"));
    EXPECT_EQ(doc.Entry(count / 2)->GetOffset(), doc.Find("\n" + std::to_string(count / 2) + " 0 obj") + 1);
}

TEST(XRefRebuild, ManyBareKeywords) {
    std::string file = kHeader;
    for (int i = 0; i < 200000; ++i) file += "obj endobj stream R endstream startxref ";
    file += "trailer <</Size 1>>";
    RepairDoc doc(file);
    EXPECT_EQ(doc.Rebuild(), "");
    EXPECT_EQ(doc.TrailerValue(), "<</Size 1>>");
    EXPECT_EQ(doc.XRef().size(), 1u);

    // A cross-reference section ends at its first keyword other than "f"
    // or "n"; what follows is scanned as usual.
    std::string sections = kHeader;
    for (int i = 0; i < 200000; ++i) sections += "xref 0 1 obj ";
    sections += "trailer <</Size 2>>";
    RepairDoc skipped(sections);
    EXPECT_EQ(skipped.Rebuild(), "");
    EXPECT_EQ(skipped.TrailerValue(), "<</Size 2>>");
}

TEST(XRefRebuild, DeepNestingIsBounded) {
    std::string file = std::string(kHeader) + "1 0 obj " + std::string(5000, '[') + " endobj\n2 0 obj 2 endobj\n";
    RepairDoc doc(file);
    doc.Rebuild();
    EXPECT_TRUE(doc.Entry(1)->IsFree());
    EXPECT_EQ(doc.Value(2), "2");
}

}  // namespace
}  // namespace kzr::SDF
