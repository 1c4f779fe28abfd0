#pragma once
// kzr::PDF::EMF::EMF_ConvertBase: the converter of one Enhanced Metafile
// into the content of one PDF form, and kzr::PDF::EMF::EMF2PDF_Base, which
// makes the form and places it.
//
// The records are read in place from the caller's buffer through EmfRecord
// and never trusted: a record whose size is 0, not a multiple of 4 or past
// the buffer's end ends the loop, as does a type outside 1..122. The first
// record must be EMR_HEADER: it creates the device context and the object
// table every other handler needs, and a record met before it is dropped.
// A handler failing on malformed data (kzr::Common::Exception) loses only
// its record, except the header's failure, which reaches the caller. What
// cannot be drawn is reported through the warning report with the
// picture name, and the conversion goes on.
//
// However the loop ends, every "q" the converter wrote is closed by a "Q",
// and the caller learns whether the whole picture was converted
// (EmfOutcome): a run that dropped or could not convert a record, or that
// ended before EMR_EOF, is partial, never full.
#include <memory>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/EMF/EMF_DeviceContext.h"
#include "PDF/EMF/EMF_Regions.h"
#include "PDF/EMF/EmfConvertOptions.h"
#include "PDF/EMF/EmfRecord.h"
#include "PDF/Rect.h"
#include "SDF/SDFFwd.h"

namespace kzr {
class UString;
}

namespace kzr::PDF {
class ElementBuilder;
class ElementBuilderImpl;
class ElementWriter;
class PatternColor;
class Page;
}  // namespace kzr::PDF

namespace kzr::PDF::EMF {

class EMF_FontManager;
class EMF_ObjectTable;
class EmfWmfTextDecoder;
struct EmfTextItem;
struct EmfTextRecord;

enum class EmfOutcome {
    // Every record up to EMR_EOF was converted.
    e_full,
    // Something was drawn, but records were dropped or not converted, or
    // the records ended before EMR_EOF.
    e_partial,
    // No header: nothing of the picture could be drawn.
    e_failed,
};

class EMF_ConvertBase {
public:
    // The writer must have begun the form's content; options outlive the
    // converter.
    EMF_ConvertBase(std::shared_ptr<EMF_FontManager> fonts, std::shared_ptr<ElementWriter> writer,
                    SDF::SDFDoc& doc, EMF_ConvertOptions& options);
    EMF_ConvertBase(const EMF_ConvertBase&) = delete;
    EMF_ConvertBase& operator=(const EMF_ConvertBase&) = delete;
    virtual ~EMF_ConvertBase();

    // Runs the records of the buffer: 1 when the loop ran to its end, 0
    // when a handler stopped it. Fails "EMF file is invalid!" for a null
    // buffer and passes on the header's failures. The open "q" are closed
    // before it returns, also when it throws after the header.
    virtual int EnumEMF(const UInt8* buffer, UInt64 size);
    EmfOutcome GetOutcome() const noexcept;

    // One record to its handler: the handler's result, 0 stopping the
    // conversion.
    int DispatchRecord(const EmfRecord& record);
    // Dispatches the records after `record`, at most `count` of them,
    // stopping before one whose type is outside 1..122 or equals
    // stop_type, or that is not whole; the number dispatched. Not nested:
    // a call from inside such a replay dispatches nothing.
    UInt32 ProcessFollowingRecords(const EmfRecord& record, UInt32 count, UInt32 stop_type);
    // The first record of the wanted type after `record`, within
    // Limits::kMaxLookAheadRecords records, with its distance (1 for the
    // next); nothing at a record that is not whole, of a type outside
    // 1..122, EMR_SETVIEWPORTEXTEX, EMR_SETVIEWPORTORGEX, or EMR_EOF unless
    // that is wanted.
    bool FindFollowingRecord(const EmfRecord& record, UInt32 wanted_type, EmfRecord& found,
                             UInt32& distance) const;

    // -- device context and coordinate mapping (EMF_DeviceContext.cpp) --

