// The decode chain: which decoder each /Filter name builds, the predictors,
// refused names and parameters, "Crypt", and the chains streams build from
// /Filter and /DecodeParms.
#include "SDF/StreamDecode.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Filters/FilterReader.h"
#include "Filters/JPXDecode.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Null.h"
#include "SDF/SDFLimits.h"
#include "StreamTestUtil.h"

namespace kzr::SDF {
namespace {

using test::Deflated;
using test::FileDoc;
using test::HexOf;
using test::kObjectHead;
using test::MessageOf;
using test::ReadAll;

// Hands out an in-memory filter holding its own copy of the bytes, so the string passed in may be
// a temporary. Empty input gives a filter of size zero and skips the copy, so the buffer pointer
// is not used then.
FilterPtr Source(const std::string& bytes) {
    auto source = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
    if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), source->GetBuffer());
    return source;
}

// A dictionary of numbers.
std::unique_ptr<Dict> Numbers(std::vector<std::pair<const char*, double>> entries) {
    // Tests that put the result inside another object call release() on it first. Otherwise the
    // unique_ptr and the new holder would both delete the dictionary.
    auto dict = std::make_unique<Dict>();
    for (auto& [key, value] : entries) dict->Put(Name(key), new Number(value));
    return dict;
}

// `name` is what a /Filter entry would say, and `head` is what GetName() must report for the
// filter that comes back. The two differ for abbreviations: "Fl" has to build a decoder calling
// itself "FlateDecode".
struct BuiltCase {
    const char* name;
    const char* head;
};

// Covers construction only. The source is empty and nothing is read from the decoders, so a row
// passes on the head's name, its link to the source and the transfer of ownership.
TEST(StreamDecodeNames, EachNameAndAbbreviationBuildsItsDecoder) {
    const BuiltCase cases[] = {
        {"FlateDecode", "FlateDecode"},         {"Fl", "FlateDecode"},
        {"LZWDecode", "LZWDecode"},             {"LZW", "LZWDecode"},
        {"ASCII85Decode", "ASCII85Decode"},     {"A85", "ASCII85Decode"},
        {"ASCIIHexDecode", "ASCIIHexDecode"},   {"AHx", "ASCIIHexDecode"},
        {"RunLengthDecode", "RunLengthDecode"}, {"RL", "RunLengthDecode"},
        {"_kzrLZMA", "LZMADecode"},
        {"DCTDecode", "DCTDecode"},             {"DCT", "DCTDecode"},
        {"CCITTFaxDecode", "CCITTFaxDecode"},   {"CCF", "CCITTFaxDecode"},
        {"JBIG2Decode", "JBIG2Decode"},
    };
    for (const BuiltCase& c : cases) {
        Name name(c.name);
        FilterPtr input = Source("");
        // Taken before the call because success empties `input`. Afterwards this raw pointer is
        // the one way left to check that the head is attached directly to the source, with no
        // filter in between.
        Filters::Filter* below = input.get();
        FilterPtr head = StreamCreateDecodeFilter(&name, nullptr, input, nullptr);
        ASSERT_TRUE(head) << c.name;
        EXPECT_STREQ(head->GetName(), c.head) << c.name;
        EXPECT_EQ(head->GetAttachedFilter(), below) << c.name;
        // On success the decoder owns its source and the caller's pointer is null. The next test
        // checks the other half of this contract, where a refusal leaves the pointer as it was.
        EXPECT_FALSE(input) << c.name;
    }
}

