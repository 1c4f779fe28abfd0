#pragma once
// kzr::Layout::SimpleField: a leaf of a paragraph whose text is known only
// during pagination (page number, note number, page counts, references,
// resolver and style-reference texts). Its working copy is the text runs
// of the text FieldText gives for the page being laid out, so it is shaped,
// broken and drawn as any run is.
#include <memory>
#include <string>

#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/iTextStyledElement.h"
#include "Layout/Style/FieldTexts.h"

namespace kzr::Layout {

class SimpleField : public iTextStyledElement {
public:
    static constexpr ElementTypeId kTypeId = TypeId::kField;
    // Longer own and argument texts are cut (at a character boundary).
    static constexpr UInt32 kMaxTextBytes = 4096;

    SimpleField(iContentNodeBase* parent, const StyleHandle& style, Int32 kind = 0);
    ~SimpleField() override;

    ElementTypeId GetTypeId() const override { return kTypeId; }
    // 127 the kind, 130 the number format code (0-255, else 0), 8 the
    // argument, 4 the own text; the element's and the style's as a run's.
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    void WriteProperties(iTreeSerializer& serializer, UInt32 flags) const override;
    // "Field" with its kind and own text.
    void WriteDebugTree(iTreeSerializer& serializer) const override;
    iContentElement* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;
    bool CollectPlainRuns(ElementMessages* messages) override;
    bool IsInline() const override { return true; }
    const iTextStyle* GetTextStyle() const override { return m_style.TextStyle(); }
    const StyleHandle& GetStyleHolder() const override { return m_style; }
    StyleHandle& GetStyleHolder() override { return m_style; }

    Int32 GetKind() const noexcept { return m_kind; }
    void SetKind(Int32 kind) noexcept { m_kind = kind; }
    UInt8 GetFormat() const noexcept { return m_format; }
    void SetFormat(UInt8 format) noexcept { m_format = format; }
    const std::string& GetArgument() const noexcept { return m_argument; }
    void SetArgument(StringRef text);
    // The stored result, what a field shows when nothing better is known;
    // a reference asks with its target number, which changes nothing here.
    const std::string& GetOwnText() const noexcept { return m_own_text; }
    std::string OwnText(Int32 target) const;
    void SetOwnText(StringRef text);
    const iFieldTextResolver* GetResolver() const noexcept { return m_resolver.get(); }
    void SetResolver(std::shared_ptr<const iFieldTextResolver> resolver) { m_resolver = std::move(resolver); }

    // What FieldText reads of the field (views into it).
    FieldElement AsFieldElement() const;

private:
    // Characters the field may show join the used characters of its style,
    // so that font choice sees them before pagination.
    void RegisterUsedText(StringRef text);

    Int32 m_kind = 0;
    UInt8 m_format = 0;
    std::string m_argument;
    std::string m_own_text;
    std::shared_ptr<const iFieldTextResolver> m_resolver;
    StyleHandle m_style;
};

}  // namespace kzr::Layout
