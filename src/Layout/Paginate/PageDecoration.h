#pragma once
// What the pagination does around every page: opening it (page size, the
// header marker, the miter limit, the background), the tag texts that mark
// header, footer and background content, the per-page reset of the
// placement context, the end-of-page carry-over of text marks, and the
// merge of an axis extent.
#include <map>
#include <string>
#include <vector>

#include "Common/StringRef.h"
#include "Common/Types.h"

namespace kzr::Layout {

class BasicContentBuffer;
class iCommentManager;
class iContentNode;
class SimpleFlowDocument;
class iBasicContentHandler;
class iContentHandler;
class iFlowDocument;
class iPaginationDescription;
class iSectionDescription;
class MutableSection;
class PaddingX4;
class PaginationContext;

// The default page of a description, in inches (rounded to 1/40 pt, ties
// to even): its size, or its left, top, right and bottom margins. The rest
// of the default description is kept.
void SetDefaultPageSize(iPaginationDescription& description, double width, double height);
void SetDefaultPageMargins(iPaginationDescription& description, double left, double top, double right,
                           double bottom);

// The page being produced: its number and what it was opened with.
struct PageStartRecord {
    Int32 m_actual_page_num = 0;
    const iSectionDescription* m_section = nullptr;
    iContentHandler* m_handler = nullptr;
    PaginationContext* m_context = nullptr;
};

// "<<&Header:" n ":>>" (the place of the header), "<<&Footer:" n ":>>",
// "<<Background::" n ":>>", "<<*Header:" n ":>>" and "<<*Footer:" n ":>>"
// (around the header or footer content).
std::string HeaderMarkTag(Int32 page);
std::string FooterMarkTag(Int32 page);
std::string BackgroundTag(Int32 page);
std::string PageBandTag(Int32 physical_page, bool footer);

// Page size in 1/40 pt from the description's points, rounded half to even
// and saturated.
Int32 PageLengthUnits(double points);

// Opens page `page_num` on `handler`: records it in `record`, sets the
// context's available box to the page, resets the per-page counters, then
// begin-page, the empty header marker, miter limit 10 and the document's
// background: a rectangle of its colour or gradient, else its recorded
// content when it has some.
void StartPage(PageStartRecord& record, Int32 page_num, const iSectionDescription& section,
               iContentHandler& handler, PaginationContext& context, const iFlowDocument* document);

// Replays a word recording of drawing (the document's background) into
// the handler: positions are taken from where the pen stands at the start,
// and the pen is brought back there at the end. Moves, lines, curves and
// closes draw; a colour item sets the fill colour (a second value the
// stroke colour), a line-style item's first value the line width; every
// other item is stepped over, and a truncated item ends the replay.
void ReplayRecordedContent(const BasicContentBuffer& buffer, iBasicContentHandler& handler);

// Per page: the context's per-page counters cleared; a current section
// whose footnotes restart every page (numbering mode 2) sets the footnote
// counter to its start minus 1.
void ResetPageCounters(PaginationContext& context);

// A text mark: the text shown now and the one waiting for the next page.
struct TextMark {
    std::string m_current;
    std::string m_pending;
};
// At a page end: each mark's pending text (or, with none, its current one)
// waits for the next page; every current text is emptied.
void CarryTextMarks(std::map<Int32, TextMark>& first, std::map<Int32, TextMark>& second);

// The margins a working section's page is placed with (left, top, right,
// bottom): the description's side margins, each passed through points; a
// footer section's top and bottom margins the same way, a body or header
// section's its computed top and bottom offsets as they are.
PaddingX4 SectionMargins(const MutableSection& section);

// One axis of an extent record: a start and a length.
struct AxisExtentRecord {
    Int32 m_start[2] = {0, 0};
    Int32 m_length[2] = {0, 0};
};
// Merges start s and length l into axis `axis` (0 or 1).
void ExtendAxisExtent(AxisExtentRecord& record, UInt32 axis, Int32 start, Int32 length);

// The content roots (PaginationContentRoots), then each special footnote
// and then endnote content there is (kinds 0 to 2; none is made), then the
// content of each comment of `comments` (may be null) in its order. The
// later ones are not checked for repeats.
std::vector<iContentNode*> AllContentRoots(SimpleFlowDocument& document, const iCommentManager* comments);

// Checks every root PaginateAll checks (PaginationCheckRoots), in order:
// false at the first root that fails, with its problems appended to
// `problems` (may be null); nothing is changed.
bool CheckFlowDocumentRoots(iFlowDocument& document, std::vector<std::string>* problems);
// The same check; the first root that fails raises BadDocumentException
// "broken flow doc" with its problems, one a line.
void ValidateFlowDocument(iFlowDocument& document);

// Appends to the context's collected text when it keeps one.
void AppendCollectedText(PaginationContext& context, StringRef text);

// The placement record of a page in its empty state: nothing placed in any
// of its three areas, an empty bounding box, no margins.
struct PagePlacementArea {
    Int32 m_start = 0x7FFFFFF0;
    Int32 m_position[2] = {0, 0};
    UInt8 m_direction = 255;  // none
    Int32 m_extent[2] = {0, 0};
    Int32 m_end[2] = {Int32(0x80000001u), 0x7FFFFFFF};
};
struct PagePlacementRecord {
    Int32 m_leading[5] = {0, 0, 0, 0, 0};
    Int32 m_scratch[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    PagePlacementArea m_areas[3];
    Int32 m_box_min[2] = {0x7FFFFFFF, 0x7FFFFFFF};
    Int32 m_box_max[2] = {Int32(0x80000001u), Int32(0x80000001u)};
    Int32 m_margins[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
};
void InitPlacementRecord(PagePlacementRecord& record);

// The default appearance an annotation hands to the rich-text conversion:
// a font name and four numbers, kept in the order given.
struct AppearanceDefaults {
    std::string m_font_name;
    double m_values[4] = {0, 0, 0, 0};
};
void SetAppearanceDefaults(AppearanceDefaults& record, StringRef font_name, double a, double b, double c, double d);

}  // namespace kzr::Layout
