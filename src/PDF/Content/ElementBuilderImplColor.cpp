// Colour, line-style, XObject, shading and marked-content operators of the
// element builder.
#include <cmath>
#include <cstring>

#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/PatternColor.h"
#include "PDF/Shading/Shading.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

// Gives null for a null dictionary as well as for a missing key, so callers can test the result
// alone.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) { return dict ? dict->FindObj(SDF::Name(key)) : nullptr; }

// Colour operands are clamped to 0..1; a NaN, which no comparison clamps,
// becomes 0 so that no conversion meets it.
double ClampComponent(double value) {
    // NaN compares false with both 0 and 1 and would fall through the next line unchanged. With
    // this test first, -0.2 gives 0, 1.7 gives 1 and an infinity ends at the nearer limit.
    if (std::isnan(value)) return 0;
    return value < 0 ? 0 : (value > 1 ? 1 : value);
}

}  // namespace

// Device colours -------------------------------------------------------------------------

void ElementBuilderImpl::SetDeviceColor(bool stroke, const ColorSpace& space, const double* values, int count) {
    // Shared by the six device-colour operators. The space goes in before the colour, because in
    // PDF selecting a colour space also resets the current colour to its initial value; the other
    // order could lose the operands.
    GStateImpl& gs = GetGStateImpl();
    // Both setters do nothing on a colour-locked state (d1).
    if (stroke) {
        gs.SetStrokeColorSpace(space);
    } else {
        gs.SetFillColorSpace(space);
    }
    // m_color is reused between operators and only the first count entries are written. After K
    // and then g, entry 0 holds the gray while entries 1 to 3 still hold what K left.
    for (int i = 0; i < count; ++i) m_color.Set(i, ClampComponent(values[i]));
    if (stroke) {
        gs.SetStrokeColor(m_color);
    } else {
        gs.SetFillColor(m_color);
    }
}

// The operands are read in m_rgb_space, the slot that SubstituteDefaultSpace also uses, so a
// level's /DefaultRGB applies here without a further step. The result 1 means that state changed
// but no element was completed; operators that complete one return 0.
int ElementBuilderImpl::RG(double r, double g, double b) {
    const double values[] = {r, g, b};
    SetDeviceColor(true, m_rgb_space, values, 3);
    return 1;
}

int ElementBuilderImpl::rg(double r, double g, double b) {
    const double values[] = {r, g, b};
    SetDeviceColor(false, m_rgb_space, values, 3);
    return 1;
}

int ElementBuilderImpl::K(double c, double m, double y, double k) {
    const double values[] = {c, m, y, k};
    SetDeviceColor(true, m_cmyk_space, values, 4);
    return 1;
}

int ElementBuilderImpl::k(double c, double m, double y, double k) {
    const double values[] = {c, m, y, k};
    SetDeviceColor(false, m_cmyk_space, values, 4);
    return 1;
}

int ElementBuilderImpl::G(double gray) {
    SetDeviceColor(true, m_gray_space, &gray, 1);
    return 1;
}

// A single operand is passed by address as an array of one, which matches the count of 1.
int ElementBuilderImpl::g(double gray) {
    SetDeviceColor(false, m_gray_space, &gray, 1);
    return 1;
}

// Colour spaces and patterns ------------------------------------------------------------------

void ElementBuilderImpl::SubstituteDefaultSpace(ColorSpace& cs) const {
    // Works on the caller's handle. A device space is replaced by assigning to that handle, which
    // leaves other holders of the old space alone; a device space nested inside another one is
    // replaced within the shared resource.
    if (!m_default_cs || cs.IsEmpty()) return;
    // The space of a device family that has a default, or null.
    auto default_for = [this](const ColorSpace& device) -> const ColorSpace* {
        // A Pattern space need not have an underlying space, so an empty one is normal here and
        // means nothing to replace.
        if (device.IsEmpty()) return nullptr;
        switch (device.GetType()) {
            case ColorSpace::e_device_gray: return mp_default_gray ? &m_gray_space : nullptr;
            case ColorSpace::e_device_rgb: return mp_default_rgb ? &m_rgb_space : nullptr;
            case ColorSpace::e_device_cmyk: return mp_default_cmyk ? &m_cmyk_space : nullptr;
            default: return nullptr;
        }
    };
    switch (cs.GetType()) {
        case ColorSpace::e_device_gray: cs = m_gray_space; break;
        case ColorSpace::e_device_rgb: cs = m_rgb_space; break;
        case ColorSpace::e_device_cmyk: cs = m_cmyk_space; break;
        case ColorSpace::e_indexed:
        case ColorSpace::e_pattern:
            // The replacement changes the shared resource of the space.
            if (const ColorSpace* replacement = default_for(cs.GetBaseColorSpace())) {
                cs.SetBaseColorSpace(*replacement);
            }
            break;
        case ColorSpace::e_separation:
        case ColorSpace::e_device_n:
            if (const ColorSpace* replacement = default_for(cs.GetAlternateColorSpace())) {
                cs.SetAlternateColorSpace(*replacement);
            }
            break;
        default: break;
    }
}

