#pragma once
// kzr::PDF::Element: one item of page content as the content reader yields
// it and the content writer consumes it: a path, a text-object boundary, a
// run of text, a new text line, an image or inline image, a shading, a form,
// a q or Q, or a marked-content marker, each with the graphics state in
// force when it was completed.
//
// An element is also an image (ImageBase), so an image element or an inline
// image goes to any code that draws or converts images.
//
// Elements are views: the content reader returns its builder
// (ElementBuilderImpl) as the element, valid until the next element is asked
// for. Pointers handed out (path arrays, text bytes) belong to the element.
// Text getters on an element of another kind make the warning report "Bad
// text object" and answer what the members hold.
#include <utility>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Content/FormXObj.h"
#include "PDF/Struct/SElement.h"
#include "PDF/Image/ImageBase.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class UString;
}

namespace kzr::PDF {

class GState;
class Shading;

// Walks the characters of a text run: the character code, its bytes and its
// glyph position (text space) for each character in turn. Reads never pass
// the run's bytes: a code cut short by the end of the data reads its missing
// bytes as 0.
class CharIterator {
public:
    // The end iterator: every field zero.
    CharIterator() noexcept = default;
    // count characters with count (x, y) pairs at positions; code_lengths
    // (may be null: one byte a code) has count entries.
    CharIterator(Int32 count, const double* positions, const Int32* code_lengths, const UInt8* data,
                 Int32 data_size) noexcept;

    bool IsEnd() const noexcept { return m_count <= 0; }
    // Characters still to visit, this one included.
    Int32 GetCount() const noexcept { return m_count; }
    UInt32 GetCharCode() const noexcept { return m_char_code; }
    double GetGlyphX() const noexcept { return m_x; }
    double GetGlyphY() const noexcept { return m_y; }
    // The bytes of the current code (GetCodeLength of them, or fewer at the
    // end of the data).
    const UInt8* GetCharData() const noexcept { return mp_char; }
    Int32 GetCodeLength() const noexcept { return m_code_length; }
    void Next() noexcept;

    bool operator==(const CharIterator& other) const noexcept {
        return m_count == other.m_count && (m_count <= 0 || mp_pos == other.mp_pos);
    }
    bool operator!=(const CharIterator& other) const noexcept { return !(*this == other); }

private:
    void Load() noexcept;

    Int32 m_count = 0;
    const double* mp_pos = nullptr;
    const Int32* mp_code_len = nullptr;
    const UInt8* mp_data = nullptr;  // the current code's bytes
    Int32 m_data_size = 0;           // bytes from mp_data to the end
    UInt32 m_char_code = 0;
    double m_x = 0;
    double m_y = 0;
    const UInt8* mp_char = nullptr;
    Int32 m_code_length = 0;
};

class Element : public ImageBase {
public:
    enum Type : int {
        e_null = 0,
        e_path = 1,
        e_text_begin = 2,
        e_text = 3,
        e_text_new_line = 4,
        e_text_end = 5,
        e_image = 6,
        e_inline_image = 7,
        e_shading = 8,
        e_form = 9,
        e_group_begin = 10,
        e_group_end = 11,
        e_marked_content_begin = 12,
        e_marked_content_end = 13,
        e_marked_content_point = 14
    };

    // Path operator codes of GetPathTypes and the doubles each consumes.
    enum PathOp : UInt8 {
        e_moveto = 1,     // x, y
        e_lineto = 2,     // x, y
        e_cubicto = 3,    // x1, y1, x2, y2, x3, y3
        e_conicto = 4,    // x1, y1, x2, y2 (glyph outlines only)
        e_rect = 5,       // x, y, width, height
        e_closepath = 6   // none
    };

    ~Element() override = default;

    // ImageBase, answered as for no image; the builder answers for its
    // image and inline-image elements.
    Filters::FilterPtr GetImageData() const override { return nullptr; }
    Int32 GetImageDataSize() const override { return 0; }
    ColorSpace GetImageColorSpace() const override { return ColorSpace(); }
    int GetImageWidth() const override { return 0; }
    int GetImageHeight() const override { return 0; }
    SDF::Obj* GetDecodeArray() const override { return nullptr; }
    int GetBitsPerComponent() const override { return 0; }
    int GetComponentNum() const override { return 0; }
    bool IsImageMask() const override { return false; }
    bool IsImageInterpolate() const override { return false; }
    SDF::Obj* GetMask() const override { return nullptr; }
    int GetImageRenderingIntent() const override { return 0; }
    // GetSDFObj is the image object (GetImageSDFObj).
    SDF::Obj* GetSDFObj() const override { return GetImageSDFObj(); }
    // /SMask of the image XObject; none for inline images.
    SDF::Obj* GetSoftMask() const override;
    virtual SDF::Obj* GetImageSDFObj() const { return GetXObject(); }

