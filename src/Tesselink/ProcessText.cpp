// Text objects: not translated yet. The text object is read up to its end so
// that the content after it is translated as usual.
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReader.h"
#include "Tesselink/TesselinkImpl.h"

namespace kzr::tesselink {

void TesselinkImpl::ProcessText() {
    NotConvertedYet(e_pending_text);
    while (PDF::Element* element = mp_reader->Next()) {
        if (element->GetType() == PDF::Element::e_text_end) break;
    }
    mp_reader->ClearChangeList();
}

}  // namespace kzr::tesselink