// Takes the space by value, so replacing a plain device space changes this copy and not the
// caller's handle. No colour is set here.
int ElementBuilderImpl::CS(ColorSpace cs) {
    SubstituteDefaultSpace(cs);
    GetGStateImpl().SetStrokeColorSpace(cs);
    return 1;
}

int ElementBuilderImpl::cs(ColorSpace cs) {
    SubstituteDefaultSpace(cs);
    GetGStateImpl().SetFillColorSpace(cs);
    return 1;
}

PatternColor ElementBuilderImpl::MakePattern(SDF::Obj* pattern, int displist_id) const {
    PatternColor pc(pattern, displist_id);
    // Other pattern types are returned without a look at their colour spaces. The local handle
    // below is dropped after the call, so a shading directly in DeviceRGB keeps its space.
    if (m_default_cs && pc.GetType() == IPatternColor::e_shading) {
        // Only replacements inside the shading's space take effect: they
        // change the shared space itself.
        ColorSpace shading_cs = pc.GetShading().GetColorSpace();
        SubstituteDefaultSpace(shading_cs);
    }
    return pc;
}

// The colour is passed on as given; the clamping of the device operators does not apply to it.
int ElementBuilderImpl::SetStrokePattern(SDF::Obj* pattern, const Common::ColorComponents& color, int displist_id) {
    GetGStateImpl().SetStrokePattern(MakePattern(pattern, displist_id), color);
    return 1;
}

int ElementBuilderImpl::SetFillPattern(SDF::Obj* pattern, const Common::ColorComponents& color, int displist_id) {
    GetGStateImpl().SetFillPattern(MakePattern(pattern, displist_id), color);
    return 1;
}

// Builds a new Shading on each call from mp_xobject, the slot that Do and sh share. The element
// type is not checked here, so ask only while the element is an e_shading.
Shading ElementBuilderImpl::GetShading() const {
    if (!mp_xobject) return Shading();
    Shading shading(mp_xobject);
    if (m_default_cs && !shading.IsEmpty()) {
        // Replacements inside Indexed, Separation and DeviceN spaces change
        // the shared space and so reach every user of the shading.
        ColorSpace shading_cs = shading.GetColorSpace();
        SubstituteDefaultSpace(shading_cs);
    }
    return shading;
}

// Line style and ExtGState ------------------------------------------------------------------

int ElementBuilderImpl::w(double width) {
    // Width, join and cap go to the state as given, with no range check in these three operators.
    GetGStateImpl().SetLineWidth(width);
    return 1;
}

int ElementBuilderImpl::j(int join) {
    GetGStateImpl().SetLineJoin(join);
    return 1;
}

int ElementBuilderImpl::J(int cap) {
    GetGStateImpl().SetLineCap(cap);
    return 1;
}

int ElementBuilderImpl::ApplyExtGState(SDF::Obj* ext_gstate) {
    // The qualifier is needed: inside the class the bare name finds this member, not the free
    // function. Passing this as the font selection lets a /Font entry come back through SelectFont
    // to SetFont, as Tf does.
    return PDF::ApplyExtGState(GetGStateImpl(), ext_gstate, this);
}

// XObjects and shadings -------------------------------------------------------------------

int ElementBuilderImpl::SetXObjectType(SDF::Obj* xobject) {
    // Each exit with 1 clears this pointer again and leaves the element type and m_ready
    // untouched, so a rejected object never shows up as an element.
    mp_xobject = xobject;
    // Only a stream is an XObject; anything else shows nothing.
    if (!xobject || !xobject->IsStream()) {
        mp_xobject = nullptr;
        return 1;
    }
    SDF::Obj* subtype = Entry(xobject, "Subtype");
    const char* name = nullptr;
    if (!subtype) {
        // Repaired in place: a dictionary with sample depth is an image.
        name = Entry(xobject, "BitsPerComponent") ? "Image" : "Form";
        // This changes the document's own dictionary, so the next Do of the same stream finds the
        // entry and skips the guess.
        xobject->Put(SDF::Name("Subtype"), new SDF::Name(name));
    } else if (subtype->IsName()) {
        // A /Subtype that is not a name leaves name null, and the object is rejected at the end.
        name = subtype->GetName();
    }
    if (name && std::strcmp(name, "Image") == 0) {
        m_element_type = e_image;
        m_ready = true;
        return 0;
    }
    if (name && std::strcmp(name, "Form") == 0) {
        SDF::Obj* subtype2 = Entry(xobject, "Subtype2");
        // A form marked with Subtype2 /PS is a PostScript XObject, which is treated as showing
        // nothing.
        if (subtype2 && subtype2->IsName() && std::strcmp(subtype2->GetName(), "PS") == 0) {
            mp_xobject = nullptr;
            return 1;
        }
        m_element_type = e_form;
        m_ready = true;
        // Only forms rebind m_form; after an image it still refers to the form before it.
        m_form.SetSDFObj(xobject);
        return 0;
    }
    mp_xobject = nullptr;
    return 1;
}

