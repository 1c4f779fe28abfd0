#pragma once
// Mesh shading streams written by the tests: a bit writer for the packed
// vertex and patch data, and a document holding one mesh shading.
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
