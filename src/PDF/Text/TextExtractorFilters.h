#pragma once
// Small decisions of the page pass, one element or object at a time: does
// an element add to the clip or leave marks, is a form or marked content a
// watermark that extraction leaves out, and the clip narrowing by a
// clipping path. Also the move of a character by the TJ adjustment in front
// of it. None keeps state of its own; they read and change only the
// extractor state they are given.
#include "Common/Matrix2D.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class Element;
class GState;
class TextExtractorImpl;

// The bounds of rect's corners mapped by m.
Rect MapRectBounds(const Common::Matrix2D& m, const Rect& rect);

// The element changes the clip: a clipping path, or text in render mode 4,
// 6 or 7.
bool AddsToClip(const Element& element);
// The element leaves marks: a stroked or filled path, text in any render
// mode but 3 and 7, an image, inline image, shading or form.
bool PaintsSomething(const Element& element);
// Moves (x, y) back by the element's TJ adjustment (thousandths of text
// space, times the font size): along x, scaled by horizontal_scale, for
// horizontal writing, else along y.
void ApplyPosAdjustment(double* x, double* y, const GState& gs, bool horizontal, double horizontal_scale,
                        const Element& element);
// The form is a watermark: its /OC /OCGs /Name string is "Watermark" or,
// only when that string is not there, its /KZR entry is the boolean true.
// Always false when the extractor's flags have e_text_no_watermark_skip.
bool IsWatermarkForm(const TextExtractorImpl& extractor, SDF::Obj* form);
// Raises the extractor's skip depth for a marked-content begin whose
// property list has /Subtype /Watermark (unless watermarks are kept).
void NoteWatermarkMarkedContent(TextExtractorImpl& extractor, const Element& element);
// Cuts the current clip by the box of a clipping path; a box that misses
// the clip leaves (0, 0, 0, 0).
void NarrowClipToPathBox(TextExtractorImpl& extractor, const Element& element);

}  // namespace kzr::PDF
