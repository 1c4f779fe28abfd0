/*
 * Keeps what a paragraph field is made of (kind, number format, argument, own text and an optional
 * resolver) and turns it into text runs only at pagination. AsMutable hands these values, gathered
 * by AsFieldElement, to the evaluator along with the page's context, then builds working runs from
 * the string that comes back. Font choice happens earlier, so construction and SetOwnText report
 * likely characters to the style manager ahead of time. SetProperty and WriteProperties share the
 * same four ids for the field's own values and leave the rest to the styled element code.
 */
#include "Layout/Model/SimpleField.h"

#include "Layout/Model/ContentNode.h"
#include "Layout/Model/WorkingElements.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/SimpleParagraph.h"
#include "Layout/Model/SimpleTextRun.h"
#include "Layout/Model/TextSignals.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Model/WorkingTextRuns.h"
#include "Layout/Paginate/PaginationFields.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/Style/SimpleParagraphStyle.h"
#include "Layout/Style/iTextStyle.h"

namespace kzr::Layout {

namespace {

// What any field may show besides its own text: numbers in every format
// the number formatter writes, the chapter separator and "N".
constexpr const char kFieldCharacters[] = "0123456789-N ivxlcdmIVXLCDMabcdefghijklmnopqrstuvwxyz";

std::string Bounded(StringRef text) {
    std::string out(text.data(), text.size());
    if (out.size() > SimpleField::kMaxTextBytes) {
        // If the byte at the cut is a UTF-8 continuation byte, the loop steps back to the lead
        // byte, so a character across the limit is dropped whole. With a three-byte character at
        // bytes 4095 to 4097, the cut moves from 4096 to 4095 and 4095 bytes stay.
        size_t cut = SimpleField::kMaxTextBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

}  // namespace

SimpleField::SimpleField(iContentNodeBase* parent, const StyleHandle& style, Int32 kind)
    : iTextStyledElement(parent), m_kind(kind), m_style(style) {
    // Runs in the body because RegisterUsedText reads m_style, which the initialiser list has set
    // by then.
    RegisterUsedText(StringRef(kFieldCharacters));
}

SimpleField::~SimpleField() = default;

void SimpleField::RegisterUsedText(StringRef text) {
    const iTextStyle* style = m_style.TextStyle();
    const iContentNodeBase* parent = GetParent();
    iResourceProvider* provider = parent ? parent->GetResourceProvider() : nullptr;
    // Lacking a style or a provider, or given empty or malformed text, this does nothing and
    // reports nothing. Malformed text still stays stored, and CollectPlainRuns is where it is
    // reported.
    if (!style || !provider || text.size() == 0 || !IsValidUtf8(std::string_view(text.data(), text.size()))) return;
    provider->StyleManager().AddUsedText(*style, text);
}

void SimpleField::SetArgument(StringRef text) { m_argument = Bounded(text); }

void SimpleField::SetOwnText(StringRef text) {
    m_own_text = Bounded(text);
    // Registers the stored copy, not the input, so characters cut off by Bounded are not counted
    // as used.
    RegisterUsedText(StringRef(m_own_text));
}

std::string SimpleField::OwnText(Int32) const { return m_own_text; }

FieldElement SimpleField::AsFieldElement() const {
    FieldElement field;
    field.m_kind = m_kind;
    field.m_format = m_format;
    field.m_argument = m_argument;
    field.m_own_text = m_own_text;
    // A plain pointer: m_resolver holds the ownership, so use the element before the field is
    // destroyed or given another resolver.
    field.m_resolver = m_resolver.get();
    return field;
}

bool SimpleField::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
    case Prop::Number: m_kind = value.AsInt32(); return true;
    case Prop::NumberFormat: {
        const Int32 format = value.AsInt32();
        // A code outside one byte falls back to 0 instead of wrapping: 300 gives 0, where a bare
        // cast would give 44.
        m_format = format >= 0 && format <= 255 ? static_cast<UInt8>(format) : 0;
        return true;
    }
    case Prop::Name: SetArgument(value.AsString()); return true;
    case Prop::Text: SetOwnText(value.AsString()); return true;
    default: return iTextStyledElement::SetProperty(id, value, index);
    }
}

iSettableProperties* SimpleField::GetPropertyTarget(UInt16 id) {
    if (id == Prop::Style) return m_style.TextStyle();
    return NewTrackedChangeTarget(*this, id);
}

// The resolver is a live object and is not among the values written here.
void SimpleField::WriteProperties(iTreeSerializer& serializer, UInt32 flags) const {
    serializer.PutInt32AtIndex(Prop::Number, m_kind);
    serializer.PutInt32AtIndex(Prop::NumberFormat, m_format);
    serializer.PutStringAtIndex(Prop::Name, StringRef(m_argument));
    serializer.PutStringAtIndex(Prop::Text, StringRef(m_own_text));
    WriteStyledElementProperties(serializer, flags);
    WriteElementProperties(serializer, flags);
}

void SimpleField::WriteDebugTree(iTreeSerializer& serializer) const {
    serializer.StartObject(StringRef());
    serializer.PutString("Type", "Field");
    serializer.PutInt32("Kind", m_kind);
    serializer.PutString("Text", StringRef(m_own_text));
    serializer.EndObject();
}

iContentElement* SimpleField::CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) {
    // As a run's: the same style entry when asked, else an equal style in
    // the target's store.
    StyleHandle style = m_style;
    if (!(flags & SimpleTextRun::kCloneSameStyle) && m_style.TextStyle())
        style = target.GetStyleManager().AddTextStyle(*m_style.TextStyle());
    SimpleField* copy = target.AddChild<SimpleField>(at, style, m_kind);
    // The marks first: the flag word copied last is the source's.
    CopyChangesToClone(*this, copy);
    if (!copy) return nullptr;
    copy->m_flags = m_flags;
    copy->m_format = m_format;
    copy->m_argument = m_argument;
    // Uses the setter, not a plain assignment, so that the text's characters are also registered
    // for the clone's style with the target's provider.
    copy->SetOwnText(StringRef(m_own_text));
    copy->m_resolver = m_resolver;
    return copy;
}

bool SimpleField::CollectPlainRuns(ElementMessages* messages) {
    // Both texts must be valid, but a field with two bad ones still adds a single message.
    if (IsValidUtf8(m_own_text) && IsValidUtf8(m_argument)) return true;
    if (messages) messages->push_back("Bad field! Not valid utf8.");
    return false;
}

iMutableElement* SimpleField::AsMutable(iMutableElement* previous, PaginationContext& context) {
    iConstElement* next = const_cast<iContentElement*>(NextElement());
    // A skipped field still yields an element between the same neighbours, and its text is not
    // evaluated.
    if (IsSkipped(&context)) return NullElement::Make(context, previous, next);
    // The text is the page's: the working runs are made anew each time the
    // field is placed.
    const std::string text = EvaluateFieldText(AsFieldElement(), context);
    return BuildTextElementsFromString(context, text, next, m_style.TextStyle(), LeafParagraphStyle(*this), previous,
                                       0, true);
}

}  // namespace kzr::Layout
