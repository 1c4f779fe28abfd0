#pragma once
// kzr::PDF::DAParser: reads a default-appearance string (the /DA of a
// FreeText annotation, a form field or the AcroForm) such as
// "/Helv 12 Tf 0 g" into an element builder's graphics state, and keeps the
// font resource name, the size and the text-state numbers it met.
//
// The bytes go through the PDF tokenizer straight from the string object
// (no copy). Operators outside the DA vocabulary are skipped with their
// operands; the graphics-state and text-state operators act on the builder
// as in content, with resources looked up in up to two resource
// dictionaries, the second searched first.
//
// Trust: the string is untrusted. Memory stays in proportion to it (the
// tokenizer's own limits), nothing recurses beyond the tokenizer's nesting
// bound, and integer operands saturate.
//
// Failures: a wrong operand count throws kzr::Common::Exception with the
// condition "m_operand_stack.size() == N" (or "> 0" for SCN/scn) and the
// operator as message; SC/sc with other than 1, 3 or 4 operands throw
// "Invalid number of arguments for SC operator." (or sc); operands of the
// wrong kind throw from the value stack. Nothing is caught: the builder keeps what the
// operators before the failure set, and callers fall back to their
// defaults.
//
// One parse per object, on the caller's thread.
#include <memory>
#include <string>

#include "PDF/Field.h"
#include "SDF/Parser.h"

namespace kzr::SDF {
class Obj;
}

namespace kzr::PDF {

class Element;
class ElementBuilderImpl;
class ContentResources;
class GState;

class DAParser : public SDF::Parser {
public:
    // Bound to the document that owns the DA object (none for a direct
    // object without one).
    explicit DAParser(SDF::Obj* da);
    ~DAParser() override;

    // Resets the builder (to the element's graphics state when one is
    // given), opens a text object so that Tf and Tm need no BT, and applies
    // the operators of da. A da that is null or not a string applies
    // nothing. Either resource dictionary may be null.
    void Parse(ElementBuilderImpl& builder, Element* element, SDF::Obj* da, SDF::Obj* first_resources,
               SDF::Obj* second_resources);

    // The name of the last Tf as written, except "Helv", which reads
    // "Helvetica"; empty without a Tf.
    const std::string& GetFontName() const noexcept { return m_font_name; }
    // The size of the last Tf; 0 without one.
    double GetFontSize() const noexcept { return m_font_size; }
    // The operand of the last Tc, Tw, Tz, TL or Ts; -1 when there was none.
    double GetCharSpacing() const noexcept { return m_char_spacing; }
    double GetWordSpacing() const noexcept { return m_word_spacing; }
    double GetHorizScale() const noexcept { return m_horiz_scale; }
    double GetLeading() const noexcept { return m_leading; }
    double GetTextRise() const noexcept { return m_text_rise; }
    // How many Tf operators ran, the resource name of the last as written,
    // and the font dictionary it found (null when none or not a dictionary).
    int GetFontOperatorCount() const noexcept { return m_font_operators; }
    const std::string& GetFontResourceName() const noexcept { return m_font_resource_name; }
    SDF::Obj* GetFontResource() const noexcept { return mp_font_resource; }
    // Whether an operator looked up a resource other than a font (an
    // ExtGState, a colour space or a pattern), found or not.
    bool LookedUpOtherResources() const noexcept { return m_other_lookups; }

private:
    void Dispatch(ElementBuilderImpl& builder, const ContentResources& resources, const char* keyword);
    bool DispatchText(ElementBuilderImpl& builder, const ContentResources& resources, const char* keyword);
    void DispatchColorSpace(ElementBuilderImpl& builder, const ContentResources& resources, bool stroke);
    void DispatchColor(ElementBuilderImpl& builder, bool stroke);
    void DispatchColorN(ElementBuilderImpl& builder, const ContentResources& resources, bool stroke);
    void DispatchFont(ElementBuilderImpl& builder, const ContentResources& resources);
    // Fails with the operand-count condition unless exactly count operands
    // are on the stack; name is the operator as the vocabulary spells it
    // (a keyword recognised by its first characters reports that name).
    void RequireOperands(UInt32 count, const char* keyword) const;
    // The name at index; a null object fails with the keyword.
    const char* NameAt(UInt32 index, const char* keyword);

    std::string m_font_name;
    double m_font_size = 0;
    double m_char_spacing = -1;
    double m_leading = -1;
    double m_text_rise = -1;
    double m_word_spacing = -1;
    double m_horiz_scale = -1;
    std::string m_font_resource_name;
    SDF::Obj* mp_font_resource = nullptr;
    int m_font_operators = 0;
    bool m_other_lookups = false;
};

// The DA readers of one form field. The field handle sits below the content
// layer, so the element builder it keeps lives here, beside the handle:
// created on first use and kept as long as this object.
class FieldDA {
public:
    explicit FieldDA(const Field& field);
    ~FieldDA();
    FieldDA(const FieldDA&) = delete;
    FieldDA& operator=(const FieldDA&) = delete;

    // The graphics state of the field's DA (its inherited /DA, else the
    // AcroForm's), read with the AcroForm /DR first and the field's
    // inherited /DR second; a default state without a DA. The first call
    // parses, later calls answer the same state.
    GState& GetDAGraphicsState();
    // The DA's Tf name; "Helvetica" without a DA. Parses the DA again
    // unless GetDAGraphicsState parsed it to the end.
    std::string GetDAFontName();

private:
    // Parses da (or takes the state a FieldDAReuse kept) into the builder.
    void ParseInto(SDF::Obj* da);
    ElementBuilderImpl& Builder();

    Field m_field;
    std::unique_ptr<ElementBuilderImpl> mp_builder;
    std::string m_font_name;
    bool m_parsed = false;
    bool m_font_name_known = false;
};

// While one lives on a thread, the FieldDA readers of that thread keep what
// each DA string parsed to against its two resource dictionaries, and a
// reader of the same string and dictionaries takes that state instead of
// parsing again: a form's fields mostly share a handful of DA strings. A
// kept state is taken only when its DA looked up no resource but its font
// and that font's name still finds the same font, so the state is the one
// a parse would give. For a run over one document's fields that removes no
// objects; the scope ends before the document does. Nesting keeps the
// outer scope's states apart.
class FieldDAReuse {
public:
    FieldDAReuse();
    ~FieldDAReuse();
    FieldDAReuse(const FieldDAReuse&) = delete;
    FieldDAReuse& operator=(const FieldDAReuse&) = delete;

    struct Store;

private:
    std::unique_ptr<Store> mp_store;
    Store* mp_outer;
};

// On a fresh reader of the same field: the name of the font its DA state
// selects, from_da false; without one, the DA's Tf name, from_da true.
std::string GetResolvedDAFontName(const Field& field, bool& from_da);

}  // namespace kzr::PDF