    EMF_DeviceContext& CurrentDC() noexcept { return *mp_currentDc; }
    const EMF_DeviceContext& CurrentDC() const noexcept { return *mp_currentDc; }
    std::size_t SavedLevels() const noexcept { return m_dcStack.empty() ? 0 : m_dcStack.size() - 1; }
    // The logical point in output units.
    std::pair<double, double> MapPoint(double x, double y) const;
    // The logical vector measured along the mapped axes, in output units;
    // matrix null for the current logical-to-output one.
    std::pair<double, double> MapDistance(double x, double y, const Common::Matrix2D* matrix = nullptr) const;
    // Rebuilds the derived matrices of the current device context; false,
    // with the old ones kept, when one would not be bounded.
    bool RecomputeMatrices();
    // After a handler changed the mapping state from `before`: the
    // matrices rebuilt, or the change taken back and reported. 1.
    int CommitMapping(const EMF_DeviceContext& before, const char* record_name);
    void IsotropicCorrection();
    // Output position and size of an EMR_STRETCHDIBITS-shaped destination.
    void StretchedDestination(Int32 x_dest, Int32 y_dest, Int32 cy_src, Int32 cx_dest, Int32 cy_dest,
                              double& x, double& y, double& width, double& height) const;
    // The builder's blend mode for a ROP3 code.
    void SetRasterBlendMode(UInt32 rop3, ElementBuilder& builder) const;

    // Frame and scale, set at EMR_HEADER.
    const Rect& FrameInDevicePixels() const noexcept { return m_frameDevice; }
    double ScaleX() const noexcept { return m_scaleX; }
    double ScaleY() const noexcept { return m_scaleY; }
    double OffsetX() const noexcept { return m_offsetX; }
    double OffsetY() const noexcept { return m_offsetY; }
    bool WorldChanged() const noexcept { return m_worldChanged; }
    // The header's palette, 0xFFRRGGBB per entry.
    const std::vector<UInt32>& Palette() const noexcept { return m_palette; }

    // -- writing --

    // "q" and "Q" through the builder and writer; every "q" is counted so
    // that the end of the conversion closes what is still open.
    void WriteSaveGroup();
    void WriteRestoreGroup();
    UInt32 OpenSaveGroups() const noexcept { return m_openSaveGroups; }
    ElementBuilder& Builder() noexcept { return *mp_builder; }
    ElementWriter& Writer() noexcept { return *mp_writer; }
    const EMF_ConvertOptions& Options() const noexcept { return m_options; }
    // The warning "<text> <picture name>"; marks the run partial.
    void ReportNotConverted(const char* text);

    // -- the frame's records (EMF_ConvertBase.cpp) and the device
    // context's (EMF_DeviceContext.cpp) --

    int Process_EMR_HEADER(const EmfRecord& record);
    int Process_EMR_EOF(const EmfRecord& record);
    int Process_EMR_COMMENT(const EmfRecord& record);
    int Process_EMR_EXTESCAPE(const EmfRecord& record);
    int Process_EMR_SETWINDOWEXTEX(const EmfRecord& record);
    int Process_EMR_SETWINDOWORGEX(const EmfRecord& record);
    int Process_EMR_SETVIEWPORTEXTEX(const EmfRecord& record);
    int Process_EMR_SETVIEWPORTORGEX(const EmfRecord& record);
    int Process_EMR_SETMAPMODE(const EmfRecord& record);
    int Process_EMR_SETBKMODE(const EmfRecord& record);
    int Process_EMR_SETPOLYFILLMODE(const EmfRecord& record);
    int Process_EMR_SETROP2(const EmfRecord& record);
    int Process_EMR_SETSTRETCHBLTMODE(const EmfRecord& record);
    int Process_EMR_SETTEXTALIGN(const EmfRecord& record);
    int Process_EMR_SETTEXTCOLOR(const EmfRecord& record);
    int Process_EMR_SETBKCOLOR(const EmfRecord& record);
    int Process_EMR_SCALEVIEWPORTEXTEX(const EmfRecord& record);
    int Process_EMR_SCALEWINDOWEXTEX(const EmfRecord& record);
    int Process_EMR_SAVEDC(const EmfRecord& record);
    int Process_EMR_RESTOREDC(const EmfRecord& record);
    int Process_EMR_SETWORLDTRANSFORM(const EmfRecord& record);
    int Process_EMR_MODIFYWORLDTRANSFORM(const EmfRecord& record);
    int Process_EMR_SETARCDIRECTION(const EmfRecord& record);
    int Process_EMR_SETMITERLIMIT(const EmfRecord& record);
    // -- the handlers of the other areas --

