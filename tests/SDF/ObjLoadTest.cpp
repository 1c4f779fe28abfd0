// Loading one object from the file: the header, the body up to the next
// keyword, the stream keyword, compressed entries, the layout checks of the
// conformance modes, and loads from several threads through one parser.
#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/ObjParser.h"
#include "SDF/ParserTestUtil.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "Support/ExceptionText.h"

namespace kzr::SDF {
namespace {

using test::Describe;

using support::MessageOf;

// Stands in for the stream object: the dictionary itself, with the data
// position noted.
class StreamNotingParser : public ObjParser {
public:
    using ObjParser::ObjParser;
    // Ownership of the dictionary goes to the caller through release(). Because the dictionary
    // itself comes back, tests can describe a stream object as its plain dictionary.
    Obj* CreateFileStream(std::unique_ptr<Obj> dict, UInt64 data_offset) override {
        m_data_offset = data_offset;
        return dict.release();
    }
    // Starts with its 64 bits set, so a load that did not reach a stream keyword cannot be
    // mistaken for data at position 0.
    UInt64 m_data_offset = ~UInt64{0};
};

// A document attached to the bytes of a file; entries are made at the
// positions of the headers, as the cross-reference reader would.
class FileDoc {
public:
    // Builds a new document and then replaces its input and parser. The filter gets a pointer into
    // m_bytes, so that string must not be modified or reassigned while the document is in use.
    explicit FileDoc(std::string bytes, UInt32 mode = 0) : m_bytes(std::move(bytes)) {
        SDFDocImpl& impl = Impl();
        // Object 1 is the file's own here: the new document's Info goes.
        impl.GetTrailer()->Erase(Name("Info"));
        // The mode has to be in place before an entry is loaded, since the layout checks run
        // during the load.
        impl.m_conformance.m_conformance_mode = mode;
        impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(m_bytes.data()), m_bytes.size());
        // The raw pointer is kept for reading the noted offset and header numbers. Ownership goes
        // to the document in the next statement, so this class must not delete the parser.
        m_parser = new StreamNotingParser(&impl, impl.m_source.m_input.get());
        impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(m_parser));
    }

    SDFDocImpl& Impl() { return *m_doc.GetImpl(); }
    StreamNotingParser& Parser() { return *m_parser; }

    // The entry of object n at the given byte position.
    Indirect* EntryAt(UInt32 n, UInt64 offset, UInt32 flags = Indirect::e_used, UInt32 gen = 0) {
        XRefTable& xref = Impl().m_xref;
        // Slots are indexed by object number, so reaching slot n takes n + 1 of them. The table is
        // left as it is when it is already long enough.
        if (n >= xref.size()) xref.Resize(n + 1);
        // A test may define the same number repeatedly, as the compressed entry cases do with
        // object 3. The former entry gives up its object first and is then deleted, so a pointer
        // returned earlier for that number is dangling afterwards.
        if (Indirect* old = xref.Get(n)) {
            old->ReleaseRefObj();
            delete old;
        }
        auto* e = new Indirect(&Impl(), nullptr, offset, n, gen, flags);
        xref.Set(n, e);
        return e;
    }
    // The entry of object n at the first occurrence of marker.
    Indirect* Entry(UInt32 n, const std::string& marker) {
        // The search is for plain text, so the marker "3 0 obj" would also match inside "13 0
        // obj". In "%x\n3 0 obj" the answer is 3, the byte of the first digit. A missing marker
        // records a test failure but does not stop the function.
        const auto at = m_bytes.find(marker);
        EXPECT_NE(at, std::string::npos) << marker;
        return EntryAt(n, at);
    }

    // Reduces the log to its codes; the objects recorded under a code are looked up separately
    // through Find.
    std::set<UInt32> Issues() {
        std::set<UInt32> codes;
        for (const auto& issue : Impl().m_conformance.m_conformance_log.Issues()) codes.insert(issue.first);
        return codes;
    }
    const std::string& Bytes() const { return m_bytes; }

private:
    // Declared before m_doc, so it is destroyed after it: the buffer handed to the input filter
    // outlives the document that holds the filter.
    std::string m_bytes;
    SDFDoc m_doc;
    StreamNotingParser* m_parser;
};

