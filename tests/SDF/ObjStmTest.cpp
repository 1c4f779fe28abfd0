// Object streams: references read by the object parser, loading the objects
// of a stream into their entries, damaged headers and pair tables, cycles
// through N, First and Length, backward offsets, the repair's expansion, the
// text-keeping re-read and the number source texts.
#include "SDF/ObjStmParser.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Common/KeyValueSerializerBase.h"
#include "Common/WarningCapture.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/DirectPath.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/NumberTextCache.h"
#include "SDF/ObjParser.h"
#include "SDF/OriginalStringNumber.h"
#include "SDF/ParserTestUtil.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SDFLimits.h"
#include "SDF/StreamTestUtil.h"

namespace kzr::SDF {
namespace {

using test::Describe;
using test::MessageOf;

// The data of an object stream holding the objects (number, text), each
// object on a line of its own, and the dictionary entries that describe it.
struct Packed {
    // The decoded form: the pair table first, then the objects; First is counted in these bytes
    // even when a filter is applied afterwards.
    std::string data;
    // Has /Type, /N and /First but no /Length, since the stored size is known only once the data
    // has been filtered or left plain. FileBuilder::Stream adds it.
    std::string dict;
};

// Each offset is the size of the body before its object is appended, so it counts from First and
// not from the start of the data. For {3, "1"} and {4, "2"} the pairs are "3 0 4 2 " plus a
// newline, which is 9 bytes, so the entries say /N 2/First 9 and object 4 starts at byte 11.
Packed Pack(const std::vector<std::pair<UInt32, std::string>>& objects) {
    std::string pairs;
    std::string body;
    for (const auto& [num, text] : objects) {
        pairs += std::to_string(num) + " " + std::to_string(body.size()) + " ";
        body += text + "\n";
    }
    pairs += "\n";
    return {pairs + body, "/Type/ObjStm/N " + std::to_string(objects.size()) + "/First " +
                              std::to_string(pairs.size())};
}

// A file of numbered objects, written in memory; the positions of the
// headers are noted.
class FileBuilder {
public:
    // The offset is taken before the header is appended, so it points at the object number. The
    // first object lands at 9, just after the "%PDF-1.7" line. Using a number twice keeps the
    // position of the later one.
    void Object(UInt32 num, const std::string& body) {
        m_offsets[num] = m_bytes.size();
        m_bytes += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    // A stream object; /Length is added unless the entries give one.
    void Stream(UInt32 num, const std::string& dict, const std::string& data) {
        // A plain text search: a /Length given as a reference also counts as present, which lets a
        // test put the length into another object.
        const bool has_length = dict.find("/Length") != std::string::npos;
        Object(num, "<<" + dict + (has_length ? "" : "/Length " + std::to_string(data.size())) + ">>\nstream\n" +
                        data + "\nendstream");
    }
    // The extra entries follow those made by Pack, inside the same dictionary.
    void Stream(UInt32 num, const Packed& packed, const std::string& extra = "") {
        Stream(num, packed.dict + extra, packed.data);
    }

    std::string m_bytes = "%PDF-1.7\n";
    std::map<UInt32, UInt64> m_offsets;
};

// A document over the built file with the document's own object parser.
class StmDoc {
public:
    // Works on a copy of the file, so one FileBuilder can serve several documents. The input is
    // set before the parser is made, because the parser is built on the pointer to that input.
    explicit StmDoc(const FileBuilder& file) : m_offsets(file.m_offsets), m_bytes(file.m_bytes) {
        SDFDocImpl& impl = Impl();
        impl.GetTrailer()->Erase(Name("Info"));
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size());
        impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));
    }

    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }
    ObjParser& Parser() { return *Impl().GetParser(); }
    XRefTable& XRef() { return Impl().m_xref; }

    // Puts a new entry in the slot and destroys the one that was there, so a pointer returned
    // earlier for the same number must not be used again. The meaning of offset and gen depends on
    // the type: a file position and generation for an entry in use, a stream number and index for
    // a compressed one.
    Indirect* Entry(UInt32 num, UInt64 offset, UInt32 type, UInt32 gen) {
        // Slot num exists only in a table of at least num + 1 slots.
        if (num >= XRef().size()) XRef().Resize(num + 1);
        if (Indirect* old = XRef().Get(num)) {
            // A loaded object is released before its entry is deleted.
            old->ReleaseRefObj();
            delete old;
        }
        auto* e = new Indirect(&Impl(), nullptr, offset, num, gen, type);
        XRef().Set(num, e);
        return e;
    }
    // An entry in use at the object's header.
    Indirect* Used(UInt32 num) { return Entry(num, m_offsets.at(num), Indirect::e_used, 0); }
    // A compressed entry: index `index` of stream `stream`.
    Indirect* Compressed(UInt32 num, UInt32 stream, UInt32 index) {
        // The stream number travels in the offset and the index in the generation: Compressed(4,
        // 9, 1) makes an entry with offset 9 and gen 1.
        return Entry(num, stream, Indirect::e_compressed, index);
    }
    // Grows the table (cutting it would orphan entries).
    void Size(UInt32 n) {
        if (n > XRef().size()) XRef().Resize(n);
    }

private:
    std::map<UInt32, UInt64> m_offsets;
    // Declared before m_doc so that it is destroyed after it: the document's input was built on a
    // pointer into these bytes.
    std::string m_bytes;
    SDFDoc m_doc;
};

// References ------------------------------------------------------------------