    // ---- GDI objects: creation, selection and deletion of pens, brushes and fonts' table side, and the brush origin (EMF_ObjectRecords.cpp) ----
    int Process_EMR_SETBRUSHORGEX(const EmfRecord& record);
    int Process_EMR_SELECTOBJECT(const EmfRecord& record);
    int Process_EMR_CREATEPEN(const EmfRecord& record);
    int Process_EMR_CREATEBRUSHINDIRECT(const EmfRecord& record);
    int Process_EMR_DELETEOBJECT(const EmfRecord& record);
    int Process_EMR_CREATEMONOBRUSH(const EmfRecord& record);
    int Process_EMR_CREATEDIBPATTERNBRUSHPT(const EmfRecord& record);
    int Process_EMR_EXTCREATEPEN(const EmfRecord& record);
    // EMR_HEADER: the table of the header's handle count and the stock
    // objects, nothing selected.
    void InitObjectTable();
    // The table, for reading; null before EMR_HEADER.
    const EMF_ObjectTable* ObjectTable() const noexcept { return mp_objectTable.get(); }
    // What the table's decodings read of the converter now.
    EMF_ObjectContext ObjectContext() const;
    // 1; a record the table did not apply makes the run partial.
    int ObjectRecordDone(bool applied);
    // The paint of a source in the current device context: 1 the selected
    // pen, 2 the selected brush, 3 the text and 4 the background colour;
    // false for no paint. `pattern` and `entry` may be null.
    bool GetPaintSource(int kind, Common::ColorComponents& colour, PatternColor* pattern,
                        const EMF_ObjectEntry** entry) const;

    // ---- text: fonts and text output (EMF_TextRecords.cpp) ----
    int Process_EMR_EXTCREATEFONTINDIRECTW(const EmfRecord& record);
    int Process_EMR_EXTTEXTOUTA(const EmfRecord& record);
    int Process_EMR_EXTTEXTOUTW(const EmfRecord& record);
    int Process_EMR_POLYTEXTOUTA(const EmfRecord& record);
    int Process_EMR_POLYTEXTOUTW(const EmfRecord& record);
    int Process_EMR_SMALLTEXTOUT(const EmfRecord& record);
    // The converter's font manager; one of its own when none was given.
    EMF_FontManager& Fonts();
    // EMR_HEADER: the built-in default font's part of the object table,
    // its font made when text first uses it (LoadPendingFont).
    EMF_FontPart DefaultFontPart();
    static constexpr Int32 kDefaultFontPending = -1;
    static constexpr Int32 kFontMissing = -2;
    // The default font made for a pending part; false, reported, when the
    // part has no font.
    bool LoadPendingFont(EMF_FontPart& part);
    // The table index of the font entry text draws with: the selected font,
    // else the default font; 0 before EMR_HEADER.
    UInt32 CurrentFontIndex() const noexcept;
    // One string of a text record drawn: the reference point, the font's
    // box and alignment, the background, the glyphs and the lines.
    // ex_scale and ey_scale: the record's (0 for poly and small records).
    void DrawTextItem(const EmfTextRecord& record, const EmfTextItem& item, UString text, double ex_scale,
                      double ey_scale);
    // A font of clip precision 64: the rectangle (logical) cut by the
    // current clip, widened by 5 % along x, joins the clip (RGN_OR).
    void JoinTextRectangleToClip(const EmfRecord& record, const Int32 (&rect)[4]);
protected:
    // The decoder of the 8-bit strings of rewritten WMF text: its CMaps
    // are loaded once per conversion.
    std::shared_ptr<EmfWmfTextDecoder> mp_wmfTextDecoder;
    int ProcessTextRecord(const EmfRecord& record);
public:

