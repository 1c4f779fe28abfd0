#pragma once
// The comments of one page as XFDF, for the PDF output to merge into the
// page: one annotation per comment record over the areas the layout marked
// for it (a highlight, or a note for a reply and for a presenter's comment),
// then a hidden state reply for a resolved comment and one per reaction.
//
// Records are JSON the paginator wrote but the output read back: every
// value is untrusted. Text is escaped (bad UTF-8 becomes U+FFFD), rich text
// goes in as markup only when it stands alone as one well-formed element,
// and a record that cannot be written is left out on its own: the page's
// other comments are still exported.
#include <map>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "Common/WorkerVar.h"

namespace kzr::Filters {
class FilterWriter;
}  // namespace kzr::Filters

namespace kzr::Layout {

// One marked area of a comment in layout units (1/40 point), in the page's
// own orientation (the output turns the layout's areas before handing them).
struct CommentArea {
    Int32 x = 0;
    Int32 y = 0;
    Int32 width = 0;
    Int32 height = 0;
};

using CommentAreasById = std::map<Int32, std::vector<CommentArea>>;
using CommentRecordsById = std::map<Int32, std::vector<WorkerVar>>;

// The working record of one page's export.
class CommentXfdfExporter {
public:
    // page_number counts from 1; names and "page" use the index from 0.
    explicit CommentXfdfExporter(UInt32 page_number);

    // The records of one identifier over its areas (nothing when either list
    // is empty). Answers how many records were written; the others were
    // left out (GetSkippedCount).
    UInt32 AddComment(const std::vector<CommentArea>& areas, const std::vector<WorkerVar>& records);

    // The XML declaration, "xfdf" and "annots" around what was added.
    // Answers the number of bytes written.
    UInt64 Write(Filters::FilterWriter& out) const;

    UInt32 GetSkippedCount() const noexcept { return m_skipped; }

    // "comment-" id "-page-" page index.
    std::string BaseName(Int32 id) const;

private:
    UInt32 m_page_index;
    UInt32 m_name_counter = 0;
    UInt32 m_skipped = 0;
    std::string m_annots;  // the annotation elements, complete
};

// Every identifier of `areas`, ascending, that has records. Answers the
// number of bytes written.
UInt64 ExportPageComments(const CommentAreasById& areas, const CommentRecordsById& records, UInt32 page_number,
                          Filters::FilterWriter& out);

// "D" and the formatter's ":YYYYMMDDHHmmSS-07'00'" of a day count (the
// records' "date"). The formatter's errors (a year out of its range is a
// standard exception, not ours) pass through.
std::string FormatCommentDate(const std::string& days);

// The merged areas (overlapping ones with positive sizes united, in order)
// as the "%g" texts of the bounding rectangle "x1,y1,x2,y2" and of the
// quadrilaterals (eight numbers per merged area).
struct CommentGeometry {
    std::string rect;
    std::string coords;
};
CommentGeometry MergeCommentAreas(const std::vector<CommentArea>& areas);

}  // namespace kzr::Layout
