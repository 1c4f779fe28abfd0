#pragma once
// Line-level services of the line builder that need no placed boxes: the
// text of a line number and whether a line gets one.
#include <string>
#include <string_view>

#include "Common/Types.h"

namespace kzr::Layout {

inline constexpr std::string_view kLineNumberPlaceholder = "{{#}}";

// The format with its placeholder replaced by `number`. A format without the
// placeholder gives the number followed by the format past the placeholder's
// length (nothing when the format is shorter).
std::string LineNumberText(std::string_view format, std::string_view number);

// Whether the counted line gets a number, with the number shown in *shown.
// A count-by below 1 numbers every line.
bool LineNumberDue(Int64 counter, Int64 start, Int64 count_by, Int64* shown);

}  // namespace kzr::Layout
