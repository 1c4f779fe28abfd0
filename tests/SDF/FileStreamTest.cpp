// Streams over the document's file: the raw data and its length, the repair
// of a /Length that disagrees with the file, the decryption hook, and where a
// stream may not reach its data.
#include "SDF/FileStream.h"

#include <cctype>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Null.h"
#include "SDF/ObjParser.h"
#include "SDF/XRefTable.h"
#include "StreamTestUtil.h"
#include "Support/ShortWindowFilter.h"

namespace kzr::SDF {
namespace {

using test::FileDoc;
using test::kObjectHead;
using test::MessageOf;
using test::ReadAll;
using test::StreamOf;

// How the test's /Length is given.
enum class Length { absent, number, name };

// One stream body with the /Length declared for it, and what reading it must give. The length
// field is used just when kind is number; filters adds a /Filter entry, which changes how a wrong
// length is treated but not the raw bytes.
struct LengthCase {
    const char* what;
    // The bytes after "stream" and its end of line, to the end of the file.
    std::string body;
    Length kind;
    double length;
    bool filters;
    std::string raw;
    UInt64 computed;  // remembered length after the read; 0: none
};

void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.what; }

class StreamLengthTest : public ::testing::TestWithParam<LengthCase> {};

// Puts the body behind kObjectHead, so that the stream's data starts at the body's first byte, and
// reads it through a dictionary built from the case.
TEST_P(StreamLengthTest, RawDataEndsWhereTheFileSays) {
    const LengthCase& c = GetParam();
    FileDoc file(std::string(kObjectHead) + c.body);
    std::vector<std::pair<const char*, Obj*>> entries;
    if (c.kind == Length::number) entries.emplace_back("Length", new Number(c.length));
    if (c.kind == Length::name) entries.emplace_back("Length", new Name("Five"));
    if (c.filters) entries.emplace_back("Filter", new Name("AHx"));
    Indirect* entry = file.AddHeadStream(entries);

    EXPECT_EQ(ReadAll(entry->GetRawStream(false)), c.raw);
    // Checked after the read, because it is the read that tests /Length and remembers a
    // replacement.
    EXPECT_EQ(StreamOf(entry).GetComputedLength(), c.computed);
    // The length answered is the data's, and a second read agrees.
    EXPECT_EQ(entry->GetRawStreamLength(), c.raw.size());
    // Passing true asks for decrypted data. No decryptor is set for this document, so the bytes
    // are the same.
    EXPECT_EQ(ReadAll(entry->GetRawStream(true)), c.raw);
}

// A computed value of 0 beside non-empty data means that the declared length was accepted.
// Otherwise the data is scanned up to an "endstream" that "endobj" follows, with white space or a
// comment allowed between them, and white space before the keyword is dropped: "hello
// \t\r\nendstream\r\nendobj" gives 5. An "endstream" without "endobj" after it stays data, so
// "ab\nendstream x" counts 14 bytes. With no keyword at all, a declared length is cut to the file
// (50 becomes 11 for "hello world"), and a missing or zero one gives no data.
const LengthCase kLengthCases[] = {
    {"exact", "hello\nendstream\nendobj\n", Length::number, 5, true, "hello", 0},
    {"too long with filters", "hello\nendstream\nendobj\n", Length::number, 9, true, "hello", 5},
    {"too short with filters", "hello\nendstream\nendobj\n", Length::number, 2, true, "hello", 5},
    {"too long without filters", "hello\nendstream\nendobj\n", Length::number, 9, false, "hello", 5},
    {"too short without filters", "q 1 0 0 1 0 0 cm\n/Im Do\nQ\nendstream\nendobj\n", Length::number, 4, false,
     "q 1 0 0 1 0 0 cm\n/Im Do\nQ", 25},
    {"exact without filters", "hello\r\nendstream\nendobj\n", Length::number, 5, false, "hello", 0},
    {"past the file's end without filters is scanned", "hello\nendstream\nendobj\n", Length::number, 1000,
     false, "hello", 5},
    {"past the file's end with filters is scanned", "hello\nendstream\nendobj\n", Length::number, 1000, true,
     "hello", 5},
    {"zero on empty data", "endstream\nendobj\n", Length::number, 0, true, "", 0},
    {"zero on empty data without filters", "endstream\nendobj\n", Length::number, 0, false, "", 0},
    {"zero with data present", "hello\nendstream\nendobj\n", Length::number, 0, true, "hello", 5},
    {"zero with data present without filters", "hello\nendstream\nendobj\n", Length::number, 0, false, "hello", 5},
    {"missing", "hello\nendstream\nendobj\n", Length::absent, 0, false, "hello", 5},
    {"negative", "hello\nendstream\nendobj\n", Length::number, -3, false, "hello", 5},
    {"huge", "hello\nendstream\nendobj\n", Length::number, 1e300, true, "hello", 5},
    {"not a number", "hello\nendstream\nendobj\n", Length::name, 0, false, "hello", 5},
    {"white space before endstream is not data", "hello \t\r\nendstream\r\nendobj", Length::absent, 0, false,
     "hello", 5},
    {"comment between the keywords", "hello\nendstream % note\n  endobj", Length::absent, 0, false, "hello", 5},
    {"endstream without endobj is data", "ab\nendstream x\nendstream\nendobj", Length::absent, 0, false,
     "ab\nendstream x", 14},
    {"endstream right before the real one", "ab\nendstream\nendstream\nendobj", Length::absent, 0, false,
     "ab\nendstream", 12},
    {"broken keyword before the real one", "abendendstrendstream\nendobj", Length::absent, 0, false,
     "abendendstr", 11},
    {"file ends without endstream", "hello", Length::absent, 0, false, "", 0},
    {"file ends without endstream, declared zero", "hello", Length::number, 0, false, "", 0},
    {"file ends without endstream, length too long", "hello world", Length::number, 50, true, "hello world",
     11},
    {"file ends without endstream, without filters", "hello world", Length::number, 5, false, "hello", 5},
};

// GoogleTest accepts just letters, digits and underscores in these names and wants them unique, so
// two cases must not differ in punctuation alone. "too long with filters" becomes
// "too_long_with_filters".
INSTANTIATE_TEST_SUITE_P(Cases, StreamLengthTest, ::testing::ValuesIn(kLengthCases),
                         [](const ::testing::TestParamInfo<LengthCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // char values.
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             }
                             return name;
                         });