TEST(ObjStmReferences, TheObjectParserMakesEntriesWithoutLoading) {
    FileBuilder file;
    file.Object(1, "42");
    StmDoc doc(file);
    Indirect* one = doc.Used(1);
    // Slot 2 now exists but gets no entry here, while 7 lies beyond the table; the second case
    // names both.
    doc.Size(3);
    struct Case {
        const char* text;
        std::string value;  // or the message
    };
    // A negative object number turns the reference into null, but a negative generation is an
    // error. 2147483648 is one more than a signed 32-bit integer holds. An unknown keyword such as
    // Q is dropped and its operands stay in the array. In the last case the first R has already
    // replaced "1 0" by a reference, which the second R then meets where it wants the object
    // number.
    const Case cases[] = {
        {"[1 0 R -1 0 R]", "[R1 null]"},
        {"[7 0 R 2 0 R]", "[R-placeholder R-placeholder]"},
        {"[1 -1 R]", "Non-negative integer outside allowed range"},
        {"[5 R]", "Reference expects two arguments"},
        {"[R]", "Reference expects two arguments"},
        {"[2147483648 0 R]", "Integer outside allowed range"},
        {"[1 0 Q]", "[1 0]"},
        // The object number is a reference: not a number, and not loaded.
        {"[1 0 R 0 R]", "Identifier required to be an integer was not a number."},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        // A parser per case, so values left behind by a case that threw cannot reach the next.
        ObjParser parser(&doc.Impl(), &input);
        std::string got;
        try {
            parser.GetObj();
            Obj* array = parser.GetObjAt(0);
            got = "[";
            for (UInt32 i = 0; i < array->Size(); ++i) {
                Obj* element = array->GetAt(i);
                // The placeholder and the shared null are single objects of the document, so they
                // are recognised by address and not by content.
                std::string d = element == doc.Impl().GetPlaceholder() ? "R-placeholder" : Describe(element);
                if (element == doc.Impl().GetSharedNull()) d = "null";
                got += (i ? " " : "") + d;
            }
            got += "]";
        } catch (const Common::Exception& e) {
            // The message takes the place of the value, so one expected string covers both
            // outcomes and a case that wrongly succeeds shows up as a mismatch.
            got = e.GetMessage();
        }
        EXPECT_EQ(got, c.value) << c.text;
        // Checked after failures too: neither making a reference to object 1 nor rejecting one may
        // read the object.
        EXPECT_FALSE(one->IsLoaded()) << c.text;
    }
}

TEST(ObjStmReferences, IntegerAccessorsTakeNoReferenceForANumber) {
    FileBuilder file;
    file.Object(1, "42");
    StmDoc doc(file);
    Indirect* one = doc.Used(1);
    // Nothing is parsed from this input; the values are pushed onto the parser by hand.
    Filters::ExtBufInputFilter input(nullptr, 0);
    ObjParser parser(&doc.Impl(), &input);
    parser.PushObject(one);
    const std::vector<std::function<Int32()>> accessors = {
        [&] { return parser.GetIntAt(0); },
        [&] { return parser.GetPositiveIntAt(0); },
        [&] { return parser.GetNonNegativeIntAt(0); },
    };
    for (const auto& accessor : accessors) {
        try {
            accessor();
            ADD_FAILURE() << "a reference was taken for a number";
        } catch (const Common::Exception& e) {
            // Comparing the failed condition tells the refusal of a non-number from a range error,
            // which the same accessors can also raise.
            EXPECT_STREQ(e.GetConditionalExpression(), "IsNumber(i)");
        }
    }
    EXPECT_FALSE(one->IsLoaded());
    // A direct number object is still one.
    parser.ClearValues();
    // With the reference cleared away, the new number is the value at index 0.
    parser.PushObject(new Number(7));
    EXPECT_EQ(parser.GetIntAt(0), 7);
}

// Loading -----------------------------------------------------------------------

TEST(ObjStmLoad, OneLoadBringsEveryObjectOfTheStream) {
    for (bool deflate : {false, true}) {
        // The offsets come out as 0, 17, 24 and 36. Object 0 is listed as well, though no entry is
        // set up for it.
        const Packed packed = Pack({{3, "<</A 1/B 4 0 R>>"}, {4, "(four)"}, {5, "[true null]"}, {0, "99"}});
        FileBuilder file;
        if (deflate) {
            // N and First describe the decoded data and stay the same; the /Length added is that
            // of the deflated bytes.
            file.Stream(9, packed.dict + "/Filter/FlateDecode", test::Deflated(packed.data));
        } else {
            file.Stream(9, packed);
        }
        StmDoc doc(file);
        doc.Used(9);
        Indirect* three = doc.Compressed(3, 9, 0);
        Indirect* four = doc.Compressed(4, 9, 1);
        Indirect* five = doc.Compressed(5, 9, 2);
        // This is the access that loads the stream. The IsLoaded checks on the other two must
        // follow it directly, before GetRefObj is called on them, as that call would load them
        // itself.
        EXPECT_EQ(Describe(three->GetRefObj()), "<</A 1 /B R4>>") << deflate;
        EXPECT_TRUE(four->IsLoaded());
        EXPECT_TRUE(five->IsLoaded());
        EXPECT_EQ(Describe(four->GetRefObj()), "<666F7572>");
        EXPECT_EQ(Describe(five->GetRefObj()), "[true null]");
        // Entries 4 and 5 were made with the indices 1 and 2 in this word; after loading it must
        // read as generation 0.
        EXPECT_EQ(four->GetGenWord(), 0u);
        EXPECT_EQ(five->GetGenWord(), 0u);
        // The reference in the dictionary is the table's own entry for object 4, not a copy of it.
        EXPECT_EQ(three->FindObj(Name("B")), four);
    }
}