    // ---- drawing: lines, curves, shapes, the current position and path brackets (EMF_DrawingRecords.cpp) ----
    int Process_EMR_POLYBEZIER(const EmfRecord& record);
    int Process_EMR_POLYGON(const EmfRecord& record);
    int Process_EMR_POLYLINE(const EmfRecord& record);
    int Process_EMR_POLYBEZIERTO(const EmfRecord& record);
    int Process_EMR_POLYLINETO(const EmfRecord& record);
    int Process_EMR_POLYPOLYLINE(const EmfRecord& record);
    int Process_EMR_POLYPOLYGON(const EmfRecord& record);
    int Process_EMR_SETPIXELV(const EmfRecord& record);
    int Process_EMR_MOVETOEX(const EmfRecord& record);
    int Process_EMR_ANGLEARC(const EmfRecord& record);
    int Process_EMR_ELLIPSE(const EmfRecord& record);
    int Process_EMR_RECTANGLE(const EmfRecord& record);
    int Process_EMR_ROUNDRECT(const EmfRecord& record);
    int Process_EMR_ARC(const EmfRecord& record);
    int Process_EMR_CHORD(const EmfRecord& record);
    int Process_EMR_PIE(const EmfRecord& record);
    int Process_EMR_LINETO(const EmfRecord& record);
    int Process_EMR_ARCTO(const EmfRecord& record);
    int Process_EMR_POLYDRAW(const EmfRecord& record);
    int Process_EMR_BEGINPATH(const EmfRecord& record);
    int Process_EMR_ENDPATH(const EmfRecord& record);
    int Process_EMR_CLOSEFIGURE(const EmfRecord& record);
    int Process_EMR_FILLPATH(const EmfRecord& record);
    int Process_EMR_STROKEANDFILLPATH(const EmfRecord& record);
    int Process_EMR_STROKEPATH(const EmfRecord& record);
    int Process_EMR_ABORTPATH(const EmfRecord& record);
    int Process_EMR_POLYBEZIER16(const EmfRecord& record);
    int Process_EMR_POLYGON16(const EmfRecord& record);
    int Process_EMR_POLYLINE16(const EmfRecord& record);
    int Process_EMR_POLYBEZIERTO16(const EmfRecord& record);
    int Process_EMR_POLYLINETO16(const EmfRecord& record);
    int Process_EMR_POLYPOLYLINE16(const EmfRecord& record);
    int Process_EMR_POLYPOLYGON16(const EmfRecord& record);
    int Process_EMR_POLYDRAW16(const EmfRecord& record);
    // The record forms the handlers above share (small: 16-bit points).
    int PolyRecord(const EmfRecord& record, bool small);
    int PolyPolyRecord(const EmfRecord& record, bool small);
    int Process_EMR_PolyDraw(const EmfRecord& record, bool small);
    // EMR_FILLPATH, EMR_STROKEPATH and EMR_STROKEANDFILLPATH.
    int PaintPathRecord(bool stroke, bool fill);
    // EMR_ARC (0), EMR_CHORD (1) and EMR_PIE (2).
    int ArcRecord(const EmfRecord& record, int kind);
    // False, with a warning, when the open path cannot take that many more
    // points (Limits::kMaxPathPoints).
    bool PathHasRoomFor(UInt64 points);

    // ---- the path and painting shared by drawing, text, bitmaps and
    // region records (EMF_PathPaint.cpp) ----

