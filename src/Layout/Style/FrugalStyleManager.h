#pragma once
// The style store of a flow document. It creates and owns every text,
// paragraph and list style of the document and hands them out by
// StyleHandle. Text and paragraph styles are small frugal handles from slabs;
// equal contents share one stored inheritable style; a handle about to change
// gets the store's one private working copy, which is folded back into the
// table of distinct styles when another handle of that kind changes. The
// store also keeps the default style that ends every inheritance chain, the
// named styles, the list styles with their use counts and the style-to-font
// registry. Styles are never freed one by one: they die with the store.
//
// One thread at a time. Handles given out always carry a valid index;
// GetTextStyle and GetParagraphStyle answer null for any other, the
// list-style operations throw ("Out of bounds access in FlexVector").
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "Common/SlabPool.h"
#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr {
class CodepointSet;
class KeyValueSerializerBase;
}

namespace kzr::Layout {

class iListStyle;
class iParagraphStyle;
class iStyleManager;
class iTextStyle;
class DefaultInheritableParagraphStyle;
class FrugalParagraphStyle;
class FrugalTextStyle;
class SimpleListStyle;
class UsedCharacters;

enum class StyleKind : UInt8 { eText = 0, eParagraph = 1, eList = 2 };

// A store and an index. Copies count: copying takes the store's reference
// for the kind, destroying releases it (text and paragraph references are
// not counted by the store; list styles are). The empty handle has no store
// and index 0xFFFFFFFF.
class StyleHandle {
public:
    static constexpr UInt32 kNoIndex = 0xFFFFFFFFu;

    StyleHandle() noexcept = default;
    // Takes a reference.
    StyleHandle(iStyleManager* manager, UInt32 index, StyleKind kind);
    StyleHandle(const StyleHandle& other);
    StyleHandle(StyleHandle&& other) noexcept;
    StyleHandle& operator=(const StyleHandle& other);
    StyleHandle& operator=(StyleHandle&& other) noexcept;
    ~StyleHandle();

    bool IsEmpty() const noexcept { return m_manager == nullptr; }
    explicit operator bool() const noexcept { return m_manager != nullptr; }
    iStyleManager* GetManager() const noexcept { return m_manager; }
    UInt32 GetIndex() const noexcept { return m_index; }
    StyleKind GetKind() const noexcept { return m_kind; }
    // Drops the reference; the handle becomes empty.
    void Reset() noexcept;

    // The style, or null when the handle is empty or of another kind.
    iTextStyle* TextStyle() const;
    iParagraphStyle* ParagraphStyle() const;
    iListStyle* ListStyle() const;
    // The text view of a text or paragraph style; null otherwise.
    iTextStyle* AnyTextStyle() const;

    friend bool operator==(const StyleHandle& a, const StyleHandle& b) noexcept {
        return a.m_manager == b.m_manager && a.m_index == b.m_index && a.m_kind == b.m_kind;
    }
    friend bool operator!=(const StyleHandle& a, const StyleHandle& b) noexcept { return !(a == b); }

private:
    void AddRef() const;
    void Release() const noexcept;

    iStyleManager* m_manager = nullptr;
    UInt32 m_index = kNoIndex;
    StyleKind m_kind = StyleKind::eText;
};

struct NamedStyleEntry {
    std::string name;
    StyleHandle handle;
};
using NamedStyleList = std::vector<NamedStyleEntry>;

class iStyleManager {
public:
    // Walks the distinct stored styles of one kind; the caller owns it.
    template <class T>
    class iStyleIterator {
    public:
        virtual ~iStyleIterator() = default;
        virtual void Next() = 0;
        virtual T* Current() const = 0;
        virtual bool IsValid() const = 0;
    };

    virtual ~iStyleManager() = default;

    // A new text style, open for editing, reading everything from the
    // default style.
    virtual StyleHandle NewTextStyle() = 0;
    // A new text style holding a copy of `style`.
    virtual StyleHandle AddTextStyle(const iTextStyle& style) = 0;
    virtual iStyleIterator<iTextStyle>* NewTextStyleIterator() = 0;
    virtual StyleHandle NewParagraphStyle() = 0;
    virtual StyleHandle AddParagraphStyle(const iParagraphStyle& style) = 0;
    virtual UInt32 GetParagraphStyleCount() const = 0;
    // "Default", or "Style " and n from 1 to the count; else null.
    virtual iParagraphStyle* FindParagraphStyle(StringRef name) = 0;
    // The named style, or the empty handle.
    virtual StyleHandle FindNamedTextStyle(StringRef name) = 0;
    virtual StyleHandle FindNamedParagraphStyle(StringRef name) = 0;
    // The named style, made (and named) when missing.
    virtual StyleHandle GetOrCreateNamedTextStyle(StringRef name) = 0;
    virtual StyleHandle GetOrCreateNamedParagraphStyle(StringRef name) = 0;
    // In name order.
    virtual NamedStyleList GetNamedTextStyles() = 0;
    virtual NamedStyleList GetNamedParagraphStyles() = 0;
    virtual StyleHandle NewListStyle() = 0;
    virtual StyleHandle AddListStyle(const iListStyle& style) = 0;
    virtual iParagraphStyle& GetDefaultParagraphStyle() = 0;
    virtual void SetDefaultParagraphStyle(const iParagraphStyle& style) = 0;
    virtual iTextStyle& GetDefaultTextStyle() = 0;
    virtual void SetDefaultTextStyle(const iTextStyle& style) = 0;
    // The characters a document uses, per font variant of the style (its
    // FontKeyOf with mode 0); the set stays valid as long as the manager.
    virtual void AddUsedText(const iTextStyle& style, StringRef utf8) = 0;
    virtual const CodepointSet& GetUsedCharacters(const iTextStyle& style) = 0;
    virtual void RegisterStyleFont(const iTextStyle& style, StringRef font_name) = 0;
    // The registered name, or an empty view.
    virtual StringRef FindStyleFont(const iTextStyle& style) const = 0;
    virtual void AddRefTextStyle(UInt32 index) = 0;
    virtual void ReleaseTextStyle(UInt32 index) noexcept = 0;
    virtual iTextStyle* GetTextStyle(UInt32 index) = 0;
    virtual void AddRefParagraphStyle(UInt32 index) = 0;
    virtual void ReleaseParagraphStyle(UInt32 index) noexcept = 0;
    virtual iParagraphStyle* GetParagraphStyle(UInt32 index) = 0;
    virtual void AddRefListStyle(UInt32 index) = 0;
    virtual void ReleaseListStyle(UInt32 index) noexcept = 0;
    virtual iListStyle* GetListStyle(UInt32 index) = 0;

protected:
    iStyleManager() = default;
    iStyleManager(const iStyleManager&) = delete;
    iStyleManager& operator=(const iStyleManager&) = delete;
};

class FrugalStyleManager : public iStyleManager {
public:
    class TextStyleManager;
    class ParagraphStyleManager;

