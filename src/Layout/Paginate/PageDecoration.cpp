/*
 * Opens each page on a content handler and does the small jobs that surround a page: tag texts,
 * counter resets, margins, text marks, extent merging and checks of the document's roots.
 * StartPage ties several of these together: it converts the page size to layout units, resets the
 * context's counters, emits the header marker and then either paints a rectangle or replays
 * recorded drawing. Drawing goes out as steps relative to the pen, so the painted outline and the
 * replay both bring the pen back to where it began. The remaining functions hold no state of their
 * own and work on the records, context or document passed in.
 */
#include "Layout/Paginate/PageDecoration.h"

#include <algorithm>

#include "Common/BasicContentBuffer.h"
#include "Layout/Model/BoxGeometry.h"
#include "Layout/Model/Group.h"
#include "Layout/Model/Reference.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Paginate/ColumnsAndNotes.h"
#include "Layout/Paginate/DocumentSection.h"
#include "Layout/Paginate/MutableSection.h"
#include "Layout/Paginate/PaginationContext.h"
#include "Layout/Paginate/PaginationDescription.h"
#include "Layout/Paginate/SectionDescription.h"
#include "Layout/Paginate/SimpleFlowDocument.h"
#include "Layout/Paginate/SimplePagination.h"
#include "Layout/Stream/iContentHandler.h"
#include "Layout/Style/GradientFill.h"

