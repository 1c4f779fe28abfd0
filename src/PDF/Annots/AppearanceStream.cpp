/*
 * Opens the writer on the right stream and, once drawing is over, turns the result into a form.
 * Each Finish ends the writer first, since End yields the stream that AddDefaultApp completes.
 * Attaching comes last and is left out for a given target, which the caller already holds. A frame
 * is finished once.
 */
#include "PDF/Annots/AppearanceStream.h"

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::Annots {

AppearanceStream::AppearanceStream(const Annot& annot, const AppearanceRefreshOptions& options)
    : AppearanceStream(annot, options.GetRefreshTarget()) {}

AppearanceStream::AppearanceStream(const Annot& annot, SDF::Obj* target) : m_annot(annot), mp_target(target) {
    if (mp_target) {
        m_writer.Begin(mp_target, nullptr);
        return;
    }
    SDF::SDFDoc* doc = annot.GetSDFObj() ? annot.GetSDFObj()->GetDoc() : nullptr;
    if (!doc) {
        Common::ReportText({"doc", __LINE__, "PDF/Annots/AppearanceStream", "AppearanceStream"},
                           "Annotation is not in a document");
    }
    m_writer.Begin(*doc, true);
}

// A generator that failed part-way leaves the writer unended: a target
// keeps its old content and no new stream is attached.
AppearanceStream::~AppearanceStream() = default;

// The rectangle is worked out before the writer ends, from the target as it stands.
SDF::Obj* AppearanceStream::Finish() { return Finish(m_annot.GetTargetRect(mp_target)); }

SDF::Obj* AppearanceStream::Finish(const Rect& form_rect) {
    SDF::Obj* stream = m_writer.End();
    AddDefaultApp(stream, form_rect);
    if (!mp_target) m_annot.SetAppearance(stream, Annot::e_normal);
    return stream;
}

SDF::Obj* AppearanceStream::Finish(const Rect& form_rect, const char* state) {
    SDF::Obj* stream = m_writer.End();
    AddDefaultApp(stream, form_rect);
    // With a target, state goes unused and /AP is not touched.
    if (mp_target) return stream;
    SDF::Obj* dict = m_annot.GetSDFObj();
    SDF::Obj* ap = dict->FindObj(SDF::Name("AP"));
    if (!ap || !ap->IsDict()) ap = SDF::PutDict(*dict, "AP");
    SDF::Obj* normal = ap->FindObj(SDF::Name("N"));
    // A stream also answers as a dictionary, hence the separate test. A single stream under /N
    // gives way to an empty state dictionary, which SetAppearance then fills.
    if (!normal || !normal->IsDict() || normal->IsStream()) SDF::PutDict(*ap, "N");
    m_annot.SetAppearance(stream, Annot::e_normal, state);
    return stream;
}

}  // namespace kzr::PDF::Annots
