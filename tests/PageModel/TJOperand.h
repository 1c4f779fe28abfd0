#pragma once
// A TJ array as a content operand, for tests that write runs back into a
// page: strings in hex, numbers with four decimals.
#include <cstdint>
#include <cstdio>
#include <string>

#include "PageModel/ZQBridge.h"
#include "SDF/Obj.h"

namespace kzr::PageModel::testing {

inline std::string TJOperand(SDF::Obj* tj) {
    std::string out = "[";
    char buffer[64];
    for (std::uint32_t k = 0; k < zqCosSize(tj); ++k) {
        SDF::Obj* item = zqCosAt(tj, k);
        if (item->IsString()) {
            out += "<";
            for (std::uint32_t b = 0; b < item->Size(); ++b) {
                std::snprintf(buffer, sizeof buffer, "%02X", item->GetBuffer()[b]);
                out += buffer;
            }
            out += ">";
        } else {
            std::snprintf(buffer, sizeof buffer, " %.4f ", item->GetNumber());
            out += buffer;
        }
    }
    return out + "]";
}

}  // namespace kzr::PageModel::testing
