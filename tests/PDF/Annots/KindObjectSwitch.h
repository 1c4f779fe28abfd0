#pragma once
// The object of an annotation's kind class for a subtype value, for the
// corpus comparison and the kinds fuzz target. It stands in for the
// library's factory of kind objects until that lands (then:
// CreateAnnotObject(type, obj)). Only plain constructors: nothing in the
// dictionary is repaired. The handle has no virtual destructor: shared
// ownership deletes the object as the (final) class it was made with.
#include <memory>

#include "PDF/Annot.h"
#include "PDF/Annots/Ink.h"
#include "PDF/Annots/Kinds.h"
#include "PDF/Annots/Link.h"
#include "PDF/Annots/Popup.h"
#include "PDF/Annots/Redaction.h"
#include "PDF/Annots/TextMarkup.h"
#include "PDF/Annots/Widget.h"

namespace kzr::test {

template <class Kind>
struct OwnedKind final : Kind {
    explicit OwnedKind(SDF::Obj* obj) noexcept : Kind(obj) {}
};

inline std::shared_ptr<PDF::Annot> MakeKindObject(int type, SDF::Obj* obj) {
    using namespace PDF::Annots;
    using PDF::Annot;
    switch (type) {
        case Annot::e_Text: return std::make_shared<OwnedKind<Text>>(obj);
        case Annot::e_Link: return std::make_shared<OwnedKind<Link>>(obj);
        case Annot::e_FreeText: return std::make_shared<OwnedKind<FreeText>>(obj);
        case Annot::e_Line: return std::make_shared<OwnedKind<Line>>(obj);
        case Annot::e_Square: return std::make_shared<OwnedKind<Square>>(obj);
        case Annot::e_Circle: return std::make_shared<OwnedKind<Circle>>(obj);
        case Annot::e_Polygon: return std::make_shared<OwnedKind<Polygon>>(obj);
        case Annot::e_Polyline: return std::make_shared<OwnedKind<PolyLine>>(obj);
        case Annot::e_Highlight: return std::make_shared<OwnedKind<Highlight>>(obj);
        case Annot::e_Underline: return std::make_shared<OwnedKind<Underline>>(obj);
        case Annot::e_Squiggly: return std::make_shared<OwnedKind<Squiggly>>(obj);
        case Annot::e_StrikeOut: return std::make_shared<OwnedKind<StrikeOut>>(obj);
        case Annot::e_Stamp: return std::make_shared<OwnedKind<RubberStamp>>(obj);
        case Annot::e_Caret: return std::make_shared<OwnedKind<Caret>>(obj);
        case Annot::e_Ink: return std::make_shared<OwnedKind<Ink>>(obj);
        case Annot::e_Popup: return std::make_shared<OwnedKind<Popup>>(obj);
        case Annot::e_FileAttachment: return std::make_shared<OwnedKind<FileAttachment>>(obj);
        case Annot::e_Sound: return std::make_shared<OwnedKind<Sound>>(obj);
        case Annot::e_Movie: return std::make_shared<OwnedKind<Movie>>(obj);
        case Annot::e_Widget: return std::make_shared<OwnedKind<Widget>>(obj);
        case Annot::e_Screen: return std::make_shared<OwnedKind<Screen>>(obj);
        case Annot::e_Watermark: return std::make_shared<OwnedKind<Watermark>>(obj);
        case Annot::e_Redact: return std::make_shared<OwnedKind<Redaction>>(obj);
        default: return std::make_shared<OwnedKind<Annot>>(obj);
    }
}

}  // namespace kzr::test