TEST(StreamLength, ScanFromTheDataAndItsFailure) {
    const std::string body = "some data\r\nendstream\r\nendobj";
    FileDoc file(body);
    // The arguments are the data offset, the object number and the generation. The stream belongs
    // to no document; the scan works on the filter it is given.
    FileStream stream(0, 1, 0);
    FilterPtr input = file.Impl().m_source.m_input->CreateInputIterator();
    // "some data" is 9 bytes; the line end before the keyword is not counted.
    EXPECT_EQ(stream.CalcStmLength(*input, false), 9u);
    // Remembered: a second scan of other data answers it.
    FilterPtr again = file.Impl().m_source.m_input->CreateInputIterator();
    // From position 5 a new scan would see "data" and answer 4, so the 9 below can come just from
    // the remembered length.
    again->Seek(5, Filters::e_begin);
    EXPECT_EQ(stream.CalcStmLength(*again, false), 9u);

    FileDoc cut("no keywords here");
    // A new stream is needed, since the first one would answer its remembered 9 without scanning.
    FileStream other(0, 1, 0);
    FilterPtr in = cut.Impl().m_source.m_input->CreateInputIterator();
    // The second argument chooses what a scan without keywords does: false throws, true answers 0.
    EXPECT_EQ(MessageOf([&] { other.CalcStmLength(*in, false); }), "Unexpected end of stream");
    FilterPtr in2 = cut.Impl().m_source.m_input->CreateInputIterator();
    EXPECT_EQ(other.CalcStmLength(*in2, true), 0u);
}

