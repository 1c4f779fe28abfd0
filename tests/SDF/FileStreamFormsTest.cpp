// The XML form, the hash and the worker value of streams: decoded text or
// encoded hexadecimal data, the bytes the hash feeds, and the stream record
// for data in the document's file and for data the program made.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/WorkerVar.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "Filters/XmlWriter.h"
#include "SDF/Dict.h"
#include "SDF/HashState.h"
#include "SDF/ObjWorkerVar.h"
#include "StreamTestUtil.h"

namespace kzr::SDF {
namespace {

using test::FileDoc;
using test::kObjectHead;
using test::StreamOf;

std::string Xml(const Obj& obj, const char* key = nullptr) {
    Filters::testing::StringSink sink(64);
    Filters::FilterWriter out(&sink);
    XmlWriter xml(out, true, false);
    ObjSet written;
    obj.WriteXML(xml, key, written);
    out.Flush();
    return sink.m_out;
}

std::string Int(UInt32 v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}

// A file whose object 4 holds `data` as its stream data.
std::string FileWith(const std::string& data) { return kObjectHead + data + "\nendstream\nendobj\n"; }

TEST(FileStreamForms, XmlWritesDecodedTextOrEncodedHex) {
    {
        FileDoc file(FileWith("Hello <world>"));
        Indirect* e = file.AddHeadStream({{"Length", new Number(13)}});
        EXPECT_EQ(Xml(*e, "S"),
                  "<STREAM KEY=\"S\"><INT VAL=\"13\" KEY=\"Length\" />"
                  "<DATA ENCODING=\"HEX\" MODE=\"RAW\">48656C6C6F203C776F726C643E</DATA></STREAM>");
    }
    {
        // Compressed text is written decoded.
        const std::string deflated = test::Deflated("BT /F1 12 Tf ET");
        FileDoc file(FileWith(deflated));
        Indirect* e = file.AddHeadStream({{"Filter", new Name("FlateDecode")},
                                          {"Length", new Number(static_cast<double>(deflated.size()))}});
        EXPECT_EQ(Xml(*e),
                  "<STREAM><NAME VAL=\"FlateDecode\" KEY=\"Filter\" /><INT VAL=\"" + std::to_string(deflated.size()) +
                      "\" KEY=\"Length\" /><DATA ENCODING=\"ASCII\" MODE=\"FILTERED\">BT /F1 12 Tf ET</DATA></STREAM>");
    }
    {
        // Data that cannot be decoded is written encoded.
        FileDoc file(FileWith("not flate at all"));
        Indirect* e = file.AddHeadStream({{"Filter", new Name("DCTDecode")}, {"Length", new Number(16)}});
        const std::string xml = Xml(*e);
        EXPECT_NE(xml.find("<DATA ENCODING=\"HEX\" MODE=\"RAW\">6E6F7420666C61746520617420616C6C</DATA>"),
                  std::string::npos)
            << xml;
    }
    {
        // A stream whose dictionary refers back to the stream writes it once.
        FileDoc file(FileWith("abc"));
        Indirect* e = file.AddHeadStream({{"Length", new Number(3)}});
        e->Put(Name("Self"), e);
        EXPECT_EQ(Xml(*e),
                  "<STREAM><INT VAL=\"3\" KEY=\"Length\" /><DATA ENCODING=\"ASCII\" MODE=\"FILTERED\">abc</DATA>"
                  "</STREAM>");
    }
}

TEST(FileStreamForms, HashFeedsTheDictionaryThenKindAndEncodedData) {
    const std::string data(3000, 'x');  // several 1024-byte pieces
    FileDoc file(FileWith(data));
    Indirect* e = file.AddHeadStream({{"Length", new Number(3000)}});
    const std::string dict = Int(5) + Int(3) + "Length" + Int(2) + "3000";
    EXPECT_EQ(StreamOf(e).GetHash(), StringRef(dict + Int(7) + data).Hash());
    EXPECT_EQ(e->GetHash(), StringRef(Int(8) + dict + Int(7) + data).Hash());
}

TEST(FileStreamForms, RecordOfDataInTheFile) {
    FileDoc file(FileWith("Hello"));
    Indirect* e = file.AddStream(sizeof kObjectHead - 1, {{"Length", new Number(5)}}, 4);
    WorkerVar record;
    e->Resolve(true)->ToWorkerVar(record, nullptr);
    EXPECT_EQ(record.GetByKey(std::string("__|P")).AsStdString(), "F");
    EXPECT_EQ(record.GetByKey(std::string("offset")).AsDouble(), static_cast<double>(sizeof kObjectHead - 1));
    EXPECT_EQ(record.GetByKey(std::string("obj")).AsDouble(), 4);
    EXPECT_EQ(record.GetByKey(std::string("gen_num")).AsDouble(), 0);
    EXPECT_FALSE(record.HasKey(std::string("data")));
    EXPECT_EQ(record.GetByKey(std::string("dict")).GetByKey(std::string("Length")).AsDouble(), 5);

    // The factory makes a stream that reads the same bytes once it belongs
    // to the document.
    WorkerVarContext context;
    context.mp_doc = &file.Doc();
    std::unique_ptr<Obj> made;
    Indirect* existing = nullptr;
    ObjFromWorkerVar(record, &context, made, existing);
    ASSERT_TRUE(made && made->IsStream());
    Indirect* copy = file.Impl().AddObj(made.get());
    made.release();
    EXPECT_EQ(test::ReadAll(copy->GetRawStream(false)), "Hello");
    EXPECT_FALSE(copy->IsNewStream());
    EXPECT_EQ(copy->FindObj(Name("Length"))->GetNumber(), 5);

    // Referenced and expanded, the record stands under "direct".
    WorkerVarOptions expand;
    expand.m_expand_references = true;
    WorkerVar reference;
    e->ToWorkerVar(reference, &expand);
    EXPECT_EQ(reference.GetByKey(std::string("direct")).GetByKey(std::string("__|P")).AsStdString(), "F");
}

class FileStreamFormsCreated : public test::CreatedStreamTest {};

// Data the program made travels in the record itself.
TEST_P(FileStreamFormsCreated, RecordCarriesTheData) {
    SDFDoc doc;
    const std::string data("\x00\x01\xFFz", 4);
    Indirect* e = CreateIndirectStream(doc, StringRef(data));
    WorkerVar record;
    e->Resolve(true)->ToWorkerVar(record, nullptr);
    EXPECT_EQ(record.GetByKey(std::string("__|P")).AsStdString(), "FM");
    EXPECT_EQ(record.GetByKey(std::string("data")).AsStdString(), "0001ff7a");

    std::unique_ptr<Obj> made(StreamFromWorkerVar(record, nullptr));
    ASSERT_TRUE(made && made->IsStream());
    EXPECT_TRUE(made->IsNewStream());
    EXPECT_EQ(test::ReadAll(made->GetRawStream(false)), data);
    EXPECT_EQ(made->FindObj(Name("Length"))->GetNumber(), 4);
    EXPECT_EQ(made->GetHash(), e->Resolve(true)->GetHash());

    // An odd last digit is ignored.
    record.Put(StringRef("data"), "41g");
    made->FromWorkerVar(record, nullptr);
    EXPECT_EQ(test::ReadAll(made->GetRawStream(false)), "A");
}

INSTANTIATE_TEST_SUITE_P(DiskOrMemory, FileStreamFormsCreated, ::testing::Bool());

}  // namespace
}  // namespace kzr::SDF