TEST(ObjLoad, ValuesEndAtTheNextKeyword) {
    struct Case {
        const char* what;
        std::string file;
        std::string marker;
        std::string value;
    };
    // Entry 3 is the one loaded throughout, even where the header says 5. Describe prints strings
    // as hexadecimal bytes, so (hi) becomes <6869>. Inside an array, object number -1 gives null,
    // and a reference to object 7, for which no entry was made, prints as R0.
    const Case cases[] = {
        {"dictionary", "%x\n3 0 obj\n<</A 1/B[true]>>\nendobj\n", "3 0 obj", "<</A 1 /B [true]>>"},
        {"no endobj before the next header", "3 0 obj\n[1 2]\n4 0 obj\n5\nendobj\n", "3 0 obj",
         "[1 2]"},
        {"keyword of another kind", "3 0 obj (hi) xref\n", "3 0 obj", "<6869>"},
        {"end of the input", "3 0 obj 12.5", "3 0 obj", "12.5"},
        {"header numbers of another object", "%x\n5 0 obj\n/N\nendobj\n", "5 0 obj", "/N"},
        {"reference inside", "3 0 obj [7 0 R -1 0 R] endobj", "3 0 obj", "[R0 null]"},
        // "R" outside a container is a keyword like any other: it ends the value.
        {"reference at the top", "3 0 obj 2 0 R endobj", "3 0 obj", "2"},
    };
    for (const Case& c : cases) {
        FileDoc file(c.file);
        Indirect* e = file.Entry(3, c.marker);
        EXPECT_EQ(Describe(e->GetRefObj()), c.value) << c.what;
        // The loaded value has to point back to its entry, and loading must not mark the entry as
        // changed.
        EXPECT_EQ(e->Resolve(false)->GetIndirect(), e) << c.what;
        EXPECT_FALSE(e->IsDirty()) << c.what;
        EXPECT_EQ(e->GetEntryType(), UInt32{Indirect::e_used}) << c.what;
        EXPECT_TRUE(file.Issues().empty()) << c.what;
    }
}

TEST(ObjLoad, AnEmptyBodyIsTheSharedNull) {
    FileDoc file("1 0 obj\nendobj\n");
    Indirect* e = file.Entry(1, "1 0 obj");
    // Compared by address: an empty body must give the document's one null object, not a new null
    // of equal value.
    EXPECT_EQ(e->GetRefObj(), file.Impl().GetSharedNull());
    EXPECT_TRUE(e->IsNull());
}

TEST(ObjLoad, HeaderNumbersAreTheOnesUsedForTheObject) {
    FileDoc file("%x\n5 3 obj\n(secret)\nendobj\n");
    // The entry is number 6 with generation 0, while the header in the file says 5 and 3. The
    // parser must end up holding the header's pair.
    Indirect* e = file.Entry(6, "5 3 obj");
    EXPECT_EQ(Describe(e->GetRefObj()), "<736563726574>");
    EXPECT_EQ(file.Parser().GetCurrentObjNum(), 5u);
    EXPECT_EQ(file.Parser().GetCurrentGenNum(), 3);
}

TEST(ObjLoad, FailuresLeaveTheEntryWithoutObject) {
    struct Case {
        const char* what;
        std::string file;
        UInt64 offset;
        std::string message;
    };
    // The seek case asks for byte 400 of a 16-byte input. The header cases put three numbers or
    // one before obj, where exactly two are required.
    const Case cases[] = {
        {"no obj keyword", "1 0 foo 5 endobj", 0, "Object header not found"},
        {"end of the input", "1 0 ", 0, "Object header not found"},
        {"position past the end", "1 0 obj 5 endobj", 400, "seek failed"},
        {"three header numbers", "9 1 0 obj 5 endobj", 0, "Operator obj expects two arguments"},
        {"one header number", "0 obj 5 endobj", 0, "Operator obj expects two arguments"},
        {"negative generation", "1 -1 obj 5 endobj", 0, "Non-negative integer outside allowed range"},
        {"two values before stream", "1 0 obj <<>> 5 stream\r\nxx", 0,
         "Stream expects a dictionary as an argument"},
        {"array before stream", "1 0 obj [1] stream\nxx", 0,
         "Stream expects a dictionary as an argument"},
    };
    for (const Case& c : cases) {
        FileDoc file(c.file);
        Indirect* e = file.EntryAt(1, c.offset);
        // The second attempt shows that a failure is not remembered as a loaded value: the entry
        // stays unloaded and the same error is reported again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string message = MessageOf([&] { e->GetRefObj(); });
            // Searches for the expected text within the message, so wording around it does not
            // matter.
            EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
            EXPECT_FALSE(e->IsLoaded()) << c.what;
        }
    }
}

