#pragma once
// The file, the edit and the check of the tests of numbers in saved files
// (tests/SDF/NumberTextSaveTest.cpp, and the linearized saves in
// tests/PDF/NumberRenderSaveTest.cpp): page 3 carries numbers of more
// significant digits than six and tokens that a reformatting would change;
// it is edited so that every save writes it, one number is changed and new
// ones are appended.
#include <gtest/gtest.h>

#include <string>

#include "Filters/FilterReader.h"
#include "SDF/Bool.h"
#include "SDF/CompressedSnapshotList.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/PdfFixture.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SaveTestUtil.h"

namespace kzr::SDF::test {

// Catalog 2, page 3, its content 4, page tree 5. With in_object_stream the
// catalog, the page and the page tree lie in object stream 1, ahead of the
// objects it holds, behind a cross-reference stream.
inline std::string NumberSource(bool in_object_stream) {
    testing::PdfFixture pdf;
    pdf.Obj(2, "<< /Type /Catalog /Pages 5 0 R >>");
    pdf.Obj(3, "<< /Type /Page /Parent 5 0 R /MediaBox [0 0 595.275591 841.889764] /Contents 4 0 R "
               "/KzrNumbers [1.50 007 -.5 +3 4501.002 0.000001234567 12345678901234567890.5 5.] "
               "/KzrTolerated [--4 1.-5 12a] >>");
    pdf.Obj(4, "<< /Length LEN >>\nstream\n0 0 1 rg 10.5 10.5 100.123456 100.123456 re f\nendstream");
    pdf.Obj(5, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    return in_object_stream ? pdf.BuildPacked("/Root 2 0 R", {2, 3, 5}, 1) : pdf.Build("/Root 2 0 R");
}

// Edits page 3 so that every save writes it again: one number changed,
// three new ones. Answers the page's array of numbers.
inline Obj* EditNumbers(SDFDoc& doc) {
    Obj* page = doc.GetImpl()->GetObj(3);
    Obj* numbers = page->FindObj(Name("KzrNumbers"));
    if (!numbers) return nullptr;
    page->Put(Name("KzrEdited"), new Bool(true));
    numbers->GetAt(4)->SetNumber(4501.0021);  // any change is written
    numbers->PushBack(new Number(0.1 + 0.2));
    numbers->PushBack(new Number(595.275591));
    numbers->PushBack(new Number(1e40));
    return numbers;
}

// The bytes the first page was written with: from its header to "endobj",
// or the decoded data of the object stream that holds it. Found through
// the catalog, as saves may renumber it.
inline std::string WrittenFirstPage(const std::string& file) {
    auto doc = OpenBytes(file);
    Obj* pages = doc->GetRoot()->FindObj(Name("Pages"));
    Obj* kids = pages ? pages->FindObj(Name("Kids")) : nullptr;
    Indirect* entry = kids && kids->Size() > 0 ? kids->GetAt(0)->GetIndirect() : nullptr;
    if (!entry) return "<no first page>";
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

// The saved file holds the numbers of EditNumbers: the unchanged ones with
// the text they had in the source, the changed and new ones with the fewest
// digits that read back as the same double, and each reads back as the
// double it was.
inline ::testing::AssertionResult KeepsNumberTexts(const std::string& saved, Obj& numbers) {
    const std::string text = WrittenFirstPage(saved);
    for (const char* expected :
         {"/MediaBox[0 0 595.275591 841.889764]",
          "/KzrNumbers[1.50 007 -.5 +3 4501.0021 0.000001234567 12345678901234567890.5 5. 0.30000000000000004 "
          "595.275591 10000000000000000000000000000000000000000.0]",
          // Texts the reader only tolerates are not copied into the new file.
          "/KzrTolerated[-4 1.05 0]"}) {
        if (text.find(expected) == std::string::npos) {
            return ::testing::AssertionFailure() << "no " << expected << " in " << text;
        }
    }
    auto back = OpenBytes(saved);
    Obj* kids = back->GetRoot()->FindObj(Name("Pages"))->FindObj(Name("Kids"));
    Obj* back_numbers = kids->GetAt(0)->FindObj(Name("KzrNumbers"));
    if (!back_numbers || back_numbers->Size() != numbers.Size()) {
        return ::testing::AssertionFailure() << "the numbers do not read back";
    }
    for (UInt32 i = 0; i < numbers.Size(); ++i) {
        if (back_numbers->GetAt(i)->GetNumber() != numbers.GetAt(i)->GetNumber()) {
            return ::testing::AssertionFailure() << "number " << i << " reads back as "
                                                 << back_numbers->GetAt(i)->GetNumber();
        }
    }
    return ::testing::AssertionSuccess();
}

// One row of the tables of saves: the save's flags, whether the page lies
// in object stream 1 of the source, whether the edit goes into an undo step
// before the save.
struct NumberTextCase {
    const char* name;
    UInt32 flags;
    bool in_object_stream;
    bool undo_step;
};

inline std::string CaseName(const ::testing::TestParamInfo<NumberTextCase>& info) { return info.param.name; }

// Edits doc (opened on NumberSource(c.in_object_stream)) as the row says,
// saves it with the row's flags into saved and checks it with
// KeepsNumberTexts.
inline ::testing::AssertionResult EditAndSaveKeepsNumberTexts(SDFDoc& doc, const NumberTextCase& c,
                                                              std::string& saved) {
    if (c.undo_step) doc.EnableUndo();
    Obj* numbers = EditNumbers(doc);
    if (!numbers) return ::testing::AssertionFailure() << "the page has no numbers";
    if (c.undo_step) doc.GetUndoList()->TakeSnapshot();
    saved = SaveToString(doc, c.flags);
    return KeepsNumberTexts(saved, *numbers);
}

}  // namespace kzr::SDF::test
