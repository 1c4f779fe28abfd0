/*
 * Turns a PDF's bookmarks, link annotations and document information into the records an XPS
 * package is written from. Bookmarks and annotations meet in ResolveLinkTarget, which sorts an
 * action into a URI, a GoTo or a page-setting script; for a GoTo, DestinationPoint adds the spot
 * on the page. BuildOutline seeds the outline walk, which hands the last entry along so that a
 * bookmark without a target can borrow it. Dates go from raw string bytes through ParseDocInfoDate
 * into a PDFDate and out through W3CDateText. No state is kept between calls.
 */
#include "Tesselink/DocumentOutline.h"

#include <cctype>
#include <cstdio>
#include <set>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/UString.h"
#include "PDF/Action.h"
#include "PDF/Annots/Link.h"
#include "PDF/Bookmark.h"
#include "PDF/Destination.h"
#include "PDF/NavSupport.h"
#include "PDF/Page.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "XPS/Brushes.h"
#include "XPS/Color.h"
#include "XPS/CoreProperties.h"
#include "XPS/FixedPage.h"
#include "XPS/Path.h"
#include "XPS/URI.h"

namespace kzr::tesselink {

namespace {

// Serves twice: as the target of a link to a page and, in ConvertLinkAnnotation, as the text that
// tells such a link from an outside URI.
constexpr char kSequencePart[] = "/FixedDocumentSequence.fdseq";
// Relative to the structure part: the fixed document, whose pages are P1, P2, ...
constexpr char kFixedDocumentFromStructure[] = "../FixedDocument_1.fdoc";

// Damaged input becomes "no value"; running out of memory does not.
void AbsorbUnlessResource(const Common::Exception& e) {
    // The bare throw passes on the exception being handled, so this may be called only while a
    // catch block is running; elsewhere it would end the program.
    if (Common::IsResourceFailure(e)) throw;
}

// The entry as text when it is a string; empty otherwise.
std::string TextEntry(SDF::Obj* dict, const char* key) {
    if (!dict || !dict->IsDict()) return std::string();
    SDF::Obj* value = dict->FindObj(SDF::Name(key));
    if (!value || !value->IsString()) return std::string();
    UString text;
    value->GetAsPDFText(text);
    return text.ConvertToUtf8();
}

// The number of the page in the fixed-document sequence: the map's entry,
// 0 for a page the map does not convert or does not reach.
UInt32 MappedPage(const PageNumberMap& map, int pdf_page) {
    // With a map of {0, 1, 0, 2}, PDF page 3 gives 2, page 2 gives 0 as not converted, and page 4
    // gives 0 because the size is 4.
    if (pdf_page < 1 || std::size_t(pdf_page) >= map.size()) return 0;
    const Int32 n = map[std::size_t(pdf_page)];
    return n > 0 ? UInt32(n) : 0;
}

// "this.pageNum = d" with optional blanks, then the end or ";": the page
// d + 1. Anything else sets no page.
bool ScriptPage(const std::string& script, UInt32& page) {
    // Traced on "this.pageNum = 4;": i passes the prefix, a blank, the equals sign and another
    // blank, digits becomes 4, the semicolon ends the match and page is set to 5. page is written
    // only on success.
    std::size_t i = 0;
    const auto blanks = [&] {
        while (i < script.size() && std::isspace(static_cast<unsigned char>(script[i]))) ++i;
    };
    blanks();
    static const char kPrefix[] = "this.pageNum";
    if (script.compare(i, sizeof kPrefix - 1, kPrefix) != 0) return false;
    i += sizeof kPrefix - 1;
    blanks();
    if (i >= script.size() || script[i] != '=') return false;
    ++i;
    blanks();
    UInt64 digits = 0;
    std::size_t count = 0;
    while (i < script.size() && std::isdigit(static_cast<unsigned char>(script[i]))) {
        digits = digits * 10 + UInt64(script[i] - '0');
        ++i;
        // A number no page can have (also keeps the sum from overflowing).
        if (digits >= UInt64(INT32_MAX)) return false;
        ++count;
    }
    // Without this test "this.pageNum =" with no number would pass as page 1.
    if (count == 0) return false;
    blanks();
    if (i < script.size() && script[i] != ';') return false;
    page = UInt32(digits + 1);
    return true;
}

// Links into the package name the target page by the fixed document's
// link-target name for it: readers resolve names, not page numbers.
std::string PageTargetName(UInt32 page) { return "P" + std::to_string(page); }

// A GoTo whose page the map gives as 0 still counts as resolved: area and page are set and true is
// returned, while target and name stay as the caller passed them. Without a map the PDF page
// number is used unchanged.
bool ResolveGoTo(SDF::Obj* action, xps::URI& target, std::string& name, UInt32& page, double (&area)[4],
                 const PageNumberMap* page_map) {
    // Named destinations are resolved: most generated documents name every
    // destination they link to.
    SDF::Obj* dest_obj = PDF::GetResolvedActionDest(action);
    const PDF::Destination dest(dest_obj);
    if (!dest.IsValid() || !PDF::Page::IsValid(dest.GetPage())) return false;
    const int pdf_page = dest.GetPageNumber();
    if (pdf_page < 1) return false;
    double x = 0, y = 0;
    DestinationPoint(dest, kXPSUnitsPerPoint, x, y);
    area[0] = area[2] = x;
    area[1] = area[3] = y;
    const UInt32 n = page_map ? MappedPage(*page_map, pdf_page) : UInt32(pdf_page);
    page = n;
    if (n != 0) {
        target = xps::URI(kSequencePart);
        name = PageTargetName(n);
    }
    return true;
}

}  // namespace

// Maps the destination's own coordinates through the page's rotation and crop box at the scale. A
// coordinate that the destination leaves out, or gives as something other than a number, comes out
// as 0. At a scale of 96 / 72, a distance of 72 points becomes 96 units.
void DestinationPoint(const PDF::Destination& dest, double scale, double& x, double& y) {
    x = 0;
    y = 0;
    try {
        const PDF::Page page(dest.GetPage());
        PDF::Rect box = page.GetCropBox();
        box.Normalize();
        const Common::Matrix2D m =
            Common::Matrix2D(scale, 0, 0, scale, 0, 0) * PDF::Page::GetRotationMatrix(page.GetRotation(), true, box, 0);
        // Start from the page-space point that lands on (0, 0). On a page turned by 90 degrees
        // each output coordinate depends on the other input, so a missing entry has to hold the
        // corner's value rather than a plain 0.
        double px = 0, py = 0;
        m.Inverse().Mult(px, py);
        bool has_x = false, has_y = false;
        SDF::Obj* explicit_dest = dest.GetExplicitDestObj();
        const auto entry = [&](UInt32 index, double& out, bool& given) {
            SDF::Obj* value = explicit_dest ? explicit_dest->GetAt(index) : nullptr;
            if (value && value->IsNumber()) {
                out = value->GetNumber();
                given = true;
            }
        };
        // Entries 0 and 1 of an explicit destination are the page and the fit type, so the
        // parameters begin at 2. FitR lists left, bottom, right, top, hence 2 and 5 for the
        // top-left corner; FitH has only a top and FitV only a left.
        switch (dest.GetFitType()) {
            case PDF::Destination::e_XYZ:
                entry(2, px, has_x);
                entry(3, py, has_y);
                break;
            case PDF::Destination::e_FitH:
            case PDF::Destination::e_FitBH:
                entry(2, py, has_y);
                break;
            case PDF::Destination::e_FitV:
            case PDF::Destination::e_FitBV:
                entry(2, px, has_x);
                break;
            case PDF::Destination::e_FitR:
                entry(2, px, has_x);
                entry(5, py, has_y);
                break;
            default:
                break;
        }
        m.Mult(px, py);
        x = has_x ? px : 0;
        y = has_y ? py : 0;
    } catch (const Common::Exception& e) {
        AbsorbUnlessResource(e);
        x = 0;
        y = 0;
    }
}

bool ResolveLinkTarget(const PDF::Action& action, xps::URI& target, std::string& name, UInt32& page,
                       double (&area)[4], const PageNumberMap* page_map) {
    SDF::Obj* obj = action.GetSDFObj();
    try {
        // Checked before the type is asked for: a bookmark without an action arrives here with a
        // null object.
        if (!obj || obj->IsNull() || (obj->IsIndirect() && obj->IsFree())) return false;
        switch (action.GetType()) {
            case PDF::Action::e_URI: {
                // Copied as text: the attribute writer escapes it, nothing opens it.
                SDF::Obj* uri = obj->IsDict() ? obj->FindObj(SDF::Name("URI")) : nullptr;
                if (!uri || !uri->IsString()) return false;
                target = xps::URI(TextEntry(obj, "URI"));
                return true;
            }
            case PDF::Action::e_GoTo:
                return ResolveGoTo(obj, target, name, page, area, page_map);
            case PDF::Action::e_JavaScript: {
                SDF::Obj* js = obj->IsDict() ? obj->FindObj(SDF::Name("JS")) : nullptr;
                if (!js || !js->IsString()) return false;
                UInt32 script_page = 0;
                if (!ScriptPage(TextEntry(obj, "JS"), script_page)) return false;
                target = xps::URI(kSequencePart);
                page = script_page;
                name = PageTargetName(static_cast<UInt32>(script_page));
                return true;
            }
            default:
                return false;
        }
    } catch (const Common::Exception& e) {
        AbsorbUnlessResource(e);
        return false;
    }
}

bool BuildOutline(xps::DocumentStructureData& record, SDF::SDFDoc& doc, const PageNumberMap* page_map,
                  const xps::XPSContext& context) {
    const PDF::Bookmark first = PDF::Bookmark::GetFirst(doc);
    if (!first.IsValid()) return false;
    // Stands in for the entry before the first one and is not appended itself. If the first
    // bookmark has no target, its entry copies these values and leads to P1 of the fixed document.
    xps::OutlineEntryData start;
    start.level = 1;
    start.target = xps::URI(kFixedDocumentFromStructure);
    start.name = "P1";
    start.page = 1;
    AddOutlineEntries(first, record.entries, start, 1, page_map, context);
    return true;
}

void AddOutlineEntries(const PDF::Bookmark& first, std::vector<xps::OutlineEntryData>& entries,
                       xps::OutlineEntryData& previous, UInt32 level, const PageNumberMap* page_map,
                       const xps::XPSContext&) {
    // Depth first in document order with an explicit stack: the entry before
    // a bookmark's is its previous sibling's last descendant, exactly the
    // entry appended last. The bookmark operations honour the document's
    // loop cuts; the set also ends a walk over a tree changed since.
    struct Pending {
        PDF::Bookmark item;
        UInt32 level;
    };
    std::vector<Pending> pending{{first, level}};
    std::set<const SDF::Obj*> seen;
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        if (!p.item.IsValid() || !p.item.GetSDFObj()->IsDict()) continue;
        // An object met a second time is dropped without following its siblings or children, so a
        // chain A, B, A yields two entries and stops.
        if (!seen.insert(PDF::ObjIdentity(p.item.GetSDFObj())).second) continue;

        xps::OutlineEntryData entry;
        SDF::Obj* action = nullptr;
        std::string title;
        try {
            // The action is read first, so a title that fails leaves the target usable, while a
            // failing action also leaves the title empty.
            action = p.item.GetAction();
            title = p.item.GetTitle().ConvertToUtf8();
        } catch (const Common::Exception& e) {
            // A damaged item keeps its place in the outline.
            AbsorbUnlessResource(e);
        }
        if (!ResolveLinkTarget(PDF::Action(action), entry.target, entry.name, entry.page, entry.area, page_map)) {
            // Replaces the whole entry, including anything a failed resolve had written, and
            // brings the previous level and title along; that is why level and description are set
            // after it.
            entry = previous;
        }
        entry.level = p.level;
        entry.description = std::move(title);
        entries.push_back(entry);
        previous = entries.back();

        // The sibling goes on first so that the child, pushed last, is popped next. For A with
        // child A1 and sibling B, popping A pushes B and then A1, and the entries come out as A,
        // A1, B.
        if (PDF::Bookmark next = p.item.GetNext(); next.IsValid()) pending.push_back({next, p.level});
        // Depth is counted from the starting level: with level 1, an item at level
        // kMaxOutlineDepth is still entered but its children are not.
        if (p.level - level + 1 < PDF::kMaxOutlineDepth && p.item.HasChildren()) {
            pending.push_back({p.item.GetFirstChild(), p.level + 1});
        }
    }
}

