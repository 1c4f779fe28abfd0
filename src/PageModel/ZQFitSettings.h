#pragma once
// A galley's copy-fitting settings, read from its dictionary's keys. Plain
// data, zero-filled before the defaults are set; the global record embeds
// one.

#include <cstdint>

namespace kzr::PageModel {

struct ZQFitSettings {
    std::int32_t shrink;            // "DoShrink"
    std::int32_t shrinkFonts;       // "ShrinkFonts"
    std::int32_t shrinkLeading;     // "ShrinkLeading"
    std::int32_t stretch;           // "DoStretch"
    std::int32_t stretchFonts;      // "StretchFonts"
    std::int32_t stretchLeading;    // "StretchLeading"
    std::int32_t fitting;           // "fitting"
    std::int32_t onlyFitIfOverSet;  // "OnlyFitIfOverSet"
    std::int32_t alignment;         // "Alignment", a character code
    std::int32_t leading;           // "DoLeading"
    std::int32_t fontSize;          // "DoFontSize"
    std::int32_t wordSpace;         // "DoWordSpace"
    std::int32_t charSpace;         // "DoCharSpace"
    std::int32_t paraSpace;         // "DoParaSpace"
    float minParaSpace;             // "MinParaSpace"
    float maxParaSpace;             // "MaxParaSpace"
    float minFontSize;              // "MinFontSize"
    float maxFontSize;              // "MaxFontSize"
    float minLeading;               // "MinLeading"
    float maxLeading;               // "MaxLeading"
    std::int32_t minWordSpace;      // "MinWordSpace"
    std::int32_t maxWordSpace;      // "MaxWordSpace"
    std::int32_t minCharSpace;      // "MinCharSpace"
    std::int32_t maxCharSpace;      // "MaxCharSpace"
};

}  // namespace kzr::PageModel