// The scanned cases of the table, and longer runs of white space and of
// near keywords, through windows of every width up to 9 and every phase:
// the length does not depend on where the windows end.
TEST(StreamLength, TheScanFindsTheSameEndThroughShortWindows) {
    std::vector<std::pair<std::string, UInt64>> cases;
    // Takes the cases that have no /Length, where the result rests on the scan alone. The one with
    // a computed length of 0 has no "endstream" and would throw here.
    for (const LengthCase& c : kLengthCases)
        if (c.kind == Length::absent && c.computed) cases.emplace_back(c.body, c.computed);
    // The size is given because the text holds a NUL, where a plain literal would end. The NUL and
    // the form feed count as white space like the rest, so just the "x" remains.
    cases.emplace_back(std::string("x \n \r\n\t \f \0 \nendstream\nendobj", 29), 1);
    cases.emplace_back("   \n\nendstream endobj", 0);
    // "endstreame" is a near miss and belongs to the data: 9 bytes before it and its own 10 make
    // 19.
    cases.emplace_back("ee e\ne \r\nendstreame endstream\n\nendobj", 19);
    // White space inside or before the data counts, and just the run before the keyword is
    // dropped: 100 + 4 = 104.
    cases.emplace_back(std::string(100, ' ') + "data" + std::string(50, '\n') + "endstream\nendobj", 104);
    for (const auto& [body, expected] : cases) {
        for (UInt64 widest = 1; widest <= 9; ++widest) {
            // The seed runs below the width, which makes 1 + 2 + ... + 9 = 45 runs for each body.
            for (UInt64 seed = 0; seed < widest; ++seed) {
                kzr::test::ShortWindowFilter filter(body, widest, 7, seed);
                // Made anew for each run, because a stream answers later scans from its remembered
                // length.
                FileStream stream(0, 1, 0);
                EXPECT_EQ(stream.CalcStmLength(filter, false), expected) << body << " " << widest << " " << seed;
            }
        }
    }
}

TEST(StreamLength, IndirectLengthIsFollowed) {
    // The scan alone would take the first "endstream" as data.
    FileDoc file(std::string(kObjectHead) + "hello\nendstream\nendstream\nendobj\n");
    Indirect* length = file.Impl().AddObj(new Number(5));
    // The entry holds a reference to the number object. The 5 behind it ends right before the
    // first "endstream", so it is accepted without a scan.
    Indirect* entry = file.AddHeadStream({{"Length", length}});
    EXPECT_EQ(ReadAll(entry->GetRawStream(false)), "hello");
}

TEST(StreamLength, ALengthThatPassedIsTestedAgainWhenItChanges) {
    FileDoc file(std::string(kObjectHead) + "hello\nendstream\nendstream\nendobj\n");
    Indirect* entry = file.AddHeadStream({{"Length", new Number(5)}});
    EXPECT_EQ(ReadAll(entry->GetRawStream(false)), "hello");
    EXPECT_EQ(ReadAll(entry->GetRawStream(false)), "hello");
    // 3 bytes in there is no "endstream", so the length fails and the scan runs. It passes the
    // first keyword, which "endobj" does not follow, and stops at the second. Had the earlier pass
    // been remembered, the read would give "hel".
    entry->Put(Name("Length"), new Number(3));
    EXPECT_EQ(ReadAll(entry->GetRawStream(false)), "hello\nendstream");
}

TEST(StreamData, NoDocumentNoFileNoData) {
    // A stream outside any document cannot reach file data.
    FileStream alone(10, 1, 0);
    EXPECT_EQ(MessageOf([&] { alone.GetRawStream(false); }), "Stm -> NULL doc");
    EXPECT_EQ(MessageOf([&] { alone.GetDecodedStream(); }), "Stm -> NULL doc");

    // A document without an input file.
    SDFDoc doc;
    // The stream now has a document, so the check for a missing document passes and the one for a
    // missing input file is reached.
    Indirect* entry = doc.GetImpl()->AddObj(new FileStream(0, 3, 0));
    EXPECT_EQ(MessageOf([&] { entry->GetRawStream(false); }),
              "The stream's data lies in a file, but the document has no input file");

    // Data that would start past the end of the file.
    FileDoc file("short");
    // The file has 5 bytes, so offset 6 lies beyond its end whatever /Length says.
    Indirect* past = file.AddStream(6, {{"Length", new Number(1)}});
    EXPECT_EQ(MessageOf([&] { past->GetRawStream(false); }), "The stream's data starts beyond the end of the file");
}

TEST(StreamData, EachReadHasItsOwnPosition) {
    FileDoc file(std::string(kObjectHead) + "0123456789\nendstream\nendobj\n");
    Indirect* entry = file.AddHeadStream({{"Length", new Number(10)}});
    FilterPtr a = entry->GetRawStream(false);
    FilterPtr b = entry->GetRawStream(false);
    Filters::FilterReader ra(a.get());
    EXPECT_EQ(ra.Get(), '0');
    EXPECT_EQ(ra.Get(), '1');
    EXPECT_EQ(ReadAll(b), "0123456789");
    // Hands the reader's position back to the filter. Two bytes were taken through ra, so a goes
    // on with the remaining eight, untouched by the full read of b.
    ra.Commit();
    EXPECT_EQ(ReadAll(a), "23456789");
}