bool ConvertLinkAnnotation(SDF::Obj* annot, const xps::Rect& rect, const PageNumberMap* page_map,
                           xps::ElementFactory& factory, xps::Path& path, bool* into_package) {
    xps::URI target;
    std::string name;
    UInt32 page = 0;
    double area[4] = {0, 0, 0, 0};
    PDF::Action action;
    try {
        action = PDF::Annots::Link(annot).GetAction();
    } catch (const Common::Exception& e) {
        AbsorbUnlessResource(e);
        return false;
    }
    // Resolved before path is touched. into_package is likewise written only once there is a
    // target, so after a false result it holds whatever the caller put there.
    if (!ResolveLinkTarget(action, target, name, page, area, page_map)) return false;
    if (into_package) *into_package = target.GetText() == kSequencePart;
    path.SetFill(std::make_unique<xps::SolidColorBrush>(xps::Color(xps::Color::e_srgb, 0, 0, 0, 0)));
    factory.SetRectangle(rect, true);
    path.SetPathData(&factory.GetPathDataBuilder());
    path.SetNavigateUri(target.GetText());
    path.SetNavigateFragment(name);
    return true;
}

// Reads left to right with p as the cursor. "D:20240315+05'30'" gives 2024, 3 and 15, leaves the
// field loop at the plus sign and then takes 5 hours and 30 minutes. date is reset on entry and
// may hold the fields read so far when false is returned; text after the zone minutes is ignored.
bool ParseDocInfoDate(const UInt8* bytes, UInt32 size, PDFDate& date) {
    date = PDFDate(PDFDate::NoTime{});
    if (!bytes) return false;
    const UInt8* p = bytes;
    const UInt8* const end = bytes + size;
    if (end - p >= 2 && p[0] == 'D' && p[1] == ':') p += 2;
    const auto digits = [&](int count, int& value) {
        if (end - p < count) return false;
        value = 0;
        for (int i = 0; i < count; ++i) {
            if (p[i] < '0' || p[i] > '9') return false;
            value = value * 10 + (p[i] - '0');
        }
        p += count;
        return true;
    };
    int year = 0;
    if (!digits(4, year)) return false;
    date.m_year = UInt16(year);
    // Month to second: each present field two digits within its range.
    struct Field {
        UInt8 PDFDate::*member;
        int low, high;
    };
    static const Field kFields[] = {{&PDFDate::m_month, 1, 12}, {&PDFDate::m_day, 1, 31}, {&PDFDate::m_hour, 0, 23},
                                    {&PDFDate::m_minute, 0, 59}, {&PDFDate::m_second, 0, 59}};
    for (const Field& field : kFields) {
        // The zone may follow the year or any later field, so "2024Z" is a date; fields that are
        // not reached keep what NoTime gave them.
        if (p == end || *p == 'Z' || *p == 'z' || *p == '+' || *p == '-') break;
        int value = 0;
        if (!digits(2, value) || value < field.low || value > field.high) return false;
        date.*field.member = UInt8(value);
    }
    if (p == end) return true;
    const UInt8 relation = *p++;
    if (relation == 'Z' || relation == 'z') {
        date.m_ut = 'Z';
        return true;  // a zone after Z says nothing more
    }
    if (relation != '+' && relation != '-') return false;
    date.m_ut = char(relation);
    int hours = 0, minutes = 0;
    if (p == end) return true;
    if (!digits(2, hours) || hours > 23) return false;
    // The apostrophe is optional: +05'30, +0530 and +05 all pass.
    if (p != end && *p == '\'') ++p;
    if (p != end) {
        if (!digits(2, minutes) || minutes > 59) return false;
    }
    date.m_ut_hour = UInt8(hours);
    date.m_ut_minutes = UInt8(minutes);
    return true;
}