    FrugalStyleManager();
    ~FrugalStyleManager() override;

    StyleHandle NewTextStyle() override;
    StyleHandle AddTextStyle(const iTextStyle& style) override;
    iStyleIterator<iTextStyle>* NewTextStyleIterator() override;
    StyleHandle NewParagraphStyle() override;
    StyleHandle AddParagraphStyle(const iParagraphStyle& style) override;
    UInt32 GetParagraphStyleCount() const override;
    iParagraphStyle* FindParagraphStyle(StringRef name) override;
    StyleHandle FindNamedTextStyle(StringRef name) override;
    StyleHandle FindNamedParagraphStyle(StringRef name) override;
    StyleHandle GetOrCreateNamedTextStyle(StringRef name) override;
    StyleHandle GetOrCreateNamedParagraphStyle(StringRef name) override;
    NamedStyleList GetNamedTextStyles() override;
    NamedStyleList GetNamedParagraphStyles() override;
    StyleHandle NewListStyle() override;
    StyleHandle AddListStyle(const iListStyle& style) override;
    iParagraphStyle& GetDefaultParagraphStyle() override;
    void SetDefaultParagraphStyle(const iParagraphStyle& style) override;
    iTextStyle& GetDefaultTextStyle() override;
    void SetDefaultTextStyle(const iTextStyle& style) override;
    void AddUsedText(const iTextStyle& style, StringRef utf8) override;
    const CodepointSet& GetUsedCharacters(const iTextStyle& style) override;
    void RegisterStyleFont(const iTextStyle& style, StringRef font_name) override;
    StringRef FindStyleFont(const iTextStyle& style) const override;
    void AddRefTextStyle(UInt32 index) override;
    void ReleaseTextStyle(UInt32 index) noexcept override;
    iTextStyle* GetTextStyle(UInt32 index) override;
    void AddRefParagraphStyle(UInt32 index) override;
    void ReleaseParagraphStyle(UInt32 index) noexcept override;
    iParagraphStyle* GetParagraphStyle(UInt32 index) override;
    void AddRefListStyle(UInt32 index) override;
    void ReleaseListStyle(UInt32 index) noexcept override;
    iListStyle* GetListStyle(UInt32 index) override;

    // The key of the style-to-font registry: the face, then "_B" (bold),
    // "_I" (italic), "_SYM" (text class 2 or mode 2), "_MATH" (classes 3-8).
    static std::string FontKeyOf(const iTextStyle& style, int mode);

    // The default style twice (as text and as paragraph style), then the
    // named text and paragraph styles, each writing itself with options 0.
    void Serialize(KeyValueSerializerBase& serializer);

    // Called by a frugal style before every change: the style becomes its
    // store's edit target (the previous target is folded back first).
    void PrepareWrite(FrugalTextStyle& style);
    void PrepareWrite(FrugalParagraphStyle& style);
    // The halves (defined with the manager).
    TextStyleManager& GetTextStore() { return *m_text_styles; }
    ParagraphStyleManager& GetParagraphStore() { return *m_paragraph_styles; }
    // The presence mask of the default style: every text and paragraph code.
    static constexpr UInt64 kDefaultPresence = 0x1FFFFFFFFFFFFFull;
    UInt32 GetTextStyleCount() const;
    UInt32 GetListStyleCount() const { return m_list_styles.size(); }
    // The use count of a list style (checked index).
    Int32 GetListStyleUses(UInt32 index) const;
    // The most stored text (eText) or paragraph styles sharing one hash;
    // 0 for lists and an empty store.
    UInt32 GetLongestHashChain(StyleKind kind) const;

private:
    using NameMap = std::map<std::string, StyleHandle>;
    StyleHandle FindNamed(NameMap& map, StringRef name) const;

    std::unique_ptr<ParagraphStyleManager> m_paragraph_styles;
    std::unique_ptr<TextStyleManager> m_text_styles;
    std::unique_ptr<DefaultInheritableParagraphStyle> m_default_style;
    std::map<std::string, std::string> m_style_fonts;
    std::unique_ptr<SpecificSlabAllocator<SimpleListStyle>> m_list_style_allocator;
    FlexVector<SimpleListStyle*> m_list_styles;
    FlexVector<Int32> m_list_style_uses;
    NameMap m_named_text_styles;
    NameMap m_named_paragraph_styles;
    std::unique_ptr<UsedCharacters> m_used_characters;
};

}  // namespace kzr::Layout
