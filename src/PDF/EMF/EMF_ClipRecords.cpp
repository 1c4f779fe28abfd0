// The clip records: each change combines a polygon set into the region
// state of the current save level and writes the whole combined clip
// afresh inside its own "q", closing the "q" of the clip it replaces (PDF
// can only narrow a clip). A save level's open clip is closed when the
// level is restored, so the clip of the level below is in force again.
// The region records draw their region in logical units: filled with a
// brush, or framed by a stroke at twice the frame width inside a clip to
// the region itself, which leaves a frame of the width inside it.
//
// These records write through the converter's path builder; a path bracket
// open meanwhile keeps its geometry (OpenPathKept).
#include "PDF/EMF/EMF_ConvertBase.h"

#include <cmath>
#include <string>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/EMF/EMF_ObjectTable.h"
#include "PDF/EMF/EMF_Regions.h"
#include "PDF/EMF/EmfRecordTypes.h"

namespace kzr::PDF::EMF {

struct EMF_ConvertBase::ClipContext {
    // Fitted to the first meta region: every clip of the picture lies in it.
    PolygonGrid grid;
    ExcludedClipRectSet excluded;
};

struct EMF_ClipWriter {
    static EMF_RegionState& State(EMF_ConvertBase& c) { return *c.CurrentDC().mp_regionState; }

    static void CloseClip(EMF_ConvertBase& c, EMF_RegionState& state) {
        if (!state.clip_open) return;
        const OpenPathKept kept(c, c.m_inPath);
        c.WriteRestoreGroup();
        state.clip_open = false;
        if (c.m_DebugGroupDepth > 0) --c.m_DebugGroupDepth;
    }

    // The state's meta region and clip become the clip in force, in a new
    // "q"; the device context shows nothing while the clip is empty.
    static void WriteClip(EMF_ConvertBase& c) {
        const OpenPathKept kept(c, c.m_inPath);
        EMF_RegionState& state = State(c);
        CloseClip(c, state);
        EMF_DeviceContext& dc = c.CurrentDC();
        dc.m_visible = state.IsVisible();
        c.WriteSaveGroup();
        ++c.m_DebugGroupDepth;
        state.clip_open = true;
        const bool winding = dc.m_polyFillMode == UInt32(kFillWinding);
        for (const ClipPath& path : ClipPathsOf(state)) {
            c.Writer().WriteElement(CreateClipElement(c.Builder(), path, winding));
        }
    }

    static int SetClipPolygons(EMF_ConvertBase& c, const EmfRecord& record, PolygonSet set, int mode, int source) {
        if (!CombineClip(State(c), std::move(set), mode, source, c.mp_clipContext->grid)) {
            const std::string text =
                std::string(EmfRecordName(record.Type())) + " with region mode " + std::to_string(mode) +
                " is not converted";
            c.ReportNotConverted(text.c_str());
            return 1;
        }
        WriteClip(c);
        return 1;
    }

    static MapPointFn LogicalMap(const EMF_ConvertBase& c) {
        return [&c](double x, double y) {
            const auto p = c.MapPoint(x, y);
            return PolygonVertex{p.first, p.second};
        };
    }

    // Region data are in the reference device's pixels; the device matrix
    // starts at the frame's corner, as the logical mapping does.
    static MapPointFn DeviceMap(const EMF_ConvertBase& c) {
        const Common::Matrix2D m = c.CurrentDC().m_deviceToOutput;
        const double x0 = c.m_frameDevice.x1, y0 = c.m_frameDevice.y1;
        return [m, x0, y0](double x, double y) {
            const auto p = m.Mult(std::pair<double, double>(x - x0, y - y0));
            return PolygonVertex{p.first, p.second};
        };
    }

