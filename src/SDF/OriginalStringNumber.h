#pragma once
// kzr::SDF::OriginalStringNumber: a number that also keeps the bytes of the
// token it was parsed from, so that an unchanged number can be written back
// as it stood. Made only by the parsers that keep source texts.
#include "Common/FlexVector.h"
#include "SDF/Number.h"

namespace kzr::SDF {

class OriginalStringNumber : public Number {
public:
    // The token's bytes are copied (no terminating zero is part of them).
    OriginalStringNumber(double value, StringRef source_text);
    ~OriginalStringNumber() override;

    // The token as it stood; SetNumber leaves it unchanged.
    StringRef GetSourceText() const noexcept { return m_source.AsStringRef(); }

private:
    FlexVector<char, 0> m_source;
};

}  // namespace kzr::SDF
