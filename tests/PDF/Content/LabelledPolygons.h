#pragma once
// Content of three nested polygons built as one path, each vertex labelled
// as it is added by a text object inside q/Q, and the path closed and
// painted at the end: the way one PDF library writes labelled figures.
#include <string>
#include <utility>
#include <vector>

namespace kzr::PDF::testing {

// font is the labels' font resource, paint the painting operator (B*, B, f).
inline std::string LabelledPolygons(const std::string& font, const std::string& paint) {
    const std::vector<std::vector<std::pair<int, int>>> polygons = {
        {{60, 20}, {240, 20}, {280, 100}, {240, 180}, {60, 180}, {20, 100}},
        {{90, 50}, {210, 50}, {240, 100}, {210, 150}, {90, 150}, {60, 100}},
        {{150, 70}, {180, 100}, {150, 130}, {120, 100}},
    };
    std::string content = "0.2 0.4 0.8 rg 1 0 0 RG 2 w\n";
    int label = 0;
    for (const auto& polygon : polygons) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const auto [x, y] = polygon[i];
            content += std::to_string(x) + " " + std::to_string(y) + (i == 0 ? " m\n" : " l\n");
            content += "q 0 g BT /" + font + " 8 Tf " + std::to_string(x + 2) + " " + std::to_string(y + 2) +
                       " Td (" + std::to_string(++label) + ") Tj ET Q\n";
        }
        content += "h\n";
    }
    return content + paint + "\n";
}

}  // namespace kzr::PDF::testing
