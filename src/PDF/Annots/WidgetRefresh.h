#pragma once
// The appearance of a widget by the type of its field: push buttons, check
// boxes and radio buttons through their own generators, text and choice
// fields through the text-field appearance.
//
// The form geometry of a widget appearance (/Matrix and /BBox from /MK /R)
// is InitWidgetFormDict (PDF/AnnotsUtil.h).
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class AppearanceRefreshOptions;
class Field;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

// The field's share of a widget refresh: erases /XFA from the /AcroForm of
// the document written into (the options' target's, else the field's),
// then refreshes a text or choice field's appearance and makes a check box
// or radio button's /AS agree with its value. Nothing more for other types;
// nothing at all for an invalid field.
void RefreshFieldAppearance(const Field& field, const AppearanceRefreshOptions& options);

// The normal appearance of a text or choice widget (the field handle is the
// widget's own dictionary), written into the options' target, else into a
// new stream set as /AP /N. Nothing without /Rect. With "BackgroundOnly"
// only the /MK background and border. Otherwise the content of the current
// /AP /N is kept when its /BBox fits the rectangle (within 0.01 each side,
// sides exchanged for a quarter turn) and a new background is taken when it
// does not: its drawing up to the "Tx" marked content stays, the text
// written by WriteTextContent goes inside it, and after it only what draws
// no path, form or text stays. A kept appearance that cannot be read is
// warned about and replaced by a new background. The text box handed to
// WriteTextContent is (0, 0, W, H) with W and H the rectangle's sides,
// exchanged for a quarter turn.
void RefreshTextFieldAppearance(const Field& field, const AppearanceRefreshOptions& options);

// For a check box or radio button widget whose /AS is not a state of its
// /AP /N dictionary (or missing): /AS becomes the field value when that is
// the widget's on-state, else /Off. Nothing for other types.
void RefreshCheckAppearance(const Field& field);

}  // namespace kzr::PDF::Annots