    // The converter's path builder: all geometry of the current figure.
    ElementBuilderImpl& PathBuilder() noexcept;
    // For the path builder: false while a bracket is open, else the
    // builder reset, the bracket opened, true. Any other builder is reset,
    // true.
    bool BeginPathIfNeeded(ElementBuilderImpl& builder);
    // Null with no bracket open; else the element marked ready, its path
    // copied into m_currentPath, the bracket closed, the path builder.
    ElementBuilderImpl* EndPathBracket();
    // EndPathBracket, then the pen as stroke and the brush as fill (or no
    // fill) and the element written; null when no bracket was open.
    ElementBuilderImpl* FinishPathAndPaint(bool fill);
    // A closed quadrilateral of output points; on the path builder the
    // bracket is opened when needed and closed after (its result back).
    ElementBuilderImpl* AddClosedQuad(ElementBuilderImpl& builder, double x0, double y0, double x1, double y1,
                                      double x2, double y2, double x3, double y3);
    // The current brush as the element's fill under the ROP2; fill off
    // for no brush, a pen or another kind.
    void ApplyBrushAsFill(ElementBuilderImpl& builder);
    // A colour (with an optional pattern and the brush whose opacity it
    // takes) as the fill under the ROP2; enabled false switches fill off.
    void ApplyColourAsFill(ElementBuilderImpl& builder, bool enabled, const Common::ColorComponents& colour,
                           const PatternColor* pattern, const EMF_ObjectEntry* brush);
    // The colour under the DC's ROP2 (m_penRasterOperator), the DC's blend
    // mode adjusted; false when nothing is to be drawn (R2_NOP).
    bool ApplyRop2ToColour(Common::ColorComponents& colour);
    // The selected pen as the element's stroke (width, cap, join, miter,
    // dash, colour under the ROP2); stroke off for a null pen or none.
    void ApplyPenAsStroke(ElementBuilderImpl& builder);
    // The stroke of a paint source (GetPaintSource kinds; 0 stroke off,
    // 1 the pen with its width, caps, joins and dash).
    void ApplyStrokeSource(ElementBuilderImpl& builder, int source);
    // "q" / "Q" through the path builder, counted in m_DebugGroupDepth.
    void WriteSaveState();
    void WriteRestoreState();
    // Inside a bracket the element's outlines go to the open path;
    // otherwise it is painted from the two sources and written.
    void PaintWithSources(bool in_path, ElementWriter& writer, ElementBuilderImpl& builder, int stroke_source,
                          int fill_source);
    void PaintTextRun(bool in_path, ElementWriter& writer, ElementBuilderImpl& builder, int fill_source);
    // Text (EMF_TextRecords.cpp): the run of a text written and painted
    // with the text colour, the builder left as a ready text-object end;
    // the outlines of a text, run or path element appended to the path.
    void EmitTextRun(ElementBuilderImpl& builder, const UString& text, bool synthetic_bold, double font_size);
    void AppendTextOutlinesToPath(ElementBuilderImpl& builder);
    // Bitmaps (EMF_BitmapRecords.cpp): the pen as stroke, then the brush
    // as fill or no fill.
    void ApplyPenAndBrush(ElementBuilderImpl& builder, bool fill);
    // The colour space [/Pattern /DeviceRGB] of uncoloured patterns (hatch
    // and monochrome brushes), made in the document on first use.
    SDF::Obj* UncolouredPatternSpace();
    // EMR_BEGINPATH: a bracket opened on the path builder with a move-to at
    // the current position; nothing when one is open. 1.
    int BeginPath(const EmfRecord& record);
    // EMR_MOVETOEX.
    int EMFMoveTo(const EmfRecord& record) { return Process_EMR_MOVETOEX(record); }
    // An arc of a box's ellipse between two radial points, in logical
    // units: centre, radii, angles (radians, y down) and the sweep in the
    // device context's arc direction.
    struct ArcShape {
        double cx = 0, cy = 0, rx = 0, ry = 0;
        double start_angle = 0, end_angle = 0, sweep = 0;
        double start_x = 0, start_y = 0, end_x = 0, end_y = 0;
        double corner_x = 0, corner_y = 0;
    };
    ArcShape ArcGeometry(double left, double top, double right, double bottom, double start_x, double start_y,
                         double end_x, double end_y) const;
    ArcShape EMFArcGeometry(double left, double top, double right, double bottom, double start_x, double start_y,
                            double end_x, double end_y) const {
        return ArcGeometry(left, top, right, bottom, start_x, start_y, end_x, end_y);
    }
    // The arc's curves on the path builder, every point mapped to output
    // units, after a line-to its first point; nothing for a sweep of 0.
    void AppendArc(const ArcShape& arc);
    // The same for a box corner, size and angles in degrees (logical).
    void AppendArc(double x, double y, double width, double height, double start_degrees, double sweep_degrees);
    // The box and radial points of EMR_ARC, EMR_ARCTO, EMR_CHORD, EMR_PIE.
    ArcShape ReadArc(const EmfRecord& record) const;

    // ---- bitmaps and raster operations (EMF_BitmapRecords.cpp) ----

