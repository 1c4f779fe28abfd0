#pragma once
// kzr::Layout::FrugalParagraphStyle: a handle that shares one stored
// InheritableParagraphStyle with every handle of equal content. Reads forward
// to the stored style; every change first makes this handle the paragraph
// store's edit target (a private copy) and then changes that copy, so the
// shared style never changes under the other handles.
#include "Common/Types.h"
#include "Layout/Style/InheritableParagraphStyle.h"

#include <memory>

namespace kzr::Layout {

class FrugalStyleManager;

class FrugalParagraphStyle : public iParagraphStyle, public iInheritableStyle {
public:
    FrugalParagraphStyle(FrugalStyleManager* manager, std::shared_ptr<InheritableParagraphStyle> style);
    FrugalParagraphStyle(const FrugalParagraphStyle& other) = default;
    ~FrugalParagraphStyle() override;

    // The stored style this handle reads (the store moves it).
    const std::shared_ptr<InheritableParagraphStyle>& GetStoredStyle() const { return m_style; }
    void SetStoredStyle(std::shared_ptr<InheritableParagraphStyle> style) { m_style = std::move(style); }

    // Every getter of iTextStyle and iParagraphStyle forwards to m_style, every
    // changing operation goes through PrepareWrite first; declared in full with
    // the text interface.

private:
    InheritableParagraphStyle& Edit();

    FrugalStyleManager* m_manager;
    std::shared_ptr<InheritableParagraphStyle> m_style;
};

}  // namespace kzr::Layout
