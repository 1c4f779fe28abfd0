#include "Layout/Paginate/LinePlacement.h"

#include <limits>

namespace kzr::Layout {

std::string LineNumberText(std::string_view format, std::string_view number) {
    const size_t at = format.find(kLineNumberPlaceholder);
    std::string text;
    if (at == std::string_view::npos) {
        // Short formats: the tail starts past their end, so there is none.
        text.assign(number);
        if (format.size() > kLineNumberPlaceholder.size()) text.append(format.substr(kLineNumberPlaceholder.size()));
        return text;
    }
    text.reserve(format.size() + number.size());
    text.append(format.substr(0, at));
    text.append(number);
    text.append(format.substr(at + kLineNumberPlaceholder.size()));
    return text;
}

bool LineNumberDue(Int64 counter, Int64 start, Int64 count_by, Int64* shown) {
    // Both come from the document: keep the sum in range.
    Int64 n;
    if (__builtin_add_overflow(counter, start, &n)) n = start < 0 ? std::numeric_limits<Int64>::min()
                                                                  : std::numeric_limits<Int64>::max();
    if (shown) *shown = n;
    if (count_by < 1) return true;
    return n % count_by == 0;
}

}  // namespace kzr::Layout
