#pragma once
// kzr::PDF::ElementReader: the public content reader. It owns one inner
// element source (a content-stream reader, made by the constructor, or the
// reader it is given) and forwards to it; with change tracking on, Next and Current hand out each
// element through one shadow element, rebound to every new element with
// its changes emptied, so the caller can alter it without touching the
// reader's own element.
#include <memory>

#include "PDF/Content/IElementReader.h"
#include "PDF/Content/ShadowElement.h"

namespace kzr::PDF {

class ElementReaderImpl;

class ElementReader : public IPDFElementReader {
public:
    ElementReader();
    // Nonzero turns change tracking on.
    explicit ElementReader(int change_tracking);
    // Reads through inner (not null), e.g. a reader of display lists.
    ElementReader(std::unique_ptr<IPDFElementReader> inner, int change_tracking);
    ElementReader(const ElementReader&) = delete;
    ElementReader& operator=(const ElementReader&) = delete;
    ~ElementReader() override;

    Element* Next() override;
    Element* Current() override;
    void FormBegin() override;
    void SoftMaskBegin(bool identity_level_matrix) override;
    void PatternBegin(GState* gs, bool fill, bool reset_transform) override;
    void Type3FontBegin(const Type3GlyphRecord& glyph, SDF::Obj* override_resources) override;
    void GroupBegin() override;
    bool End() override;
    bool IsFormEmpty() override;
    Common::Matrix2D GetPatternLevelMatrix(GState& gs, bool fill) override;
    GState& GetGState() override;

    using IPDFElementReader::Begin;
    void Begin(const Page& page, OCGContext* ctx = nullptr) override;
    void Begin(SDF::Obj* stream, SDF::Obj* resources = nullptr, OCGContext* ctx = nullptr,
               bool ignore_matrix = false) override;
    GStateChangeIterator ChangesBegin() override;
    GStateChangeIterator ChangesEnd() override;
    bool IsChanged(int attribute) override;
    void ClearChangeList() override;
    void* GetDispListSource() override;
    UInt32 GetOperatorCount() override;
    SDF::Obj* GetResourceDict() override;

    // Makes resources the dictionary that resource names of the open level
    // resolve against (old appearance content read with a form's /DR).
    // Nothing before Begin, or for null.
    void PushResources(SDF::Obj* resources);
    // Stores the tokenizer's one-byte option and answers the previous one.
    bool SwapParserOption(bool value);
    bool IsChangeTracking() const noexcept { return m_change_tracking; }
    // The content-stream reader inside; null when another inner reader was
    // given (PushResources and SwapParserOption then do nothing).
    ElementReaderImpl* GetImpl() const noexcept { return mp_impl; }

private:
    Element* Present(Element* inner);

    ShadowElement m_shadow;
    std::unique_ptr<IPDFElementReader> mp_inner;
    ElementReaderImpl* mp_impl = nullptr;
    bool m_change_tracking = false;
};

}  // namespace kzr::PDF
