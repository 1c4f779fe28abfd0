// Numbers in saved files: a number read from the file and left unchanged is
// written with the text it had there (1.50 stays 1.50, 007 stays 007) by
// full saves with and without object streams and by incremental updates; a
// changed or new number is written with the fewest digits that read back as
// the same double.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Filters/FilterReader.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTestUtil.h"

namespace kzr::SDF {
namespace {

using test::OpenBytes;
using test::SaveToString;

// Page 3 carries numbers of more significant digits than six, and tokens
// that a reformatting would change.
std::string Source() {
    testing::PdfFixture pdf;
    pdf.Obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Obj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    pdf.Obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.275591 841.889764] /Contents 4 0 R "
               "/KzrNumbers [1.50 007 -.5 +3 4501.002 0.000001234567 12345678901234567890.5 5.] "
               "/KzrTolerated [--4 1.-5 12a] >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n0 0 1 rg 10.5 10.5 100.123456 100.123456 re f\nendstream");
    return pdf.Build("/Root 1 0 R");
}

// The bytes an object was written with: from its header to "endobj", or
// the decoded data of the object stream that holds it.
std::string WrittenObject(const std::string& file, UInt32 num) {
    auto doc = OpenBytes(file);
    Indirect* entry = doc->GetImpl()->GetObj(num);
    if (entry->GetEntryType() == Indirect::e_compressed) {
        Indirect* stream = doc->GetImpl()->GetObj(static_cast<UInt32>(entry->GetOffset()));
        Filters::FilterPtr data = stream->GetDecodedStream();
        Filters::FilterReader reader(data.get());
        std::string text;
        for (int c; (c = reader.Get()) >= 0;) text.push_back(static_cast<char>(c));
        return text;
    }
    const std::size_t start = static_cast<std::size_t>(entry->GetOffset());
    return file.substr(start, file.find("endobj", start) - start);
}

struct SaveMode {
    const char* name;
    UInt32 flags;
};

class NumberTextSave : public ::testing::TestWithParam<SaveMode> {};

TEST_P(NumberTextSave, UnchangedNumbersKeepTheirTextAndOthersReadBackExactly) {
    auto doc = OpenBytes(Source());
    Obj* page = doc->GetImpl()->GetObj(3);
    Obj* numbers = page->FindObj(Name("KzrNumbers"));
    ASSERT_NE(numbers, nullptr);
    // An edit of the page, so that every save writes it again.
    page->Put(Name("KzrEdited"), new Bool(true));
    numbers->GetAt(4)->SetNumber(4501.0021);  // any change is written
    numbers->PushBack(new Number(0.1 + 0.2));
    numbers->PushBack(new Number(595.275591));
    numbers->PushBack(new Number(1e40));

    const std::string saved = SaveToString(*doc, GetParam().flags);
    const std::string text = WrittenObject(saved, 3);
    EXPECT_NE(text.find("/MediaBox[0 0 595.275591 841.889764]"), std::string::npos) << text;
    EXPECT_NE(text.find("/KzrNumbers[1.50 007 -.5 +3 4501.0021 0.000001234567 12345678901234567890.5 5. "
                        "0.30000000000000004 595.275591 10000000000000000000000000000000000000000.0]"),
              std::string::npos)
        << text;
    // Texts the reader only tolerates are not copied into the new file.
    EXPECT_NE(text.find("/KzrTolerated[-4 1.05 0]"), std::string::npos) << text;

    // Read back, every number is the double it was.
    auto back = OpenBytes(saved);
    Obj* back_numbers = back->GetImpl()->GetObj(3)->FindObj(Name("KzrNumbers"));
    ASSERT_NE(back_numbers, nullptr);
    ASSERT_EQ(back_numbers->Size(), numbers->Size());
    for (UInt32 i = 0; i < numbers->Size(); ++i) {
        EXPECT_EQ(back_numbers->GetAt(i)->GetNumber(), numbers->GetAt(i)->GetNumber()) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Saves, NumberTextSave,
                         ::testing::Values(SaveMode{"full", SDFDoc::e_no_object_streams},
                                           SaveMode{"objectstreams", 0},
                                           SaveMode{"incremental", SDFDoc::e_incremental}),
                         [](const ::testing::TestParamInfo<SaveMode>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kzr::SDF
