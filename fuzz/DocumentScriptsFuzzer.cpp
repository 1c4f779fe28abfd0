// Fuzz target for the document scripts: the input is a file, opened through
// the document handle (the buffer entry point) and authorised with the empty
// password, and the scripts of its "JavaScript" name tree are read, then the
// text of every "JS" entry of the tree's values again one by one.
// Contract: opening returns a document or throws kzr::Common::Exception; the
// extraction never throws (a damaged tree or stream ends it with a warning);
// every script is at most kMaxScriptBytes and all of them together at most
// kMaxDocumentScriptBytes (abort otherwise); no sanitizer report; time and
// memory bounded by the input and those caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "PDF/JSUtils.h"
#include "PDF/NavSupport.h"
#include "PDF/PDFDoc.h"
#include "PDF/PDFLimits.h"
#include "PDF/PageImport.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace {

using namespace kzr;
using namespace kzr::PDF;

// Entries of the tree whose script is read on its own.
constexpr int kMaxSingleScripts = 64;

void ReadEachScript(SDF::SDFDoc& doc) {
    try {
        SDF::Obj* tree = FindNameTree(doc, "JavaScript");
        if (!tree) return;
        int n = 0;
        for (SDF::NNTreeIterator it = SDF::NNTreeIterator::Begin(tree, true); !it.IsEnd() && n < kMaxSingleScripts;
             it.Next(), ++n) {
            SDF::Obj* value = it.Value();
            if (!value || !value->IsDict()) continue;
            const UString text = GetScriptText(value->FindObj(SDF::Name("JS")));
            if (UInt64(text.GetLength()) > kMaxScriptBytes) std::abort();
        }
    } catch (const Common::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    try {
        PDFDoc doc(data, size);
        try {
            doc.InitStdSecurityHandler(UString());
        } catch (const Common::Exception&) {
        }
        UInt64 total = 0;
        for (const UString& script : ExtractJavaScriptNameTreeActions(*doc.GetSDFDoc())) {
            const UInt64 units = UInt64(script.GetLength());
            if (units > kMaxScriptBytes) std::abort();
            total += units;
        }
        if (total > kMaxDocumentScriptBytes) std::abort();
        ReadEachScript(*doc.GetSDFDoc());
    } catch (const Common::Exception&) {
    }
    return 0;
}