std::string W3CDateText(const PDFDate& date) {
    char text[40];
    // The remainders cap the width of each field, so this part is exactly 19 characters and n
    // tells the zone where to start.
    int n = std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u", unsigned(date.m_year) % 10000,
                          unsigned(date.m_month) % 100, unsigned(date.m_day) % 100, unsigned(date.m_hour) % 100,
                          unsigned(date.m_minute) % 100, unsigned(date.m_second) % 100);
    // A zone of +00:00 is universal time; no zone is written as universal too.
    const NormalizedDate zone = NormalizeParsedDate(date);
    if (zone.ut_sign != 0) {
        std::snprintf(text + n, sizeof text - std::size_t(n), "%c%02d:%02d", zone.ut_sign > 0 ? '+' : '-',
                      zone.ut_hour, zone.ut_minutes);
    } else {
        std::snprintf(text + n, sizeof text - std::size_t(n), "Z");
    }
    return text;
}

void FillCoreProperties(xps::CoreProperties& record, SDF::SDFDoc& doc) {
    SDF::Obj* trailer = doc.GetTrailer();
    SDF::Obj* info = trailer ? trailer->FindObj(SDF::Name("Info")) : nullptr;
    if (info && !info->IsDict()) info = nullptr;
    // The Author entry feeds the creator property; the Creator entry of the PDF, which names the
    // producing application, is not read.
    record.SetCreator(TextEntry(info, "Author"));
    record.SetKeywords(TextEntry(info, "Keywords"));
    record.SetSubject(TextEntry(info, "Subject"));
    record.SetTitle(TextEntry(info, "Title"));
    const auto date_text = [&](const char* key) {
        SDF::Obj* value = info ? info->FindObj(SDF::Name(key)) : nullptr;
        if (!value || !value->IsString()) return std::string();
        PDFDate date{PDFDate::NoTime{}};
        if (!ParseDocInfoDate(value->GetBuffer(), value->Size(), date)) return std::string();
        return W3CDateText(date);
    };
    record.SetCreated(date_text("CreationDate"));
    record.SetModified(date_text("ModDate"));
}

}  // namespace kzr::tesselink
