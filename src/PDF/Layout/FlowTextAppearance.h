#pragma once
// The text layout behind the appearances' rich-text hook (PDF/Annots/
// RichTextLayoutHook.h): the text and its defaults are read into a flow
// document (Layout/RichText/RC2Flow.h), paginated onto one page of the text
// box's size with the built-in font packs, and the page goes through the
// PDF output in stream mode into the appearance's writer. Spans keep their
// fonts, sizes, colours and weights; the DA's spacing, leading and scaling
// and the DS declarations apply as the flow reader takes them.
//
// The text is untrusted. The layout never makes a second page: what does not
// fit the box is cut. Markup the reader refuses is set as the text between
// its tags.
#include <memory>

#include "Common/RichTextDefaults.h"
#include "Common/UString.h"
#include "PDF/Annots/RichTextLayoutHook.h"

namespace kzr::Layout {
class RC2Flow;
}

namespace kzr::PDF {

class FlowTextProvider final : public Annots::iRichTextProvider {
public:
    // `markup`: the text is rich text (it is read as markup when it starts
    // with "<"); otherwise it is plain text whatever its first character.
    FlowTextProvider(const UString& text, const Common::RichTextDefaults& defaults, bool markup);
    ~FlowTextProvider() override;

    int GetFirstParagraphAlignment() const override;
    double LayoutIntoAppearance(SDF::SDFDoc& doc, ElementWriter& writer, double width, double height) override;
    // A "text-valign" of "center" or "bottom" wrapped the text in a box that
    // the layout aligns.
    bool AlignsVertically() const override;

private:
    std::unique_ptr<Layout::RC2Flow> m_flow;
};

// Puts FlowTextProvider behind the hook; start-up runs it.
void InstallFlowTextLayout();

}  // namespace kzr::PDF