    static RectL ReadRect(const EmfRecord& record) {
        RectL r;
        if (!record.ReadI32(8, r.left) || !record.ReadI32(12, r.top) || !record.ReadI32(16, r.right) ||
            !record.ReadI32(20, r.bottom)) {
            KZR_THROW(Common::Exception, "record.Has(offset, 4)", "Malformed %s record: too short",
                      EmfRecordName(record.Type()));
        }
        return r;
    }
};

int EMF_ConvertBase::Process_EMR_OFFSETCLIPRGN(const EmfRecord& record) {
    Int32 dx = 0, dy = 0;
    if (!record.ReadI32(8, dx) || !record.ReadI32(12, dy)) {
        KZR_THROW(Common::Exception, "record.Has(offset, 4)", "Malformed EMR_OFFSETCLIPRGN record: too short");
    }
    // GDI moves the clip whatever made it: a rectangle, a path or a region.
    EMF_RegionState& state = EMF_ClipWriter::State(*this);
    if (!state.clipped || state.clip.IsEmpty()) return 1;
    // The offset as an output vector: measured along the mapped axes it
    // would move the clip up where the picture's y axis points down.
    const auto o = MapPoint(0, 0);
    const auto p = MapPoint(dx, dy);
    const double ox = p.first - o.first, oy = p.second - o.second;
    for (PolygonContour& contour : state.clip.contours) {
        for (PolygonVertex& v : contour.vertices) {
            v.x += ox;
            v.y += oy;
        }
    }
    EMF_ClipWriter::WriteClip(*this);
    return 1;
}

int EMF_ConvertBase::Process_EMR_SETMETARGN(const EmfRecord&) {
    if (!NarrowMetaRegion(EMF_ClipWriter::State(*this), mp_clipContext->grid)) return 1;
    EMF_ClipWriter::WriteClip(*this);
    return 1;
}

int EMF_ConvertBase::Process_EMR_EXCLUDECLIPRECT(const EmfRecord& record) {
    const RectL rect = EMF_ClipWriter::ReadRect(record);
    // One seen before is not excluded again.
    if (!mp_clipContext->excluded.Insert(rect).second) return 1;
    return EMF_ClipWriter::SetClipPolygons(*this, record, RectToPolygons(rect, EMF_ClipWriter::LogicalMap(*this)),
                                           kRgnDiff, kClipSourceShape);
}

int EMF_ConvertBase::Process_EMR_INTERSECTCLIPRECT(const EmfRecord& record) {
    const RectL rect = EMF_ClipWriter::ReadRect(record);
    return EMF_ClipWriter::SetClipPolygons(*this, record, RectToPolygons(rect, EMF_ClipWriter::LogicalMap(*this)),
                                           kRgnAnd, kClipSourceShape);
}

int EMF_ConvertBase::Process_EMR_SELECTCLIPPATH(const EmfRecord& record) {
    Int32 mode = 0;
    if (!record.ReadI32(8, mode)) {
        KZR_THROW(Common::Exception, "record.Has(offset, 4)", "Malformed EMR_SELECTCLIPPATH record: too short");
    }
    // No path closed yet: nothing to select, as GDI fails the call.
    if (m_currentPath.ops.empty()) return 1;
    // The path is taken with RGN_COPY also when no clip is in force yet: it
    // becomes the clip then.
    PolygonSet set = PathToPolygons(m_currentPath, int(CurrentDC().m_polyFillMode), mp_clipContext->grid);
    return EMF_ClipWriter::SetClipPolygons(*this, record, std::move(set), mode, kClipSourceShape);
}

int EMF_ConvertBase::Process_EMR_EXTSELECTCLIPRGN(const EmfRecord& record) {
    ExtSelectClipRgnRecord decoded;
    if (!DecodeExtSelectClipRgn(record, decoded)) {
        // Warned by the decoder; the record is dropped.
        m_incomplete = true;
        return 1;
    }
    // RGN_COPY of no rectangles is the default clip: none.
    if (decoded.mode == kRgnCopy && decoded.region.rects.empty()) {
        EMF_RegionState& state = EMF_ClipWriter::State(*this);
        EMF_ClipWriter::CloseClip(*this, state);
        ResetClip(state);
        CurrentDC().m_visible = true;
        return 1;
    }
    PolygonSet set = RegionToPolygons(decoded.region.rects.data(), decoded.region.rects.size(),
                                      EMF_ClipWriter::DeviceMap(*this), mp_clipContext->grid);
    return EMF_ClipWriter::SetClipPolygons(*this, record, std::move(set), decoded.mode, kClipSourceRegion);
}

bool EMF_ConvertBase::ChooseRegionBrush(const EmfRecord& record, UInt32 index, UInt32& brush) {
    brush = CurrentDC().m_selection.brush;
    if (!mp_objectTable) return false;
    if (index & 0x80000000u) {
        const UInt32 stock = index & 0x7FFFFFFFu;
        if (stock <= 5) {
            // White, light grey, grey, dark grey and black brush; the null
            // brush selects none.
            EMF_Selection selection;
            mp_objectTable->Select(index, selection);
            brush = selection.brush;
        } else if (stock == 0x12) {
            // The DC brush's colour is not kept: the current brush stands in.
            ReportNotConverted("EMR_SELECTOBJECT EMF_DC_BRUSH is not implemented");
        }
        return true;
    }
    if (index == 0) return true;
    // An index past the slots names no object of the picture: reading it
    // would reach the stock entries or beyond the table.
    if (!mp_objectTable->IsSlot(index)) {
        const std::string text = std::string(EmfRecordName(record.Type())) + " with brush index " +
                                 std::to_string(index) + " outside the object table is not converted";
        ReportNotConverted(text.c_str());
        return false;
    }
    brush = index;
    return true;
}

namespace {

// The brush of the device context's selection for the life of one record.
class BrushInstalled {
public:
    BrushInstalled(EMF_DeviceContext& dc, UInt32 brush) : m_dc(dc), m_saved(dc.m_selection.brush) {
        dc.m_selection.brush = brush;
    }
    BrushInstalled(const BrushInstalled&) = delete;
    BrushInstalled& operator=(const BrushInstalled&) = delete;
    ~BrushInstalled() { m_dc.m_selection.brush = m_saved; }

private:
    EMF_DeviceContext& m_dc;
    UInt32 m_saved;
};

}  // namespace

int EMF_ConvertBase::Process_EMR_FILLRGN_PAINTRGN(const EmfRecord& record) {
    RegionData region;
    UInt32 brush = CurrentDC().m_selection.brush;
    if (record.Type() == EMR_FILLRGN) {
        FillRgnRecord decoded;
        if (!DecodeFillRgn(record, decoded)) {
            // Warned by the decoder; the record is dropped.
            m_incomplete = true;
            return 1;
        }
        if (!ChooseRegionBrush(record, decoded.brush, brush)) return 1;
        region = std::move(decoded.region);
    } else {
        PaintRgnRecord decoded;
        if (!DecodePaintRgn(record, decoded)) {
            m_incomplete = true;
            return 1;
        }
        region = std::move(decoded.region);
    }
    const PolygonSet set = RegionToPolygons(region.rects.data(), region.rects.size(),
                                            EMF_ClipWriter::LogicalMap(*this), mp_clipContext->grid);
    if (set.IsEmpty()) return 1;
    const OpenPathKept kept(*this, m_inPath);
    const ClipPath path = MakeClipPath(set);
    ElementBuilderImpl& builder = PathBuilder();
    Builder().CreatePath(path.points.data(), static_cast<Int32>(path.points.size()), path.types.data(),
                         static_cast<Int32>(path.types.size()));
    {
        const BrushInstalled installed(CurrentDC(), brush);
        builder.SetPathStroke(false);
        builder.SetPathClip(false);
        ApplyBrushAsFill(builder);
    }
    Writer().WriteElement(builder);
    return 1;
}

int EMF_ConvertBase::Process_EMR_FILLRGN(const EmfRecord& record) { return Process_EMR_FILLRGN_PAINTRGN(record); }

int EMF_ConvertBase::Process_EMR_PAINTRGN(const EmfRecord& record) { return Process_EMR_FILLRGN_PAINTRGN(record); }

int EMF_ConvertBase::Process_EMR_FRAMERGN(const EmfRecord& record) {
    FrameRgnRecord decoded;
    if (!DecodeFrameRgn(record, decoded)) {
        m_incomplete = true;
        return 1;
    }
    UInt32 brush = 0;
    if (!ChooseRegionBrush(record, decoded.brush, brush)) return 1;
    // A null brush, or a slot holding no brush, frames nothing.
    const EMF_ObjectEntry* entry = mp_objectTable->Entry(brush);
    if (brush == 0 || !entry ||
        (entry->kind != e_emf_solid_brush && entry->kind != e_emf_pattern_brush)) {
        return 1;
    }
    const PolygonSet set = RegionToPolygons(decoded.region.rects.data(), decoded.region.rects.size(),
                                            EMF_ClipWriter::LogicalMap(*this), mp_clipContext->grid);
    // The frame's height is not used: GDI pictures give both alike.
    const double width = 2 * std::fabs(MapDistance(decoded.width, 0).first);
    // An empty region, a frame of no width, or a clip that hides
    // everything: nothing to show.
    const EMF_DeviceContext& dc = CurrentDC();
    if (set.IsEmpty() || !(width > 0) || !std::isfinite(width) || !dc.m_visible) return 1;

    const OpenPathKept kept(*this, m_inPath);
    const ClipPath path = MakeClipPath(set);
    WriteSaveState();
    Writer().WriteElement(CreateClipElement(Builder(), path, dc.m_polyFillMode == UInt32(kFillWinding)));
    ElementBuilderImpl& builder = PathBuilder();
    Builder().CreatePath(path.points.data(), static_cast<Int32>(path.points.size()), path.types.data(),
                         static_cast<Int32>(path.types.size()));
    builder.SetPathStroke(true);
    builder.SetPathFill(false);
    builder.SetPathClip(false);
    GStateImpl& gs = builder.GetGStateImpl();
    gs.SetBlendMode(dc.m_blendMode);
    gs.SetStrokeColorSpace(ColorSpace::CreateDeviceRGB());
    // The brush's colour as stored: the ROP2 does not apply to a frame.
    gs.SetStrokeColor(entry->brush_colour);
    gs.SetLineWidth(width);
    gs.SetLineCap(0);
    gs.SetLineJoin(0);
    gs.SetMiterLimit(dc.m_miterLimit);
    gs.SetDashPattern({}, 0);
    Writer().WriteElement(builder);
    WriteRestoreState();
    return 1;
}

void EMF_ConvertBase::InitRegionStates() {
    // The target box at the centring offsets: the whole picture.
    const double x1 = m_offsetX, y1 = m_offsetY;
    auto first = std::make_shared<EMF_RegionState>(
        InitialRegionState(x1, y1, x1 + m_targetBox.Width(), y1 + m_targetBox.Height()));
    mp_clipContext = std::make_shared<ClipContext>();
    mp_clipContext->grid = GridForRegionState(*first);
    m_regionStates.clear();
    m_regionStates.push_back(first);
    CurrentDC().mp_regionState = std::move(first);
}

void EMF_ConvertBase::SaveRegionState() {
    EMF_DeviceContext& dc = CurrentDC();
    ++m_DebugGroupDepth;
    dc.m_groupDepthAtSave = m_DebugGroupDepth;
    if (!dc.mp_regionState) return;
    auto state = std::make_shared<EMF_RegionState>(SavedRegionState(*dc.mp_regionState, int(dc.m_saveLevel)));
    m_regionStates.push_back(state);
    dc.mp_regionState = std::move(state);
}

void EMF_ConvertBase::RestoreRegionStates(UInt32 levels) {
    // The caller pops `levels` device contexts after this, never the first.
    for (UInt32 i = 0; i < levels && i + 1 < m_dcStack.size(); ++i) {
        EMF_DeviceContext& dc = m_dcStack[m_dcStack.size() - 1 - i];
        if (dc.mp_regionState) EMF_ClipWriter::CloseClip(*this, *dc.mp_regionState);
        if (m_regionStates.size() > 1) m_regionStates.pop_back();
        if (m_DebugGroupDepth > 0) --m_DebugGroupDepth;
    }
}

void EMF_ConvertBase::CloseOpenClip() {
    if (mp_currentDc && mp_currentDc->mp_regionState) EMF_ClipWriter::CloseClip(*this, *mp_currentDc->mp_regionState);
}

void EMF_ConvertBase::CombineIntoClip(const EmfRecord& record, PolygonSet set, int mode, int source) {
    if (!mp_clipContext || !CurrentDC().mp_regionState) return;
    EMF_ClipWriter::SetClipPolygons(*this, record, std::move(set), mode, source);
}

const PolygonGrid* EMF_ConvertBase::ClipGrid() const noexcept {
    return mp_clipContext ? &mp_clipContext->grid : nullptr;
}

}  // namespace kzr::PDF::EMF
