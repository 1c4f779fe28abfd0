#pragma once
// The body of EmfConvertFuzzer, shared with the unit test that runs it over
// the seed files: one EMF picture converted into a form of a new document.
// Contract: the conversion returns or throws kzr::Common::Exception (a
// header it cannot use); whenever it returns, the form's content has as
// many "Q" as "q" and no NaN or infinity; no sanitizer report; time and
// memory in proportion to the input (capped at 1 MiB).
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Common/Exception.h"
#include "Common/RefCounted.h"
#include "Filters/FilterReader.h"
#include "PDF/EMF/EMF_ConvertBase.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::fuzz {

inline void EmfConvertCheckContent(SDF::Obj* form) {
    Filters::FilterPtr data = form->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    std::string text;
    for (int c; (c = reader.Get()) >= 0;) text.push_back(static_cast<char>(c));
    long depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        const std::string token = text.substr(i, j - i);
        if (token == "q") ++depth;
        if (token == "Q" && --depth < 0) std::abort();
        if (token.find("nan") != std::string::npos || token.find("inf") != std::string::npos) std::abort();
        i = j;
    }
    if (depth != 0) std::abort();
}

// `from_wmf`: the records are a WMF's rewriting (the text records keep the
// WMF's layout).
inline void EmfConvertFuzzOne(const std::uint8_t* data, std::size_t size, bool from_wmf = false) {
    if (size > (std::size_t(1) << 20)) return;
    auto doc = Common::CountedRef<SDF::SDFLinarDoc>::Adopt(SDF::SDFLinarDoc::CreateScratch());
    PDF::EMF::EMF2PDF_Base base(*doc);
    // The flow output's unit square for one half of the inputs, a page for
    // the other, so both fittings are exercised.
    for (const bool unit : {false, true}) {
        PDF::EMF::EMF_ConvertOptions options;
        PDF::EMF::SetEmfDefaults(options);
        if (unit) {
            options.m_targetBox = PDF::Rect(0, 0, 1, 1);
            options.m_keepAspectRatio = false;
        }
        options.m_countUnhandledRecords = true;
        options.m_sourceWasWMF = from_wmf;
        static const std::uint8_t kNone = 0;
        PDF::EMF::EmfOutcome outcome = PDF::EMF::EmfOutcome::e_failed;
        try {
            SDF::Obj* form = base.Convert(size ? data : &kNone, size, options, outcome);
            EmfConvertCheckContent(form);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
        }
    }
}

}  // namespace kzr::fuzz
