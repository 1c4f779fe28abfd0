#pragma once
// Appearances of form widgets drawn from their /MK entries: the background
// and border a text field's text goes into, and the whole appearance of a
// push button (box and caption).
#include <string>

#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class AppearanceRefreshOptions;
class ElementWriter;
}  // namespace kzr::PDF

namespace kzr::PDF::Annots {

class Widget;

// Writes the /MK background (/BG) and border (/BC, in the border style)
// into a writer begun on its target stream, then a clip inside the border
// and an empty /Tx marked-content block, and ends the writer. A widget
// without /Rect or /MK gets only the block. For a valid widget the stream
// is marked "_norvance_default_AP" and made a form turned by /MK /R.
// Only "UseRoundedCorners" of the options is read. Answers the stream.
SDF::Obj* BuildBackgroundOnlyAppearance(const Widget& widget, ElementWriter& writer,
                                        const AppearanceRefreshOptions& options);
// The body of that background, without the block: the /MK paths and the
// clip, written into writer, which stays open. A widget without /Rect or
// /MK gets nothing.
void DrawWidgetBackground(const Widget& widget, ElementWriter& writer, const AppearanceRefreshOptions& options);
// The same on a new stream of doc.
SDF::Obj* BuildBackgroundOnlyAppearance(const Widget& widget, SDF::SDFDoc& doc,
                                        const AppearanceRefreshOptions& options);

// A push button's appearance in the refresh target of the options, else as
// its new normal appearance: the /MK box half a point inside the rectangle
// and the caption /MK /CA centred in it, as large as fits in 90% of each
// side, coloured by the field's default appearance. Nothing is drawn
// without a field, or with neither colours nor caption.
void RefreshPushButtonAppearance(const Widget& widget, const AppearanceRefreshOptions& options);

// The colour and text-state operators of a default-appearance text, its
// font selections removed, set off by spaces; empty when anything else
// stands in it (other operators, names, strings, arrays), which could
// unbalance the content or name a resource the appearance lacks.
std::string CaptionColourOperators(const std::string& da);

}  // namespace kzr::PDF::Annots
