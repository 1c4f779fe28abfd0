#pragma once
// The frame every appearance generator draws in. With a refresh target in
// the options the writer begins on that stream (its content is replaced at
// the end and it gets a new resources dictionary); without one it begins a
// new stream of the annotation's document. Finish ends the writer,
// completes the stream as a form (AddDefaultApp) and, only when there was
// no target, makes it the annotation's normal appearance. A frame left
// unfinished (a generator that failed) changes neither the target nor the
// annotation.
#include "PDF/Annot.h"
#include "PDF/AnnotOptions.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/Rect.h"

namespace kzr::PDF {
class ElementBuilderImpl;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

class AppearanceStream {
public:
    AppearanceStream(const Annot& annot, const AppearanceRefreshOptions& options);
    // The same on the given target (null: a new stream) in place of the
    // options' one.
    AppearanceStream(const Annot& annot, SDF::Obj* target);
    AppearanceStream(const AppearanceStream&) = delete;
    AppearanceStream& operator=(const AppearanceStream&) = delete;
    ~AppearanceStream();

    ElementWriter& GetWriter() noexcept { return m_writer; }
    ElementBuilder& GetBuilder() noexcept { return m_builder; }
    // The builder's path operators (move-to, line-to, curves, close).
    ElementBuilderImpl& GetPath() const noexcept { return m_builder.GetBuilder(); }
    // The refresh target, or null.
    SDF::Obj* GetTarget() const noexcept { return mp_target; }

    // Ends writing; the form's /BBox is the annotation's rectangle for the
    // target (Annot::GetTargetRect). Answers the stream.
    SDF::Obj* Finish();
    // The same with the form rectangle given.
    SDF::Obj* Finish(const Rect& form_rect);
    // The same, stored without a target as the normal appearance of the
    // state: /AP /N becomes a state dictionary when it is none.
    SDF::Obj* Finish(const Rect& form_rect, const char* state);

private:
    Annot m_annot;
    SDF::Obj* mp_target;
    ElementWriter m_writer;
    ElementBuilder m_builder;
};

}  // namespace kzr::PDF::Annots
