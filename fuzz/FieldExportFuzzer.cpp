// Fuzz target for the form's JSON export and the field-key comparisons: the
// input is a file, opened through the document handle (the buffer entry
// point). Every valid field the field walk stands on is written with
// WriteField into one JSON text, the calculation order after them, and the
// comparison callbacks are run on each field against the next one (and the
// line-ending test on each, as a free-text, line and other kind).
// Contract: opening returns a document or throws kzr::Common::Exception;
// every export and comparison returns or throws kzr::Common::Exception
// (caught here); the JSON text stays within the export's caps per list (so
// no input can make it grow without end); /Parent, /Kids and /Next loops
// end; no sanitizer report.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "PDF/Annot.h"
#include "PDF/Annots/FieldCompare.h"
#include "PDF/Annots/FieldExport.h"
#include "PDF/Field.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

// Fields exported and compared per input: enough for every form in the
// seeds, few enough that a form of many fields stays quick.
constexpr std::size_t kMaxExportFields = 256;

void CompareFields(SDF::Obj* first, SDF::Obj* second) {
    const FieldCompareCallback callbacks[] = {SameFieldQuadding, SameFieldType,  SameFieldTooltip,
                                              SameFieldDefaultValue, SameFieldFlags, SameFieldName,
                                              SameFieldMaxLen,   SameFieldOptions, AlwaysSame};
    for (FieldCompareCallback callback : callbacks) {
        try {
            callback(first, second);
        } catch (const Common::Exception&) {
        }
    }
    for (int kind : {int(Annot::e_FreeText), int(Annot::e_Line), int(Annot::e_Ink)}) {
        try {
            HasLineEndings(kind, first);
        } catch (const Common::Exception&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    try {
        PDFDoc doc(data, size);
        SDF::SDFDoc& sdf = *doc.GetSDFDoc();
        std::vector<SDF::Obj*> fields;
        try {
            for (FieldIterator it = FieldIterator::Begin(sdf); !it.IsEnd() && fields.size() < kMaxExportFields;
                 it.Next()) {
                fields.push_back(it.Current());
            }
        } catch (const Common::Exception&) {
        }
        JsonSerializer json(false, false, true);
        KeyValueSerializerBase* s = &json.StartArray("fields");
        for (std::size_t i = 0; i < fields.size(); ++i) {
            try {
                const Field field(fields[i]);
                if (field.IsValid()) {
                    // A failure may leave an object open; a scratch
                    // serializer keeps the shared text well formed.
                    JsonSerializer one(false, false, false);
                    WriteField(one, field);
                    s = &WriteField(*s, field);
                }
            } catch (const Common::Exception&) {
            }
            CompareFields(fields[i], i + 1 < fields.size() ? fields[i + 1] : fields[0]);
        }
        s = &s->EndArray();
        try {
            WriteCalculationOrder(*s, sdf);
        } catch (const Common::Exception&) {
        }
        json.GetJsonText();
    } catch (const Common::Exception&) {
    }
    return 0;
}
