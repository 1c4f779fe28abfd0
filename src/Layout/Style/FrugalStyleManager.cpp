/*
 * Keeps text, paragraph and list styles and gives them out as StyleHandles, each a manager
 * pointer, an index and a kind. Text and paragraph styles live in two managers built from one
 * template, which share stored styles of equal content; before a frugal style changes, it comes
 * back here through PrepareWrite. List styles are separate objects with a use count per index.
 * Beside these stand the name maps, which hold handles of their own, one root default style, and
 * tables of fonts and used characters, both keyed by FontKeyOf.
 */
#include "Layout/Style/FrugalStyleManager.h"

#include "Common/KeyValueSerializerBase.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Style/FrugalParagraphStyle.h"
#include "Layout/Style/FrugalStyleManagerImpl.h"
#include "Layout/Style/FrugalTextStyle.h"
#include "Layout/Style/InheritableParagraphStyle.h"
#include "Layout/Style/SimpleListStyle.h"
#include "Layout/Style/StoredStyleHash.h"
#include "Layout/Style/UsedCharacters.h"

namespace kzr::Layout {

// The paragraph half's access to frugal and stored paragraph styles.
static inline const std::shared_ptr<InheritableParagraphStyle>& StoredStyleOf(const FrugalParagraphStyle& style) {
    return style.Shared();
}
static inline void RepointStyle(FrugalParagraphStyle& style, std::shared_ptr<InheritableParagraphStyle> stored) {
    style.Repoint(std::move(stored));
}
// Styles that StoredStylesEqual finds equal must hash alike here, or an equal stored style would
// be missed and kept twice.
static inline UInt32 StoredStyleHash(const InheritableParagraphStyle& style) { return StoreHashOf(style); }
static inline void AssignStoredStyle(InheritableParagraphStyle& to, const InheritableParagraphStyle& from) {
    to.AssignContent(from);
}
static inline bool StoredStylesEqual(const InheritableParagraphStyle& stored, const InheritableParagraphStyle& style) {
    return stored.Equals(style);
}

// Adds what the shared template leaves to the kind: handles tagged eText and the list of text
// styles in use.
class FrugalStyleManager::TextStyleManager
    : public FrugalStyleManagerImpl<iTextStyle, InheritableTextStyle, FrugalTextStyle> {
public:
    using FrugalStyleManagerImpl::FrugalStyleManagerImpl;
    StyleHandle MakeHandle(UInt32 index) override { return StyleHandle(m_owner, index, StyleKind::eText); }

    // The stored styles that some frugal style uses.
    FrugalTextStyleIterator::Entries UsedEntries() const {
        FrugalTextStyleIterator::Entries entries;
        entries.reserve(m_intern_table.size());
        for (const auto& entry : m_intern_table) {
            // The table itself holds one reference, so a count above 1 means something outside it
            // uses the style. With two frugal styles on it the count is 3 and it is listed; at 1
            // only the table is left and it is skipped.
            if (entry.second && entry.second.use_count() > 1) entries.push_back(entry.second);
        }
        return entries;
    }
};

class FrugalStyleManager::ParagraphStyleManager
    : public FrugalStyleManagerImpl<iParagraphStyle, InheritableParagraphStyle, FrugalParagraphStyle> {
public:
    using FrugalStyleManagerImpl::FrugalStyleManagerImpl;
    StyleHandle MakeHandle(UInt32 index) override { return StyleHandle(m_owner, index, StyleKind::eParagraph); }
};

// StyleHandle ----------------------------------------------------------------

StyleHandle::StyleHandle(iStyleManager* manager, UInt32 index, StyleKind kind)
    : m_manager(manager), m_index(manager ? index : kNoIndex), m_kind(kind) {
    // With a null manager the index has become kNoIndex, whatever was passed in, and nothing is
    // counted.
    AddRef();
}

StyleHandle::StyleHandle(const StyleHandle& other)
    : m_manager(other.m_manager), m_index(other.m_index), m_kind(other.m_kind) {
    AddRef();
}

StyleHandle::StyleHandle(StyleHandle&& other) noexcept
    : m_manager(other.m_manager), m_index(other.m_index), m_kind(other.m_kind) {
    // The reference passes over with no change to the count. If the source kept its manager, its
    // destructor would release the same reference a second time.
    other.m_manager = nullptr;
    other.m_index = kNoIndex;
}

StyleHandle& StyleHandle::operator=(const StyleHandle& other) {
    if (this != &other) {
        // The new reference is taken before the old one is given up. Should AddRef throw, this
        // handle still holds what it held; with both handles on one list style, the count goes
        // from 2 to 3 and back to 2.
        other.AddRef();
        Release();
        m_manager = other.m_manager;
        m_index = other.m_index;
        m_kind = other.m_kind;
    }
    return *this;
}

StyleHandle& StyleHandle::operator=(StyleHandle&& other) noexcept {
    // Without this test a move onto itself would release the reference and then empty the handle.
    if (this != &other) {
        Release();
        m_manager = other.m_manager;
        m_index = other.m_index;
        m_kind = other.m_kind;
        other.m_manager = nullptr;
        other.m_index = kNoIndex;
    }
    return *this;
}

StyleHandle::~StyleHandle() { Release(); }

// Release reads the members, so they are cleared after it. A second Reset finds no manager and
// counts nothing.
void StyleHandle::Reset() noexcept {
    Release();
    m_manager = nullptr;
    m_index = kNoIndex;
}

// Const because the count lives in the manager; copy assignment counts up through a const source.
void StyleHandle::AddRef() const {
    if (!m_manager) return;
    switch (m_kind) {
        case StyleKind::eText: m_manager->AddRefTextStyle(m_index); break;
        case StyleKind::eParagraph: m_manager->AddRefParagraphStyle(m_index); break;
        case StyleKind::eList: m_manager->AddRefListStyle(m_index); break;
    }
}

// Leaves the members as they are. A caller must overwrite them or be finished with the handle, or
// the same reference would be released again.
void StyleHandle::Release() const noexcept {
    if (!m_manager) return;
    switch (m_kind) {
        case StyleKind::eText: m_manager->ReleaseTextStyle(m_index); break;
        case StyleKind::eParagraph: m_manager->ReleaseParagraphStyle(m_index); break;
        case StyleKind::eList: m_manager->ReleaseListStyle(m_index); break;
    }
}

iTextStyle* StyleHandle::TextStyle() const {
    return m_manager && m_kind == StyleKind::eText ? m_manager->GetTextStyle(m_index) : nullptr;
}

iParagraphStyle* StyleHandle::ParagraphStyle() const {
    return m_manager && m_kind == StyleKind::eParagraph ? m_manager->GetParagraphStyle(m_index) : nullptr;
}

iListStyle* StyleHandle::ListStyle() const {
    return m_manager && m_kind == StyleKind::eList ? m_manager->GetListStyle(m_index) : nullptr;
}

// A paragraph style is a text style too, but TextStyle refuses handles of that kind, so they are
// sent to ParagraphStyle. List handles and empty ones give null.
iTextStyle* StyleHandle::AnyTextStyle() const {
    if (m_kind == StyleKind::eParagraph) return ParagraphStyle();
    return TextStyle();
}

// FrugalStyleManager ---------------------------------------------------------

FrugalStyleManager::FrugalStyleManager()
    : m_list_style_allocator(std::make_unique<SpecificSlabAllocator<SimpleListStyle>>(4096)),
      m_used_characters(std::make_unique<UsedCharacters>()) {
    // Both halves keep working through this object, which owns them, so neither outlives it.
    m_paragraph_styles = std::make_unique<ParagraphStyleManager>(*this);
    m_text_styles = std::make_unique<TextStyleManager>(*this);
    m_default_style = std::make_unique<DefaultInheritableParagraphStyle>(this);
    m_default_style->SetOwnPresence(kDefaultPresence);
    m_default_style->SetFontFace("Arial");
    m_default_style->SetFontSize(11.0);
}

FrugalStyleManager::~FrugalStyleManager() {
    // The named maps hold counted handles: drop them while the list-style
    // counts still exist.
    m_named_paragraph_styles.clear();
    // Members are destroyed only after this body, so clearing here makes the result independent of
    // the order in which they are declared.
    m_named_text_styles.clear();
}

StyleHandle FrugalStyleManager::NewTextStyle() { return m_text_styles->NewStyle(); }
StyleHandle FrugalStyleManager::AddTextStyle(const iTextStyle& style) { return m_text_styles->AddStyle(style); }

// Nothing here keeps the iterator, so deleting it falls to the caller. Its entries are gathered
// during this call; styles that come into use later are not among them.
iStyleManager::iStyleIterator<iTextStyle>* FrugalStyleManager::NewTextStyleIterator() {
    return new FrugalTextStyleIterator(m_text_styles->UsedEntries());
}

StyleHandle FrugalStyleManager::NewParagraphStyle() { return m_paragraph_styles->NewStyle(); }
StyleHandle FrugalStyleManager::AddParagraphStyle(const iParagraphStyle& style) {
    return m_paragraph_styles->AddStyle(style);
}

UInt32 FrugalStyleManager::GetParagraphStyleCount() const { return m_paragraph_styles->GetCount(); }
UInt32 FrugalStyleManager::GetTextStyleCount() const { return m_text_styles->GetCount(); }

UInt32 FrugalStyleManager::GetLongestHashChain(StyleKind kind) const {
    if (kind == StyleKind::eText) return m_text_styles->LongestHashChain();
    if (kind == StyleKind::eParagraph) return m_paragraph_styles->LongestHashChain();
    return 0;
}

// Apart from "Default", the name is a position counted from 1 and has nothing to do with SetName.
// With three styles, "Style 1" is index 0, "Style 3" is index 2 and "Style 4" gives null.
iParagraphStyle* FrugalStyleManager::FindParagraphStyle(StringRef name) {
    if (name == StringRef("Default")) return &GetDefaultParagraphStyle();
    if (!name.StartsWith(StringRef("Style "))) return nullptr;
    Int32 number = 0;
    // The prefix is 6 characters long and was just matched, so the subtraction cannot wrap.
    if (name.size() - 6 > 32 || !name.SubStr(6).ToInt(number)) return nullptr;
    // Zero has to go here, since taking 1 from it below would wrap to the largest index.
    if (number <= 0 || static_cast<UInt32>(number) > GetParagraphStyleCount()) return nullptr;
    return GetParagraphStyle(static_cast<UInt32>(number) - 1);
}

// Uses find, so asking for an unknown name adds no entry; the answer is then an empty handle. A
// hit returns a counted copy.
StyleHandle FrugalStyleManager::FindNamed(NameMap& map, StringRef name) const {
    auto it = map.find(name.ToString());
    return it == map.end() ? StyleHandle() : it->second;
}

StyleHandle FrugalStyleManager::FindNamedTextStyle(StringRef name) { return FindNamed(m_named_text_styles, name); }
StyleHandle FrugalStyleManager::FindNamedParagraphStyle(StringRef name) {
    return FindNamed(m_named_paragraph_styles, name);
}

StyleHandle FrugalStyleManager::GetOrCreateNamedTextStyle(StringRef name) {
    // For a new name, operator[] inserts an empty handle, which is how the test below tells it
    // from an existing style. The reference stays valid meanwhile, as std::map does not move its
    // elements.
    StyleHandle& entry = m_named_text_styles[name.ToString()];
    if (entry.IsEmpty()) {
        StyleHandle made = NewTextStyle();
        made.TextStyle()->SetName(name);
        entry = std::move(made);
    }
    return entry;
}

// Works like the text version on a separate map, so one name can stand for a text style and a
// paragraph style at once.
StyleHandle FrugalStyleManager::GetOrCreateNamedParagraphStyle(StringRef name) {
    StyleHandle& entry = m_named_paragraph_styles[name.ToString()];
    if (entry.IsEmpty()) {
        StyleHandle made = NewParagraphStyle();
        made.ParagraphStyle()->SetName(name);
        entry = std::move(made);
    }
    return entry;
}

namespace {
// The list holds its own handle copies, so later changes to the map don't reach it. Walking a
// std::map gives the names in sorted order.
NamedStyleList StyleManagerCopyNames(const std::map<std::string, StyleHandle>& map) {
    NamedStyleList list;
    list.reserve(map.size());
    for (const auto& entry : map) list.push_back(NamedStyleEntry{entry.first, entry.second});
    return list;
}
}  // namespace

NamedStyleList FrugalStyleManager::GetNamedTextStyles() { return StyleManagerCopyNames(m_named_text_styles); }
NamedStyleList FrugalStyleManager::GetNamedParagraphStyles() {
    return StyleManagerCopyNames(m_named_paragraph_styles);
}

StyleHandle FrugalStyleManager::NewListStyle() {
    const UInt32 index = m_list_styles.size();
    // The two arrays run in parallel: entry i of the uses counts the handles on list style i. Room
    // is made in both before either grows, so a failed allocation cannot leave them at different
    // lengths.
    m_list_styles.Reserve(index + 1);
    m_list_style_uses.Reserve(index + 1);
    m_list_styles.PushBack(m_list_style_allocator->New());
    // Starts at 0 because the handle returned below counts itself, bringing it to 1. The entry
    // must exist by then, as AddRef looks it up by index.
    m_list_style_uses.PushBack(0);
    return StyleHandle(this, index, StyleKind::eList);
}

// Looks for no equal style: adding the same one twice gives two list styles with two indices.
StyleHandle FrugalStyleManager::AddListStyle(const iListStyle& style) {
    StyleHandle made = NewListStyle();
    m_list_styles[made.GetIndex()]->CopyFrom(style);
    return made;
}

// Both defaults are one object, so a font size set through the text default also shows in the
// paragraph default.
iParagraphStyle& FrugalStyleManager::GetDefaultParagraphStyle() { return *m_default_style; }
iTextStyle& FrugalStyleManager::GetDefaultTextStyle() { return *m_default_style; }

void FrugalStyleManager::SetDefaultParagraphStyle(const iParagraphStyle& style) {
    m_default_style->CopyFrom(style);
    // The root answers every property itself, whatever the copy marked.
    m_default_style->SetOwnPresence(kDefaultPresence);
}

void FrugalStyleManager::SetDefaultTextStyle(const iTextStyle& style) {
    // The qualified call copies the text values only; the paragraph values of the shared default
    // object stay.
    m_default_style->iTextStyle::CopyFrom(style);
    m_default_style->SetOwnPresence(kDefaultPresence);
}

// Suffixes are added in a fixed order, so equal traits give equal keys. Bold italic Arial gives
// "Arial_B_I", and mode 2 makes it "Arial_B_I_SYM"; a text class from 3 to 8 adds "_MATH" after
// that. Size is not part of the key, so all sizes of a face share one entry.
std::string FrugalStyleManager::FontKeyOf(const iTextStyle& style, int mode) {
    std::string key = style.GetFontFace().ToString();
    if (style.GetBold()) key += "_B";
    if (style.GetItalic()) key += "_I";
    const Int32 text_class = style.GetTextClass();
    if (text_class == 2 || mode == 2) key += "_SYM";
    if (text_class >= 3 && text_class <= 8) key += "_MATH";
    return key;
}

// Mode 0 is used here and in the three methods below; a different mode in one of them could build
// a key that the others don't find.
void FrugalStyleManager::AddUsedText(const iTextStyle& style, StringRef utf8) {
    m_used_characters->AddUsedText(FontKeyOf(style, 0), utf8);
}

const CodepointSet& FrugalStyleManager::GetUsedCharacters(const iTextStyle& style) {
    return m_used_characters->GetUsedCharacters(FontKeyOf(style, 0));
}

void FrugalStyleManager::RegisterStyleFont(const iTextStyle& style, StringRef font_name) {
    // Registering again under the same key replaces the earlier font name.
    m_style_fonts[FontKeyOf(style, 0)] = font_name.ToString();
}

StringRef FrugalStyleManager::FindStyleFont(const iTextStyle& style) const {
    auto it = m_style_fonts.find(FontKeyOf(style, 0));
    return it == m_style_fonts.end() ? StringRef() : StringRef(it->second);
}

// Handles of text and paragraph styles are not counted, so dropping the last one frees nothing.
// The empty methods are there because StyleHandle calls them for these kinds.
void FrugalStyleManager::AddRefTextStyle(UInt32 /*index*/) {}
void FrugalStyleManager::ReleaseTextStyle(UInt32 /*index*/) noexcept {}
iTextStyle* FrugalStyleManager::GetTextStyle(UInt32 index) { return m_text_styles->GetStyle(index); }
void FrugalStyleManager::AddRefParagraphStyle(UInt32 /*index*/) {}
void FrugalStyleManager::ReleaseParagraphStyle(UInt32 /*index*/) noexcept {}
iParagraphStyle* FrugalStyleManager::GetParagraphStyle(UInt32 index) { return m_paragraph_styles->GetStyle(index); }

void FrugalStyleManager::AddRefListStyle(UInt32 index) { ++m_list_style_uses.At(index); }

// Reaching 0 frees nothing either: the list style keeps its place, so the indices of the others
// stay valid.
void FrugalStyleManager::ReleaseListStyle(UInt32 index) noexcept {
    // Handles carry valid indices; a stray one is ignored here, since a
    // release runs in destructors.
    if (index < m_list_style_uses.size()) --m_list_style_uses[index];
}

iListStyle* FrugalStyleManager::GetListStyle(UInt32 index) { return m_list_styles.At(index); }

Int32 FrugalStyleManager::GetListStyleUses(UInt32 index) const { return m_list_style_uses.At(index); }

void FrugalStyleManager::PrepareWrite(FrugalTextStyle& style) { m_text_styles->PrepareWrite(style); }
// The style may point at another stored style when this returns, so its caller must read the
// pointer afterwards.
void FrugalStyleManager::PrepareWrite(FrugalParagraphStyle& style) { m_paragraph_styles->PrepareWrite(style); }

void FrugalStyleManager::Serialize(KeyValueSerializerBase& serializer) {
    // A tree serializer keeps its own handling of nested objects; any other
    // serializer gets them in place.
    auto* tree = dynamic_cast<iTreeSerializer*>(&serializer);
    // Built in either case but used only when the cast gave null. It has to live in this scope,
    // since out may refer to it until the end.
    InliningTreeSerializer inlining(serializer);
    iTreeSerializer& out = tree ? *tree : inlining;
    out.StartObject("DefaultTextStyle");
    // The same object stands behind both default getters and WriteProperties is virtual, so this
    // block and the next receive the same properties.
    GetDefaultTextStyle().WriteProperties(out, 0);
    out.EndObject();
    out.StartObject("DefaultParagraphStyle");
    GetDefaultParagraphStyle().WriteProperties(out, 0);
    out.EndObject();
    auto write_named = [&out](StringRef key, const NamedStyleList& styles) {
        out.StartArray(key);
        for (const NamedStyleEntry& entry : styles) {
            out.StartObject(StringRef());
            // AnyTextStyle lets one lambda serve both lists; the virtual call makes a paragraph
            // style write through its own override.
            entry.handle.AnyTextStyle()->WriteProperties(out, 0);
            out.EndObject();
        }
        out.EndArray();
    };
    write_named("NamedTextStyles", GetNamedTextStyles());
    write_named("NamedParagraphStyles", GetNamedParagraphStyles());
}

}  // namespace kzr::Layout