    // A rectangle of a raster record, logical units.
    struct BltRect {
        Int32 x = 0, y = 0, cx = 0, cy = 0;
        bool operator==(const BltRect& o) const noexcept { return x == o.x && y == o.y && cx == o.cx && cy == o.cy; }
    };
    // Where a raster record keeps a bitmap: offsets and sizes in the record.
    struct BitmapFields {
        UInt32 off_bmi = 0, cb_bmi = 0, off_bits = 0, cb_bits = 0;
    };
    // A device-independent bitmap whose header fields and sizes were
    // checked against the bytes present (CheckDib).
    struct DibView {
        const UInt8* header = nullptr;
        UInt64 header_size = 0;
        const UInt8* bits = nullptr;
        UInt64 bits_size = 0;
        Int32 width = 0;
        Int32 height = 0;
        UInt16 planes = 0;
        UInt16 bit_count = 0;
        UInt32 compression = 0;
        UInt32 size_image = 0;
        UInt64 rows = 0;
    };
    enum class DibStatus { e_none, e_empty, e_ok, e_bad };

    // The virtual operations, in this order after EnumEMF.
    // Draws the bitmap of a stretch record into the destination; false when
    // the bitmap could not be decoded.
    virtual bool StretchBlt_Helper(const char* name, const EmfRecord& record, const BitmapFields& bitmap,
                                   double opacity, const BltRect& source, const BltRect& dest, UInt32 usage,
                                   UInt32 rop, const Common::Matrix2D& source_transform);
    // A tiling pattern of the bitmap: uncoloured (a stencil painted in the
    // fill colour) or coloured. No pattern (invalid) when the bitmap cannot
    // be decoded.
    virtual PatternColor CreateTilingPatternFromDib(const DibView& dib, UInt32 usage, bool uncoloured);
    virtual void DrawBitmap(const char* name, ElementBuilderImpl& builder, const DibView& dib, UInt32 usage, Int32 x,
                            Int32 y, Int32 cy, Int32 cx, UInt32 rop);
    virtual bool ConvertImageAndVectorMask(const EmfRecord& record);
    virtual int Process_EMR_MASKBLT(const EmfRecord& record);
    virtual int Process_EMR_PLGBLT(const EmfRecord& record);
    virtual bool ConvertMonochromeMaskPair(const EmfRecord& record);

    int Process_EMR_BITBLT(const EmfRecord& record);
    int Process_EMR_STRETCHBLT(const EmfRecord& record);
    int Process_EMR_SETDIBITSTODEVICE(const EmfRecord& record);
    int Process_EMR_STRETCHDIBITS(const EmfRecord& record);
    int Process_EMR_ALPHABLEND(const EmfRecord& record);
    int Process_EMR_TRANSPARENTBLT(const EmfRecord& record);
    // EMR_BITBLT's drawing from its fields (also a stretch record without
    // a bitmap); `record` is the one the fields came from.
    int BitBltFields(const EmfRecord& record, const BltRect& dest, UInt32 rop, Int32 x_src, Int32 y_src,
                     UInt32 usage, const BitmapFields& bitmap);
    bool ConvertPatInvertMask(const EmfRecord& record);
    // The clipped-image shape of ConvertImageAndVectorMask: the closing
    // EMR_STRETCHDIBITS is `distance` records on.
    bool ConvertClippedImage(const EmfRecord& record, const BitmapFields& bitmap, UInt32 usage, const BltRect& source,
                             const BltRect& dest, UInt32 distance);
    // The builder reset, its transform (width, 0, 0, height, x, y) and the
    // image as its XObject element.
    void PlaceImageWithMatrix(ElementBuilderImpl& builder, SDF::Obj* image, double x, double y, double width,
                              double height);
    // After a pattern brush was made in slot `index`: its tiling pattern.
    void MakeBrushPattern(UInt32 index);
    // The bitmap of a record checked (64-bit sizes against the record, a
    // pixel cap); e_bad is reported and makes the run partial.
    DibStatus ReadDib(const EmfRecord& record, const BitmapFields& fields, const char* name, DibView& dib);
    // ReadDib for a record that draws only its bitmap: true for one to
    // draw; a record without one is reported as not converted.
    bool SourceBitmap(const EmfRecord& record, const BitmapFields& fields, const char* name, DibView& dib);
    // The same for a header and bits given as pointers.
    DibStatus CheckDib(const UInt8* header, UInt64 header_size, const UInt8* bits, UInt64 bits_size,
                       const char* name, DibView& dib);
    // The image XObject of a bitmap (Flate), or null, reported, when it
    // cannot be decoded. With source_alpha the pixels' alpha is kept and
    // pixels of alpha 0 take the background (0x00RRGGBB, blue low).
    SDF::Obj* CreateImageFromDib(const DibView& dib, UInt32 usage, UInt32 background = 0, bool source_alpha = false);
    // A one-bit mask of a one-bit bitmap: mode 0 a stencil, 2 a one-bit
    // grey image; null, reported, when it cannot be made.
    SDF::Obj* CreateMaskFromDib(const DibView& dib, int mode, bool invert);
    // "<text><picture name>" as a warning; the run is partial.
    void BitmapWarning(const char* condition, const char* text);
    struct BitmapCache;
    std::shared_ptr<BitmapCache> mp_bitmapCache;

