#pragma once
// The records the flow output handler keeps for links, anchors and
// page-count fields until it can write them: a link waits for the end of
// its page (and, when it points at an anchor not met yet, for that
// anchor); anchors become the outline at the end of the document; a
// page-count field is a form whose text is rewritten once the number of
// pages is known, so that every page placing it shows the final count.
#include <string>

#include "Common/Types.h"
#include "FontSupport/FontRequest.h"
#include "PDF/Font/Font.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

// One glyph run drawn while a link was open; the rectangle in points.
struct FlowLinkRecord {
    std::string target;
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double descent = 0.0;
    // The anchor id of an "@n" target, else 0 (a URI).
    Int32 target_id = 0;
    // The page the link was opened on.
    UInt32 page = 0;
    // The "Link" tag element open when the link opened (compared, never
    // read), until its page's structure is written; then the structure
    // element written for it, which the annotation joins.
    const void* owner = nullptr;
    SDF::Obj* struct_element = nullptr;
};

// Where an anchor tag was met; the position in points.
struct FlowAnchor {
    Int32 page = 0;
    Int32 level = 0;
    std::string title;
    double x = 0.0;
    double y = 0.0;
    bool not_heading = false;
};

struct PageCountField {
    SDF::Obj* form = nullptr;
    Font font;
    FontRequest request;
    bool font_pending = true;
    double font_size = 0.0;
    std::string text;
    Int32 offset = 0;
};

}  // namespace kzr::PDF