TEST(ObjLoad, StreamDataStartsAfterTheLineEndOfTheKeyword) {
    struct Case {
        const char* what;
        std::string after_keyword;
    };
    // The NUL case needs the count constructor of std::string, because a "\0" literal would be
    // taken as a C string and come out empty.
    const Case cases[] = {
        {"LF", "\n"},
        {"CR LF", "\r\n"},
        {"CR alone", "\r"},
        {"spaces, then CR LF", "   \r\n"},
        {"NUL", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        // The head ends exactly where the data should begin, so its size is the expected offset.
        // Up to and including the keyword it has 28 bytes: LF gives 29, CR LF gives 30, and three
        // spaces with CR LF give 33.
        const std::string head = "1 0 obj\n<</Length 3>>\nstream" + c.after_keyword;
        FileDoc file(head + "abc\nendstream\nendobj\n");
        Indirect* e = file.EntryAt(1, 0);
        EXPECT_EQ(Describe(e->GetRefObj()), "<</Length 3>>") << c.what;
        EXPECT_EQ(file.Parser().m_data_offset, head.size()) << c.what;
    }
    // At the end of the input the data starts there.
    FileDoc file("1 0 obj <<>> stream");
    // The input is 19 bytes long and ends with the keyword, so the noted offset must be 19 and the
    // load must not fail for want of a line end.
    file.EntryAt(1, 0)->GetRefObj();
    EXPECT_EQ(file.Parser().m_data_offset, file.Bytes().size());
}

TEST(ObjLoad, AStreamReadsItsDataFromTheFile) {
    const std::string file_text =
        "%x\n4 2 obj\n<</Length 5>>\nstream  \r\nhello\nendstream\nendobj\n";
    // Declared before the document so that the bytes are still there when the document and its
    // input filter are destroyed.
    std::string bytes = file_text;
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    impl.m_source.m_input = std::make_unique<Filters::ExtBufInputFilter>(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // A plain ObjParser this time, so the real stream object is created instead of the dictionary
    // that StreamNotingParser returns.
    impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));
    // Five slots cover the numbers 0 to 4, which makes room for object 4.
    impl.m_xref.Resize(5);
    auto* e = new Indirect(&impl, nullptr, bytes.find("4 2 obj"), 4, 2, Indirect::e_used);
    impl.m_xref.Set(4, e);
    ASSERT_TRUE(e->IsStream());
    EXPECT_EQ(e->Resolve(false)->GetIndirect(), e);
    EXPECT_EQ(e->FindObj(Name("Length"))->GetNumber(), 5);
    Filters::FilterPtr raw = e->GetRawStream(false);
    std::string data;
    // Size() gives the bytes available at Begin(), and Consume() moves past them; zero ends the
    // loop. The result must stop after the five bytes of Length, although a line end and endstream
    // follow in the file, and must not include the spaces or CR LF after the keyword.
    for (UInt64 n = raw->Size(); n != 0; n = raw->Size()) {
        data.append(reinterpret_cast<const char*>(raw->Begin()), n);
        raw->Consume(n);
    }
    EXPECT_EQ(data, "hello");
}

TEST(ObjLoad, CompressedAndOtherEntryTypes) {
    FileDoc file("%x\n2 0 obj\n<<>>\nendobj\n");
    file.Entry(2, "2 0 obj");
    // Gives the cases their targets: slot 2 holds a dictionary that is no stream, slot 3 the entry
    // under test, slot 5 stays empty and 40 lies beyond the table.
    file.Impl().m_xref.Resize(6);
    struct Case {
        const char* what;
        UInt32 flags;
        UInt64 offset;
        std::string message;
    };
    // For a compressed entry the offset field names the object stream. The value 0x200000000 + 99
    // has 2 in its upper 32 bits and 99 in the lower ones. The case with offset 3 makes the entry
    // name itself, which must end in an error and not in endless loading.
    const Case cases[] = {
        {"stream number beyond the table", Indirect::e_compressed, 40, "Bad obj stream"},
        {"stream number only in the high bits", Indirect::e_compressed, 0x200000000ull + 99,
         "Bad obj stream"},
        {"stream slot empty", Indirect::e_compressed, 5, "Bad obj stream"},
        {"object stream is no stream", Indirect::e_compressed, 2, "Bad obj stream"},
        {"itself as its object stream", Indirect::e_compressed, 3, "Bad obj stream"},
        {"entry type 3", 3, 0, "Unknown object type"},
    };
    for (const Case& c : cases) {
        Indirect* e = file.EntryAt(3, c.offset, c.flags);
        // Calls LoadObj directly and compares the whole message, unlike the failure test above,
        // which searches for a part of it.
        EXPECT_EQ(MessageOf([&] { file.Impl().LoadObj(*e); }), c.message) << c.what;
        EXPECT_FALSE(e->IsLoaded()) << c.what;
    }
}