TEST(ObjStmLoad, OnlyEntriesPlacedInTheStreamAreFilled) {
    // Object 3 is listed twice, at offsets 0 and 6, with different values, so the result shows
    // which listing was used.
    const Packed packed = Pack({{3, "1"}, {4, "2"}, {5, "3"}, {3, "4"}});
    FileBuilder file;
    file.Object(4, "40");
    file.Stream(9, packed);
    StmDoc doc(file);
    doc.Used(9);
    Indirect* three = doc.Compressed(3, 9, 0);
    Indirect* four = doc.Used(4);  // in use in the file: not this stream's
    Indirect* five = doc.Compressed(5, 8, 2);  // another stream's
    // Loads the stream directly, because asking an entry for its object would not show what
    // happens to entries 4 and 5.
    doc.Parser().LoadCompressedObjects(*doc.XRef().Get(9));
    EXPECT_EQ(Describe(three->GetRefObj()), "1");  // the first listing wins
    EXPECT_FALSE(four->IsLoaded());
    EXPECT_FALSE(five->IsLoaded());
    // The value comes from the object's own place in the file, not the 2 that stream 9 lists under
    // the same number.
    EXPECT_EQ(Describe(four->GetRefObj()), "40");
}

// Damage --------------------------------------------------------------------------

TEST(ObjStmLoad, DamagedHeadersAndObjects) {
    struct Case {
        const char* what;
        std::string dict;
        std::string data;
        std::string message;  // "" when object 3 loads
        std::string value;
    };
    // The pair table takes 8 bytes, hence First 8. Offset 2 of object 4 is the space before 20,
    // which the parser skips.
    const std::string good = "3 0 4 2\n10 20";
    // A zero or negative N is no error of the header, but object 3 then stays unfilled and asking
    // for it fails. An N of 1000000000000 is refused at once, whereas 1000000 and 5 are accepted
    // and fail when the pairs run out. 2.9 and 8.2 count as 2 and 8; with an N of 3, "10 20" would
    // be taken for a third pair.
    const Case cases[] = {
        {"well formed", "/N 2/First 8", good, "", "10"},
        {"N missing", "/First 8", good, "The dictionary does not contain required key: N", ""},
        {"N a name", "/N/Two/First 8", good, "Compressed object stream is corrupt", ""},
        {"N zero loads nothing", "/N 0/First 8", good, "Bad obj stream", ""},
        {"N negative loads nothing", "/N -5/First 8", good, "Bad obj stream", ""},
        {"N negative with First beyond the data", "/N -1/First 99999", good, "Bad obj stream", ""},
        {"N more than a table can number", "/N 1000000000000/First 8", good, "Compressed object stream is corrupt", ""},
        {"N more than the pairs present", "/N 1000000/First 8", good, "Compressed object is corrupt", ""},
        {"pair table cut short", "/N 5/First 8", good, "Compressed object is corrupt", ""},
        {"pair value a name", "/N 2/First 8", "3 0 /X 2\n10 20",
         "Identifier required to be a non-negative integer was not a number.", ""},
        {"negative object number", "/N 2/First 8", "-3 0 4 2\n10 20", "Non-negative integer outside allowed range",
         ""},
        {"pair value an array", "/N 2/First 8", "3 [0] 4 2\n10 20",
         "Identifier required to be a non-negative integer was not a number.", ""},
        {"offset beyond the data", "/N 2/First 8", "3 90 4 2\n10 20", "Compressed object is corrupt", ""},
        {"object is a keyword", "/N 2/First 8", "3 0 4 2\nendobj", "Compressed object is corrupt", ""},
        {"stream inside", "/N 2/First 8", "3 0 4 2\nstream", "Compressed object is corrupt", ""},
        {"fractional N and First", "/N 2.9/First 8.2", good, "", "10"},
    };
    for (const Case& c : cases) {
        FileBuilder file;
        file.Stream(9, c.dict, c.data);
        StmDoc doc(file);
        doc.Used(9);
        Indirect* three = doc.Compressed(3, 9, 0);
        doc.Compressed(4, 9, 1);
        std::string value;
        // The value stays empty when the load throws, which is why the failing cases have "" in
        // both the table and the result.
        const std::string message = MessageOf([&] { value = Describe(three->GetRefObj()); });
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
    }
}