namespace kzr::Layout {

namespace {

// Joins the head, the decimal page number and the closing mark, so page 3 with the header head
// gives "<<&Header:3:>>". The heads carry their own colons.
std::string DecorationTag(const char* head, Int32 page) { return head + std::to_string(page) + ":>>"; }

}  // namespace

std::string HeaderMarkTag(Int32 page) { return DecorationTag("<<&Header:", page); }
std::string FooterMarkTag(Int32 page) { return DecorationTag("<<&Footer:", page); }
std::string BackgroundTag(Int32 page) { return DecorationTag("<<Background::", page); }
std::string PageBandTag(Int32 physical_page, bool footer) {
    return DecorationTag(footer ? "<<*Footer:" : "<<*Header:", physical_page);
}

// One point is 40 units, so a 612 point width gives 24480.
Int32 PageLengthUnits(double points) { return RoundHalfEvenSaturated(points * 40.0); }

// Inches become points at 72 to the inch: 8.5 by 11 is stored as 612 by 792. The change is made on
// a full copy that is then set back, which is how the margins and other settings survive.
void SetDefaultPageSize(iPaginationDescription& description, double width, double height) {
    SimpleSectionDescription copy = DefaultBeginSectionDescription();
    copy.CopyFrom(description.DefaultDescription());
    copy.SetPageSize(width * 72.0, height * 72.0);
    description.SetDefaultDescription(copy);
}

// Works as SetDefaultPageSize does, but replaces the four margins and leaves the page size alone.
// A margin of 0.5 inch is passed on as 36 points.
void SetDefaultPageMargins(iPaginationDescription& description, double left, double top, double right,
                           double bottom) {
    SimpleSectionDescription copy = DefaultBeginSectionDescription();
    copy.CopyFrom(description.DefaultDescription());
    copy.SetMargins(left * 72.0, top * 72.0, right * 72.0, bottom * 72.0);
    description.SetDefaultDescription(copy);
}

// The record keeps the addresses of the section, handler and context, not copies, so all three
// must outlive any use of the record. A null document still gets its page and header marker, just
// no background.
void StartPage(PageStartRecord& record, Int32 page_num, const iSectionDescription& section,
               iContentHandler& handler, PaginationContext& context, const iFlowDocument* document) {
    record.m_actual_page_num = page_num;
    record.m_section = &section;
    record.m_handler = &handler;
    record.m_context = &context;
    const Int32 width = PageLengthUnits(section.GetPageWidth());
    const Int32 height = PageLengthUnits(section.GetPageHeight());

    // The page box: the inline direction gets the width, the block
    // direction the height, everything else 0.
    context.m_available = BoxExtent{};
    // The low two bits of each side value select the axis, so the same code serves horizontal and
    // vertical flow. The handler below is given width and height directly, whatever the flow.
    const UInt8 block = context.m_flow_side & 3;
    const UInt8 inline_side = context.m_cross_side & 3;
    context.m_available.m_extent[inline_side] = width;
    context.m_available.m_extent[block] = height;
    ResetPageCounters(context);

    handler.BeginPage(width, height);
    // The tag is closed at once, because it only marks a place in the stream and encloses nothing.
    const std::string mark = HeaderMarkTag(page_num);
    handler.BeginTag(mark);
    handler.EndTag(mark);
    handler.SetMiterLimit(10);

    if (document == nullptr) return;
    const UInt32 color = document->BackgroundColor();
    const GradientFill* gradient = document->BackgroundGradient();
    // Colour 0 counts as no colour here. Recorded content is therefore looked at only when there
    // is neither a colour nor a gradient, and it is replayed without the background tag around it.
    if (color == 0 && gradient == nullptr) {
        if (const BasicContentBuffer* content = document->BackgroundContent()) ReplayRecordedContent(*content, handler);
        return;
    }
    const std::string tag = BackgroundTag(page_num);
    handler.BeginTag(tag);
    handler.SetStrokeColor(0);
    // A gradient wins over a colour when the document has both.
    if (gradient != nullptr)
        handler.SetFillGradient(*gradient);
    else
        handler.SetFillColor(color);
    // These are steps, not corners: right by the width, along by the height, then both undone. The
    // four steps add up to zero, so the outline ends where it started.
    handler.LineTo(width, 0);
    handler.LineTo(0, height);
    handler.LineTo(-width, 0);
    handler.LineTo(0, -height);
    handler.ClosePath();
    handler.EndTag(tag);
}

namespace {

// A recorded position packs x in the low half of a word and y in the high half, both signed. The
// word 0x00000002FFFFFFFF is x = -1, y = 2.
Int32 DecorationLow(UInt64 word) noexcept { return static_cast<Int32>(static_cast<UInt32>(word)); }
Int32 DecorationHigh(UInt64 word) noexcept { return static_cast<Int32>(static_cast<UInt32>(word >> 32)); }
// The subtraction is done in 64 bits, since two far apart 32-bit positions can differ by more than
// an Int32 holds; the result is then clamped.
Int32 DecorationStep(Int32 to, Int32 from) noexcept { return SaturateToInt32(Int64(to) - from); }

}  // namespace

// The recording holds absolute positions while the handler takes steps, so each position is turned
// into its distance from the tracked pen. A move to (100, 50) and a line to (300, 50) become
// MoveTo(100, 50) and LineTo(200, 0), and the closing move is (-300, -50).
void ReplayRecordedContent(const BasicContentBuffer& buffer, iBasicContentHandler& handler) {
    const UInt64* words = buffer.GetData();
    const UInt64 total = buffer.GetWordCount();
    // The pen as the recording's positions see it, and where the subpath
    // being drawn began.
    Int32 x = 0, y = 0, start_x = 0, start_y = 0;
    bool open = false;
    UInt64 at = 0;
    while (at < total) {
        // Each item starts with a header word: its kind in the high half and the number of words
        // that follow in the low half.
        const UInt32 kind = static_cast<UInt32>(words[at] >> 32);
        const UInt64 count = static_cast<UInt32>(words[at]);
        // The loop condition keeps at below total, so this unsigned subtraction cannot wrap. A
        // count equal to the words left is still accepted.
        if (count > total - at - 1) break;
        const UInt64* item = words + at + 1;
        // The index moves past the whole item before the switch, so a break for an unknown or too
        // short item simply goes on to the next one, and surplus words are ignored.
        at += 1 + count;
        switch (kind) {
            case BasicContentBuffer::e_move_to:
                if (count < 1) break;
                handler.MoveTo(DecorationStep(DecorationLow(item[0]), x), DecorationStep(DecorationHigh(item[0]), y));
                x = start_x = DecorationLow(item[0]);
                y = start_y = DecorationHigh(item[0]);
                open = false;
                break;
            case BasicContentBuffer::e_line_to:
                if (count < 1) break;
                handler.LineTo(DecorationStep(DecorationLow(item[0]), x), DecorationStep(DecorationHigh(item[0]), y));
                x = DecorationLow(item[0]);
                y = DecorationHigh(item[0]);
                open = true;
                break;
            case BasicContentBuffer::e_curve_to: {
                if (count < 3) break;
                // All three points are measured from the pen at the start of the curve, not from
                // one another, so x and y must not change until the curve has been sent.
                CurveSegment c;
                c.m_x1 = DecorationStep(DecorationLow(item[0]), x);
                c.m_y1 = DecorationStep(DecorationHigh(item[0]), y);
                c.m_x2 = DecorationStep(DecorationLow(item[1]), x);
                c.m_y2 = DecorationStep(DecorationHigh(item[1]), y);
                c.m_x3 = DecorationStep(DecorationLow(item[2]), x);
                c.m_y3 = DecorationStep(DecorationHigh(item[2]), y);
                handler.CurveTo(c);
                x = DecorationLow(item[2]);
                y = DecorationHigh(item[2]);
                open = true;
                break;
            }
            case BasicContentBuffer::e_close_path:
                // Handlers differ in where a close leaves the pen: the line
                // back to the start makes it the start for all of them.
                if (open && (x != start_x || y != start_y)) {
                    handler.LineTo(DecorationStep(start_x, x), DecorationStep(start_y, y));
                    x = start_x;
                    y = start_y;
                }
                handler.ClosePath();
                // The start point is kept after a close, so lines that follow without a new move
                // belong to a subpath beginning at that same point.
                open = false;
                break;
            case BasicContentBuffer::e_color:
                // Only the low 32 bits of each word are the colour.
                if (count >= 1) handler.SetFillColor(static_cast<UInt32>(item[0]));
                if (count >= 2) handler.SetStrokeColor(static_cast<UInt32>(item[1]));
                break;
            case BasicContentBuffer::e_line_style:
                if (count >= 1) handler.SetLineWidth(static_cast<Int32>(item[0]));
                break;
            default:
                break;
        }
    }
    if (x != 0 || y != 0) handler.MoveTo(DecorationStep(0, x), DecorationStep(0, y));
}

namespace {

// Through points and back, as the margins are kept.
Int32 DecorationThroughPoints(Int32 units) { return RoundHalfEvenSaturated(double(units) * 0.025 * 40.0); }

}  // namespace

// All four margins are converted first, then top and bottom are overwritten for every section kind
// except the footer. A margin of 1440 units passes through 36 points and comes back as 1440.
PaddingX4 SectionMargins(const MutableSection& section) {
    const PaddingX4& m = section.Description().GetMargins();
    PaddingX4 out(DecorationThroughPoints(m.m_left), DecorationThroughPoints(m.m_up),
                  DecorationThroughPoints(m.m_right), DecorationThroughPoints(m.m_down));
    if (section.GetSectionKind() != eFooterSection) {
        out.m_up = section.m_computed_top;
        out.m_down = section.m_computed_bottom;
    }
    return out;
}

void ResetPageCounters(PaginationContext& context) {
    PaginationContextCore& core = context.Core();
    core.m_state_flag = false;
    std::fill(std::begin(core.m_pagination_state.m_counters), std::end(core.m_pagination_state.m_counters), 0u);
    core.m_pagination_state.StartPagePlacements();
    const DocumentSection* section = core.m_current_section;
    // Without a current section there are no note settings to consult, and the clearing above is
    // all that happens.
    if (section == nullptr) return;
    const iFootnoteEndnoteProperties* notes = section->GetFootnoteProperties();
    // The stored value is one below the configured start: a start of 5 stores 4. In any other mode
    // no value is assigned here.
    if (notes != nullptr && notes->GetRestartMode() == 2)
        core.m_pagination_state.m_footnote_counter = notes->GetNumberingStart() - 1;
}

// Current "A" with nothing pending becomes pending "A"; current "A" with pending "B" keeps "B" and
// drops "A". Either way current ends up empty, so a second call in a row changes nothing.
void CarryTextMarks(std::map<Int32, TextMark>& first, std::map<Int32, TextMark>& second) {
    for (auto* marks : {&first, &second}) {
        for (auto& entry : *marks) {
            TextMark& mark = entry.second;
            if (mark.m_pending.empty())
                mark.m_current.swap(mark.m_pending);
            else
                mark.m_current.clear();
        }
    }
}

// The axis is reduced to its lowest bit, which keeps the index within the two-element arrays. Sums
// are made in 64 bits and clamped only when stored.
void ExtendAxisExtent(AxisExtentRecord& record, UInt32 axis, Int32 start, Int32 length) {
    axis &= 1;
    const Int64 s0 = record.m_start[axis];
    const Int64 l0 = record.m_length[axis];
    const Int64 far = std::max(Int64{start} + length, s0 + l0);
    // With a negative length on either side, the start becomes the farther end and the smaller
    // length is kept. A record of 100 with length 0 merged with 80 and length -10 gives start 100,
    // length -10.
    if (length < 0 || l0 < 0) {
        record.m_start[axis] = SaturateToInt32(far);
        record.m_length[axis] = SaturateToInt32(std::min(l0, Int64{length}));
        return;
    }
    // The later start and the farther end are kept, so this is not a plain union: 10 with length
    // 20 merged with 15 and length 30 gives start 15, length 30. Both lengths are at least 0 here,
    // so the end never lies before the start.
    const Int64 from = std::max(Int64{start}, s0);
    record.m_start[axis] = SaturateToInt32(from);
    record.m_length[axis] = SaturateToInt32(far - from);
}

std::vector<iContentNode*> AllContentRoots(SimpleFlowDocument& document, const iCommentManager* comments) {
    std::vector<iContentNode*> roots = PaginationContentRoots(document);
    // A kind is skipped when it has no reference and also when its reference has no target group,
    // so no null enters the list from here.
    for (Int32 kind = 0; kind < 3; ++kind)
        if (const SimpleReference* special = document.GetSpecialFootnoteContent(kind))
            if (special->GetTargetGroup()) roots.push_back(special->GetTargetGroup());
    for (Int32 kind = 0; kind < 3; ++kind)
        if (const SimpleReference* special = document.GetSpecialEndnoteContent(kind))
            if (special->GetTargetGroup()) roots.push_back(special->GetTargetGroup());
    if (comments)
        for (const CommentBase* comment : comments->ListComments())
            if (comment && comment->GetContent()) roots.push_back(comment->GetContent());
    return roots;
}

// A document with no roots to check passes.
bool CheckFlowDocumentRoots(iFlowDocument& document, std::vector<std::string>* problems) {
    for (iContentNode* root : PaginationCheckRoots(document))
        if (!root->CollectPlainRuns(problems)) return false;
    return true;
}

void ValidateFlowDocument(iFlowDocument& document) {
    ElementMessages problems;
    if (CheckFlowDocumentRoots(document, &problems)) return;
    std::string text;
    // The line break goes in front of every problem but the first, so the text neither starts nor
    // ends with an added one.
    for (size_t i = 0; i < problems.size(); ++i) text += (i ? "\n" : "") + problems[i];
    Common::ReportText<BadDocumentException>(KZR_SITE("broken flow doc", ""), text.c_str(), 0);
}

void AppendCollectedText(PaginationContext& context, StringRef text) {
    if (std::string* collected = context.Core().mp_collected_text) collected->append(text.data(), text.size());
}

// The empty values come from the member initializers of the struct, so a reused record ends up the
// same as a new one.
void InitPlacementRecord(PagePlacementRecord& record) { record = PagePlacementRecord{}; }

// The name is copied into the record, so the caller's text need not outlive the call.
void SetAppearanceDefaults(AppearanceDefaults& record, StringRef font_name, double a, double b, double c, double d) {
    record.m_font_name.assign(font_name.data(), font_name.size());
    record.m_values[0] = a;
    record.m_values[1] = b;
    record.m_values[2] = c;
    record.m_values[3] = d;
}

}  // namespace kzr::Layout
