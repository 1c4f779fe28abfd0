// Writing cross-reference data: the 20-byte classic row, the "n g obj"
// frame of an indirect object, and cross-reference streams (plain and
// linearized), read back with our own parsers.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/TestFilters.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefWrite.h"
#include "PdfFixture.h"

namespace kzr::SDF {
namespace {

using Filters::testing::StringSink;

std::string MessageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

// Runs a write through a small window, so that rows cross window ends.
std::string Captured(const std::function<void(Filters::FilterWriter&)>& write) {
    StringSink sink(7);
    Filters::FilterWriter writer(&sink);
    write(writer);
    writer.Flush();
    return sink.m_out;
}

// ---------------------------------------------------------------------------
// Classic rows

struct RowCase {
    const char* what;
    UInt32 flags;
    UInt64 offset;
    UInt32 gen_word;
    UInt64 shift;
    const char* row;  // without CR LF
};

const RowCase kRowCases[] = {
    {"in use at 17", Indirect::e_used, 17, 0, 0, "0000000017 00000 n"},
    {"free head of list, generation 65535", Indirect::e_free, 0, 65535, 0, "0000000000 65535 f"},
    {"free entry pointing at the next free number", Indirect::e_free, 12, 1, 0, "0000000012 00001 f"},
    {"compressed: stream number, no generation", Indirect::e_compressed, 31, 4, 0, "0000000031 00000 n"},
    {"shift of 100 taken off an in-use offset", Indirect::e_used, 1000, 2, 100, "0000000900 00002 n"},
    {"shift leaves free entries alone", Indirect::e_free, 1000, 0, 100, "0000001000 00000 f"},
    {"shift leaves compressed entries alone", Indirect::e_compressed, 7, 0, 100, "0000000007 00000 n"},
    {"largest ten-digit offset", Indirect::e_used, 9999999999ull, 0, 0, "9999999999 00000 n"},
    {"generation from the low 16 bits", Indirect::e_used, 5, 0x10003, 0, "0000000005 00003 n"},
    {"free entry with an unknown position ends the list", Indirect::e_free, Indirect::kUnknownOffset, 0, 0,
     "0000000000 00000 f"},
};

TEST(XRefRow, WritesTwentyBytesPerEntry) {
    for (const RowCase& c : kRowCases) {
        SCOPED_TRACE(c.what);
        Indirect entry(nullptr, nullptr, c.offset, 3, c.gen_word, c.flags);
        const std::string row = Captured([&](Filters::FilterWriter& w) { WriteXRefRow(w, entry, c.shift); });
        EXPECT_EQ(row, std::string(c.row) + "\r\n");
        EXPECT_EQ(row.size(), 20u);
    }
}

TEST(XRefRow, RefusesAnInUseOffsetItCannotHold) {
    struct Case {
        const char* what;
        UInt64 offset;
        UInt64 shift;
    };
    const Case cases[] = {
        {"eleven digits", 10000000000ull, 0},
        {"unknown position", Indirect::kUnknownOffset, 0},
        {"shift beyond the offset", 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Indirect entry(nullptr, nullptr, c.offset, 8, 0, Indirect::e_used);
        std::string written;
        const std::string message = MessageOf([&] {
            written = Captured([&](Filters::FilterWriter& w) { WriteXRefRow(w, entry, c.shift); });
        });
        EXPECT_NE(message.find("cross-reference row cannot hold"), std::string::npos) << message;
    }
}

// ---------------------------------------------------------------------------
// Indirect objects

TEST(IndirectObjectFrame, WritesNumberGenerationValueAndEndobjWithCarriageReturns) {
    SDFDoc doc;
    SDFDocImpl& impl = *doc.GetImpl();
    Indirect* dict = SDFDoc::CreateIndirectDict(doc);
    dict->Put(Name("A"), new Number(1));
    Indirect* number = impl.AddObj(new Number(42));
    number->SetGenWord(7);
    struct Case {
        const char* what;
        Indirect* entry;
        std::string text;
    };
    const Case cases[] = {
        {"dictionary", dict, std::to_string(dict->GetObjNum()) + " 0 obj\r<</A 1>>\rendobj\r"},
        {"number with generation 7", number, std::to_string(number->GetObjNum()) + " 7 obj\r42\rendobj\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Captured([&](Filters::FilterWriter& w) { WriteIndirectObject(w, *c.entry, nullptr); }), c.text);
    }
}

TEST(IndirectObjectFrame, WritesNullForAnUnloadedEntryAndLoadsNothing) {
    testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 0 /Kids [] >>");
    pdf.Obj(3, "<< /Big (value) >>");
    const std::string bytes = pdf.Build("/Root 1 0 R");
    SDFDoc doc(reinterpret_cast<const UInt8*>(bytes.data()), bytes.size(), false, 0);
    Indirect* entry = doc.FindEntry(3);
    ASSERT_NE(entry, nullptr);
    ASSERT_FALSE(entry->IsLoaded());
    EXPECT_EQ(Captured([&](Filters::FilterWriter& w) { WriteIndirectObject(w, *entry, nullptr); }),
              "3 0 obj\rnull\rendobj\r");
    EXPECT_FALSE(entry->IsLoaded());
}

}  // namespace
}  // namespace kzr::SDF
