/*
 * Reads annotation values out of SDF objects and plain geometry without changing the objects,
 * handing results back by value or through a reference parameter. The readers differ in how they
 * meet bad input: the colour reader lets the array's own failure through, while the font and
 * number readers test the type first and fall back. The filter function is apart from these,
 * moving ownership into a holder that outlives the call.
 */
#include "SDF/AnnotDataHelpers.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "Common/UString.h"
#include "Common/XMLUtils.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

Rect UnrotatedRectFromBBox(const Rect& bbox, double angle, double aspect) {
    const double width = std::fabs(bbox.x2 - bbox.x1);
    const double height = std::fabs(bbox.y2 - bbox.y1);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    // Inverts W = w*c + a*w*s and H = w*s + a*w*c.
    const double w = (c * width - s * height) / (c * c - s * s);
    const double h = aspect * w;
    // Half the size difference goes on each side, which keeps the centre. A box (0, 0, 50, 100) at
    // 90 degrees with aspect 0.5 gives w = 100 and h = 50, so the corners are (-25, 25) and (75,
    // 75), still centred on (25, 50).
    const double x1 = (width - w) / 2.0 + bbox.x1;
    const double y1 = (height - h) / 2.0 + bbox.y1;
    Rect out(x1, y1, x1 + w, y1 + h);
    out.Normalize();
    return out;
}

Common::ColorComponents& ColorPtFromArray(Common::ColorComponents& out, Obj& array) {
    // All three are gathered before out is written, so an item that fails leaves out as it was.
    double v[3];
    for (UInt32 i = 0; i < 3; ++i) {
        const double n = array.GetAt(i)->GetNumber();
        v[i] = n < 0.0 ? 0.0 : (n > 1.0 ? 1.0 : n);
    }
    out.Set4(v[0], v[1], v[2], 0.0);
    return out;
}

std::string FontFromDA(const Obj* da, double& size) {
    if (da == nullptr || !da->IsString()) return std::string();
    UString text;
    da->GetAsPDFText(text);
    // The offsets below index the escaped text, and the returned name is cut from it in escaped
    // form.
    const std::string escaped = XMLEscape(text);
    const std::size_t slash = escaped.find('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;

    std::vector<std::pair<std::size_t, std::size_t>> tokens;  // start, length
    std::size_t start = 0;
    while (true) {
        const std::size_t space = escaped.find(' ', start);
        const std::size_t end = space == std::string::npos ? escaped.size() : space;
        tokens.emplace_back(start, end - start);
        if (space == std::string::npos) break;
        start = space + 1;
    }
    // Starts at 1 because the operator needs a token before it for the size. In "/Helv 12 Tf" the
    // size starts at 6 and the name at 1, so 4 characters, "Helv", are returned.
    for (std::size_t t = 1; t < tokens.size(); ++t) {
        if (escaped.compare(tokens[t].first, tokens[t].second, "Tf") != 0) continue;
        const auto [size_start, size_length] = tokens[t - 1];
        double value = 0.0;
        const char* first = escaped.data() + size_start;
        const char* last = first + size_length;
        // from_chars accepts no leading plus sign.
        if (first != last && *first == '+') ++first;
        // A text that does not start with a number reads as 0, as atof has
        // it; so do "inf" and "nan", which no font size can use.
        if (std::from_chars(first, last, value).ec != std::errc() || !std::isfinite(value)) value = 0.0;
        // Set before the name is checked: "12 Tf" gives size 12 with an empty name.
        size = value;
        // The name ends before the character that precedes the size.
        if (size_start == 0 || size_start - 1 <= name_start) return std::string();
        return escaped.substr(name_start, size_start - 1 - name_start);
    }
    return std::string();
}

double NumberAt(Obj* obj, UInt32 index, double fallback) {
    if (obj == nullptr || !obj->IsArray() || obj->Size() <= index) return fallback;
    Obj* item = obj->GetAt(index);
    if (item == nullptr || item->IsNull()) return fallback;
    return item->GetNumber();
}

bool DictHasKeyPredicate::operator()(const std::string& key) const { return m_dict.FindObj(Name(key)) != nullptr; }

void SetOwnedFilter(OwnedFilterHolder& holder, Filters::FilterPtr filter) {
    if (holder.m_set && filter && filter.get() == holder.m_filter.get()) {
        // Already ours: giving it up here keeps it from being freed twice.
        (void)filter.release();
        return;
    }
    // A null filter counts as set too.
    holder.m_filter = std::move(filter);
    holder.m_set = true;
}

}  // namespace kzr::SDF
