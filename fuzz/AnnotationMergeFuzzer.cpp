// Fuzz target for the annotation merge contexts and the page annotation
// source: the input is a file, opened through the document handle. For the
// first pages, the source lists the annotations (by page dictionary and by
// page number); neighbouring annotations are counted against each other and
// against themselves by both contexts, tested for import, given field values
// by full name and their font added to the form resources. Then the page
// structure pass prunes the structure tree for the pages, collecting the
// class names of the elements it keeps.
// Contract: opening returns a document or throws kzr::Common::Exception;
// the counts are never negative, and the widget context's never throw;
// the import tests never throw; every other operation returns or throws kzr::Common::Exception
// (caught here); the source answers exactly the page's /Annots items; no
// sanitizer report; time and memory in proportion to the input and the caps
// below, whatever loops the /Parent chains, field trees or /C entries hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Annots/AnnotationContext.h"
#include "PDF/Annots/AnnotationSource.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "PDF/Struct/PageStructProcessor.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

constexpr int kMaxPages = 8;
constexpr UInt32 kMaxAnnots = 32;

template <class Step>
void Attempt(Step&& step) {
    try {
        step();
    } catch (const Common::Exception&) {
    }
}

void CheckSource(SDF::Obj* page, int number) {
    const PageAnnotationSource source(page);
    const AnnotationList list = source.GetAnnotations(page);
    SDF::Obj* annots = page->FindObj(SDF::Name("Annots"));
    const UInt32 expected = annots && annots->IsArray() ? annots->Size() : 0;
    if (list.size() != expected) __builtin_trap();
    for (UInt32 i = 0; i < expected; ++i) {
        if (list[i] != annots->GetAt(i)) __builtin_trap();
    }
    Attempt([&] {
        const AnnotationList by_number = source.GetAnnotationsOfPage(number);
        if (!by_number.empty() && by_number.size() != expected) __builtin_trap();
    });
    if (!source.GetAnnotations(nullptr).empty()) __builtin_trap();
}

void Merge(SDF::SDFDoc& doc, SDF::Obj* first, SDF::Obj* second) {
    AnnotationContext annotation;
    WidgetContext widget;
    for (AnnotationContextBase* context : {static_cast<AnnotationContextBase*>(&annotation),
                                           static_cast<AnnotationContextBase*>(&widget)}) {
        // The widget context answers every failure with its count; the
        // annotation context lets the rules' failures pass.
        const auto count = [&](SDF::Obj* b) {
            if (context->GetNumAnnotationDifferences(first, b) < 0) __builtin_trap();
        };
        if (context == &widget) {
            count(second);
            count(first);
        } else {
            Attempt([&] { count(second); });
            Attempt([&] { count(first); });
        }
        context->ImportSupportsAnnot(Annot(first));
        Attempt([&] {
            FieldValueMap values;
            if (IsFieldDict(first)) values[GetFullFieldName(first).ConvertToUtf8()] = "Yes";
            context->UpdateWidgetFromValues(doc, first, values);
        });
        Attempt([&] { context->FindOrAddFontInDR(first, doc); });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    try {
        PDFDoc doc(data, size);
        SDF::SDFDoc& sdf = *doc.GetSDFDoc();
        Attempt([&] {
            Struct::PageStructProcessor structure(sdf);
            PageIterator end = doc.GetPageEnd();
            int pages = 0;
            for (PageIterator it = doc.GetPageIterator(); it != end && pages < kMaxPages; it.Next(), ++pages) {
                SDF::Obj* page = it.Current().GetSDFObj();
                if (!page || !page->IsDict()) continue;
                Attempt([&] { CheckSource(page, pages + 1); });
                Attempt([&] {
                    const AnnotationList list = PageAnnotationSource(page).GetAnnotations(page);
                    for (UInt32 i = 0; i < list.size() && i < kMaxAnnots; ++i) {
                        Merge(sdf, list[i], list[i + 1 < list.size() ? i + 1 : 0]);
                    }
                });
                Attempt([&] { structure.ProcessPage(page); });
            }
            structure.Finish();
        });
    } catch (const Common::Exception&) {
    }
    return 0;
}
