#pragma once
// Content elements that carry their own text style (text runs, signals):
// the style is a handle into the document's style store.
#include "Layout/Model/iContentNode.h"
#include "Layout/Style/FrugalStyleManager.h"

namespace kzr::Layout {

class iTextStyledElement : public iContentElement {
public:
    using iContentElement::iContentElement;

    virtual const StyleHandle& GetStyleHolder() const = 0;
    virtual StyleHandle& GetStyleHolder() = 0;

protected:
    // Before the element part of WriteProperties: the style under 3
    // ("TStyle"), or with write-all a null there when there is none.
    void WriteStyledElementProperties(iTreeSerializer& serializer, UInt32 flags) const;
};

}  // namespace kzr::Layout
