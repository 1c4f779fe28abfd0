#pragma once
// Text runs: leaves of the content tree holding UTF-8 text and a text style
// of the document's style store. The text bytes live in the document
// allocator; a run holds one reference on its style. Control characters in
// the text (tab, line breaks, form feed, the byte-order mark) are signals,
// see TextSignals.h.
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/iTextStyledElement.h"

namespace kzr::Layout {

class SimpleParagraph;

// The colour an automatic text colour stands for over a background (ARGB):
// black over a transparent one; over another, composited on white, white
// when its luma is below 60, else black.
UInt32 ResolveAutoColor(UInt32 background);
// The background behind a paragraph: the first with alpha of each level's
// borders then style, from the paragraph out through the paragraphs holding
// it; else the document's background.
UInt32 AutomaticBackgroundColor(const SimpleParagraph& paragraph);

class iTextRun : public iTextStyledElement {
public:
    using iTextStyledElement::iTextStyledElement;

    virtual StringRef GetText() const = 0;
    // Nothing happens when the text is unchanged; otherwise the run is
    // marked changed (0x20).
    virtual void SetText(StringRef text) = 0;
    virtual void InsertText(UInt32 position, StringRef text) = 0;
    virtual void EraseText(UInt32 position, UInt32 count) = 0;
    // The link target of a hyperlink run, empty otherwise.
    virtual StringRef GetHRef() const = 0;
    virtual iResourceProvider* GetResourceProvider() const = 0;
};

class SimpleTextRun : public iTextRun {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kTextRun;
    // CloneInto flag: the copy shares the style entry instead of an equal
    // style in the target's store.
    static constexpr UInt32 kCloneSameStyle = 0x8;

    // A run under `parent` holding a counted copy of `style`.
    SimpleTextRun(iContentNodeBase* parent, const StyleHandle& style, StringRef text);
    ~SimpleTextRun() override;

    // iConstElement / iContentElement
    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    void WriteDebugTree(iTreeSerializer& serializer) const override;
    bool CollectPlainRuns(ElementMessages* messages) override;
    bool IsInline() const override { return true; }
    bool IsPageBreak() const override;
    bool IsCarriageReturn() const override;
    const iTextStyle* GetTextStyle() const override;
    iContentElement* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;

    // iTextStyledElement
    const StyleHandle& GetStyleHolder() const override { return m_style; }
    StyleHandle& GetStyleHolder() override { return m_style; }

    // iTextRun
    StringRef GetText() const override { return StringRef(m_text, m_length); }
    void SetText(StringRef text) override;
    void InsertText(UInt32 position, StringRef text) override;
    void EraseText(UInt32 position, UInt32 count) override;
    StringRef GetHRef() const override { return StringRef(); }
    iResourceProvider* GetResourceProvider() const override;

    // The style layout uses, a new handle: the run's own, marked as its
    // tracked changes show (layout mode 1 with markup mode 2), with an
    // automatic colour resolved against the background behind its paragraph.
    // A changed style is a copy in the run's store; the run's stays as is.
    StyleHandle ResolveRunStyle() const;
    // The paragraph the run sits in, none for a detached run.
    const SimpleParagraph* OwningParagraph() const;

protected:
    // The text's characters join the used characters of the run's style.
    void RegisterUsedText(StringRef text);
    // Keeps the bytes: a longer text gets a new block of the document
    // allocator, a shorter one reuses the old block.
    void Store(const char* bytes, UInt32 size);
    void WriteRunProperties(iTreeSerializer& serializer, UInt32 flags) const;
    StyleHandle StyleForCopy(iContentNode& target, UInt32 flags) const;

    char* m_text = nullptr;
    UInt32 m_length = 0;
    UInt32 m_capacity = 0;
    // Where m_text came from.
    BasicAllocator* m_allocator = nullptr;
    StyleHandle m_style;
};

// A text run with a link target (6 "HRef").
class SimpleHyperLinkTextRun : public SimpleTextRun {
public:
    SimpleHyperLinkTextRun(iContentNodeBase* parent, const StyleHandle& style, StringRef text, StringRef href);

    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    iContentElement* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    // The plain working copies, each text run and signal of them given the
    // link target.
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;
    StringRef GetHRef() const override { return StringRef(m_href); }
    void SetHRef(StringRef href) { m_href.assign(href.data(), href.size()); }

private:
    std::string m_href;
};

}  // namespace kzr::Layout
