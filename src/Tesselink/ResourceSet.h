#pragma once
// The set of resources a page (or a pattern cell) refers to. It is kept in
// the order of the resources' part names, never by address, so that a
// page's relationships come out in the same order in every run: fonts, then
// images, then patterns, and within each by the running number the name
// holds (a shorter name has the smaller number).
#include <set>

namespace kzr::tesselink {

class XPSResource;

struct ResourceNameLess {
    bool operator()(const XPSResource* a, const XPSResource* b) const;
};

using ResourceSet = std::set<XPSResource*, ResourceNameLess>;

}  // namespace kzr::tesselink
