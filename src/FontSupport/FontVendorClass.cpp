/*
 * Classifies a font by its vendor, first by looking up the vendor id and then, if that finds
 * nothing, by searching the notice text. Both GetFontVendorClass overloads keep this order and end
 * in the same two helpers. The id table and the expression are shared statics that are only read
 * after they are built.
 */
#include "FontSupport/FontVendorClass.h"

#include <string>
#include <unordered_map>

#include "Common/StdRegex.h"
#include "FontSupport/FreeTypeFace.h"

namespace kzr::FT {

namespace {

const std::unordered_map<std::string, FontVendorClass>& VendorTable() {
    static const std::unordered_map<std::string, FontVendorClass> table = {
        {"MS", kVendorClassMS},     {"GOOG", kVendorClassGOOG},       {"MONO", kVendorClassMONO},
        {"LINO", kVendorClassLINO}, {"SINO", kVendorClassSinoType},
    };
    return table;
}

// One group per word, in the order of the classes below.
const std::regex& NoticeExpression() {
    static const std::regex expression("(GreatWall)|(ZhongYi)|(SinoType)|(Founder)",
                                       std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
    return expression;
}

// Entry n - 1 belongs to group n of the expression, so the two must change together: "ZhongYi" is
// group 2 and reads entry 1.
constexpr FontVendorClass kNoticeClasses[] = {kVendorClassGreatWall, kVendorClassZhongYi, kVendorClassSinoType,
                                              kVendorClassFounder};

}  // namespace

FontVendorClass FontVendorClassOfID(StringRef id) {
    const auto& table = VendorTable();
    const auto it = table.find(id.ToString());
    return it == table.end() ? kVendorClassNone : it->second;
}

FontVendorClass FontVendorClassOfNotice(StringRef notice) {
    if (notice.empty()) return kVendorClassNone;
    std::cmatch match;
    // The words are plain letters: the search is a scan without backtracking
    // into the text, whatever its length.
    if (!std::regex_search(notice.begin(), notice.end(), match, NoticeExpression())) return kVendorClassNone;
    // Group 0 is the whole match, so the scan starts at 1.
    for (std::size_t group = 1; group < match.size(); ++group) {
        if (match[group].matched) return kNoticeClasses[group - 1];
    }
    return kVendorClassNone;
}

FontVendorClass GetFontVendorClass(StringRef vendor_id, StringRef notice) {
    // The table holds unpadded ids, so "MS" followed by two spaces must lose them to be found.
    const FontVendorClass by_id = FontVendorClassOfID(vendor_id.TrimRight(" "));
    if (by_id != kVendorClassNone) return by_id;
    return FontVendorClassOfNotice(notice);
}

FontVendorClass GetFontVendorClass(const FreeTypeFace& face) {
    // This string owns the bytes that the StringRef below views.
    const std::string id = face.GetVendorID();
    const FontVendorClass by_id = FontVendorClassOfID(StringRef(id).TrimRight(" "));
    if (by_id != kVendorClassNone) return by_id;
    // The notice is read only when the id says nothing.
    return FontVendorClassOfNotice(face.GetNoticeString());
}

}  // namespace kzr::FT
