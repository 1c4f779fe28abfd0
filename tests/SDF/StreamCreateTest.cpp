// Stream data made by the program: new indirect streams and new data for
// existing ones, in the temporary file (disk caching on) or in memory.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Filters/MemoryFilter.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/TempFile.h"
#include "StreamTestUtil.h"

namespace kzr::SDF {
namespace {

using test::CreatedStreamTest;
using test::Deflated;
using test::FileDoc;
using test::HexEncode;
using test::kObjectHead;
using test::MessageOf;
using test::ReadAll;
using test::StreamOf;

// Creates streams from bytes and from a reader, replaces the data of existing ones, and compares
// what comes back raw and decoded. The CreatedStreamTest cases run once with temporary-file
// storage and once in memory, with OnDisk telling them which applies. FileText reads the temporary
// file directly, so its layout can be checked apart from the stream readers. The last suite runs
// on disk only and ties the file's life to that of its document.
std::string FileText(const UString& path) {
    // Binary mode keeps the carriage returns around the data unchanged on every platform.
    std::ifstream in(path.ConvertToUtf8(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_P(CreatedStreamTest, NewStreamsHoldTheirData) {
    SDFDoc doc;
    Indirect* first = CreateIndirectStream(doc, StringRef("hello"));
    Indirect* second = CreateIndirectStream(doc, StringRef("second stream"));
    // A null pointer is accepted with length 0 and gives an empty stream; with a non-zero length
    // it is an error, as OnlyIndirectStreamsTakeNewData shows.
    Indirect* empty = CreateIndirectStream(doc, nullptr, 0);

    struct Expect {
        Indirect* entry;
        std::string data;
    };
    for (const Expect& e : {Expect{first, "hello"}, Expect{second, "second stream"}, Expect{empty, ""}}) {
        FileStream& s = StreamOf(e.entry);
        EXPECT_TRUE(s.IsNewStream());
        EXPECT_EQ(s.IsInMemory(), !OnDisk());
        EXPECT_TRUE(e.entry->IsDirty());
        EXPECT_EQ(e.entry->FindObj(Name("Length"))->GetNumber(), static_cast<double>(e.data.size()));
        EXPECT_EQ(e.entry->FindObj(Name("Filter")), nullptr);
        EXPECT_EQ(ReadAll(e.entry->GetRawStream(true)), e.data);
        EXPECT_EQ(ReadAll(e.entry->GetDecodedStream()), e.data);
        EXPECT_EQ(e.entry->GetRawStreamLength(), e.data.size());
    }

    if (OnDisk()) {
        // The keywords around each piece of data, as a reader of the file
        // expects them.
        const std::string text = FileText(GetStreamTempStorage(*doc.GetImpl())->GetTempFilePath());
        EXPECT_EQ(text, "stream\rhello\rendstream\rstream\rsecond stream\rendstream\rstream\r\rendstream\r");
        // The first record takes 7 bytes for its keyword line, 5 for the data and 11 for the
        // closing keyword with its two returns, 23 in all. The second keyword line adds 7, so the
        // data starts at 30.
        EXPECT_EQ(StreamOf(second).GetDataOffset(), 30u);
    }
}

TEST_P(CreatedStreamTest, EncodersNameTheirDecodersInReadingOrder) {
    SDFDoc doc;
    const std::string text = "text that is encoded by the chain of filters given";

    Indirect* flate = CreateIndirectStream(doc, StringRef(text.data(), text.size()),
                                           std::make_unique<Filters::FlateEncode>(nullptr));
    EXPECT_STREQ(flate->FindObj(Name("Filter"))->GetName(), "FlateDecode");
    EXPECT_EQ(ReadAll(flate->GetRawStream(false)), Deflated(text));
    EXPECT_EQ(ReadAll(flate->GetDecodedStream()), text);

    // Written into the hex encoder, then deflated: a reader inflates first.
    FilterPtr chain = std::make_unique<HexEncode>(std::make_unique<Filters::FlateEncode>(nullptr));
    Indirect* two = CreateIndirectStream(doc, StringRef(text.data(), text.size()), std::move(chain));
    // A single encoder gives a plain name as Filter, while a chain gives an array of names.
    Obj* names = two->FindObj(Name("Filter"));
    ASSERT_TRUE(names && names->IsArray());
    ASSERT_EQ(names->Size(), 2u);
    EXPECT_STREQ(names->GetAt(0)->GetName(), "FlateDecode");
    EXPECT_STREQ(names->GetAt(1)->GetName(), "ASCIIHexDecode");
    EXPECT_EQ(ReadAll(two->GetDecodedStream()), text);
    // Length counts the stored bytes after both encoders have run, not the characters of the text.
    EXPECT_EQ(two->FindObj(Name("Length"))->GetNumber(), static_cast<double>(ReadAll(two->GetRawStream(false)).size()));
}

TEST_P(CreatedStreamTest, DataFromAReader) {
    SDFDoc doc;
    const std::string text(5000, 'r');
    auto source = std::make_unique<Filters::MemoryFilter>(text.size(), true);
    std::copy(text.begin(), text.end(), source->GetBuffer());
    // The reader gets a plain pointer and source keeps ownership, so source has to outlive the
    // reader.
    Filters::FilterReader reader(source.get());
    Indirect* entry = CreateIndirectStream(doc, reader);
    EXPECT_EQ(ReadAll(entry->GetDecodedStream()), text);
    // The call is given no size, so Length has to come from the number of bytes read.
    EXPECT_EQ(entry->FindObj(Name("Length"))->GetNumber(), 5000);
}

TEST_P(CreatedStreamTest, NewDataReplacesTheOldWhileOldReadersKeepTheirs) {
    FileDoc file(std::string(kObjectHead) + "old data\nendstream\nendobj\n");
    Indirect* length = file.Impl().AddObj(new Number(8));
    Indirect* entry = file.AddHeadStream({{"Length", length}, {"Filter", new Name("AHx")}});
    // Opened before the data is replaced but read only afterwards, so it must still find the old
    // bytes. The raw form is used because the old data is plain text and would not pass as hex.
    FilterPtr old_reader = entry->GetRawStream(false);
    // Clearing the mark first means the later IsDirty check can only pass if SetStreamData sets
    // it.
    entry->ClearDirty();

    entry->SetStreamData(reinterpret_cast<const UInt8*>("new data"), 8, nullptr);
    EXPECT_TRUE(entry->IsNewStream());
    EXPECT_TRUE(entry->IsDirty());
    // A leftover AHx entry would send the new plain bytes through a hex decoder on reading.
    EXPECT_EQ(entry->FindObj(Name("Filter")), nullptr);
    // The reference is replaced by a direct number; the referred object stays.
    Obj* new_length = entry->Get(Name("Length"))->second;
    EXPECT_FALSE(new_length->IsIndirect());
    EXPECT_EQ(new_length->GetNumber(), 8);
    EXPECT_EQ(length->GetNumber(), 8);
    EXPECT_EQ(ReadAll(entry->GetDecodedStream()), "new data");
    EXPECT_EQ(ReadAll(old_reader), "old data");

    // Again, through an encoder, with a reader of the previous data open.
    FilterPtr previous = entry->GetRawStream(false);
    entry->SetStreamData(reinterpret_cast<const UInt8*>("third"), 5, std::make_unique<Filters::FlateEncode>(nullptr));
    EXPECT_EQ(ReadAll(entry->GetDecodedStream()), "third");
    EXPECT_EQ(ReadAll(previous), "new data");
}

TEST_P(CreatedStreamTest, OnlyIndirectStreamsTakeNewData) {
    // This stream has no indirect entry around it, so it is refused even though it is a stream.
    FileStream alone(0, 0, 0);
    EXPECT_EQ(MessageOf([&] { alone.SetStreamData(nullptr, 0, nullptr); }), "Wrong object type");

    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* dict = impl.AddObj(new Dict());
    // The target must be both indirect and a stream. The dictionary is indirect but no stream; the
    // next call passes a stream that is not indirect.
    EXPECT_EQ(MessageOf([&] {
                  FileStream::CreateIndirectHelper(impl, nullptr, nullptr, 0, nullptr, nullptr, dict);
              }),
              "Wrong object type");
    EXPECT_EQ(MessageOf([&] {
                  FileStream::CreateIndirectHelper(impl, nullptr, nullptr, 0, nullptr, nullptr, &alone);
              }),
              "Wrong object type");
    EXPECT_EQ(MessageOf([&] { CreateIndirectStream(doc, nullptr, 4); }), "Stream data missing");
    // Entry 0, the Info dictionary as object 1 and the added dictionary as object 2 make three. A
    // failed call that had already added its entry would raise this.
    EXPECT_EQ(doc.XRefSize(), 3u);  // the dictionary only: nothing was added
}

INSTANTIATE_TEST_SUITE_P(Place, CreatedStreamTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TempFile" : "Memory";
                         });

// A suite of its own, so that it can be instantiated with true alone: the test needs a temporary
// file, which in-memory streams do not use.
class TempFileLifetime : public CreatedStreamTest {};

TEST_P(TempFileLifetime, TheFileGoesWithTheDocumentsStreams) {
    std::string path;
    {
        SDFDoc doc;
        CreateIndirectStream(doc, StringRef("kept on disk"));
        // The path is copied into a string declared outside the block, because the document and
        // its storage are gone when it is checked.
        path = GetStreamTempStorage(*doc.GetImpl())->GetTempFilePath().ConvertToUtf8();
        EXPECT_TRUE(PathOps::Exists(path));
    }
    EXPECT_FALSE(PathOps::Exists(path));

    // A document at a reused address gets a file of its own.
    SDFDoc doc;
    CreateIndirectStream(doc, StringRef("again"));
    // State left over from the first document and found again by address would give the same path
    // here.
    EXPECT_NE(GetStreamTempStorage(*doc.GetImpl())->GetTempFilePath().ConvertToUtf8(), path);
}

INSTANTIATE_TEST_SUITE_P(Disk, TempFileLifetime, ::testing::Values(true));

}  // namespace
}  // namespace kzr::SDF