// A First that cannot say where the objects start is found again after the
// pairs of the header, with a warning; one that agrees with the data is
// taken as it is, without one.
TEST(ObjStmLoad, AFirstThatDisagreesWithTheDataIsFoundAgain) {
    struct Case {
        const char* what;
        std::string dict;
        std::string data;
        bool warned;
    };
    // Eight bytes, so the right First is 8. "(ten)" is five bytes long, which puts object 4 at
    // offset 5 with no white space between the two.
    const std::string pairs = "3 0 4 5\n";
    const std::string objects = "(ten)(four)";
    const std::string good = pairs + objects;
    // A wrong First would cut into a string: 9 starts at "ten)" and 17 at "r)". After the three
    // blank-line bytes First has to become 11, since counting from 8 would put offset 5 inside
    // "(ten)". With a smallest offset of 2 the first object begins at byte 10, so First must be 8,
    // not 10. In the layouts without a warning, First may touch the last pair directly or follow
    // white space, a comment or pairs that N leaves out.
    const Case cases[] = {
        {"First missing", "/N 2", good, true},
        {"First a name", "/N 2/First/Eight", good, true},
        {"First a string", "/N 2/First(8)", good, true},
        {"First a reference to a free object", "/N 2/First 7 0 R", good, true},
        {"First negative", "/N 2/First -1", good, true},
        {"First huge", "/N 2/First 99999999999999999999", good, true},
        {"First inside the pairs", "/N 2/First 5", good, true},
        {"First a byte too far", "/N 2/First 9", good, true},
        {"First past both objects", "/N 2/First 17", good, true},
        {"First beyond the data", "/N 2/First 500", good, true},
        {"First missing, objects after blank lines", "/N 2", pairs + "\r\n\n" + objects, true},
        {"First missing, smallest offset 2", "/N 2", "3 2 4 7\n  (ten)(four)", true},
        // Layouts that read as they are.
        {"First right after the pairs", "/N 2/First 7", "3 0 4 5" + objects, false},
        {"First exact", "/N 2/First 8", good, false},
        {"white space and a comment before First", "/N 2/First 16", pairs + "% note\n\n" + objects, false},
        {"more pairs than N", "/N 1/First 8", good, false},
        {"smallest offset 2", "/N 2/First 8", "3 2 4 7\n  (ten)(four)", false},
    };
    for (const Case& c : cases) {
        FileBuilder file;
        file.Stream(9, c.dict, c.data);
        StmDoc doc(file);
        doc.Used(9);
        doc.Size(8);
        Indirect* three = doc.Compressed(3, 9, 0);
        Indirect* four = doc.Compressed(4, 9, 1);
        // Set up before the load, since the warning is raised while the header is read, and anew
        // for each case so that an earlier warning is not counted.
        Common::WarningCapture warnings;
        std::string values;
        const std::string message = MessageOf([&] {
            values = Describe(three->GetRefObj());
            // With N 1 the second pair is not read, so object 4 cannot be asked for; the test then
            // compares object 3 alone.
            if (c.dict.find("/N 2") != std::string::npos) values += " " + Describe(four->GetRefObj());
        });
        EXPECT_EQ(message, "") << c.what;
        EXPECT_EQ(values, c.dict.find("/N 2") != std::string::npos ? "<74656E> <666F7572>" : "<74656E>") << c.what;
        // Compared in both directions: a warning about a sound First fails the test just as a
        // missing one does.
        EXPECT_EQ(warnings.Contains("Object stream 9: its First"), c.warned) << c.what;
    }
}

TEST(ObjStmLoad, EntriesListedBeforeABadNumberStillLoad) {
    struct Case {
        const char* what;
        UInt32 missing;  // listed, without a slot of its own
        UInt32 table_size;
    };
    for (const Case& c : {Case{"beyond the table", 20, 10}, Case{"empty slot", 7, 10}}) {
        // The number without a slot stands between 3 and 4, so one entry lies on each side of the
        // point where loading stops.
        const Packed packed = Pack({{3, "1"}, {c.missing, "2"}, {4, "3"}});
        FileBuilder file;
        file.Stream(9, packed);
        StmDoc doc(file);
        doc.Size(c.table_size);
        doc.Used(9);
        Indirect* three = doc.Compressed(3, 9, 0);
        Indirect* four = doc.Compressed(4, 9, 2);
        // A plain load neither grows the table nor fills an empty slot: it stops at such a number,
        // leaving 3 loaded and 4 untouched. The repair is the one that makes entries.
        EXPECT_EQ(MessageOf([&] { doc.Parser().LoadCompressedObjects(*doc.XRef().Get(9)); }), "Bad obj stream")
            << c.what;
        EXPECT_TRUE(three->IsLoaded()) << c.what;
        EXPECT_FALSE(four->IsLoaded()) << c.what;
    }
}

TEST(ObjStmLoad, AnObjectThatDoesNotParseCostsOnlyItself) {
    // Object 4 reads first (lowest offset) and fails; 3 and 5 after it load
    // all the same, and 4 reports its own error.
    const std::string pairs = "3 3 4 0 5 11\n";
    // Object 4 is the lone ")" at offset 0, object 3 is "(three)" at 3 and object 5 is the digit
    // at 11. The table lists 3 first, so reading in table order would not meet the bad object
    // first.
    const std::string objects = ")  (three) 5";
    FileBuilder file;
    file.Stream(9, "/Type/ObjStm/N 3/First " + std::to_string(pairs.size()), pairs + objects);
    for (bool repair : {false, true}) {
        // A new document for each way of loading, as entries loaded in the first round would hide
        // what the second does.
        StmDoc doc(file);
        Indirect* stream = doc.Used(9);
        Indirect* three = doc.Compressed(3, 9, 0);
        Indirect* four = doc.Compressed(4, 9, 1);
        Indirect* five = doc.Compressed(5, 9, 2);
        if (repair) {
            // The repair throws the error of object 4 only after it has gone on to 3 and 5, as the
            // checks below show.
            EXPECT_EQ(MessageOf([&] { doc.Parser().LoadObjStmForRepair(*stream); }), "')' is not matched");
        } else {
            // Object 5 was asked for and is sound, so the failure of object 4 during the same load
            // is not passed on to the caller.
            EXPECT_EQ(Describe(five->GetRefObj()), "5");
        }
        EXPECT_EQ(Describe(three->GetRefObj()), "<7468726565>") << repair;
        EXPECT_EQ(Describe(five->GetRefObj()), "5") << repair;
        // The failure is not remembered as an empty or null object: each request for 4 raises the
        // error again and leaves the entry unloaded.
        EXPECT_EQ(MessageOf([&] { four->GetRefObj(); }), "')' is not matched") << repair;
        EXPECT_FALSE(four->IsLoaded()) << repair;
        // Loading the stream as a whole still reports the damage.
        EXPECT_EQ(MessageOf([&] { doc.Parser().LoadCompressedObjects(*stream); }), "')' is not matched") << repair;
    }
}