    // ---- clip regions and region painting (EMF_ClipRecords.cpp) ----
    int Process_EMR_OFFSETCLIPRGN(const EmfRecord& record);
    int Process_EMR_SETMETARGN(const EmfRecord& record);
    int Process_EMR_EXCLUDECLIPRECT(const EmfRecord& record);
    int Process_EMR_INTERSECTCLIPRECT(const EmfRecord& record);
    int Process_EMR_SELECTCLIPPATH(const EmfRecord& record);
    int Process_EMR_EXTSELECTCLIPRGN(const EmfRecord& record);
    int Process_EMR_FILLRGN(const EmfRecord& record);
    int Process_EMR_FRAMERGN(const EmfRecord& record);
    int Process_EMR_PAINTRGN(const EmfRecord& record);
    // EMR_FILLRGN (the record's brush) and EMR_PAINTRGN (the current one):
    // the region filled by the brush, not stroked.
    int Process_EMR_FILLRGN_PAINTRGN(const EmfRecord& record);
    // The brush a region record names, as a table index for the selection
    // (0 none): slots as given, the stock brush values, the current brush
    // for the DC brush (reported) and other values; false, reported, for an
    // index that names no entry of the table.
    bool ChooseRegionBrush(const EmfRecord& record, UInt32 index, UInt32& brush);
    // The clip side of EMR_SAVEDC (after the new level is pushed) and of
    // EMR_RESTOREDC (before `levels` levels are removed).
    // A shape combined into the clip by a region mode and the clip written
    // afresh, as the clip records do; the record names a refused mode.
    void CombineIntoClip(const EmfRecord& record, PolygonSet set, int mode, int source);
    // The grid every clip of the picture is fitted to; null before
    // EMR_HEADER.
    const PolygonGrid* ClipGrid() const noexcept;
    void SaveRegionState();
    void RestoreRegionStates(UInt32 levels);
    // EMR_HEADER: the first level's region state, with the meta region.
    void InitRegionStates();
    // EMR_EOF: the "q" of a clip still open is closed.
    void CloseOpenClip();
protected:
    // The picture's clip grid and excluded rectangles (EMF_ClipRecords.cpp),
    // made with the first region state; the writer of the clips there.
    struct ClipContext;
    friend struct EMF_ClipWriter;
    std::shared_ptr<ClipContext> mp_clipContext;
protected:
    // A record that cannot be drawn: reported as not converted, the run
    // partial, result 1.
    int NotConverted(const EmfRecord& record);
    // Draws a one-page PDF carried by a comment record: true when drawn.
    bool DrawEmbeddedPdf(const EmfRecord& record);
    // Closes every "q" still open.
    void CloseOpenGroups();
    void SetFrameAndScale();
    void ReadPalette(const EmfRecord& header);

    SDF::SDFDoc& m_doc;
    EMF_ConvertOptions& m_options;
    std::unique_ptr<ElementBuilder> mp_builder;
    std::shared_ptr<ElementWriter> mp_writer;
    std::shared_ptr<EMF_FontManager> mp_fontManager;
    // Made at EMR_HEADER by the object records' area; null until then.
    std::shared_ptr<EMF_ObjectTable> mp_objectTable;

    // The buffer EnumEMF runs over.
    const UInt8* mp_buffer = nullptr;
    UInt64 m_bufferSize = 0;
    // Records the loop passes over, already consumed by a handler.
    UInt32 m_skipCount = 0;
    bool m_inFollowingRecords = false;

