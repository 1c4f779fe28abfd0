// Comparison of streams read from a file: data through the decode chain,
// dictionaries, and streams stored at the same place.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SDF/Name.h"
#include "SDF/ObjCompare.h"
#include "SDF/StreamTestUtil.h"

namespace kzr::SDF {
namespace {

using test::FileDoc;

// Objects of a file, each "n 0 obj <<>> stream DATA endstream endobj";
// Offset(i) is where the data of object i starts.
class StreamFile {
public:
    explicit StreamFile(const std::vector<std::string>& data) {
        for (std::size_t i = 0; i < data.size(); ++i) {
            m_bytes += std::to_string(i + 4) + " 0 obj\n<<>>\nstream\n";
            m_offsets.push_back(m_bytes.size());
            m_bytes += data[i] + "\nendstream\nendobj\n";
        }
    }
    const std::string& Bytes() const { return m_bytes; }
    UInt64 Offset(std::size_t i) const { return m_offsets[i]; }

private:
    std::string m_bytes;
    std::vector<UInt64> m_offsets;
};

TEST(StreamCompare, FileStreamsCompareDecodedDataAndDictionaries) {
    const std::string text = "hello, the same text in every stream but one";
    const std::string packed = test::Deflated(text);
    const StreamFile file({text, text, packed, "hello, another text"});
    FileDoc doc(file.Bytes());
    auto length = [](const std::string& s) { return new Number(static_cast<double>(s.size())); };
    Indirect* plain = doc.AddStream(file.Offset(0), {{"Length", length(text)}}, 4);
    Indirect* twin = doc.AddStream(file.Offset(1), {{"Length", length(text)}}, 5);
    Indirect* flate = doc.AddStream(
        file.Offset(2), {{"Length", length(packed)}, {"Filter", new Name("FlateDecode")}}, 6);
    Indirect* other = doc.AddStream(file.Offset(3), {{"Length", length(text)}}, 7);

    // The data are compared decoded, in chunks, whatever the encoding.
    EXPECT_TRUE(CompareDecodedStreams(*plain, *flate));
    EXPECT_FALSE(CompareDecodedStreams(*plain, *other));

    const ComparisonOptions options;
    EXPECT_TRUE(plain->IsEqualValue(twin, true, options));
    EXPECT_FALSE(plain->IsEqualValue(twin, false, options));  // by number
    EXPECT_FALSE(plain->IsEqualValue(flate, true, options));  // dictionaries differ
    EXPECT_FALSE(plain->IsEqualValue(other, true, options));  // data differ

    ComparisonOptions deep;
    EXPECT_TRUE(IsEqualValueIgnoring(*plain, twin, IgnoreSet(), true, deep));
    EXPECT_FALSE(IsEqualValueIgnoring(*plain, other, IgnoreSet(), true, deep));
    // Leaving out the entries that differ leaves the data to decide.
    IgnoreSet ignore;
    ignore.objects = {flate->FindObj(Name("Filter")), flate->FindObj(Name("Length")),
                      plain->FindObj(Name("Length"))};
    EXPECT_TRUE(IsEqualValueIgnoring(*plain, flate, ignore, true, deep));

    // Streams said to lie at the same place of the file are not read.
    ComparisonOptions same_place;
    same_place.same_offset_streams = true;
    plain->SetOffset(1000);
    other->SetOffset(1000);
    EXPECT_TRUE(IsEqualValueIgnoring(*plain, other, IgnoreSet(), true, same_place));
}

TEST(StreamCompare, DecodingFailuresPassThrough) {
    const StreamFile file({"data", "data"});
    FileDoc doc(file.Bytes());
    Indirect* a = doc.AddStream(file.Offset(0), {{"Filter", new Name("Bogus")}, {"Length", new Number(4)}}, 4);
    Indirect* b = doc.AddStream(file.Offset(1), {{"Filter", new Name("Bogus")}, {"Length", new Number(4)}}, 5);
    const ComparisonOptions options;
    EXPECT_EQ(test::MessageOf([&] { a->IsEqualValue(b, true, options); }), "Unknown filter");
    ComparisonOptions deep;
    EXPECT_EQ(test::MessageOf([&] { IsEqualValueIgnoring(*a, b, IgnoreSet(), true, deep); }),
              "Unknown filter");
    EXPECT_TRUE(deep.equal_pairs.empty());
}

}  // namespace
}  // namespace kzr::SDF
