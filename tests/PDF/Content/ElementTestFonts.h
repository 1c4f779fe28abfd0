#pragma once
// Fonts with fixed metrics for the element tests: a composite font whose
// codes are one byte below 0x80 and two bytes (big-endian) from 0x80 on, and
// its CIDFont with the vertical metrics of a /W, /DW, /W2 and /DW2 set.
#include <map>
#include <memory>
#include <tuple>
#include <utility>

#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/Dict.h"

namespace kzr::PDF::testing {

class TestCIDFont : public FontImpl {
public:
    explicit TestCIDFont(SDF::Obj* dict) : FontImpl(dict) {}

    int GetType() const override { return Font::e_CIDType2; }
    bool IsHorizontalMode() const override { return true; }
    double GetWidth(UInt32 cid) override {
        auto it = m_widths.find(cid);
        return it == m_widths.end() ? m_default_width : it->second;
    }
    double GetMaxWidth() override { return m_default_width; }
    bool MapToUnicode(UInt32 code, UInt32* u, Unicode* out, Int32 cap, Int32* count, bool) override {
        if (u) *u = code;
        if (cap > 0) out[0] = static_cast<Unicode>(code);
        if (count) *count = cap > 0 ? 1 : 0;
        return true;
    }
    const char* const* GetEncoding() override { return nullptr; }
    // /W2 entries (w1y, vx, vy); else /DW2 (880, -1000) with vx half the width.
    double GetVerticalAdvance(UInt32 cid, double* vx, double* vy) override {
        auto it = m_vertical.find(cid);
        if (it != m_vertical.end()) {
            *vx = std::get<1>(it->second);
            *vy = std::get<2>(it->second);
            return std::get<0>(it->second);
        }
        *vx = GetWidth(cid) / 2;
        *vy = 880;
        return -1000;
    }

    double m_default_width = 1000;
    std::map<UInt32, double> m_widths;
    std::map<UInt32, std::tuple<double, double, double>> m_vertical;
};

class TestType0Font : public FontImpl {
public:
    TestType0Font(SDF::Obj* dict, Font descendant, bool horizontal)
        : FontImpl(dict), m_descendant(std::move(descendant)), m_horizontal(horizontal) {}

    int GetType() const override { return Font::e_Type0; }
    bool IsSimple() const override { return false; }
    bool IsHorizontalMode() const override { return m_horizontal; }
    double GetWidth(UInt32 code) override { return m_descendant.GetWidth(code); }
    double GetMaxWidth() override { return 1000; }
    bool MapToUnicode(UInt32 code, UInt32* u, Unicode* out, Int32 cap, Int32* count, bool) override {
        if (u) *u = code;
        if (cap > 0) out[0] = static_cast<Unicode>(code);
        if (count) *count = cap > 0 ? 1 : 0;
        return true;
    }
    const char* const* GetEncoding() override { return nullptr; }
    Font GetDescendant() override { return m_descendant; }
    // Codes are one byte below 0x80, else two; m_code_length forces a length.
    int MapToCID(const UInt8* bytes, int count, UInt32* code, UInt32* cid) override {
        int n = m_code_length >= 0 ? m_code_length : (bytes[0] < 0x80 ? 1 : 2);
        UInt32 value = 0;
        for (int i = 0; i < n && i < 4; ++i) value = value * 256 + (i < count ? bytes[i] : 0);
        *code = value;
        *cid = value;
        return n;
    }

    Font m_descendant;
    bool m_horizontal;
    int m_code_length = -1;
};

// A composite font and its CIDFont on direct dictionaries of their own
// (nothing is registered); the dictionaries outlive the handles.
struct CompositeFont {
    explicit CompositeFont(bool horizontal, int code_length = -1)
        : m_type0_dict(new SDF::Dict()), m_cid_dict(new SDF::Dict()) {
        mp_cid = new TestCIDFont(m_cid_dict.get());
        const Font descendant = Font::Adopt(mp_cid);
        auto* type0 = new TestType0Font(m_type0_dict.get(), descendant, horizontal);
        type0->m_code_length = code_length;
        m_font = Font::Adopt(type0);
    }

    std::unique_ptr<SDF::Dict> m_type0_dict;
    std::unique_ptr<SDF::Dict> m_cid_dict;
    TestCIDFont* mp_cid;
    Font m_font;
};

// A simple font: every code m_width wide, with the given ascent and descent.
class TestSimpleFont : public FontImpl {
public:
    explicit TestSimpleFont(SDF::Obj* dict) : FontImpl(dict) {}

    int GetType() const override { return Font::e_Type1; }
    bool IsHorizontalMode() const override { return true; }
    double GetWidth(UInt32) override { return m_width; }
    double GetMaxWidth() override { return m_width; }
    bool MapToUnicode(UInt32 code, UInt32* u, Unicode* out, Int32 cap, Int32* count, bool) override {
        if (u) *u = code;
        if (cap > 0) out[0] = static_cast<Unicode>(code);
        if (count) *count = cap > 0 ? 1 : 0;
        return true;
    }
    const char* const* GetEncoding() override { return nullptr; }
    double GetAscent() override { return m_ascent; }
    double GetDescent() override { return m_descent; }

    double m_width = 500;
    double m_ascent = 800;
    double m_descent = -200;
};

struct SimpleFont {
    SimpleFont() : m_dict(new SDF::Dict()) {
        mp_impl = new TestSimpleFont(m_dict.get());
        m_font = Font::Adopt(mp_impl);
    }

    std::unique_ptr<SDF::Dict> m_dict;
    TestSimpleFont* mp_impl;
    Font m_font;
};

}  // namespace kzr::PDF::testing
