#pragma once
// A text layout for the appearances' rich-text hook (PDF/Annots/
// RichTextLayoutHook.h) on the annotations' own box layout: its lines
// are placed as before, then go out as layout content (a font, a text state,
// a move to each line and its positioned glyphs) through a content buffer
// into the PDF output handler in stream mode, which writes them into the
// appearance.
//
// The text is untrusted; the box layout's bounds hold (work in proportion to
// the text's length, non-finite or empty boxes hold nothing).
#include <memory>

#include "Common/RichTextDefaults.h"
#include "Common/UString.h"
#include "PDF/Annots/RichTextLayoutHook.h"

namespace kzr::PDF {

class BoxTextProvider final : public Annots::iRichTextProvider {
public:
    BoxTextProvider(const UString& text, const Common::RichTextDefaults& defaults);
    ~BoxTextProvider() override;

    int GetFirstParagraphAlignment() const override;
    double LayoutIntoAppearance(SDF::SDFDoc& doc, ElementWriter& writer, double width, double height) override;

private:
    UString m_text;
    Common::RichTextDefaults m_defaults;
};

// Puts BoxTextProvider behind the hook (rich text is set as the text between
// its tags).
void InstallBoxTextLayout();
// Puts the flow layout behind the hook (PDF/Layout/FlowTextAppearance.h);
// start-up runs it.
void InstallRichTextLayout();

}  // namespace kzr::PDF
