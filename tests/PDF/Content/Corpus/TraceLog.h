#pragma once
// What the corpus comparison reads of mutool's trace device output: per page,
// the drawing calls by kind, the glyphs of the text calls, and the page-space
// boxes of paths and images (the control points, or the unit square, through
// the call's transform).
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kzr::PDF::trace {

struct Box {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool empty = true;
    void Add(double x, double y) {
        if (empty) {
            x1 = x2 = x;
            y1 = y2 = y;
            empty = false;
            return;
        }
        if (x < x1) x1 = x;
        if (x > x2) x2 = x;
        if (y < y1) y1 = y;
        if (y > y2) y2 = y;
    }
    bool Near(const Box& o, double tol) const {
        if (empty || o.empty) return empty == o.empty;
        return std::abs(x1 - o.x1) <= tol && std::abs(y1 - o.y1) <= tol && std::abs(x2 - o.x2) <= tol &&
               std::abs(y2 - o.y2) <= tol;
    }
};

// The kinds compared; text counts glyphs, the others calls.
enum Kind { e_fill, e_stroke, e_clip, e_text, e_image, e_mask, e_shade, e_group, e_softmask, e_kinds };
inline const char* KindName(int k) {
    static const char* names[] = {"fill", "stroke", "clip", "glyphs", "image", "imask", "shade", "group", "smask"};
    return names[k];
}

struct PageLog {
    long counts[e_kinds] = {};
    // Boxes in device space, in drawing order: fill, stroke, clip paths and
    // images (image masks included).
    std::vector<Box> boxes[4];
};

// The value of attribute name in one tag line, empty when missing.
inline std::string Attr(const std::string& line, const char* name) {
    const std::string key = std::string(" ") + name + "=\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return {};
    const std::size_t start = at + key.size();
    const std::size_t end = line.find('"', start);
    return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

inline double Num(const std::string& line, const char* name) { return std::atof(Attr(line, name).c_str()); }

struct Mtx {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    void Apply(double x, double y, Box& box) const { box.Add(a * x + c * y + e, b * x + d * y + f); }
};

inline Mtx ParseMtx(const std::string& s) {
    Mtx m;
    std::istringstream in(s);
    in >> m.a >> m.b >> m.c >> m.d >> m.e >> m.f;
    return m;
}

// Pages by number (1-based) of a whole trace.
inline std::map<int, PageLog> ParseTrace(const std::string& text) {
    std::map<int, PageLog> pages;
    PageLog* page = nullptr;
    int path_kind = -1;  // the box list a path call's points go to
    Mtx path_mtx;
    Box path_box;
    long* glyphs = nullptr;  // the counter of the open text call, or null
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t lt = line.find('<');
        if (lt == std::string::npos) continue;
        const std::size_t name_start = line[lt + 1] == '/' ? lt + 2 : lt + 1;
        const std::size_t name_end = line.find_first_of(" />", name_start);
        const std::string tag = (name_start == lt + 2 ? "/" : "") + line.substr(name_start, name_end - name_start);
        if (tag == "page") {
            page = &pages[std::atoi(Attr(line, "number").c_str())];
            continue;
        }
        if (!page) continue;
        const bool closed = line.find("/>") != std::string::npos;
        if (tag == "fill_path" || tag == "stroke_path" || tag == "clip_path" || tag == "clip_stroke_path") {
            const int kind = tag == "fill_path" ? 0 : tag == "stroke_path" ? 1 : 2;
            ++page->counts[kind];
            path_kind = kind;
            path_mtx = ParseMtx(Attr(line, "transform"));
            path_box = Box();
        } else if (tag == "/fill_path" || tag == "/stroke_path" || tag == "/clip_path" ||
                   tag == "/clip_stroke_path") {
            if (path_kind >= 0) page->boxes[path_kind].push_back(path_box);
            path_kind = -1;
        } else if (path_kind >= 0 && (tag == "moveto" || tag == "lineto")) {
            path_mtx.Apply(Num(line, "x"), Num(line, "y"), path_box);
        } else if (path_kind >= 0 && tag == "curveto") {
            path_mtx.Apply(Num(line, "x1"), Num(line, "y1"), path_box);
            path_mtx.Apply(Num(line, "x2"), Num(line, "y2"), path_box);
            path_mtx.Apply(Num(line, "x3"), Num(line, "y3"), path_box);
        } else if (tag == "fill_text" || tag == "stroke_text" || tag == "clip_text" || tag == "clip_stroke_text" ||
                   tag == "ignore_text") {
            glyphs = closed ? nullptr : &page->counts[e_text];
        } else if (tag == "/fill_text" || tag == "/stroke_text" || tag == "/clip_text" ||
                   tag == "/clip_stroke_text" || tag == "/ignore_text") {
            glyphs = nullptr;
        } else if (tag == "g" && glyphs && line.find(" glyph=") != std::string::npos) {
            // Entries without a glyph carry further Unicode of the glyph before.
            ++*glyphs;
        } else if (tag == "fill_image" || tag == "fill_image_mask") {
            ++page->counts[tag == "fill_image" ? e_image : e_mask];
            Box box;
            const Mtx m = ParseMtx(Attr(line, "transform"));
            m.Apply(0, 0, box);
            m.Apply(1, 0, box);
            m.Apply(0, 1, box);
            m.Apply(1, 1, box);
            page->boxes[3].push_back(box);
        } else if (tag == "fill_shade") {
            ++page->counts[e_shade];
        } else if (tag == "group") {
            ++page->counts[e_group];
        } else if (tag == "mask" || tag == "clip_mask") {
            ++page->counts[e_softmask];
        }
    }
    return pages;
}

}  // namespace kzr::PDF::trace
