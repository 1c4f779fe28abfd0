#pragma once
// What a package takes from the PDF document rather than from page content:
// the outline of the document structure (from the bookmarks), the targets
// of hyperlinks (from the actions of bookmarks and links) and the core
// properties (from the document information).
//
// Everything read here is untrusted and only read: a URI is copied as text
// (the markup writers escape it), never opened; a script is matched against
// one fixed pattern, never run. The outline walk visits each bookmark once
// and ends however its links loop (the bounded bookmark operations of
// PDF/Bookmark.h). Link targets absorb every failure of the document and
// answer "no target"; only resource failures (memory) pass.
#include <string>
#include <vector>

#include "Common/PDFDate.h"
#include "Common/Types.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {
class Action;
class Bookmark;
class Destination;
}  // namespace kzr::PDF

namespace kzr::xps {
class CoreProperties;
class ElementFactory;
class Path;
class URI;
class XPSContext;
struct DocumentStructureData;
struct OutlineEntryData;
struct Rect;
}  // namespace kzr::xps

namespace kzr::tesselink {

// page_map[i]: fixed-page number of PDF page i (entry 0 unused), 0 when not
// converted; may be null. Pages past its end count as not converted.
using PageNumberMap = std::vector<Int32>;

// PDF units to XPS units (96 / 72).
inline constexpr double kXPSUnitsPerPoint = 96.0 / 72.0;

// The point a destination shows (the top-left corner of its view), in XPS
// units of the destination page at the scale; (0, 0) when it cannot be read.
void DestinationPoint(const PDF::Destination& dest, double scale, double& x, double& y);

// True when the action gives a target (URI, GoTo with a page, or a script
// that only sets the page number). Fields the action does not give stay.
bool ResolveLinkTarget(const PDF::Action& action, xps::URI& target, std::string& name, UInt32& page,
                       double (&area)[4], const PageNumberMap* page_map);

// False when the document has no valid first bookmark (nothing is added).
bool BuildOutline(xps::DocumentStructureData& record, SDF::SDFDoc& doc, const PageNumberMap* page_map,
                  const xps::XPSContext& context);
// Appends the entries of `first` and its following siblings, each followed
// by its descendants, at `level` (children one deeper). An entry whose
// bookmark gives no target copies the entry before it (`previous`, which is
// the last entry appended when this returns). Each bookmark is entered once.
void AddOutlineEntries(const PDF::Bookmark& first, std::vector<xps::OutlineEntryData>& entries,
                       xps::OutlineEntryData& previous, UInt32 level, const PageNumberMap* page_map,
                       const xps::XPSContext& context);

// The clickable area of a link annotation, for the caller to emit: fills
// `path` with a transparent fill, the rectangle (page coordinates) as its
// data with the nonzero rule (built on the factory's path-data builder) and
// the target as its NavigateUri. False, with `path` untouched, when the
// link gives no target. into_package (may be null) tells whether the target
// is a page of the package, named by its link target.
bool ConvertLinkAnnotation(SDF::Obj* annot, const xps::Rect& rect, const PageNumberMap* page_map,
                           xps::ElementFactory& factory, xps::Path& path, bool* into_package = nullptr);

// Author, Keywords, Subject and Title of the document information as text,
// CreationDate and ModDate as W3CDTF dates; empty for what is missing, not
// a string, or not a date. Exceptions are left to the caller.
void FillCoreProperties(xps::CoreProperties& record, SDF::SDFDoc& doc);

// Reads the bytes of a PDF date string ("D:YYYYMMDDHHmmSSOHH'mm'", from the
// year on every field optional) into `date`. False when they are no date:
// no four-digit year, a field that is not two digits, a value out of its
// range, or a zone that is not +, -, or Z.
bool ParseDocInfoDate(const UInt8* bytes, UInt32 size, PDFDate& date);
// "YYYY-MM-DDThh:mm:ss" and the zone ("Z", or "+hh:mm" / "-hh:mm"); the
// seconds are always written.
std::string W3CDateText(const PDFDate& date);

}  // namespace kzr::tesselink
