#pragma once
// The hook through which free-text and redaction appearances hand their text
// to a text layout that lives above this layer: a provider made from the
// text and its default settings tells the alignment of its first paragraph
// and lays the text out into the appearance's writer as one page of the text
// box's size. Start-up installs the one behind it (PDF/Layout); without an
// installed hook the appearances keep setting the text with the box layout
// of PDF/Annots/TextBoxLayout.h themselves.
//
// The provider is used on the thread that refreshes the appearance, once,
// and then destroyed; it keeps no pointer into the document after
// LayoutIntoAppearance returns. Failures of the layout are exceptions and
// pass to the refresh's caller.
#include <memory>
#include <string>

#include "Common/RichTextDefaults.h"
#include "Common/UString.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class ElementWriter;
}

namespace kzr::PDF::Annots {

class iRichTextProvider {
public:
    virtual ~iRichTextProvider() = default;
    // The first paragraph's alignment: 3 centre, 2 right, 1 left.
    virtual int GetFirstParagraphAlignment() const = 0;
    // Lays the text out on one page of width x height points into writer,
    // which the caller has begun on the appearance stream of doc and ends
    // itself; the page's lower left corner is the origin of the writer's
    // current space and y grows upwards. Answers the font size of the first
    // laid-out text run with a positive size, -1 when nothing was set.
    virtual double LayoutIntoAppearance(SDF::SDFDoc& doc, ElementWriter& writer, double width, double height) = 0;
    // True when the text asks to sit in the middle or at the bottom of the
    // box: the layout then places it in the box's height itself, and the
    // appearance must not move its first line to the top.
    virtual bool AlignsVertically() const { return false; }
};

struct RichTextLayoutHook {
    // A provider for the text set with the defaults; never null. `markup`:
    // the text is the annotation's rich text (RC), not plain contents.
    std::unique_ptr<iRichTextProvider> (*make_provider)(const UString& text, const Common::RichTextDefaults& defaults,
                                                        bool markup) = nullptr;
};

// Installs the hook (null removes it); it must outlive its use. Answers the
// one it replaces.
const RichTextLayoutHook* SetRichTextLayoutHook(const RichTextLayoutHook* hook) noexcept;
// The installed hook, or null.
const RichTextLayoutHook* GetRichTextLayoutHook() noexcept;

// How the box layout reads the defaults, shared with the layout behind the
// hook: the family the text is set in (the style's font-family unless the
// font was given, else the descriptor's family, else the font name, else
// "Helvetica"), and the alignment (the quadding, else the style's
// text-align: 3 centre, 2 right, 1 left).
std::string BoxLayoutFamily(const Common::RichTextDefaults& defaults);
int BoxLayoutAlignment(const Common::RichTextDefaults& defaults);

}  // namespace kzr::PDF::Annots