TEST(ObjLoad, LayoutChecksOfTheConformanceModes) {
    struct Case {
        const char* what;
        UInt32 mode;
        std::string file;
        int offset_shift;  // from the header's first byte
        std::set<UInt32> issues;
        std::string value;
    };
    const std::string good = "%x\n1 0 obj\n5\nendobj\n";
    // A layout issue is logged but does not stop the load, so the value is expected in the failing
    // cases too. Modes 0 and 12 skip the checks. CR alone after the stream keyword is logged in
    // mode 1 but not in mode 9.
    const Case cases[] = {
        {"well formed", 1, good, 0, {}, "5"},
        {"checks off in mode 0", 0, "x1  0  obj 5 endobj", 0, {}, "5"},
        {"checks off in mode 12", 12, "x1  0  obj 5 endobj", 0, {}, "5"},
        {"position on the line end before the header", 1, "endobj\n1 0 obj\n5\nendobj\n", -1,
         {183}, "5"},
        {"same without checks", 0, "endobj\n1 0 obj\n5\nendobj\n", -1, {}, "5"},
        {"no line end before the header", 3, "%x 1 0 obj\n5\nendobj\n", 0, {183}, "5"},
        {"two spaces after the number", 1, "%x\n1  0 obj\n5\nendobj\n", 0, {181}, "5"},
        {"two spaces after the generation", 1, "%x\n1 0  obj\n5\nendobj\n", 0, {182}, "5"},
        {"obj not ending the line", 6, "%x\n1 0 obj 5\nendobj\n", 0, {185}, "5"},
        {"endobj on the value's line", 9, "%x\n1 0 obj\n5 endobj\n", 0, {184}, "5"},
        {"white space before the line end is fine", 1, "%x\n1 0 obj\n5 \t\nendobj\n", 0, {}, "5"},
        {"endobj not ending the line", 1, "%x\n1 0 obj\n5\nendobj 2 0 obj", 0, {186}, "5"},
        {"endobj at the end of the input", 11, "%x\n1 0 obj\n5\nendobj", 0, {186}, "5"},
        {"stream keyword then CR alone, mode 1", 1, "%x\n1 0 obj\n<<>>\nstream\rab", 0, {171},
         "<<>>"},
        {"stream keyword then CR alone, mode 9", 9, "%x\n1 0 obj\n<<>>\nstream\rab", 0, {}, "<<>>"},
        {"stream keyword then CR LF", 2, "%x\n1 0 obj\n<<>>\nstream\r\nab", 0, {}, "<<>>"},
        {"stream keyword then CR at the end", 1, "%x\n1 0 obj\n<<>>\nstream\r", 0, {171}, "<<>>"},
        {"no value before stream: null, keyword not examined", 1, "%x\n1 0 obj\nstream\nab", 0,
         {}, "null"},
    };
    for (const Case& c : cases) {
        FileDoc file(c.file, c.mode);
        const auto header = c.file.find("1 ");
        // A shift of -1 puts the entry on the line end before the header: in "endobj\n1 0 obj" the
        // header is at 7 and the entry at 6. The unsigned addition wraps round to that value.
        Indirect* e = file.EntryAt(1, header + c.offset_shift);
        EXPECT_EQ(Describe(e->GetRefObj()), c.value) << c.what;
        EXPECT_EQ(file.Issues(), c.issues) << c.what;
        for (UInt32 code : c.issues) {
            const ConformanceLog::Issue* issue = file.Impl().m_conformance.m_conformance_log.Find(code);
            // An ASSERT, because the pointer is dereferenced next; the test ends here if the code
            // was not logged.
            ASSERT_NE(issue, nullptr);
            // The issue must be filed under object 1 and no other.
            EXPECT_EQ(issue->objects, std::set<UInt64>{1}) << c.what;
        }
    }
}

