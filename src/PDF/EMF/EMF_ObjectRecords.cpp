// The GDI object records: creation, selection and deletion of pens, brushes
// and the table side of fonts, and the brush origin. The table
// (EMF_ObjectTable) decodes the records; these handlers give it what it
// reads of the converter and keep the selection in the current device
// context, so that EMR_SAVEDC and EMR_RESTOREDC carry it per level.
//
// A record the table drops (index outside the table, unknown hatch, style
// entries past the record, a pattern box it cannot phase) has been warned
// about there and changed nothing; the run is then partial. Out-of-bounds
// bitmap offsets of a pattern-brush record throw, and the record loop skips
// the record.
#include "PDF/EMF/EMF_ConvertBase.h"
#include "PDF/EMF/EMF_ObjectTable.h"

namespace kzr::PDF::EMF {

namespace {

bool ReadIndex(const EmfRecord& record, UInt32& index) { return record.ReadU32(8, index); }

}  // namespace

EMF_ObjectContext EMF_ConvertBase::ObjectContext() const {
    EMF_ObjectContext context;
    context.thin_line_width = m_options.m_thinLineWidth;
    context.pattern_pixel_size = m_options.m_patternPixelSize;
    context.output_scale_x = m_scaleX;
    context.map_distance_x = [this](double dx, double dy) { return MapDistance(dx, dy).first; };
    context.picture_name = m_options.m_pictureName;
    return context;
}

int EMF_ConvertBase::ObjectRecordDone(bool applied) {
    if (!applied) m_incomplete = true;
    return 1;
}

bool EMF_ConvertBase::GetPaintSource(int kind, Common::ColorComponents& colour, PatternColor* pattern,
                                     const EMF_ObjectEntry** entry) const {
    if (!mp_objectTable) {
        if (pattern) *pattern = PatternColor(nullptr, -1);
        if (entry) *entry = nullptr;
        return false;
    }
    const EMF_DeviceContext& dc = *mp_currentDc;
    return mp_objectTable->GetPaintSource(kind, dc.m_selection, dc.m_textColor, dc.m_backgroundColor, colour,
                                          pattern, entry);
}

void EMF_ConvertBase::InitObjectTable() {
    if (!mp_objectTable) mp_objectTable = std::make_shared<EMF_ObjectTable>();
    mp_objectTable->Reset(m_handleCount, m_options.m_thinLineWidth, DefaultFontPart());
    mp_currentDc->m_selection = EMF_Selection();
}

int EMF_ConvertBase::Process_EMR_SETBRUSHORGEX(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    Int32 x = 0, y = 0;
    const bool whole = record.ReadI32(8, x) && record.ReadI32(12, y);
    // The device context keeps the origin only when the brush side took the
    // record: a dropped record changes nothing.
    const bool applied = mp_objectTable->SetBrushOrigin(record, mp_currentDc->m_selection, ObjectContext());
    if (applied && whole) {
        mp_currentDc->m_brushOrgX = x;
        mp_currentDc->m_brushOrgY = y;
    }
    return ObjectRecordDone(applied && whole);
}

int EMF_ConvertBase::Process_EMR_SELECTOBJECT(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    // The table says nothing of a short record or of an index past it.
    if (!mp_objectTable->SelectObject(record, mp_currentDc->m_selection))
        ReportNotConverted("An EMR_SELECTOBJECT without an object index of the table is not converted");
    return 1;
}

int EMF_ConvertBase::Process_EMR_CREATEPEN(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    return ObjectRecordDone(mp_objectTable->CreatePen(record, ObjectContext()));
}

int EMF_ConvertBase::Process_EMR_CREATEBRUSHINDIRECT(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    const bool applied = mp_objectTable->CreateBrushIndirect(record, ObjectContext());
    // A pattern brush gets its tiling pattern from its bitmap.
    UInt32 index = 0;
    if (applied && ReadIndex(record, index)) MakeBrushPattern(index);
    return ObjectRecordDone(applied);
}

int EMF_ConvertBase::Process_EMR_DELETEOBJECT(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    UInt32 index = 0;
    const bool read = ReadIndex(record, index);
    const bool applied = mp_objectTable->DeleteObject(record, mp_currentDc->m_selection, ObjectContext());
    // Stock objects and index 0 are never deleted, and that is no loss.
    const bool ignored = read && (index == 0 || (index & 0x80000000u) != 0);
    return ObjectRecordDone(applied || ignored);
}

int EMF_ConvertBase::Process_EMR_CREATEMONOBRUSH(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    const bool applied = mp_objectTable->CreateMonoBrush(record, ObjectContext());
    // A pattern brush gets its tiling pattern from its bitmap.
    UInt32 index = 0;
    if (applied && ReadIndex(record, index)) MakeBrushPattern(index);
    return ObjectRecordDone(applied);
}

int EMF_ConvertBase::Process_EMR_CREATEDIBPATTERNBRUSHPT(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    const bool applied = mp_objectTable->CreateDibPatternBrushPt(record, ObjectContext());
    // A pattern brush gets its tiling pattern from its bitmap.
    UInt32 index = 0;
    if (applied && ReadIndex(record, index)) MakeBrushPattern(index);
    return ObjectRecordDone(applied);
}

int EMF_ConvertBase::Process_EMR_EXTCREATEPEN(const EmfRecord& record) {
    if (!mp_objectTable) return NotConverted(record);
    return ObjectRecordDone(mp_objectTable->ExtCreatePen(record, ObjectContext()));
}

}  // namespace kzr::PDF::EMF