    // From the header.
    bool m_haveHeader = false;
    Rect m_bounds;
    Rect m_frame;
    UInt32 m_signature = 0;
    UInt32 m_version = 0;
    UInt32 m_fileSize = 0;
    UInt32 m_recordCount = 0;
    UInt16 m_handleCount = 0;
    UInt32 m_paletteEntryCount = 0;
    UInt32 m_pixelFormatSize = 0;
    bool m_openGL = false;
    double m_deviceCx = 0;
    double m_deviceCy = 0;
    double m_millimetersCx = 0;
    double m_millimetersCy = 0;
    // 0xFFRRGGBB.
    std::vector<UInt32> m_palette;

    // Frame and scale.
    Rect m_frameDevice;
    double m_frameWidth = 1;
    double m_frameHeight = 1;
    Rect m_targetBox;
    double m_scaleX = 1;
    double m_scaleY = 1;
    double m_offsetX = 0;
    double m_offsetY = 0;
    bool m_worldChanged = false;

    // The device-context stack; the last one is current.
    std::vector<EMF_DeviceContext> m_dcStack;
    EMF_DeviceContext* mp_currentDc = nullptr;
    std::vector<std::shared_ptr<EMF_RegionState>> m_regionStates;

    // Save groups as the clip areas count them (the header's pair is one).
    UInt32 m_DebugGroupDepth = 0;
    // Every "q" written and not closed yet.
    UInt32 m_openSaveGroups = 0;

    // The path bracket (on the converter's builder): whether it is open, the most recently
    // closed path (output coordinates), and the text turned into outlines.
    bool m_inPath = false;
    EmfPathData m_currentPath;
    bool m_inTextObject = false;
    double m_textAdvance = 0;
    SDF::Obj* mp_uncolouredPatternSpace = nullptr;
    // Reset by every EMR_BEGINPATH to its first value; the converter's own,
    // so that conversions side by side do not share it.
    bool m_pathFlag = true;
    UInt32 m_pathCount = 0;

    // What the outcome is made of.
    bool m_sawEof = false;
    bool m_incomplete = false;
    bool m_stopped = false;
    bool m_embeddedPdfDrawn = false;
};

// Writing a "q", a "Q" or another element resets the path builder: the
// geometry of a bracket open meanwhile is copied first and put back after.
class OpenPathKept {
public:
    OpenPathKept(EMF_ConvertBase& c, bool in_path);
    OpenPathKept(const OpenPathKept&) = delete;
    OpenPathKept& operator=(const OpenPathKept&) = delete;
    ~OpenPathKept();

private:
    // A path under construction outlives ResetElement: its arrays go too.
    void Clear();

    ElementBuilderImpl& m_builder;
    bool m_kept;
    EMF_SavedPath m_path;
};

// Makes forms of pictures for one document. The font manager is shared by
// every conversion it runs.
class EMF2PDF_Base {
public:
    explicit EMF2PDF_Base(SDF::SDFDoc& doc);
    EMF2PDF_Base(const EMF2PDF_Base&) = delete;
    EMF2PDF_Base& operator=(const EMF2PDF_Base&) = delete;
    virtual ~EMF2PDF_Base();

    // The picture as a new form XObject of the document (owned by it), with
    // its transparency group, /BBox [0 0 w h] of the target box; the
    // outcome in `outcome`. A header failure is thrown, after the writer
    // has been ended.
    virtual SDF::Obj* Convert(const UInt8* data, UInt64 size, EMF_ConvertOptions& options, EmfOutcome& outcome);
    // Converts and places the form on the page with its lower-left corner
    // at the target box's. A WMF is first rewritten as EMF (and the options
    // say so).
    virtual SDF::Obj* ReadAndPlace(const Page& page, const UInt8* data, UInt64 size, EMF_ConvertOptions& options,
                                   EmfOutcome& outcome);

    const std::shared_ptr<EMF_FontManager>& FontManager() const noexcept { return mp_fontManager; }

private:
    SDF::SDFDoc& m_doc;
    std::shared_ptr<ElementWriter> mp_writer;
    std::shared_ptr<EMF_FontManager> mp_fontManager;
};

}  // namespace kzr::PDF::EMF