// Cycles ---------------------------------------------------------------------------

TEST(ObjStmCycles, NAndFirstThatLeadBackIntoAStreamBeingRead) {
    // 9 holds 3 and 5; 8 holds 6 and 7.
    struct Case {
        const char* what;
        std::string extra9;  // N and First of stream 9
        std::string extra8;
        std::string message;
    };
    // Objects 5 and 6 both hold 2, a fitting N, so it is the cycle and not the value that is
    // refused. In the third case 9 needs 6 from stream 8, which needs 5 from stream 9, still being
    // read. A First kept in its own stream is an error too, unlike a missing First or one of the
    // wrong kind, which is found again from the data. In the last case 6 gives N as 2 and the load
    // goes through.
    const Case cases[] = {
        {"N in the stream itself", "/N 5 0 R/First 8", "/N 2/First 8", "Compressed object stream is corrupt"},
        {"First in the stream itself", "/N 2/First 5 0 R", "/N 2/First 8", "Compressed object stream is corrupt"},
        {"N in a stream whose N is in the first", "/N 6 0 R/First 8", "/N 5 0 R/First 8",
         "Compressed object stream is corrupt"},
        {"N in another, sound stream", "/N 6 0 R/First 8", "/N 2/First 8", ""},
    };
    for (const Case& c : cases) {
        FileBuilder file;
        file.Stream(9, "/Type/ObjStm" + c.extra9, "3 0 5 2\n10 2");
        file.Stream(8, "/Type/ObjStm" + c.extra8, "6 0 7 2\n2 8");
        StmDoc doc(file);
        // Both streams are entries in use, so they can be read from the file; the four objects are
        // reached through them alone.
        doc.Used(9);
        doc.Used(8);
        Indirect* three = doc.Compressed(3, 9, 0);
        doc.Compressed(5, 9, 1);
        doc.Compressed(6, 8, 0);
        doc.Compressed(7, 8, 1);
        std::string value;
        EXPECT_EQ(MessageOf([&] { value = Describe(three->GetRefObj()); }), c.message) << c.what;
        if (c.message.empty()) EXPECT_EQ(value, "10") << c.what;
    }
}

TEST(ObjStmCycles, ALengthKeptInItsOwnStreamIsNotReadInsideItsReading) {
    // Reading stream 9 asks for its Length, object 5, which lies in 9: that
    // nested read is refused, the stream's data is then found by scanning.
    FileBuilder file;
    // The data is 13 bytes long while object 5 says 19, so the end of the data cannot have come
    // from that object.
    const std::string data = "3 0 5 3\n10 19";
    file.Stream(9, "/Type/ObjStm/N 2/First 8/Length 5 0 R", data);
    StmDoc doc(file);
    doc.Used(9);
    Indirect* three = doc.Compressed(3, 9, 0);
    Indirect* five = doc.Compressed(5, 9, 1);
    // A Length that cannot be read does not fail the load, unlike an N or First in the same
    // position.
    EXPECT_EQ(Describe(three->GetRefObj()), "10");
    EXPECT_EQ(Describe(five->GetRefObj()), "19");
}

TEST(ObjStmCycles, ALongChainOfStreamsIsRefused) {
    // Stream 100 + i keeps its N in stream 101 + i, as object 200 + i.
    constexpr UInt32 kStreams = kMaxObjStmNesting + 8;
    FileBuilder file;
    for (UInt32 i = 0; i < kStreams; ++i) {
        // The last stream has a direct N, so the chain ends and is no cycle; what refuses it is
        // its depth.
        const std::string n = i + 1 < kStreams ? std::to_string(201 + i) + " 0 R" : "2";
        const std::string pairs = std::to_string(200 + i) + " 0 " + std::to_string(300 + i) + " 2\n";
        // Object 200 + i is the 2 that stream 99 + i needs as its N, and object 300 + i is the 7
        // used to test the stream. With i = 0 the pairs are "200 0 300 2" and a newline, so First
        // is 12.
        file.Stream(100 + i, "/Type/ObjStm/N " + n + "/First " + std::to_string(pairs.size()), pairs + "2 7");
    }
    StmDoc doc(file);
    for (UInt32 i = 0; i < kStreams; ++i) {
        doc.Used(100 + i);
        doc.Compressed(200 + i, 100 + i, 0);
        doc.Compressed(300 + i, 100 + i, 1);
    }
    // Object 300 lies in stream 100, whose N is in 101, whose N is in 102 and so on, which nests
    // deeper than kMaxObjStmNesting allows.
    EXPECT_EQ(MessageOf([&] { doc.XRef().Get(300)->GetRefObj(); }), "Compressed object stream is corrupt");
    // The end of the chain reads.
    EXPECT_EQ(Describe(doc.XRef().Get(300 + kStreams - 1)->GetRefObj()), "7");
}