// Adds one to every byte: visible, and never the identity.
class AddOneDecryptor : public iStreamDecryptor {
public:
    FilterPtr CreateDecryptFilter(FilterPtr raw, UInt32 obj_num, UInt16 gen_num) override {
        seen_obj = obj_num;
        seen_gen = gen_num;
        // Reads the raw data to its end at once, so the decrypted bytes are complete before the
        // filter over them is made.
        std::string bytes = ReadAll(raw);
        for (char& c : bytes) c = static_cast<char>(c + 1);
        m_kept.push_back(bytes);
        // The filter gets a pointer into m_kept, not into the local bytes, which end with this
        // call. The decryptor must therefore outlive the filter's use.
        return std::make_unique<Filters::ExtBufInputFilter>(
            reinterpret_cast<const unsigned char*>(m_kept.back().data()), m_kept.back().size());
    }
    UInt32 seen_obj = 0;
    UInt16 seen_gen = 0;

private:
    std::vector<std::string> m_kept;
};

AddOneDecryptor* g_decryptor = nullptr;
const SDFDocImpl* g_encrypted_doc = nullptr;
// The lookup is a plain function without a context argument, so the test passes its decryptor and
// document through the two globals. Comparing addresses limits decryption to that one document.
iStreamDecryptor* TestLookup(const SDFDocImpl& doc) { return &doc == g_encrypted_doc ? g_decryptor : nullptr; }

TEST(StreamData, DecryptionAppliesToFileDataOnly) {
    AddOneDecryptor decryptor;
    FileDoc file(std::string(kObjectHead) + "HAL\nendstream\nendobj\n");
    g_decryptor = &decryptor;
    g_encrypted_doc = &file.Impl();
    // The lookup is shared by the whole program, so the former one is kept and put back at the end
    // of the test.
    const StreamDecryptorLookup previous = SetStreamDecryptorLookup(&TestLookup);

    // kObjectHead is an array with a closing NUL, so its size less one is the offset of "HAL". The
    // 7 is the object number that the decryptor must receive.
    Indirect* entry = file.AddStream(sizeof kObjectHead - 1, {{"Length", new Number(3)}}, 7);
    EXPECT_EQ(ReadAll(entry->GetRawStream(true)), "IBM");
    EXPECT_EQ(decryptor.seen_obj, 7u);
    // With false the stored bytes come back, even though a decryptor is set.
    EXPECT_EQ(ReadAll(entry->GetRawStream(false)), "HAL");
    EXPECT_EQ(ReadAll(entry->GetDecodedStream()), "IBM");

    // "Crypt" in a document with a decryptor: the stored bytes, undecrypted,
    // and the input below it is left to the caller.
    Indirect* crypt = file.AddStream(sizeof kObjectHead - 1,
                                     {{"Length", new Number(3)}, {"Filter", new Name("Crypt")}}, 8);
    EXPECT_EQ(ReadAll(crypt->GetDecodedStream()), "HAL");

    // Data the program made is never encrypted.
    SetDiskCachingEnabledByDefault(false);
    // Disk caching is off around this call, so the three bytes stay in memory. The decryptor is
    // still set when they are read with true below, and they come back unchanged.
    Indirect* created = FileStream::CreateIndirectHelper(file.Impl(), nullptr,
                                                         reinterpret_cast<const UInt8*>("HAL"), 3, nullptr,
                                                         std::make_unique<Dict>(), nullptr);
    SetDiskCachingEnabledByDefault(true);
    EXPECT_EQ(ReadAll(created->GetRawStream(true)), "HAL");

    SetStreamDecryptorLookup(previous);
    g_encrypted_doc = nullptr;
    // The same stream read "IBM" before, so the decryptor is looked up anew for a read and not
    // kept in the stream.
    EXPECT_EQ(ReadAll(entry->GetRawStream(true)), "HAL");
}

