#pragma once
// kzr::xps::Glyphs: a run of glyphs of one font (font part, size, origin,
// indices with advances, offsets and cluster maps, Unicode text). Kind 0 is
// the standard Glyphs element; kinds 1 and 2 the private kzr:Glyphs element,
// of which kind 1 stays open until a Type3End closes it. KzrGlyphs is the
// reader's variant; Type3End the end marker of an open private element.
#include "XPS/Element.h"

namespace kzr::xps {

class Glyphs : public VisibleElement {
public:
    enum Kind : int {
        e_StandardGlyphs = 0,
        e_OpenPrivateGlyphs = 1,
        e_PrivateGlyphs = 2,
        // Earlier names of the first two.
        e_XPSGlyphs = e_StandardGlyphs,
        e_OpenKzrGlyphs = e_OpenPrivateGlyphs
    };

    explicit Glyphs(int kind = e_StandardGlyphs) : m_kind(kind) {}
    ~Glyphs() override;

    std::unique_ptr<Element> Clone() const override;
    int GetType() const override { return e_Glyphs; }
    // A private kind that needs a property element throws "Wrong Glyphs type".
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
    // Keeps font URI, em size, origin and kind.
    void Reset() override;

    UString GetText() const override { return m_text; }
    void SetText(const UString& text) override { m_text = text; }
    double GetFontRenderingEmSize() const override { return m_em_size; }
    void SetFontRenderingEmSize(double size) override { m_em_size = size; }
    Point GetFontOrigin() const override { return m_origin; }
    void SetFontOrigin(const Point& origin) override { m_origin = origin; }
    std::vector<GlyphIndexEntry>& GetIndices() override { return m_indices; }
    void SetIndices(const std::vector<GlyphIndexEntry>& indices) override { m_indices = indices; }
    // Rounded half up to an integer.
    int GetBidiLevel() const override { return static_cast<int>(m_bidi_level + 0.5); }
    void SetBidiLevel(int level) override { m_bidi_level = level; }
    bool IsSideways() const override { return m_sideways; }
    void SetSideways(bool sideways) override { m_sideways = sideways; }
    UString GetDeviceFontName() const override { return m_device_font_name; }
    void SetDeviceFontName(const UString& name) override { m_device_font_name = name; }
    int GetStyleSimulations() const override { return m_style_simulations; }
    void SetStyleSimulations(int simulations) override { m_style_simulations = simulations; }
    const std::string& GetFontUri() const override { return m_font_uri; }
    void SetFontUri(const std::string& uri) override { m_font_uri = uri; }

    void SetCaretStops(const std::string& stops) { m_caret_stops = stops; }
    int GetKind() const { return m_kind; }

    // The Indices attribute value ("" when every entry is empty).
    static std::string IndicesText(const std::vector<GlyphIndexEntry>& indices);

protected:
    Glyphs(const Glyphs& other) = default;

private:
    double m_bidi_level = 0.0;
    std::string m_caret_stops;
    UString m_device_font_name;
    double m_em_size = 0.0;
    std::string m_font_uri = "/";
    Point m_origin;
    bool m_sideways = false;
    std::vector<GlyphIndexEntry> m_indices;
    UString m_text;
    int m_style_simulations = 0;
    int m_kind;
};

class KzrGlyphs : public Glyphs {
public:
    explicit KzrGlyphs(int kind = e_PrivateGlyphs) : Glyphs(kind) {}
    int GetType() const override { return Element::e_KzrGlyphs; }
};

class Type3End : public Element {
public:
    Type3End() = default;
    std::unique_ptr<Element> Clone() const override { return std::make_unique<Type3End>(); }
    int GetType() const override { return e_EndMarker; }
    // "</kzr:Glyphs>" and a line feed.
    void Write(XPSContext& context, Filters::FilterWriter& out) const override;
};

}  // namespace kzr::xps