TEST(ObjLoad, AReferenceTakenForANumberIsNotLoadedMidRead) {
    // The second "R" finds a reference where the object number belongs: it
    // is not a number there, and asking its value would have loaded object
    // 1 through the parser that is reading it.
    FileDoc file("1 0 obj\n[1 0 R 0 R]\nendobj\n2 0 obj\n[2 0 R 3 0 R]\nendobj\n");
    // Both entries are made before the first load, because the references inside the arrays are
    // matched to entries of the table while parsing.
    Indirect* one = file.Entry(1, "1 0 obj");
    Indirect* two = file.Entry(2, "2 0 obj");
    EXPECT_EQ(MessageOf([&] { one->GetRefObj(); }),
              "Identifier required to be an integer was not a number.");
    EXPECT_FALSE(one->IsLoaded());
    // Loaded through the parser that has just failed on object 1, so the exception must not leave
    // operands or state behind that spoil the next object. Object 3 has no entry here and prints
    // as R0.
    EXPECT_EQ(Describe(two->GetRefObj()), "[R2 R0]");
}

TEST(ObjLoad, ObjectsReferringToEachOtherLoadOnDemand) {
    FileDoc file("1 0 obj\n<</Kids[2 0 R]>>\nendobj\n2 0 obj\n<</Parent 1 0 R/N 42>>\nendobj\n");
    Indirect* one = file.Entry(1, "1 0 obj");
    Indirect* two = file.Entry(2, "2 0 obj");
    // GetAt hands out the entry itself, so loading object 1 leaves object 2 unread; the FindObj
    // call on the entry below is what loads it.
    Obj* kid = one->FindObj(Name("Kids"))->GetAt(0);
    EXPECT_EQ(kid, two);
    EXPECT_FALSE(two->IsLoaded());
    EXPECT_EQ(kid->FindObj(Name("N"))->GetNumber(), 42);
    // Parent is the entry of object 1, compared by address. The two objects can refer to each
    // other because parsing a reference does not load its target.
    EXPECT_EQ(two->FindObj(Name("Parent")), one);
}

TEST(ObjLoad, ThreadsLoadingThroughOneParserGetTheirOwnObjects) {
    constexpr UInt32 kObjects = 300;
    std::string bytes = "%PDF-1.7\n";
    // Indexed by object number, so slot 0 stays unused.
    std::vector<UInt64> offsets(kObjects + 1);
    // The objects form a ring: 299 points to 300, and 300 % 300 + 1 leads back to 1. The string
    // length n % 50 varies from 0 to 49, so a value mixed up with a neighbour's shows in N, S or
    // Next.
    for (UInt32 n = 1; n <= kObjects; ++n) {
        offsets[n] = bytes.size();
        bytes += std::to_string(n) + " 0 obj\n<</N " + std::to_string(n) + "/Next " +
                 std::to_string(n % kObjects + 1) + " 0 R/S(" + std::string(n % 50, 'x') +
                 ")>>\nendobj\n";
    }
    for (int round = 0; round < 3; ++round) {
        // A fresh document per round, so that the threads start from unloaded entries again.
        FileDoc file(bytes);
        std::vector<Indirect*> entries(kObjects + 1);
        // The table is filled before a thread starts, since EntryAt resizes and replaces slots
        // without taking a lock.
        for (UInt32 n = 1; n <= kObjects; ++n) entries[n] = file.EntryAt(n, offsets[n]);
        std::vector<std::thread> threads;
        // One counter per thread, so the threads write to separate elements and need no lock here.
        // The counts are read after the joins.
        std::vector<int> wrong(8, 0);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                std::vector<UInt32> order;
                for (UInt32 n = 1; n <= kObjects; ++n) order.push_back(n);
                // The seed differs for each thread within a round, so the threads meet the same
                // entries in different orders, yet the orders are the same on each run.
                std::shuffle(order.begin(), order.end(), std::mt19937(t * 7 + round));
                for (UInt32 n : order) {
                    Obj* value = entries[n]->Resolve(true);
                    if (value->FindObj(Name("N"))->GetNumber() != n) ++wrong[t];
                    if (value->FindObj(Name("S"))->Size() != n % 50) ++wrong[t];
                    if (value->FindObj(Name("Next")) != entries[n % kObjects + 1]) ++wrong[t];
                }
            });
        }
        // Joining comes before the counters are read and before the document goes out of scope;
        // destroying a thread that is still joinable would end the program.
        for (auto& th : threads) th.join();
        for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << t;
        // After the race, the value kept in an entry must still point back to that same entry.
        for (UInt32 n = 1; n <= kObjects; ++n) EXPECT_EQ(entries[n]->Resolve(false)->GetIndirect(), entries[n]);
    }
}

}  // namespace
}  // namespace kzr::SDF