// A caller may go on using its filter after a refused name. The call must therefore move `input`
// only once it knows that it can build a decoder.
TEST(StreamDecodeNames, RefusedNamesLeaveTheInputWithTheCaller) {
    struct Refused {
        const char* name;
        const char* message;
    };
    const Refused cases[] = {
        // Case and whole-name matching.
        {"flatedecode", "Unknown filter"},
        {"Flate", "Unknown filter"},
        {"FlateDecodeX", "Unknown filter"},
        {"", "Unknown filter"},
        // What decoders call themselves is not a PDF filter name.
        {"LZMADecode", "Unknown filter"},
        {"BrotliDecode", "Unknown filter"},
        // A private compressor this build does not have.
        {"PNGCompress", "Unsupported filter: PNGCompress"},
    };
    for (const Refused& c : cases) {
        Name name(c.name);
        FilterPtr input = Source("data");
        Filters::Filter* before = input.get();
        try {
            StreamCreateDecodeFilter(&name, nullptr, input, nullptr);
            // ADD_FAILURE records the failure and carries on, so the ownership check below and the
            // remaining rows still run.
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const Common::Exception& e) {
            // Function and file name are compared as well as the message, so the exception must
            // come from the name lookup itself and not from a decoder's constructor.
            EXPECT_STREQ(e.GetMessage(), c.message) << c.name;
            EXPECT_STREQ(e.GetFunction(), "StreamCreateDecodeFilter");
            EXPECT_STREQ(e.GetFileName(), "Stream");
        }
        EXPECT_EQ(input.get(), before) << c.name;
    }

    // One source serves both calls, since neither may take it. A null name is reported like an
    // unknown one, while an object of another kind fails earlier, in its own GetName().
    FilterPtr input = Source("data");
    EXPECT_EQ(MessageOf([&] { StreamCreateDecodeFilter(nullptr, nullptr, input, nullptr); }), "Unknown filter");
    Number not_a_name(3);
    EXPECT_EQ(MessageOf([&] { StreamCreateDecodeFilter(&not_a_name, nullptr, input, nullptr); }),
              "GetName() can't be invoked on Obj of this type.");
    EXPECT_TRUE(input);
}

// The image decoders take their parameters from /DecodeParms and the image's
// own dictionary (here a plain dictionary standing for the stream's).
TEST(StreamDecodeNames, ImageDecodersReadTheImageDictionary) {
    // Group 4, 16 columns, one all-white row coded ("1"); /Height 3 makes
    // Rows 3, so the row is repeated.
    {
        Name name("CCITTFaxDecode");
        std::unique_ptr<Dict> params = Numbers({{"K", -1}, {"Columns", 16}});
        // A row of 16 one-bit columns takes 2 bytes, so three rows give the 6 bytes expected
        // below. The parameters hold no row count, which leaves /Height as the source of the 3.
        std::unique_ptr<Dict> image = Numbers({{"Width", 16}, {"Height", 3}});
        FilterPtr input = Source("\x80");
        FilterPtr head = StreamCreateDecodeFilter(&name, params.get(), input, image.get());
        EXPECT_EQ(ReadAll(*head), std::string(6, '\xFF'));
    }
    // A negative Columns takes the image's width, or fails without one.
    {
        Name name("CCF");
        std::unique_ptr<Dict> params = Numbers({{"K", -1}, {"Columns", -5}});
        // The width of 8 replaces the -5, so the single row is one byte. The same parameters with
        // a null image have no width to fall back on and must throw.
        std::unique_ptr<Dict> image = Numbers({{"Width", 8}, {"Height", 1}});
        FilterPtr input = Source("\x80");
        FilterPtr head = StreamCreateDecodeFilter(&name, params.get(), input, image.get());
        EXPECT_EQ(ReadAll(*head), "\xFF");
        FilterPtr again = Source("\x80");
        EXPECT_EQ(MessageOf([&] { StreamCreateDecodeFilter(&name, params.get(), again, nullptr); }),
                  "CCITTFaxDecode Columns is negative");
    }
    // JPXDecode expects the components of the image's colour space. A gray
    // codestream under a DeviceRGB dictionary does not fit it, so the image
    // takes DeviceGray from the header and its rows come out gray, as under
    // a DeviceGray one (tests/PDF/Image/ImageTest.cpp draws both).
    {
        Name name("JPXDecode");
        const std::string gray("\x10\x20\x30\x40", 4);
        auto samples = Source(gray);
        Filters::FilterReader reader(samples.get());
        // `samples` must outlive the reader, which works on it through a raw pointer. The encoded
        // image is read into a string at once, so both loop passes below can start from the same
        // bytes.
        const std::string jp2 = ReadAll(*Filters::JPXEncode(reader, 2, 2, 2, 0, 1, true));
        for (const char* space : {"DeviceRGB", "DeviceGray"}) {
            // Declared before `head`, so the dictionary is destroyed after the decoder that was
            // given it.
            Dict image;
            image.Put(Name("ColorSpace"), new Name(space));
            FilterPtr input = Source(jp2);
            FilterPtr head = StreamCreateDecodeFilter(&name, nullptr, input, &image);
            EXPECT_STREQ(head->GetName(), "JPXDecode");
            // Four samples at one byte each make 4 bytes. Three components per pixel would make
            // 12, so the size shows that the DeviceRGB entry did not decide the output.
            EXPECT_EQ(ReadAll(*head).size(), 4u) << space;
        }
    }
}

