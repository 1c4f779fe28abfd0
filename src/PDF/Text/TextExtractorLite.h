#pragma once
// kzr::PDF::TextExtractorLite: the page text extractor a converter keeps for
// its whole life. It adds no state to TextExtractorImpl; the converter
// restarts it at every page with BeginConverterPage, which drops whatever
// the previous page left in it.
#include "PDF/Text/TextExtractorImpl.h"

namespace kzr::PDF {

class TextExtractorLite : public TextExtractorImpl {
public:
    TextExtractorLite();
    ~TextExtractorLite() override;
};

}  // namespace kzr::PDF