    virtual int GetType() const = 0;
    virtual bool IsRunContinued() const { return false; }
    virtual bool ContinueRun() { return false; }
    // The state in force when the element was completed.
    virtual GState& GetGState() const = 0;
    virtual Common::Matrix2D GetCTM() const = 0;
    // The box of the element in device space (after its CTM); false, with
    // (0, 0, 0, 0) for most kinds, when there is none.
    virtual bool GetBBox(Rect& out) const;
    virtual SElement GetParentStructElement() const { return SElement(); }
    virtual int GetStructMCID() const { return -1; }
    virtual bool IsOCVisible() const { return true; }

    virtual bool IsClippingPath() const = 0;
    virtual bool IsStroked() const = 0;
    virtual bool IsFilled() const = 0;
    virtual bool IsWindingFill() const = 0;
    virtual bool IsClipWindingFill() const = 0;
    // Null when there are none.
    virtual const UInt8* GetPathTypes() const = 0;
    virtual Int32 GetPathTypesCount() const = 0;
    virtual const double* GetPathPoints() const = 0;
    virtual Int32 GetPathPointCount() const = 0;
    virtual void SetPathClip(bool) {}
    virtual void SetPathStroke(bool) {}
    virtual void SetPathFill(bool) {}
    virtual void SetWindingFill(bool) {}
    virtual void SetClipWindingFill(bool) {}
    virtual void SetPathPoints(const double*, Int32) {}
    virtual void SetPathTypes(const UInt8*, Int32) {}

    // The image, form or shading object of kinds 6, 8 and 9, else none.
    virtual SDF::Obj* GetXObject() const { return nullptr; }
    virtual int SetXObject(SDF::Obj*) { return 1; }

    // The Unicode text of the run, code by code through the font.
    virtual UString GetTextString() const;
    virtual const UInt8* GetTextData() const { return nullptr; }
    virtual Int32 GetTextDataSize() const { return 0; }
    virtual Common::Matrix2D GetTextMatrix() const = 0;
    virtual CharIterator GetCharIterator() const { return CharIterator(); }
    CharIterator GetCharIteratorEnd() const noexcept { return CharIterator(); }
    virtual double GetTextLength() const { return 0; }
    virtual double GetPosAdjustment() const { return 0; }
    // The two numbers of an extended TJ entry, or null.
    virtual const double* GetRunOffset() const { return nullptr; }
    virtual SDF::Obj* GetRunObject() const { return nullptr; }
    virtual std::pair<double, double> GetNewTextLineOffset() const { return {0, 0}; }
    virtual bool HasTextMatrix() const { return false; }
    virtual void SetTextData(const UInt8*, Int32) {}
    // Each UTF-16 unit as two bytes, high byte first.
    virtual void SetTextData(const UString& text);
    virtual void SetTextMatrix(double, double, double, double, double, double) {}
    void SetTextMatrix(const Common::Matrix2D& m) { SetTextMatrix(m.a, m.b, m.c, m.d, m.h, m.v); }
    virtual void SetPosAdjustment(double) {}
    virtual std::pair<double, double> GetCurrentPosition() const { return {0, 0}; }
    virtual std::pair<double, double> GetStartPosition() const { return {0, 0}; }
    virtual void UpdateTextMetrics() {}
    virtual void SetNewTextLineOffset(double, double) {}
    // Positioned runs: the writer gives each such run its own move (TD,
    // from the start of the current line) and its ActualText span. Text
    // elements are not positioned, have no position and no ActualText
    // unless a builder sets them.
    virtual bool IsPositionedRun() const { return false; }
    // False, x and y untouched, when the element gives no position.
    virtual bool GetRunPosition(double& x, double& y) const {
        (void)x;
        (void)y;
        return false;
    }
    // The ActualText string (UTF-16BE, its byte-order mark optional), or
    // null; borrowed.
    virtual SDF::Obj* GetActualText() const { return nullptr; }
    virtual void SetPositionedRun(bool) {}
    virtual void SetRunPosition(double, double) {}
    virtual void ClearRunPosition() {}
    virtual void SetActualText(SDF::Obj*) {}

    virtual Shading GetShading() const;
    virtual SDF::Obj* GetMCPropertyDict() const { return nullptr; }
    virtual SDF::Obj* GetMCTag() const { return nullptr; }
    virtual SDF::Obj* GetXObjectRef() const { return GetXObject(); }
    virtual Int32 GetOperatorIndex() const { return 0; }
    virtual FormXObj GetFormXObj() const { return FormXObj(); }
    virtual void SetExtraPosAdjustment(double) {}
};

}  // namespace kzr::PDF