// `as_dict` alone decides whether the call sees the dictionary or null. The rows "no parameters"
// and "empty parameters" differ in nothing else and must give the same head.
struct PredictorCase {
    const char* what;
    const char* filter;
    std::vector<std::pair<const char*, double>> params;  // none when empty and !as_dict
    bool as_dict;
    const char* head;     // null: fails
    const char* message;  // of the failure
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's text in failure
// messages. Without it the struct would be dumped as raw bytes.
void PrintTo(const PredictorCase& c, std::ostream* os) { *os << c.what; }

class StreamDecodePredictor : public ::testing::TestWithParam<PredictorCase> {};

// A predictor in effect is stacked on top of the decoder, so the head's name shows which was
// chosen: "PNGPredictorDecode" with one, plain "FlateDecode" without. The source is empty because
// nothing is decoded here.
TEST_P(StreamDecodePredictor, ParametersChooseThePredictor) {
    const PredictorCase& c = GetParam();
    Name name(c.filter);
    std::unique_ptr<Dict> dict = Numbers(c.params);
    FilterPtr input = Source("");
    if (!c.head) {
        EXPECT_EQ(MessageOf([&] { StreamCreateDecodeFilter(&name, c.as_dict ? dict.get() : nullptr, input, nullptr); }),
                  c.message);
        return;
    }
    FilterPtr head = StreamCreateDecodeFilter(&name, c.as_dict ? dict.get() : nullptr, input, nullptr);
    EXPECT_STREQ(head->GetName(), c.head);
}

// With Flate, values up to 1 mean no predictor, 2 is TIFF, 10 to 15 are PNG, and the rest throw.
// The 7 that fails with "Fl" passes with "A85", which shows that filters without predictor support
// do not look at the entry. 1e30 does not fit an integer and must be refused like other unknown
// values, not wrap into a valid one.
const PredictorCase kPredictorCases[] = {
    {"no parameters", "Fl", {}, false, "FlateDecode", nullptr},
    {"empty parameters", "Fl", {}, true, "FlateDecode", nullptr},
    {"predictor 1", "Fl", {{"Predictor", 1}}, true, "FlateDecode", nullptr},
    {"predictor below 1", "Fl", {{"Predictor", -5}}, true, "FlateDecode", nullptr},
    {"TIFF", "FlateDecode", {{"Predictor", 2}, {"Columns", 4}}, true, "TIFFPredictorDecode", nullptr},
    {"PNG 10", "Fl", {{"Predictor", 10}}, true, "PNGPredictorDecode", nullptr},
    {"PNG 12 with columns", "Fl", {{"Predictor", 12}, {"Columns", 5}}, true, "PNGPredictorDecode", nullptr},
    {"PNG 15", "Fl", {{"Predictor", 15}}, true, "PNGPredictorDecode", nullptr},
    {"truncated toward zero", "Fl", {{"Predictor", 12.9}}, true, "PNGPredictorDecode", nullptr},
    {"LZW takes a predictor", "LZW", {{"Predictor", 12}, {"EarlyChange", 0}}, true, "PNGPredictorDecode", nullptr},
    {"LZMA takes none", "_kzrLZMA", {{"Predictor", 12}}, true, "LZMADecode", nullptr},
    {"ASCII85 takes none", "A85", {{"Predictor", 7}}, true, "ASCII85Decode", nullptr},
    {"predictor 7", "Fl", {{"Predictor", 7}}, true, nullptr, "Unknown predictor function."},
    {"predictor 16", "Fl", {{"Predictor", 16}}, true, nullptr, "Unknown predictor function."},
    {"huge predictor", "Fl", {{"Predictor", 1e30}}, true, nullptr, "Unknown predictor function."},
};

INSTANTIATE_TEST_SUITE_P(Cases, StreamDecodePredictor, ::testing::ValuesIn(kPredictorCases),
                         [](const ::testing::TestParamInfo<PredictorCase>& info) {
                             std::string name;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "PNG 12 with columns" becomes "PNG_12_with_columns". Texts must
                             // stay distinct after this replacement, because duplicate test names
                             // are rejected. The cast matters because isalnum is undefined for
                             // negative char values.
                             for (const char* p = info.param.what; *p; ++p) {
                                 name.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             }
                             return name;
                         });

TEST(StreamDecodeParams, OutOfRangeAndWrongKindsFailCleanly) {
    Name flate("Fl");
    // Columns past the 32-bit range are clamped, and the predictor's own
    // limit refuses them before anything is allocated.
    std::unique_ptr<Dict> wide = Numbers({{"Predictor", 12}, {"Columns", 1e30}});
    FilterPtr input = Source("");
    // Asks only for some failure message, leaving the wording to the predictor.
    EXPECT_NE(MessageOf([&] { StreamCreateDecodeFilter(&flate, wide.get(), input, nullptr); }), "");

    // A parameter of the wrong kind ends the call with the object's report.
    Dict named;
    named.Put(Name("Predictor"), new Name("Twelve"));
    FilterPtr input2 = Source("");
    EXPECT_EQ(MessageOf([&] { StreamCreateDecodeFilter(&flate, &named, input2, nullptr); }),
              "GetNumber() can't be invoked on Obj of this type.");

    // Parameters that are not a dictionary count as none.
    Array list;
    // The dictionary inside asks for predictor 12, so a call that looked into the array would
    // return "PNGPredictorDecode". Matching a list to filters by position happens when a stream
    // builds its chain, as the ChainTest cases show, and not in this function.
    list.PushBack(Numbers({{"Predictor", 12}}).release());
    FilterPtr input3 = Source("");
    EXPECT_STREQ(StreamCreateDecodeFilter(&flate, &list, input3, nullptr)->GetName(), "FlateDecode");

    // A free entry stands for no parameters.
    SDFDoc doc;
    // Predictor 7 would throw if the freed dictionary were still read, so getting a plain
    // "FlateDecode" proves that it was not.
    Indirect* gone = doc.GetImpl()->AddObj(Numbers({{"Predictor", 7}}).release());
    doc.GetImpl()->FreeObj(gone);
    FilterPtr input4 = Source("");
    EXPECT_STREQ(StreamCreateDecodeFilter(&flate, gone, input4, nullptr)->GetName(), "FlateDecode");
}

TEST(StreamDecodeData, DecodersProduceTheData) {
    Name flate("FlateDecode");
    FilterPtr in = Source(Deflated("hello, stream"));
    EXPECT_EQ(ReadAll(StreamCreateDecodeFilter(&flate, nullptr, in, nullptr)), "hello, stream");

    // Rows of three bytes, each led by PNG filter type 0 (None) or 2 (Up).
    std::unique_ptr<Dict> png = Numbers({{"Predictor", 12}, {"Columns", 3}});
    // The explicit length is needed because the data starts with a zero byte, where a plain C
    // string would end. Row one, type 0, is "abc" as it stands. Row two, type 2, adds 1, 1, 1 to
    // the bytes above and gives "bcd". The type bytes are dropped.
    FilterPtr rows = Source(Deflated(std::string("\0abc\2\1\1\1", 8)));
    EXPECT_EQ(ReadAll(StreamCreateDecodeFilter(&flate, png.get(), rows, nullptr)), "abcbcd");

    // The LZW example of the PDF format's description.
    Name lzw("LZW");
    const unsigned char codes[] = {0x80, 0x0B, 0x60, 0x50, 0x22, 0x0C, 0x0C, 0x85, 0x01};
    // The length comes from the array, since the codes are binary and have no terminator.
    FilterPtr lzw_in = Source(std::string(reinterpret_cast<const char*>(codes), sizeof codes));
    EXPECT_EQ(ReadAll(StreamCreateDecodeFilter(&lzw, nullptr, lzw_in, nullptr)), "-----A---B");

    Name hex("AHx");
    // The space between the digit pairs is skipped and ">" ends the data, so 68 and 69 give "hi".
    FilterPtr hex_in = Source("68 69>");
    EXPECT_EQ(ReadAll(StreamCreateDecodeFilter(&hex, nullptr, hex_in, nullptr)), "hi");
}

// "Crypt" needs the stream to find a decryptor, so a missing stream is an error even where nothing
// is encrypted. Like other refusals, it leaves the input with the caller.
TEST(StreamDecodeCrypt, NeedsItsStreamAndPassesThroughWithoutDecryptor) {
    Name crypt("Crypt");
    FilterPtr input = Source("xyz");
    EXPECT_EQ(MessageOf([&] { StreamCreateDecodeFilter(&crypt, nullptr, input, nullptr); }),
              "Crypt filter needs its stream");
    EXPECT_TRUE(input);

    // No decryptor (an unencrypted document, or no document): the input.
    FileStream alone(0, 1, 0);
    Filters::Filter* before = input.get();
    FilterPtr same = StreamCreateDecodeFilter(&crypt, nullptr, input, &alone);
    // Pointer equality is stricter than comparing data: no pass-through filter may be added on top
    // of the source.
    EXPECT_EQ(same.get(), before);

    FileDoc file(std::string(kObjectHead) + "abc\nendstream\nendobj\n");
    // The same rule through a whole document. /Length 3 stops the data at "abc", before the
    // "endstream" text that follows it in the file.
    Indirect* entry = file.AddHeadStream({{"Length", new Number(3)}, {"Filter", new Name("Crypt")}});
    EXPECT_EQ(ReadAll(entry->GetDecodedStream()), "abc");
}

// A stream of the file whose data is `raw`, with the dictionary entries.
class ChainTest : public ::testing::Test {
protected:
    // Each call builds a separate file and document, so streams of one test do not affect each
    // other. /Length is added here from the size of `raw`, so callers leave it out of `entries`.
    Indirect* Make(const std::string& raw, std::vector<std::pair<const char*, Obj*>> entries) {
        m_files.push_back(std::make_unique<FileDoc>(std::string(kObjectHead) + raw + "\nendstream\nendobj\n"));
        entries.emplace_back("Length", new Number(static_cast<double>(raw.size())));
        return m_files.back()->AddHeadStream(entries);
    }
    // The array belongs to the caller until it is put into a dictionary, which the tests do at
    // once.
    static Array* Names(std::vector<const char*> names) {
        auto* list = new Array();
        for (const char* n : names) list->PushBack(new Name(n));
        return list;
    }
    // Keeps the documents alive for as long as the test uses the returned entries. They are held
    // by pointer because a FileDoc's input filter points into its own byte string, and moving the
    // object when the vector grows could leave that pointer dangling.
    std::vector<std::unique_ptr<FileDoc>> m_files;
};

TEST_F(ChainTest, FiltersApplyInOrderAndTheLastMayBeLeftOut) {
    const std::string text = "a text that goes through two filters";
    const std::string deflated = Deflated(text);
    // Encoding runs in the reverse of the /Filter order: deflate first, hex last. The list {"AHx",
    // "Fl"} then undoes the hex first.
    const std::string raw = HexOf(deflated);
    Indirect* two = Make(raw, {{"Filter", Names({"AHx", "Fl"})}});
    EXPECT_EQ(ReadAll(two->GetDecodedStream()), text);
    // Passing true leaves out the last filter of the list, here "Fl", so the hex is undone and the
    // zlib data comes out.
    EXPECT_EQ(ReadAll(two->GetDecodedStream(true)), deflated);
    EXPECT_EQ(ReadAll(two->GetRawStream(false)), raw);

    Indirect* one = Make(raw, {{"Filter", new Name("AHx")}});
    EXPECT_EQ(ReadAll(one->GetDecodedStream()), deflated);
    // A single name is also the last filter, so leaving it out gives the raw bytes, with the
    // closing ">" still there.
    EXPECT_EQ(ReadAll(one->GetDecodedStream(true)), raw);

    // No filter, an empty list, or a /Filter of another kind: the raw data.
    for (Obj* filter : {static_cast<Obj*>(new Array()), static_cast<Obj*>(new Number(1))}) {
        Indirect* plain = Make("plain", {{"Filter", filter}});
        EXPECT_EQ(ReadAll(plain->GetDecodedStream()), "plain");
    }
    EXPECT_EQ(ReadAll(Make("plain", {})->GetDecodedStream()), "plain");
}

// Entry i of /DecodeParms belongs to entry i of /Filter. Mismatched shapes must not stop decoding:
// the filters concerned simply get no parameters. In the case with a lone dictionary for two
// filters, its predictor 7 would throw if it reached "Fl", so reading "xy" shows that it was
// ignored.
TEST_F(ChainTest, DecodeParmsByPositionAndWhenTheyDoNotMatch) {
    const std::string rows = Deflated(std::string("\0abc\2\1\1\1", 8));
    auto params = [] {
        auto* list = new Array();
        list->PushBack(new Null());
        // The second position pairs this with "Fl". Without it the two PNG rows would come out
        // with their type bytes and without the sum that turns 1, 1, 1 into "bcd".
        list->PushBack(Numbers({{"Predictor", 12}, {"Columns", 3}}).release());
        return list;
    };
    EXPECT_EQ(ReadAll(Make(HexOf(rows), {{"Filter", Names({"AHx", "Fl"})}, {"DecodeParms", params()}})
                          ->GetDecodedStream()),
              "abcbcd");

    // One entry for two filters: the second gets none (a warning only).
    auto* short_list = new Array();
    short_list->PushBack(new Null());
    EXPECT_EQ(ReadAll(Make(HexOf(Deflated("xy")), {{"Filter", Names({"AHx", "Fl"})}, {"DecodeParms", short_list}})
                          ->GetDecodedStream()),
              "xy");

    // A dictionary where a list belongs: no filter gets parameters.
    EXPECT_EQ(ReadAll(Make(HexOf(Deflated("xy")),
                           {{"Filter", Names({"AHx", "Fl"})}, {"DecodeParms", Numbers({{"Predictor", 7}}).release()}})
                          ->GetDecodedStream()),
              "xy");

    // A single name takes the whole /DecodeParms.
    EXPECT_EQ(ReadAll(Make(rows, {{"Filter", new Name("Fl")},
                                  {"DecodeParms", Numbers({{"Predictor", 12}, {"Columns", 3}}).release()}})
                          ->GetDecodedStream()),
              "abcbcd");
}

TEST_F(ChainTest, LongChainsAndBadEntriesAreRefused) {
    // Exactly kMaxDecodeFilters entries are still accepted. The data is empty, and hex decoding
    // nothing gives nothing at each level, so the case tests the depth alone.
    std::vector<const char*> names(kMaxDecodeFilters, "AHx");
    EXPECT_EQ(ReadAll(Make("", {{"Filter", Names(names)}})->GetDecodedStream()), "");
    names.push_back("AHx");
    Indirect* too_long = Make("", {{"Filter", Names(names)}});
    EXPECT_EQ(MessageOf([&] { too_long->GetDecodedStream(); }), "Too many filters");
    // The limit counts the entries of the list, not the decoders to be built. Leaving out the last
    // would need only kMaxDecodeFilters of them, yet the call is still refused.
    EXPECT_EQ(MessageOf([&] { too_long->GetDecodedStream(true); }), "Too many filters");

    auto* bad = new Array();
    bad->PushBack(new Name("AHx"));
    bad->PushBack(new Number(5));
    Indirect* not_names = Make("41>", {{"Filter", bad}});
    EXPECT_EQ(MessageOf([&] { not_names->GetDecodedStream(); }), "GetName() can't be invoked on Obj of this type.");
    // With the last entry left out, the number in its place is not examined, so "41>" decodes to
    // "A" although the full chain fails.
    EXPECT_EQ(ReadAll(not_names->GetDecodedStream(true)), "A");

    Indirect* unknown = Make("41>", {{"Filter", Names({"AHx", "Bogus"})}});
    // The refusal of a single name comes through the chain unchanged, even when an earlier filter
    // has already been built.
    EXPECT_EQ(MessageOf([&] { unknown->GetDecodedStream(); }), "Unknown filter");
}

}  // namespace
}  // namespace kzr::SDF