TEST(StreamObject, CloneAndKind) {
    FileDoc file(std::string(kObjectHead) + "abc\nendstream\nendobj\n");
    Indirect* entry = file.AddHeadStream({{"Length", new Number(3)}});
    FileStream& stream = StreamOf(entry);
    EXPECT_TRUE(stream.IsStream());
    EXPECT_FALSE(stream.IsDict());
    EXPECT_FALSE(stream.IsNewStream());
    EXPECT_EQ(stream.GetType(), Obj::e_stream);
    // A stream of a document is never copied: its clone is its reference.
    EXPECT_EQ(stream.Clone(), entry);

    // One outside a document is copied with its dictionary and data place.
    FileStream alone(12, 5, 1);
    alone.Put(Name("Length"), new Number(3));
    alone.Put(Name("Kids"), entry);
    std::unique_ptr<Obj> copy(alone.Clone());
    auto& c = dynamic_cast<FileStream&>(*copy);
    EXPECT_EQ(c.GetDataOffset(), 12u);
    EXPECT_EQ(c.GetStreamObjNum(), 5u);
    EXPECT_EQ(c.FindObj(Name("Length"))->GetNumber(), 3);
    // A reference is carried over as it is, so both dictionaries point to the same entry; the
    // direct /Length number is copied, as the next check shows.
    EXPECT_EQ(c.FindObj(Name("Kids")), entry);
    EXPECT_NE(c.FindObj(Name("Length")), alone.FindObj(Name("Length")));
}

// Objects loaded by the document's parser from a file.
class ParsedFile {
public:
    explicit ParsedFile(std::string bytes) : m_file(std::move(bytes)) {
        SDFDocImpl& impl = m_file.Impl();
        // The parser reads from the document's own input, which lets entries that have just an
        // offset be loaded when they are first used.
        impl.SetParser(std::unique_ptr<ObjParser, ObjParserDeleter>(new ObjParser(&impl, impl.m_source.m_input.get())));
    }
    // The entry of object n, whose header starts where `header` does.
    Indirect* Entry(UInt32 n, const std::string& header, const std::string& bytes) {
        XRefTable& xref = m_file.Impl().m_xref;
        // Index n needs a table of n + 1 entries: object 5 in a shorter table makes it 6 long.
        if (n >= xref.size()) xref.Resize(n + 1);
        // Takes the first match, so the header must occur in the bytes, and not earlier as part of
        // other text: "5 0 obj" also matches inside "15 0 obj".
        const std::size_t at = bytes.find(header);
        auto* e = new Indirect(&m_file.Impl(), nullptr, at, n, 0, Indirect::e_used);
        xref.Set(n, e);
        return e;
    }
    SDFDocImpl& Impl() { return m_file.Impl(); }

private:
    FileDoc m_file;
};

TEST(StreamParsed, LoadedStreamsReadAndDecodeTheirData) {
    const std::string text = "parsed, then inflated";
    const std::string deflated = test::Deflated(text);
    // The /Length 99 of object 5 does not match its data, so loading has to repair it, while the 3
    // of object 6 is right. The two also differ in the line end after "stream", and neither form
    // may count as data.
    const std::string bytes = "%PDF-1.7\n5 0 obj\n<</Length 99/Filter/FlateDecode>>\nstream\r\n" + deflated +
                              "\r\nendstream\nendobj\n6 0 obj\n<</Length 3>>\nstream\nabc\nendstream\nendobj\n";
    ParsedFile file(bytes);
    Indirect* five = file.Entry(5, "5 0 obj", bytes);
    Indirect* six = file.Entry(6, "6 0 obj", bytes);

    EXPECT_EQ(ReadAll(five->GetDecodedStream()), text);
    FileStream& stream = StreamOf(five);
    EXPECT_EQ(stream.GetStreamObjNum(), 5u);
    // The data starts after the six letters of the keyword and its two line end bytes, hence the
    // 8.
    EXPECT_EQ(stream.GetDataOffset(), bytes.find("stream\r\n") + 8);
    EXPECT_EQ(stream.GetComputedLength(), deflated.size());
    EXPECT_EQ(five->GetRawStreamLength(), deflated.size());
    EXPECT_FALSE(five->IsNewStream());

    EXPECT_EQ(ReadAll(six->GetDecodedStream()), "abc");
    // 0 means that no replacement was needed: the declared 3 passed.
    EXPECT_EQ(StreamOf(six).GetComputedLength(), 0u);
}

// Returns the bytes that writing the stream puts out, and through offset the position in them
// where the data starts. The write_data flag has an effect just together with measure, because
// WriteStream does not take it.
std::string Written(FileStream& stream, UInt64* offset, bool measure = false, bool write_data = true) {
    test::StringSink sink;
    Filters::FilterWriter writer(&sink);
    const UInt64 at = measure ? stream.WriteMeasured(writer, nullptr, write_data) : stream.WriteStream(writer, nullptr);
    // The sink has the complete output just after the flush, so it must be read afterwards.
    writer.Flush();
    if (offset) *offset = at;
    return sink.m_out;
}

