// Fuzz target for the form look-ups and edits: the input is a file, opened
// through the document handle (the buffer entry point). The full name of
// each of the first fields is looked up again, with a few fixed names
// (dotted, empty components, a long chain), each field's node is asked
// whether it is terminal, and its selected option indices and value
// equality are read; then widgets are unlinked from the form and fields
// from the tree, and every look-up runs again on the changed form, and the
// catalog look-ups run.
// Contract: opening returns a document or throws kzr::Common::Exception;
// every operation returns or throws kzr::Common::Exception (caught here);
// whatever /Kids and /Parent loops, shared nodes or depth the input holds,
// each look-up ends in time in proportion to the form; no sanitizer report
// (the unlinking frees direct nodes: none may be used after).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annots/FieldValues.h"
#include "PDF/Annots/Widget.h"
#include "PDF/Field.h"
#include "PDF/PDFAcroFormsImpl.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "SDF/Str.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

// Fields looked at, and fields unlinked (each unlinking may free nodes, so
// the handles of the walk are not used after it).
constexpr std::size_t kMaxAcroFields = 64;
constexpr std::size_t kMaxAcroRemovals = 4;

template <class Step>
void AcroAttempt(Step&& step) {
    try {
        step();
    } catch (const Common::Exception&) {
    }
}

std::vector<UString> AcroNames(const std::vector<SDF::Obj*>& fields) {
    std::vector<UString> names = {UString("a"), UString("a.b"), UString("a..b"), UString(".a"), UString("")};
    std::string chain = "a";
    for (int i = 0; i < 300; ++i) chain += ".a";
    names.push_back(UString::FromStdStringUtf8(chain));
    for (SDF::Obj* field : fields) {
        AcroAttempt([&] { names.push_back(GetFullFieldName(field)); });
    }
    return names;
}

void AcroLookups(SDF::SDFDoc& doc, const std::vector<UString>& names) {
    for (const UString& name : names) {
        AcroAttempt([&] {
            UString rest;
            if (SDF::Obj* node = FindFieldName(doc, name, rest)) {
                IsTerminalFieldNode(node);
                HasNamedDescendant(node);
                MatchFieldNode(node, rest);
            }
        });
    }
    AcroAttempt([&] { GetStructTreeRootObj(doc); });
    AcroAttempt([&] { HasCalculationOrder(doc); });
}

void AcroReadField(SDF::Obj* dict) {
    AcroAttempt([&] { IsTerminalFieldNode(dict); });
    AcroAttempt([&] { ChoiceSelectedIndices(Annots::Widget(dict)); });
    AcroAttempt([&] {
        const Field field(dict);
        SDF::Str probe("x");
        FieldValueEquals(field, &probe);
        FieldValueEquals(field, nullptr);
        FieldValueEquals(field, field.GetValue());
    });
}

// The first fields of the walk, each once.
std::vector<SDF::Obj*> AcroFields(SDF::SDFDoc& doc) {
    std::vector<SDF::Obj*> fields;
    AcroAttempt([&] {
        for (FieldIterator it = FieldIterator::Begin(doc); !it.IsEnd() && fields.size() < kMaxAcroFields; it.Next()) {
            fields.push_back(it.Current());
        }
    });
    return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    try {
        PDFDoc doc(data, size);
        SDF::SDFDoc& sdf = *doc.GetSDFDoc();
        std::vector<SDF::Obj*> fields = AcroFields(sdf);
        const std::vector<UString> names = AcroNames(fields);
        for (SDF::Obj* field : fields) AcroReadField(field);
        AcroLookups(sdf, names);
        // Alternately a widget out of the form and a field out of the tree;
        // the walk starts again after each, since either may free nodes.
        for (std::size_t i = 0; i < kMaxAcroRemovals; ++i) {
            fields = AcroFields(sdf);
            if (fields.empty()) break;
            SDF::Obj* target = fields[(i * 7) % fields.size()];
            if (i % 2 == 0) {
                AcroAttempt([&] { RemoveWidgetFromForm(sdf, target); });
            } else {
                AcroAttempt([&] { Field(target).RemoveAcroformReferences(); });
            }
            AcroLookups(sdf, names);
        }
    } catch (const Common::Exception&) {
    }
    return 0;
}