TEST(ObjStmCycles, AStreamListedInsideAnotherStreamIsNotReadFromIt) {
    // Stream 8 lists object 9, which the table has as a stream in use: the
    // listing is not this stream's to fill. When the table places 9 inside
    // 8 instead, 9 is no stream to read objects from.
    FileBuilder file;
    file.Stream(9, "/Type/ObjStm/N 1/First 4", "3 0\n10");
    // Lists object 9 as the number 7, so a wrongly filled entry 9 would be a number and no longer
    // the stream that holds object 3.
    file.Stream(8, "/Type/ObjStm/N 2/First 8", "9 0 4 2\n7 8");
    for (bool nine_compressed : {false, true}) {
        StmDoc doc(file);
        Indirect* nine = nine_compressed ? doc.Compressed(9, 8, 0) : doc.Used(9);
        doc.Used(8);
        Indirect* three = doc.Compressed(3, 9, 0);
        Indirect* four = doc.Compressed(4, 8, 1);
        // Loads stream 8 first, so that its listing of 9 has been handled before 9 is used.
        EXPECT_EQ(Describe(four->GetRefObj()), "8") << nine_compressed;
        if (nine_compressed) {
            EXPECT_EQ(Describe(nine->GetRefObj()), "7");
            // Entry 9 is now the number 7, so there is no stream from which object 3 could come.
            EXPECT_EQ(MessageOf([&] { three->GetRefObj(); }), "Bad obj stream");
        } else {
            // Loading stream 8 must pass over its listing of 9; the entry is read from the file
            // later, when object 3 is asked for.
            EXPECT_FALSE(nine->IsLoaded());
            EXPECT_EQ(Describe(three->GetRefObj()), "10");
            EXPECT_TRUE(nine->IsStream());
        }
    }
}

// Offsets ---------------------------------------------------------------------------

TEST(ObjStmOffsets, BackwardOffsetsDecodeAgainInTableOrder) {
    FileBuilder file;
    // The table runs backwards through the data: object 3 is "(a)" at 8, object 4 is "(b)" at 4
    // and object 5 is "(c)" at 0.
    file.Stream(9, "/Type/ObjStm/N 3/First 12", "3 8 4 4 5 0\n(c) (b) (a)");
    StmDoc doc(file);
    Indirect* stream = doc.Used(9);
    doc.Size(6);
    ObjStmParser parser(*stream, &doc.Impl(), false);
    std::vector<std::string> values;
    for (UInt32 i = 0; i < parser.GetEntryCount(); ++i) {
        parser.SetCursor(i);
        // The holder owns the object that the parser hands out.
        ObjHolder obj(parser.GetNextObj());
        // The parser reads its decoded data forwards and returns null for an entry that lies
        // behind its position. SeekEntry decodes the stream again and moves to the entry, after
        // which the same call succeeds.
        if (!obj) {
            parser.SeekEntry(*stream, i);
            obj.reset(parser.GetNextObj());
        }
        values.push_back(Describe(obj.get()));
    }
    EXPECT_EQ(values, (std::vector<std::string>{"<61>", "<62>", "<63>"}));
    // Object 3 at offset 8 is reached by going forwards; the steps back to 4 and to 0 cost one
    // decoding each.
    EXPECT_EQ(parser.GetRedecodeCount(), 2u);
}

TEST(ObjStmOffsets, LoadingReadsInOffsetOrderAndBoundsTheRedecodes) {
    struct Case {
        const char* what;
        UInt32 objects;
        bool same_offset;  // else decreasing offsets
        std::string message;
    };
    // Decreasing offsets cost nothing extra once the entries are read in offset order. Sorting
    // does not help with equal offsets: after the first object the position is past them, so each
    // further one needs another decoding, and these are limited.
    const Case cases[] = {
        {"decreasing offsets", 200, false, ""},
        {"a few shared offsets", 20, true, ""},
        {"more shared offsets than re-decodings allowed", kMaxObjStmRedecodes + 10, true, "Bad obj stream"},
    };
    for (const Case& c : cases) {
        std::string pairs;
        std::string body;
        for (UInt32 i = 0; i < c.objects; ++i) {
            // Each object is four bytes, such as "(a) ". With 200 objects, object 10 is at offset
            // 796 and object 209 at 0.
            const UInt32 offset = c.same_offset ? 0 : (c.objects - 1 - i) * 4;
            pairs += std::to_string(10 + i) + " " + std::to_string(offset) + " ";
            // With a shared offset the body is the single string "(a) ", read once for each entry.
            if (!c.same_offset || i == 0) body += "(" + std::string(1, static_cast<char>('a' + i % 26)) + ") ";
        }
        pairs += "\n";
        FileBuilder file;
        file.Stream(9, "/Type/ObjStm/N " + std::to_string(c.objects) + "/First " + std::to_string(pairs.size()),
                    pairs + body);
        StmDoc doc(file);
        doc.Used(9);
        for (UInt32 i = 0; i < c.objects; ++i) doc.Compressed(10 + i, 9, i);
        EXPECT_EQ(MessageOf([&] { doc.Parser().LoadCompressedObjects(*doc.XRef().Get(9)); }), c.message) << c.what;
        if (!c.message.empty()) continue;
        for (UInt32 i = 0; i < c.objects; ++i) {
            // The letter follows the place in the body, not in the table: for 200 objects, object
            // 10 is the last in the body, and 199 % 26 = 17 gives 'r'.
            const char letter = static_cast<char>('a' + (c.same_offset ? 0 : (c.objects - 1 - i)) % 26);
            // Must come before GetRefObj, which would load an unfilled entry and hide that the
            // first load missed it.
            ASSERT_TRUE(doc.XRef().Get(10 + i)->IsLoaded()) << c.what << " " << i;
            EXPECT_EQ(doc.XRef().Get(10 + i)->GetRefObj()->GetBuffer()[0], letter) << c.what << " " << i;
        }
    }
}

// Repair ------------------------------------------------------------------------------

