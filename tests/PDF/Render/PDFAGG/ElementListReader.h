#pragma once
// An element source for the page render tests: serves its path elements in
// order, with no nested content; m_before(k) runs before element k is
// handed out (k = the count when the content has ended).
#include <functional>
#include <memory>
#include <vector>

#include "PDF/Content/IElementReader.h"
#include "PDF/Render/PDFAGG/FillTestSupport.h"

namespace kzr::PDF::fill_testing {

class ElementListReader : public IElementReader {
public:
    Element* Next() override {
        if (m_before) m_before(m_next);
        return m_next < m_elements.size() ? m_elements[m_next++].get() : nullptr;
    }
    Element* Current() override { return nullptr; }
    void FormBegin() override {}
    void SoftMaskBegin(bool) override {}
    void PatternBegin(GState*, bool, bool) override {}
    void Type3FontBegin(const Type3GlyphRecord&, SDF::Obj*) override {}
    void GroupBegin() override {}
    bool End() override { return true; }
    bool IsFormEmpty() override { return true; }
    Common::Matrix2D GetPatternLevelMatrix(GState&, bool) override { return Common::Matrix2D(); }
    GState& GetGState() override { return m_gs; }

    FillPathElement& Path(FillPath p) {
        m_elements.push_back(std::make_unique<FillPathElement>(std::move(p)));
        return *m_elements.back();
    }

    std::vector<std::unique_ptr<FillPathElement>> m_elements;
    size_t m_next = 0;
    std::function<void(size_t)> m_before;
    GStateImpl m_gs;
};

}  // namespace kzr::PDF::fill_testing
