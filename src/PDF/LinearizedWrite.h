#pragma once
// Writing a linearized file from a document that the ordering pass
// (PDF/Linearization.h) has just ordered and renumbered.
//
// The file is written front to back once: a length pass gives every object
// a provisional offset, the objects go out in their final places with
// placeholders in the linearization dictionary and the first-page
// cross-reference section, and those two regions are then overwritten in
// place. The output must seek back and tell its position.
//
// Failures are kzr::Common::Exception reports: "Linearization Failed."
// when the ordering left no record, "XRef Estimate error occurred" when the
// first-page cross-reference section outgrows its room; filter and object
// errors pass through. The caller holds the document exclusively.
#include "Common/Types.h"

namespace kzr::Filters {
class Filter;
}  // namespace kzr::Filters

namespace kzr::SDF {
class SDFLinarDoc;
class iSaveProgress;
}  // namespace kzr::SDF

namespace kzr::PDF {

// Orders the objects (with object streams when object_streams is set) and
// writes the linearized file into output. header is the header text
// ("%PDF-1.7"). The handle's mp_linfo is left for the caller to drop.
void SaveLinearized(SDF::SDFLinarDoc& doc, Filters::Filter& output, SDF::iSaveProgress* progress,
                    const char* header, bool object_streams);

// Makes linearized saves of SDFLinarDoc handles available (the page layer
// orders objects by pages). Idempotent and thread-safe; the PDFDoc
// constructors call it.
void InstallLinearizer();

}  // namespace kzr::PDF
