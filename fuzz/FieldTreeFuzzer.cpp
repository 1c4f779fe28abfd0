// Fuzz target for the form-field tree services: an input that starts with
// "%PDF" is opened as a file; any other input is read as lines, the first
// the /AcroForm /Fields value and each further line the body of object 10,
// 11, ... of a file made around them. The fields are walked, fields are
// created by name (names of the walk and fixed ones, every type), fields
// that are their own widget split, widgets merged into fields with and
// without replacing, widgets joined to the form as a form-data merge does,
// and the document saved.
// Contract: opening returns a document or throws kzr::Common::Exception;
// every operation returns or throws kzr::Common::Exception (caught here);
// the walk ends, standing on each dictionary at most once, whatever /Kids
// and /Parent loops, shared nodes or depth the input holds; no sanitizer
// report (unlinking may free direct nodes: the walk is taken again after
// each change); time and memory in proportion to the input and the caps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FuzzDocs.h"
#include "PDF/Annots/AnnotationContext.h"
#include "PDF/Annots/FieldTree.h"
#include "PDF/Annots/WidgetOnState.h"
#include "PDF/Field.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/PDFDoc.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

constexpr std::size_t kMaxTreeObjects = 64;
constexpr std::size_t kMaxTreeLeaves = 32;
constexpr std::size_t kMaxTreeChanges = 12;

template <class Step>
void TreeAttempt(Step&& step) {
    try {
        step();
    } catch (const Common::Exception&) {
    }
}

std::string TreeFuzzFile(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size() && lines.size() <= kMaxTreeObjects) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string file = "%PDF-1.7\n";
    file += fuzz::FuzzObj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields " + lines[0] + " >> >>");
    file += fuzz::FuzzObj(2, "<< /Type /Pages /Count 1 /Kids [3 0 R] >>");
    file += fuzz::FuzzObj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    for (std::size_t i = 1; i < lines.size(); ++i) file += fuzz::FuzzObj(static_cast<int>(9 + i), lines[i]);
    file += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return file;
}

std::vector<SDF::Obj*> TreeLeaves(SDF::SDFDoc& doc) {
    std::vector<SDF::Obj*> leaves;
    TreeAttempt([&] {
        for (FieldIterator it = FieldIterator::Begin(doc); !it.IsEnd() && leaves.size() < kMaxTreeLeaves; it.Next()) {
            leaves.push_back(it.Current());
        }
    });
    return leaves;
}

std::vector<UString> TreeNames(const std::vector<SDF::Obj*>& leaves) {
    std::vector<UString> names = {UString("a"), UString("a.b.c"), UString("a..b"), UString(".x"), UString("")};
    std::string chain = "n";
    for (int i = 0; i < 300; ++i) chain += ".n";
    names.push_back(UString::FromStdStringUtf8(chain));
    for (std::size_t i = 0; i < leaves.size() && i < 8; ++i) {
        TreeAttempt([&] {
            UString name = GetFullFieldName(leaves[i]);
            names.push_back(name);
            name += UString(".k");
            names.push_back(name);
        });
    }
    return names;
}

void TreeChange(SDF::SDFDoc& doc, std::size_t step, const std::vector<UString>& names) {
    const std::vector<SDF::Obj*> leaves = TreeLeaves(doc);
    const std::size_t n = leaves.size();
    switch (step % 4) {
        case 0:
            for (std::size_t k = 0; k < names.size(); ++k) {
                TreeAttempt([&] {
                    bool existed = false;
                    InteractiveFieldCreate(doc, names[k], static_cast<Field::Type>((k + step) % 7), existed);
                });
            }
            break;
        case 1:
            if (n == 0) break;
            TreeAttempt([&] {
                SDF::Obj* node = leaves[step % n];
                SDF::Obj* parent = node->FindObj(SDF::Name("Parent"));
                SDF::Obj* form = GetAcroFormDict(doc);
                SplitMergedField(node,
                                 IsFieldDict(parent) ? parent : (form ? form->FindObj(SDF::Name("Fields")) : nullptr));
            });
            break;
        case 2:
            if (n < 2) break;
            TreeAttempt([&] { Field(leaves[step % n]).MergeField(leaves[(step + 1) % n], (step / 4) % 2 == 0); });
            break;
        default:
            if (n == 0) break;
            TreeAttempt([&] {
                SDF::Obj* widget = leaves[(step * 3) % n];
                GetImportedOnState(widget, false);
                FieldValueMap values{{"a", "On"}, {GetFullFieldName(widget).ConvertToUtf8(), "x"}};
                UpdateFieldsAndRefreshWidgetAPEntry(doc, widget, values, true);
            });
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = input.compare(0, 4, "%PDF") == 0 ? input : TreeFuzzFile(input);
    try {
        PDFDoc doc(reinterpret_cast<const UInt8*>(file.data()), file.size());
        SDF::SDFDoc& sdf = *doc.GetSDFDoc();
        const std::vector<UString> names = TreeNames(TreeLeaves(sdf));
        for (std::size_t step = 0; step < kMaxTreeChanges; ++step) TreeChange(sdf, step, names);
        TreeLeaves(sdf);
        TreeAttempt([&] {
            const UInt8* out = nullptr;
            UInt64 out_size = 0;
            sdf.Save(out, out_size, 0, nullptr, "%PDF-1.7");
        });
    } catch (const Common::Exception&) {
    }
    return 0;
}
