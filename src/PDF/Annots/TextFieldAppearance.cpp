#include "PDF/Annots/TextFieldAppearance.h"

namespace kzr::PDF::Annots {

// Placeholder until the text layout lands: the text object stays empty.
void WriteTextContent(const Field&, const Rect&, ElementWriter&, SDF::SDFDoc&, int) {}

}  // namespace kzr::PDF::Annots