TEST(ObjStmRepair, ListedObjectsBecomeEntriesOfTheStream) {
    // One listing for each situation: 3 refers to an object without an entry, 20 lies beyond the
    // table, 4 is already in use in the file, and 9 is the stream itself.
    const Packed packed = Pack({{3, "<</R 12 0 R>>"}, {20, "(x)"}, {4, "5"}, {9, "(self)"}});
    FileBuilder file;
    file.Object(4, "44");
    file.Stream(9, packed);
    StmDoc doc(file);
    Indirect* stream = doc.Used(9);
    Indirect* four = doc.Used(4);
    doc.Size(10);
    // Passes the resolved stream object, where the other repair tests pass its entry; both must
    // lead to the same stream number.
    doc.Parser().LoadObjStmForRepair(*stream->GetRefObj());  // the stream itself

    // Number 20 needs 21 slots; the table had 10.
    EXPECT_EQ(doc.XRef().size(), 21u);
    Indirect* three = doc.XRef().Get(3);
    Indirect* twenty = doc.XRef().Get(20);
    ASSERT_TRUE(three && twenty);
    // Entry 4 keeps its address but changes from an entry in use at a file position to a
    // compressed one, so its offset is now the stream number.
    for (Indirect* e : {three, twenty, four}) {
        EXPECT_EQ(e->GetEntryType(), Indirect::e_compressed);
        EXPECT_EQ(e->GetOffset(), 9u);
        EXPECT_TRUE(e->IsLoaded());
    }
    // The value listed in the stream replaces the 44 in the file.
    EXPECT_EQ(Describe(four->GetRefObj()), "5");
    EXPECT_EQ(Describe(twenty->GetRefObj()), "<78>");
    // The stream's own listing is ignored.
    EXPECT_EQ(doc.XRef().Get(9), stream);
    // Had the listing of 9 been followed, the entry would now be the string "(self)".
    EXPECT_TRUE(stream->IsStream());
    // A reference inside made the missing entry: in use, position unknown, dirty.
    Indirect* twelve = doc.XRef().Get(12);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->GetEntryType(), Indirect::e_used);
    EXPECT_EQ(twelve->GetOffset(), Indirect::kUnknownOffset);
    EXPECT_TRUE(twelve->IsDirty());
    // The dirty flag alone is not enough: the table keeps its own set of dirty entries, and the
    // new entry has to be in it too.
    EXPECT_TRUE(doc.XRef().Dirty().Contains(twelve));
}

TEST(ObjStmRepair, GrowthFromReferencesAndHeadersIsBounded) {
    struct Case {
        const char* what;
        std::string object;
        UInt32 header_num;
        std::string message;
        UInt32 size;  // of the table afterwards
    };
    // The table holds one slot more than its highest number, so reference 1048575 leaves 1048576
    // slots and kMaxXRefSize - 1 is the largest number a header may list. A refused number leaves
    // the table at the 10 slots it had.
    const Case cases[] = {
        {"largest reference", "[1048575 0 R]", 3, "", 1048576},
        {"reference one beyond", "[1048576 0 R]", 3, "Bad obj num", 10},
        {"largest header number", "1", kMaxXRefSize - 1, "", kMaxXRefSize},
        {"header number one beyond", "1", kMaxXRefSize, "Bad obj num", 10},
    };
    for (const Case& c : cases) {
        // Object 5 comes first, in the table and in the data, so it precedes the number or
        // reference under test.
        const Packed packed = Pack({{5, "(first)"}, {c.header_num, c.object}});
        FileBuilder file;
        file.Stream(9, packed);
        StmDoc doc(file);
        Indirect* stream = doc.Used(9);
        doc.Size(10);
        EXPECT_EQ(MessageOf([&] { doc.Parser().LoadObjStmForRepair(*stream); }), c.message) << c.what;
        EXPECT_EQ(doc.XRef().size(), c.size) << c.what;
        // What was listed before a refused number is in place.
        Indirect* five = doc.XRef().Get(5);
        ASSERT_NE(five, nullptr) << c.what;
        // Loading is checked just for the refused header number; the other cases ask no more than
        // that the entry exists.
        if (c.header_num >= kMaxXRefSize) EXPECT_TRUE(five->IsLoaded()) << c.what;
    }
}

// Text-keeping re-reads and number texts ---------------------------------------------------

TEST(ObjStmKeepText, ReReadsOnlyTheEntryAndKeepsTokenTexts) {
    // Texts that formatting a value would not give back: leading zeros, a trailing zero and a
    // missing digit before the point.
    const Packed packed = Pack({{3, "[007 1.50]"}, {4, "-.5"}});
    FileBuilder file;
    file.Stream(9, packed);
    std::string bytes = file.m_bytes;
    StmDoc doc(file);
    doc.Used(9);
    Indirect* four = doc.Compressed(4, 9, 1);
    // The parser that keeps texts reads through an input of its own, apart from the one the
    // document's parser uses.
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    KeepOriginalStringObjParser keep(&doc.Impl(), &input);

    // An entry outside the table with the number and stream of object 3, so the result of the
    // re-read does not touch the table.
    Indirect copy(&doc.Impl(), nullptr, 9, 3, 0, Indirect::e_compressed);
    keep.GetObj(copy);
    Obj* array = copy.Resolve(false);
    ASSERT_NE(array, nullptr);
    std::vector<std::string> texts;
    for (UInt32 i = 0; i < array->Size(); ++i) {
        auto* number = dynamic_cast<OriginalStringNumber*>(array->GetAt(i));
        // A plain number here would mean that the text was lost in parsing.
        ASSERT_NE(number, nullptr);
        texts.push_back(number->GetSourceText().ToString());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"007", "1.50"}));
    EXPECT_FALSE(four->IsLoaded());  // the stream's other objects stay unread

    // Stream 9 does not list 6. A re-read looks for one given number, so its absence is an error
    // of its own.
    Indirect missing(&doc.Impl(), nullptr, 9, 6, 0, Indirect::e_compressed);
    EXPECT_EQ(MessageOf([&] { keep.GetObj(missing); }), "Could not locate expected object in object stream");
    // The copy is not in the table, so the test releases the object read into it.
    copy.ReleaseRefObj();
}

