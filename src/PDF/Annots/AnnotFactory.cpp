/*
 * Turns a subtype number into a heap object of the matching annotation class, handed out behind a
 * base-class pointer. The switch picks the class once; the same template argument then fixes both
 * the constructor and the deleter stored in the smart pointer, so making and destroying cannot
 * disagree on the type.
 */
#include "PDF/Annots/AnnotFactory.h"

#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Line.h"
#include "PDF/Annots/Link.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/Annots/Widget.h"

namespace kzr::PDF::Annots {

namespace {

// The object is destroyed as exactly the class it was made as; spelt out
// because a delete-expression on a non-final class without a virtual
// destructor draws a warning even when the type is exact.
template <class Kind>
void DeleteAnnotObjectAs(Annot* annot) noexcept {
    // The cast is valid only because MakeAnnotObject pairs this function with an object it made as
    // the same Kind.
    Kind* object = static_cast<Kind*>(annot);
    object->~Kind();
    ::operator delete(object);
}

template <class Kind>
AnnotObjectPtr MakeAnnotObject(SDF::Obj* dict) {
    // If the constructor throws, the new-expression frees the memory itself and the deleter is not
    // involved.
    return AnnotObjectPtr(new Kind(dict), AnnotObjectDeleter{&DeleteAnnotObjectAs<Kind>});
}

}  // namespace

AnnotObjectPtr CreateAnnotObject(int type, SDF::Obj* dict) {
    switch (type) {
        case Annot::e_Text: return MakeAnnotObject<Text>(dict);
        case Annot::e_Link: return MakeAnnotObject<Link>(dict);
        case Annot::e_FreeText: return MakeAnnotObject<FreeText>(dict);
        case Annot::e_Line: return MakeAnnotObject<Line>(dict);
        case Annot::e_Square: return MakeAnnotObject<Square>(dict);
        case Annot::e_Circle: return MakeAnnotObject<Circle>(dict);
        case Annot::e_Polygon: return MakeAnnotObject<Polygon>(dict);
        case Annot::e_Polyline: return MakeAnnotObject<PolyLine>(dict);
        case Annot::e_Highlight: return MakeAnnotObject<Highlight>(dict);
        case Annot::e_Underline: return MakeAnnotObject<Underline>(dict);
        case Annot::e_Squiggly: return MakeAnnotObject<Squiggly>(dict);
        case Annot::e_StrikeOut: return MakeAnnotObject<StrikeOut>(dict);
        case Annot::e_Stamp: return MakeAnnotObject<RubberStamp>(dict);
        case Annot::e_Caret: return MakeAnnotObject<Caret>(dict);
        case Annot::e_Ink: return MakeAnnotObject<Ink>(dict);
        case Annot::e_Popup: return MakeAnnotObject<Popup>(dict);
        case Annot::e_FileAttachment: return MakeAnnotObject<FileAttachment>(dict);
        case Annot::e_Sound: return MakeAnnotObject<Sound>(dict);
        case Annot::e_Movie: return MakeAnnotObject<Movie>(dict);
        case Annot::e_Widget: return MakeAnnotObject<Widget>(dict);
        case Annot::e_Screen: return MakeAnnotObject<Screen>(dict);
        case Annot::e_Watermark: return MakeAnnotObject<Watermark>(dict);
        case Annot::e_Redact: return MakeAnnotObject<Redaction>(dict);
        // A kind not listed above still gets an object, so the returned pointer is not empty, but
        // overrides of its own class are not reached until it has a case here.
        default: return MakeAnnotObject<Annot>(dict);
    }
}

}  // namespace kzr::PDF::Annots
