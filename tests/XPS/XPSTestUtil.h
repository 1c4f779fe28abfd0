/*
 * Lets an element or resource write itself through WriteMarkup and returns the text, either its
 * full markup or the reference to it.
 */
#pragma once
// Markup of one element or resource, as a string.
#include <string>

#include "XPS/XPSContext.h"
#include "XpsRenderCheck.h"

namespace kzr::xps::testing {

template <class T>
std::string Written(const T& item, XPSContext& context) {
    return WriteMarkup([&](Filters::FilterWriter& out) { item.Write(context, out); });
}

// Makes a new context for each call, so no state carries over between items.
template <class T>
std::string Written(const T& item) {
    XPSContext context;
    return Written(item, context);
}

template <class T>
std::string Reference(const T& item) {
    XPSContext context;
    return WriteMarkup([&](Filters::FilterWriter& out) { item.WriteReference(context, out); });
}

}  // namespace kzr::xps::testing