int ElementBuilderImpl::CreateFormWithMatrix(ElementBuilderImpl& builder, SDF::Obj* xobject, double a, double b,
                                             double c, double d, double h, double v) {
    // Clears the previous element first, then both text adjustments, so that neither carries over
    // to the placed object.
    builder.ResetElement();
    builder.m_extra_adjust = 0;
    builder.m_last_pos_adjust = 0;
    // No q or Q is issued here, so the matrix stays in the current state, even if the object is
    // then rejected. Two calls with a scale of 2 in the same state leave a scale of 4; callers
    // that place several objects must bracket each one.
    builder.GetGStateImpl().Concat(a, b, c, d, h, v);
    return builder.SetXObjectType(xobject);
}

int ElementBuilderImpl::Sh(SDF::Obj* shading) {
    // Stored unchecked: a null shading still completes an e_shading, for which GetShading returns
    // an empty Shading.
    mp_xobject = shading;
    m_element_type = e_shading;
    m_ready = true;
    return 0;
}

SDF::Obj* ElementBuilderImpl::GetPageContents(SDF::Obj* page) {
    return page && page->IsDict() ? Entry(page, "Contents") : nullptr;
}

// Marked content ------------------------------------------------------------------------

int ElementBuilderImpl::BMC(OwnedObj tag) {
    // The plain pointer must be taken before the move, which leaves tag empty.
    mp_tag = tag.get();
    mp_owned_tag = std::move(tag);
    mp_properties = nullptr;
    m_element_type = e_marked_content_begin;
    m_ready = true;
    return 0;
}

int ElementBuilderImpl::MP(OwnedObj tag) {
    // BMC does the ownership work and sets the begin type, so the type has to be overwritten after
    // the call.
    BMC(std::move(tag));
    m_element_type = e_marked_content_point;
    return 0;
}

int ElementBuilderImpl::EMC() {
    // The builder's tag is released here, so a pointer obtained from GetMCTag for the opening
    // element must not be used afterwards. An inline property dictionary is only hidden, and stays
    // owned until a later BDC or DP replaces it.
    mp_owned_tag.reset();
    mp_tag = nullptr;
    mp_properties = nullptr;
    m_element_type = e_marked_content_end;
    m_ready = true;
    return 0;
}

int ElementBuilderImpl::MarkedContentWithProperties(int kind, OwnedObj tag, OwnedObj properties,
                                                    SDF::Obj* borrowed) {
    // Moving in the pointer already held would release the object and keep a dangling pointer to
    // it. Giving up the second handle leaves mp_owned_tag as the one owner.
    if (tag.get() == mp_owned_tag.get()) {
        tag.release();  // the tag we hold already
    } else {
        mp_owned_tag = std::move(tag);
    }
    mp_tag = mp_owned_tag.get();
    // When both are given, the inline dictionary is released as the parameter goes out of scope.
    // When neither is given, mp_properties ends up null.
    if (borrowed) {
        mp_owned_properties.reset();
        mp_properties = borrowed;
    } else {
        mp_owned_properties = std::move(properties);
        mp_properties = mp_owned_properties.get();
    }
    m_element_type = kind;
    m_ready = true;
    return 0;
}

int ElementBuilderImpl::BDC(OwnedObj tag, OwnedObj properties, SDF::Obj* borrowed_properties) {
    return MarkedContentWithProperties(e_marked_content_begin, std::move(tag), std::move(properties),
                                       borrowed_properties);
}

int ElementBuilderImpl::DP(OwnedObj tag, OwnedObj properties, SDF::Obj* borrowed_properties) {
    return MarkedContentWithProperties(e_marked_content_point, std::move(tag), std::move(properties),
                                       borrowed_properties);
}

}  // namespace kzr::PDF
