#pragma once
// Mesh shading streams written by the tests: a bit writer for the packed
// vertex and patch data, and a document holding one mesh shading.
#include <cmath>
#include <string>
#include <vector>

#include "PDF/Color/ColorDocFixture.h"
#include "SDF/Indirect.h"

namespace kzr::PDF::testing {

// Packs unsigned values most significant bit first, as mesh streams do.
class BitWriter {
public:
    BitWriter& Put(unsigned long long value, int bits) {
        for (int b = bits - 1; b >= 0; --b) {
            if (m_used == 0) m_bytes.push_back(0);
            if ((value >> b) & 1) m_bytes.back() |= static_cast<unsigned char>(0x80 >> m_used);
            m_used = (m_used + 1) % 8;
        }
        return *this;
    }
    // Pads to the next byte boundary.
    BitWriter& Align() {
        m_used = 0;
        return *this;
    }
    const std::vector<unsigned char>& Bytes() const { return m_bytes; }

private:
    std::vector<unsigned char> m_bytes;
    int m_used = 0;
};

// A document whose object 3 is a mesh shading stream with the given
// dictionary entries and data; further objects (functions, palettes) may be
// added before Shading() is first called.
class MeshDoc {
public:
    MeshDoc(const std::string& entries, const std::vector<unsigned char>& data) {
        m_doc.Obj(3, HexStream(entries, data));
    }
    MeshDoc& Obj(unsigned number, std::string body) {
        m_doc.Obj(number, std::move(body));
        return *this;
    }
    SDF::Obj* Shading() { return m_doc.Get(3); }

private:
    ColorDoc m_doc;
};

}  // namespace kzr::PDF::testing

namespace kzr::PDF::testing {

// Patch and vertex data over /Decode [0 200 0 120 ...] with 16-bit
// coordinates, 8-bit flags and 8-bit colour values in [0 1] (or one
// parameter or palette index value).
class PatchWriter {
public:
    struct Pt {
        double x, y;
    };
    // points: 12 (Coons) or 16 (tensor) for flag 0, 8 or 12 otherwise, in
    // stream order; colours: 4 for flag 0, 2 otherwise.
    PatchWriter& Patch(unsigned flag, const std::vector<Pt>& points, const std::vector<std::vector<double>>& colors) {
        m_w.Put(flag, 8);
        for (const Pt& p : points) Point(p);
        for (const auto& c : colors) Color(c);
        m_w.Align();
        return *this;
    }
    // A free-form or lattice vertex (flag < 0: none).
    PatchWriter& Vertex(int flag, Pt p, const std::vector<double>& color) {
        if (flag >= 0) m_w.Put(static_cast<unsigned>(flag), 8);
        Point(p);
        Color(color);
        m_w.Align();
        return *this;
    }
    const std::vector<unsigned char>& Bytes() const { return m_w.Bytes(); }
    // The dictionary entries of this layout, with n colour ranges of [0 1].
    static std::string Layout(int type, int ranges) {
        std::string s = "/ShadingType " + std::to_string(type) +
                        " /BitsPerCoordinate 16 /BitsPerComponent 8 /Decode [0 200 0 120";
        for (int i = 0; i < ranges; ++i) s += " 0 1";
        s += "]";
        if (type != 5) s += " /BitsPerFlag 8";
        return s;
    }

private:
    void Point(Pt p) {
        m_w.Put(static_cast<unsigned>(std::lround(p.x / 200 * 65535)), 16);
        m_w.Put(static_cast<unsigned>(std::lround(p.y / 120 * 65535)), 16);
    }
    void Color(const std::vector<double>& c) {
        for (double v : c) m_w.Put(static_cast<unsigned>(std::lround(v * 255)), 8);
    }
    BitWriter m_w;
};

// The 12 boundary points of a Coons patch over the rectangle, in stream
// order, with the edges bowed by `bow` (0 keeps them straight, with control
// points at thirds).
inline std::vector<PatchWriter::Pt> RectPatch(double x0, double y0, double x1, double y1, double bow = 0) {
    const double dx = (x1 - x0) / 3, dy = (y1 - y0) / 3;
    return {{x0, y0},
            {x0 - bow, y0 + dy},
            {x0 - bow, y0 + 2 * dy},
            {x0, y1},
            {x0 + dx, y1 + bow},
            {x0 + 2 * dx, y1 + bow},
            {x1, y1},
            {x1 + bow, y0 + 2 * dy},
            {x1 + bow, y0 + dy},
            {x1, y0},
            {x0 + 2 * dx, y0 - bow},
            {x0 + dx, y0 - bow}};
}

}  // namespace kzr::PDF::testing