TEST(StreamWrite, TheDictionaryCarriesTheTrueLength) {
    FileDoc file(std::string(kObjectHead) + "hello\nendstream\nendobj\n");
    Indirect* entry = file.AddHeadStream({{"Length", new Number(9)}, {"Filter", new Name("AHx")}});
    FileStream& stream = StreamOf(entry);

    // Measuring changes nothing but the /Length it writes.
    UInt64 offset = 0;
    // Without write_data, five zero bytes hold the place of the data, so length and offsets equal
    // those of the real write. The /Length is the measured 5, not the declared 9.
    EXPECT_EQ(Written(stream, &offset, true, false), std::string("<</Filter/AHx/Length 5>>\rstream\n") +
                                                         std::string(5, '\0') + "\nendstream");
    // The dictionary takes 24 bytes, the carriage return 1 and "stream\n" 7, which makes 32.
    EXPECT_EQ(offset, 32u);
    EXPECT_EQ(stream.GetDataOffset(), sizeof kObjectHead - 1);

    // The real write must come after the measured one, because it moves the data offset to 32 in
    // the written bytes, while the document still has its old input.
    EXPECT_EQ(Written(stream, &offset), "<</Filter/AHx/Length 5>>\rstream\nhello\nendstream");
    EXPECT_EQ(offset, 32u);
    // The data now lies in the file just written.
    EXPECT_EQ(stream.GetDataOffset(), 32u);
    EXPECT_FALSE(stream.IsNewStream());
}

TEST(StreamWrite, ACorrectIndirectLengthStays) {
    FileDoc file(std::string(kObjectHead) + "hello\nendstream\nendobj\n");
    Indirect* length = file.Impl().AddObj(new Number(5));
    Indirect* entry = file.AddHeadStream({{"Length", length}});
    const std::string reference = std::to_string(length->GetObjNum()) + " 0 R";
    // The referenced number equals the data's length, so the reference itself is written and not
    // replaced by a direct 5.
    EXPECT_EQ(Written(StreamOf(entry), nullptr), "<</Length " + reference + ">>\rstream\nhello\nendstream");
}

TEST(StreamWrite, AnUnreadableIndirectLengthIsReplacedByTheMeasuredOne) {
    FileDoc file(std::string(kObjectHead) + "hello\nendstream\nendobj\n");
    // An in-use entry whose object cannot be read: its offset holds no object.
    const UInt32 number = file.Impl().m_xref.size();
    auto* broken = new Indirect(&file.Impl(), nullptr, 3, number, 0, Indirect::e_used);
    file.Impl().m_xref.PushBack(broken);
    Indirect* entry = file.AddHeadStream({{"Length", broken}});
    EXPECT_EQ(Written(StreamOf(entry), nullptr), "<</Length 5>>\rstream\nhello\nendstream");
}

TEST(StreamWrite, MemoryDataMovesToTheWrittenFile) {
    SDFDoc doc;
    // The setting is a global default, so it is turned off just around the creation and turned on
    // again for later tests.
    SetDiskCachingEnabledByDefault(false);
    Indirect* entry = CreateIndirectStream(doc, StringRef("in memory"));
    SetDiskCachingEnabledByDefault(true);
    FileStream& stream = StreamOf(entry);
    // Measuring with the data writes the full stream but leaves the stream's own data in memory,
    // which the real write below relies on.
    EXPECT_EQ(Written(stream, nullptr, true, true), "<</Length 9>>\rstream\nin memory\nendstream");
    EXPECT_TRUE(stream.IsInMemory());

    UInt64 offset = 0;
    EXPECT_EQ(Written(stream, &offset), "<</Length 9>>\rstream\nin memory\nendstream");
    // "<</Length 9>>" takes 13 bytes, the carriage return 1 and "stream\n" 7, which makes 21.
    EXPECT_EQ(offset, 21u);
    EXPECT_FALSE(stream.IsInMemory());
    EXPECT_FALSE(stream.IsNewStream());
    // Once the data lies in a file, the stream must carry its entry's object number, which is what
    // a decryptor is given for file data.
    EXPECT_EQ(stream.GetStreamObjNum(), entry->GetObjNum());
}

}  // namespace
}  // namespace kzr::SDF
