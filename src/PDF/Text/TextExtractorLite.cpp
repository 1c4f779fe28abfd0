/*
 * Keeps the constructor and destructor out of line, both defaulted.
 */
#include "PDF/Text/TextExtractorLite.h"

namespace kzr::PDF {

TextExtractorLite::TextExtractorLite() = default;

TextExtractorLite::~TextExtractorLite() = default;

}  // namespace kzr::PDF
