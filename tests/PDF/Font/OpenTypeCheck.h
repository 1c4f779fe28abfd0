#pragma once
// Independent checks of the font programs we write: FreeType opens them
// from memory and gives each glyph's outline in font units, and fontTools'
// ttx dumps every table (it fails on a table it cannot read). Outlines are
// compared in one normal form: closes, zero-length lines and the line that
// returns a contour to its start dropped, since a charstring closes its
// subpaths implicitly and FreeType adds that line back itself.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "FontTestFont.h"
#include "FreeTypeOutline.h"

namespace kzr::PDF::testing {

// A face over bytes the caller keeps alive; closed with the object.
class MemoryFace {
public:
    MemoryFace(const UInt8* data, std::size_t size) {
        if (FT_New_Memory_Face(TestFreeType(), data, static_cast<FT_Long>(size), 0, &m_face) != 0) m_face = nullptr;
    }
    ~MemoryFace() {
        if (m_face) FT_Done_Face(m_face);
    }
    MemoryFace(const MemoryFace&) = delete;
    MemoryFace& operator=(const MemoryFace&) = delete;
    FT_Face Get() const { return m_face; }
    // The glyph in font units, unhinted, times scale.
    Outline Glyph(FT_UInt glyph, double scale = 1) const {
        return ReferenceOutline(m_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP, scale);
    }

private:
    FT_Face m_face = nullptr;
};

// An outline in the normal form above.
inline Outline NormalForm(const std::vector<UInt8>& ops, const std::vector<double>& pts, double scale = 1) {
    Outline out;
    out.loaded = true;
    std::size_t p = 0;
    double sx = 0, sy = 0, cx = 0, cy = 0;
    std::size_t sub_ops = 0;  // index in out.ops of the current move
    bool open = false;
    const auto end_subpath = [&]() {
        if (!open) return;
        // The line back to the start is implicit.
        if (out.ops.size() > sub_ops + 1 && out.ops.back() == 2 &&
            std::fabs(out.points[out.points.size() - 2] - sx) < 1e-6 && std::fabs(out.points.back() - sy) < 1e-6) {
            out.ops.pop_back();
            out.points.resize(out.points.size() - 2);
        }
        // A contour of nothing but its start draws nothing.
        if (out.ops.size() == sub_ops + 1) {
            out.ops.pop_back();
            out.points.resize(out.points.size() - 2);
        }
        open = false;
    };
    for (UInt8 op : ops) {
        const std::size_t n = op == 1 || op == 2 ? 1 : op == 3 ? 3 : op == 4 ? 2 : 0;
        if (p + 2 * n > pts.size()) break;
        const double* v = pts.data() + p;
        p += 2 * n;
        if (op == 1) {
            end_subpath();
            sub_ops = out.ops.size();
            sx = cx = v[0] * scale;
            sy = cy = v[1] * scale;
            out.ops.push_back(1);
            out.points.push_back(sx);
            out.points.push_back(sy);
            open = true;
            continue;
        }
        if (n == 0) continue;
        const double ex = v[2 * n - 2] * scale, ey = v[2 * n - 1] * scale;
        if (op == 2 && std::fabs(ex - cx) < 1e-6 && std::fabs(ey - cy) < 1e-6) continue;
        out.ops.push_back(op);
        for (std::size_t k = 0; k < 2 * n; ++k) out.points.push_back(v[k] * scale);
        cx = ex, cy = ey;
    }
    end_subpath();
    return out;
}

// Same operators, every coordinate within tolerance; a line no longer than
// the tolerance on one side only is passed over (FreeType gives CFF points
// in whole units, so a line shorter than a unit can vanish).
inline bool SameOutline(const Outline& a, const Outline& b, double tolerance) {
    struct Cursor {
        const Outline& o;
        std::size_t op = 0, p = 0;
        double x = 0, y = 0;
        bool Done() const { return op >= o.ops.size(); }
        std::size_t Count() const { return o.ops[op] == 3 ? 6 : o.ops[op] == 4 ? 4 : 2; }
        bool ShortLine(double tol) const {
            return o.ops[op] == 2 && std::fabs(o.points[p] - x) <= tol && std::fabs(o.points[p + 1] - y) <= tol;
        }
        void Next() {
            const std::size_t n = Count();
            x = o.points[p + n - 2];
            y = o.points[p + n - 1];
            p += n;
            ++op;
        }
    };
    Cursor ca{a}, cb{b};
    while (!ca.Done() && !cb.Done()) {
        bool same = ca.o.ops[ca.op] == cb.o.ops[cb.op] && ca.p + ca.Count() <= a.points.size() &&
                    cb.p + cb.Count() <= b.points.size();
        for (std::size_t k = 0; same && k < ca.Count(); ++k) {
            same = std::fabs(a.points[ca.p + k] - b.points[cb.p + k]) <= tolerance;
        }
        if (same) {
            ca.Next();
            cb.Next();
        } else if (ca.ShortLine(tolerance)) {
            ca.Next();
        } else if (cb.ShortLine(tolerance)) {
            cb.Next();
        } else {
            return false;
        }
    }
    while (!ca.Done() && ca.ShortLine(tolerance)) ca.Next();
    while (!cb.Done() && cb.ShortLine(tolerance)) cb.Next();
    return ca.Done() && cb.Done();
}

// How ttx is run here: "ttx" on the path, else the fontTools module of the
// system's Python 3; empty when neither is there.
inline std::string TtxCommand() {
    static const std::string command = [] {
        if (std::system("command -v ttx >/dev/null 2>&1") == 0) return std::string("ttx");
        if (std::system("/usr/bin/python3 -c 'import fontTools.ttx' >/dev/null 2>&1") == 0) {
            return std::string("/usr/bin/python3 -m fontTools.ttx");
        }
        return std::string();
    }();
    return command;
}

struct TtxResult {
    bool ok = false;
    std::string messages;  // what ttx printed, for the failure report
};

// Dumps every table of the font; ok when ttx ends with status 0 and
// reports no error or traceback.
inline TtxResult TtxDump(const UInt8* data, std::size_t size, const std::string& tag = "font") {
    TtxResult result;
    char dir[] = "/tmp/kzr-ttx-XXXXXX";
    if (!mkdtemp(dir)) return result;
    const std::string in = std::string(dir) + "/" + tag + ".otf";
    const std::string out = std::string(dir) + "/" + tag + ".ttx";
    const std::string log = std::string(dir) + "/log.txt";
    {
        std::ofstream f(in, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::string cmd = TtxCommand() + " -q -o '" + out + "' '" + in + "' >'" + log + "' 2>&1";
    const int status = std::system(cmd.c_str());
    {
        std::ifstream f(log);
        result.messages.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    result.ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                result.messages.find("ERROR") == std::string::npos &&
                result.messages.find("Traceback") == std::string::npos;
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(log.c_str());
    rmdir(dir);
    return result;
}

}  // namespace kzr::PDF::testing
