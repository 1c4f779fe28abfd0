#pragma once
// The process-wide font-support settings: where web fonts are looked for.
//   web_font_base: the folder the layout's web-font providers keep their
//     files under (handed to the FreeType library; empty: none).
//   web_fonts_available: a configured web-font source reports itself usable;
//     only then do layouts add a web-font provider of their own.
//   web_font_server: the base URL web-font providers fall back to when none
//     was set. Only "file:" URLs are ever read, so the default server
//     address (an "https:" URL) finds nothing.
// Copies are handed out and stored under one mutex.
#include <string>

#include "Common/UString.h"

namespace kzr::FontSupport {

inline constexpr const char kDefaultWebFontServer[] = "https://webfonts.invalid/webfonts/v2/";

struct FontSupportSettings {
    UString web_font_base;
    bool web_fonts_available = false;
    std::string web_font_server = kDefaultWebFontServer;
};

FontSupportSettings GetFontSupportSettings();
void SetFontSupportSettings(const FontSupportSettings& settings);
// Back to the defaults (tests, terminate).
void ResetFontSupportSettings();

}  // namespace kzr::FontSupport