TEST(ObjStmKeepText, NumbersFindTheTextTheyHadInTheFile) {
    const Packed packed = Pack({{3, "<</A 1.50/B[007 2]>>"}});
    FileBuilder file;
    file.Object(2, "<</C 0042.000/D 5>>");
    file.Stream(9, packed);
    StmDoc doc(file);
    doc.Used(9);
    Indirect* two = doc.Used(2);
    Indirect* three = doc.Compressed(3, 9, 0);
    // One cache serves all the lookups below, for the object in the file as well as the one in the
    // stream.
    NumberTextCache cache;
    auto text_of = [&](Obj* number) -> std::string {
        StringRef text;
        if (!GetOriginalNumberString(&cache, *static_cast<Number*>(number), text)) return "<none>";
        return text.ToString();
    };
    // Its value is plain 42, so the text can only have come from the file.
    EXPECT_EQ(text_of(two->FindObj(Name("C"))), "0042.000");
    // Written as its value gives it: nothing to look up.
    EXPECT_EQ(text_of(two->FindObj(Name("D"))), "<none>");
    EXPECT_EQ(text_of(three->FindObj(Name("A"))), "1.50");
    EXPECT_EQ(text_of(three->FindObj(Name("B"))->GetAt(0)), "007");
    // Changed, however little: formatted afresh; changed back: the text again.
    three->FindObj(Name("A"))->SetNumber(1.51);
    EXPECT_EQ(text_of(three->FindObj(Name("A"))), "<none>");
    // Rounded to the two decimals of "1.50" this would look unchanged, so the comparison must be
    // finer than the precision of the text.
    three->FindObj(Name("A"))->SetNumber(1.503);
    EXPECT_EQ(text_of(three->FindObj(Name("A"))), "<none>");
    three->FindObj(Name("A"))->SetNumber(1.5);
    // The text belongs to the value and not to the object's history: setting 1.5 again makes it
    // valid once more.
    EXPECT_EQ(text_of(three->FindObj(Name("A"))), "1.50");
    // Not in the file.
    Number loose(3);
    EXPECT_EQ(text_of(&loose), "<none>");
    // Added after loading, at index 2, where the array in the file has just the two elements 007
    // and 2.
    three->FindObj(Name("B"))->PushBack(new Number(8));
    EXPECT_EQ(text_of(three->FindObj(Name("B"))->GetAt(2)), "<none>");
}

// Serializer ------------------------------------------------------------------------

class LogSerializer : public KeyValueSerializerBase {
public:
    KeyValueSerializerBase& PutString(StringRef key, StringRef value) override {
        return Log(key, "s:" + value.ToString());
    }
    KeyValueSerializerBase& PutNull(StringRef key) override { return Log(key, "null"); }
    KeyValueSerializerBase& PutBool(StringRef key, bool value) override { return Log(key, value ? "true" : "false"); }
    KeyValueSerializerBase& PutDouble(StringRef key, double value) override {
        // Cut to an integer so that 10 is logged as "10" and not "10.000000"; the test data has
        // whole numbers.
        return Log(key, std::to_string(static_cast<long long>(value)));
    }
    KeyValueSerializerBase& StartArray(StringRef key) override { return Log(key, "["); }
    // An empty key makes Log leave out the "key=" part, so closing marks stand alone.
    KeyValueSerializerBase& EndArray() override { return Log(StringRef(), "]"); }
    KeyValueSerializerBase& StartObject(StringRef key) override { return Log(key, "{"); }
    KeyValueSerializerBase& EndObject() override { return Log(StringRef(), "}"); }

    std::string m_log;

private:
    KeyValueSerializerBase& Log(StringRef key, const std::string& what) {
        // Each event ends with a space, the last one included, which is why the expected logs end
        // in one.
        m_log += (key.empty() ? "" : key.ToString() + "=") + what + " ";
        return *this;
    }
};

TEST(ObjStmSerialize, ObjectsGoUnderTheirNumbers) {
    struct Case {
        const char* what;
        std::string dict;
        std::string data;
        std::string log;
    };
    // The serializer goes through the stream once, in table order. In the second case object 3 at
    // offset 3 reads 20, and object 4 at offset 0 then lies behind the position and is left out,
    // not decoded again as a load would do. With N 0 not even the enclosing "objects" is opened.
    const Case cases[] = {
        {"two objects", "/N 2/First 8", "3 0 4 2\n10 20", "objects={ obj_3=10 obj_4=20 } "},
        {"backward entry skipped", "/N 2/First 8", "3 3 4 0\n10 20", "objects={ obj_3=20 } "},
        {"nothing for N 0", "/N 0/First 8", "3 0 4 2\n10 20", ""},
    };
    for (const Case& c : cases) {
        FileBuilder file;
        file.Stream(9, c.dict, c.data);
        StmDoc doc(file);
        // Only the stream gets an entry; objects 3 and 4 are written straight from its data,
        // without entries of their own being set up.
        Indirect* stream = doc.Used(9);
        LogSerializer log;
        WriteObjStmToSerializer(*stream, log);
        EXPECT_EQ(log.m_log, c.log) << c.what;
    }
}

}  // namespace
}  // namespace kzr::SDF
