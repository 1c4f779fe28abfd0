/*
 * Plays the records of an EMF picture, held in one memory buffer, through an element writer, and
 * so turns the picture into a PDF form that can be placed on a page. The outer class rewrites WMF
 * input as EMF, begins the writer, runs a converter over the bytes and ends the writer again. The
 * converter walks the buffer record by record and sends each one to its handler, and the header
 * must come first because it makes the device context the other handlers use. Lost records do not
 * end the walk; they set a flag that turns the outcome into partial. Save groups are counted as
 * they are written, so the content balances even when a record throws.
 */
#include "PDF/EMF/EMF_ConvertBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/Exception.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/DocSupport.h"
#include "PDF/EMF/EMF_Font.h"
#include "PDF/EMF/EmfLimits.h"
#include "PDF/EMF/EmfRecordTypes.h"
#include "PDF/EMF/WMF2EMF.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF::EMF {

namespace {

constexpr UInt32 kEmfSignature = 0x464D4520;
constexpr UInt32 kEmfVersion = 0x00010000;
// The header's fields up to szlMillimeters; the pixel-format fields follow
// in newer headers.
constexpr UInt64 kHeaderBaseSize = 88;
// The 88 base bytes plus three 4-byte fields at offsets 88, 92 and 96.
constexpr UInt64 kHeaderPixelFormatSize = 100;

// A type outside this range ends a walk over the records; it is not skipped like a known type that
// has no handler.
bool IsLoopType(UInt32 type) noexcept { return type >= kEmfFirstRecordType && type <= kEmfLastRecordType; }

// The unhandled records that would have drawn something: their loss makes
// the run partial. The rest only set state nothing here reads, or, as
// EMR_FLATTENPATH, change a path only within the curves' own flattening.
bool UnhandledRecordDraws(UInt32 type) noexcept {
    switch (type) {
        case EMR_EXTFLOODFILL:
        case EMR_WIDENPATH:
        case EMR_INVERTRGN:
        case EMR_GLSRECORD:
        case EMR_GLSBOUNDEDRECORD:
        case EMR_DRAWESCAPE:
        case EMR_SETLAYOUT:
        case EMR_GRADIENTFILL:
            return true;
        default:
            return false;
    }
}

// Reads four signed 32-bit values in the order left, top, right, bottom. At offset 8 they take
// bytes 8 to 23, so the next rectangle can start at 24. A record too short for all four throws, so
// no half-read rectangle gets out.
Rect ReadRectL(const EmfRecord& record, UInt64 offset) {
    Int32 l = 0, t = 0, r = 0, b = 0;
    if (!record.ReadI32(offset, l) || !record.ReadI32(offset + 4, t) || !record.ReadI32(offset + 8, r) ||
        !record.ReadI32(offset + 12, b)) {
        KZR_THROW(Common::Exception, "emr->nRecords >= 0 && emr->nHandles >= 0", "Malformed emf header");
    }
    return Rect(l, t, r, b);
}

}  // namespace

// The builder belongs to this converter alone, while the writer and the font manager are shared
// with the caller. The writer must have been begun before EnumEMF runs, because the handlers write
// to it straight away.
EMF_ConvertBase::EMF_ConvertBase(std::shared_ptr<EMF_FontManager> fonts, std::shared_ptr<ElementWriter> writer,
                                 SDF::SDFDoc& doc, EMF_ConvertOptions& options)
    : m_doc(doc),
      m_options(options),
      mp_builder(std::make_unique<ElementBuilder>()),
      mp_writer(std::move(writer)),
      mp_fontManager(std::move(fonts)) {}

EMF_ConvertBase::~EMF_ConvertBase() = default;

// The order of the tests matters. An embedded PDF ends the walk before EMR_EOF is reached, so
// m_sawEof is still false then and the run must be judged full before that flag is looked at. If a
// record was lost ahead of the embedded PDF, m_incomplete makes it partial all the same.
EmfOutcome EMF_ConvertBase::GetOutcome() const noexcept {
    if (!m_haveHeader) return EmfOutcome::e_failed;
    if (m_embeddedPdfDrawn && !m_incomplete) return EmfOutcome::e_full;
    if (m_incomplete || m_stopped || !m_sawEof) return EmfOutcome::e_partial;
    return EmfOutcome::e_full;
}

// Marks the run as partial and logs the text with the picture's name. It does not throw, so a
// caller can go on with the next record.
void EMF_ConvertBase::ReportNotConverted(const char* text) {
    m_incomplete = true;
    Common::Warn(KZR_SITE("false", KZR_FUNCTION), "%s %s", text, m_options.m_pictureName.c_str());
}

// Returns 1 because a 0 from a handler would make EnumEMF stop the whole picture.
int EMF_ConvertBase::NotConverted(const EmfRecord& record) {
    const std::string text = std::string(EmfRecordName(record.Type())) + " is not converted";
    ReportNotConverted(text.c_str());
    return 1;
}

// Every save must be matched by one restore, and m_openSaveGroups is the count that tells how many
// are still owed. Code that writes a save by another route has to raise the count itself, as the
// header handler does.
void EMF_ConvertBase::WriteSaveGroup() {
    mp_writer->WriteElement(mp_builder->CreateSaveState());
    ++m_openSaveGroups;
}

// With no group open this writes nothing, so surplus calls cannot put an unmatched group end into
// the content.
void EMF_ConvertBase::WriteRestoreGroup() {
    if (m_openSaveGroups == 0) return;
    mp_writer->WriteElement(mp_builder->CreateGroupEnd());
    --m_openSaveGroups;
}

// Ends whatever is still open, both after a normal walk and after an exception. When EMR_EOF has
// already closed everything the count is 0 and nothing is written.
void EMF_ConvertBase::CloseOpenGroups() {
    while (m_openSaveGroups > 0) WriteRestoreGroup();
    m_DebugGroupDepth = 0;
}

// Returns the last handler's result, or 1 if no handler ran. A null buffer throws, while a size of
// 0 just skips the loop, and GetOutcome then reports a failure because no header was seen.
int EMF_ConvertBase::EnumEMF(const UInt8* buffer, UInt64 size) {
    if (!buffer) KZR_THROW(Common::Exception, "in_emfBuf", "EMF file is invalid!");
    // Kept for the methods that look past the current record, so the buffer has to stay valid and
    // unchanged until this call returns.
    mp_buffer = buffer;
    m_bufferSize = size;
    int result = 1;
    bool warned_before_header = false;
    try {
        UInt64 pos = 0;
        while (pos < size) {
            const EmfRecord record(buffer + pos, size - pos);
            // A size of 0, one that is not a multiple of 4 or one past the
            // end gives no next record: the loop ends there.
            if (!record.IsWhole()) {
                ReportNotConverted("A record is cut short or has a bad size; the records from it on are lost");
                break;
            }
            const UInt32 type = record.Type();
            // Ending here sets no flag, but EMR_EOF has not been seen, so the outcome can still
            // not be full.
            if (!IsLoopType(type)) break;
            if (!m_haveHeader && type != EMR_HEADER) {
                // Nothing to draw with before the header's device context.
                m_incomplete = true;
                if (!warned_before_header) {
                    warned_before_header = true;
                    Common::Warn(KZR_SITE("m_haveHeader", KZR_FUNCTION),
                                 "Records before EMR_HEADER are not converted %s", m_options.m_pictureName.c_str());
                }
                pos += record.Size();
                continue;
            }
            // A comment that m_skipCount covers must go to DispatchRecord instead, or the count
            // would fall out of step with the records. Once an embedded page is drawn the
            // remaining records are not played, since that page already fills the target box.
            if (type == EMR_COMMENT && m_skipCount == 0 && DrawEmbeddedPdf(record)) {
                m_embeddedPdfDrawn = true;
                result = 1;
                break;
            }
            try {
                result = DispatchRecord(record);
            } catch (const Common::Exception& e) {
                // Running out of resources would hit later records too, and without a header
                // nothing can be drawn, so these two failures end the conversion. Any other
                // Common::Exception costs one record.
                if (Common::IsResourceFailure(e) || type == EMR_HEADER) throw;
                // The record is lost, the picture goes on.
                m_incomplete = true;
                if (type == EMR_EOF) break;
                pos += record.Size();
                continue;
            }
            // Tested by type and not by m_sawEof, so the walk ends here even if DispatchRecord
            // skipped this record. The flag then stays false and the outcome is partial.
            if (type == EMR_EOF) break;
            // A handler's 0 asks for the walk to stop. m_stopped records this so that the outcome
            // is partial.
            if (result == 0) {
                m_stopped = true;
                break;
            }
            pos += record.Size();
        }
    } catch (...) {
        // The groups are closed before the exception leaves, because the caller still ends the
        // writer and its content must balance by then.
        CloseOpenGroups();
        throw;
    }
    CloseOpenGroups();
    return result;
}

// Returns 1 to go on and 0 to stop. While m_skipCount is above 0, each call uses up one count and
// drops its record: with a count of 2, the next two records do nothing and the third is handled.
int EMF_ConvertBase::DispatchRecord(const EmfRecord& record) {
    if (m_skipCount > 0) {
        --m_skipCount;
        return 1;
    }
    // Every handler but the header's works on the device context it makes.
    if (!m_haveHeader && record.Type() != EMR_HEADER) {
        m_incomplete = true;
        return 1;
    }
    switch (record.Type()) {
        case EMR_HEADER: return Process_EMR_HEADER(record);
        case EMR_EOF: return Process_EMR_EOF(record);
        case EMR_COMMENT: return Process_EMR_COMMENT(record);
        case EMR_EXTESCAPE: return Process_EMR_EXTESCAPE(record);
        case EMR_SETWINDOWEXTEX: return Process_EMR_SETWINDOWEXTEX(record);
        case EMR_SETWINDOWORGEX: return Process_EMR_SETWINDOWORGEX(record);
        case EMR_SETVIEWPORTEXTEX: return Process_EMR_SETVIEWPORTEXTEX(record);
        case EMR_SETVIEWPORTORGEX: return Process_EMR_SETVIEWPORTORGEX(record);
        case EMR_SETMAPMODE: return Process_EMR_SETMAPMODE(record);
        case EMR_SETBKMODE: return Process_EMR_SETBKMODE(record);
        case EMR_SETPOLYFILLMODE: return Process_EMR_SETPOLYFILLMODE(record);
        case EMR_SETROP2: return Process_EMR_SETROP2(record);
        case EMR_SETSTRETCHBLTMODE: return Process_EMR_SETSTRETCHBLTMODE(record);
        case EMR_SETTEXTALIGN: return Process_EMR_SETTEXTALIGN(record);
        case EMR_SETTEXTCOLOR: return Process_EMR_SETTEXTCOLOR(record);
        case EMR_SETBKCOLOR: return Process_EMR_SETBKCOLOR(record);
        case EMR_SCALEVIEWPORTEXTEX: return Process_EMR_SCALEVIEWPORTEXTEX(record);
        case EMR_SCALEWINDOWEXTEX: return Process_EMR_SCALEWINDOWEXTEX(record);
        case EMR_SAVEDC: return Process_EMR_SAVEDC(record);
        case EMR_RESTOREDC: return Process_EMR_RESTOREDC(record);
        case EMR_SETWORLDTRANSFORM: return Process_EMR_SETWORLDTRANSFORM(record);
        case EMR_MODIFYWORLDTRANSFORM: return Process_EMR_MODIFYWORLDTRANSFORM(record);
        case EMR_SETARCDIRECTION: return Process_EMR_SETARCDIRECTION(record);
        case EMR_SETMITERLIMIT: return Process_EMR_SETMITERLIMIT(record);
        case EMR_SETBRUSHORGEX: return Process_EMR_SETBRUSHORGEX(record);
        case EMR_SELECTOBJECT: return Process_EMR_SELECTOBJECT(record);
        case EMR_CREATEPEN: return Process_EMR_CREATEPEN(record);
        case EMR_CREATEBRUSHINDIRECT: return Process_EMR_CREATEBRUSHINDIRECT(record);
        case EMR_DELETEOBJECT: return Process_EMR_DELETEOBJECT(record);
        case EMR_CREATEMONOBRUSH: return Process_EMR_CREATEMONOBRUSH(record);
        case EMR_CREATEDIBPATTERNBRUSHPT: return Process_EMR_CREATEDIBPATTERNBRUSHPT(record);
        case EMR_EXTCREATEPEN: return Process_EMR_EXTCREATEPEN(record);
        case EMR_EXTCREATEFONTINDIRECTW: return Process_EMR_EXTCREATEFONTINDIRECTW(record);
        case EMR_EXTTEXTOUTA: return Process_EMR_EXTTEXTOUTA(record);
        case EMR_EXTTEXTOUTW: return Process_EMR_EXTTEXTOUTW(record);
        case EMR_POLYTEXTOUTA: return Process_EMR_POLYTEXTOUTA(record);
        case EMR_POLYTEXTOUTW: return Process_EMR_POLYTEXTOUTW(record);
        case EMR_SMALLTEXTOUT: return Process_EMR_SMALLTEXTOUT(record);
        case EMR_POLYBEZIER: return Process_EMR_POLYBEZIER(record);
        case EMR_POLYGON: return Process_EMR_POLYGON(record);
        case EMR_POLYLINE: return Process_EMR_POLYLINE(record);
        case EMR_POLYBEZIERTO: return Process_EMR_POLYBEZIERTO(record);
        case EMR_POLYLINETO: return Process_EMR_POLYLINETO(record);
        case EMR_POLYPOLYLINE: return Process_EMR_POLYPOLYLINE(record);
        case EMR_POLYPOLYGON: return Process_EMR_POLYPOLYGON(record);
        case EMR_SETPIXELV: return Process_EMR_SETPIXELV(record);
        case EMR_MOVETOEX: return Process_EMR_MOVETOEX(record);
        case EMR_ANGLEARC: return Process_EMR_ANGLEARC(record);
        case EMR_ELLIPSE: return Process_EMR_ELLIPSE(record);
        case EMR_RECTANGLE: return Process_EMR_RECTANGLE(record);
        case EMR_ROUNDRECT: return Process_EMR_ROUNDRECT(record);
        case EMR_ARC: return Process_EMR_ARC(record);
        case EMR_CHORD: return Process_EMR_CHORD(record);
        case EMR_PIE: return Process_EMR_PIE(record);
        case EMR_LINETO: return Process_EMR_LINETO(record);
        case EMR_ARCTO: return Process_EMR_ARCTO(record);
        case EMR_POLYDRAW: return Process_EMR_POLYDRAW(record);
        case EMR_BEGINPATH: return Process_EMR_BEGINPATH(record);
        case EMR_ENDPATH: return Process_EMR_ENDPATH(record);
        case EMR_CLOSEFIGURE: return Process_EMR_CLOSEFIGURE(record);
        case EMR_FILLPATH: return Process_EMR_FILLPATH(record);
        case EMR_STROKEANDFILLPATH: return Process_EMR_STROKEANDFILLPATH(record);
        case EMR_STROKEPATH: return Process_EMR_STROKEPATH(record);
        case EMR_ABORTPATH: return Process_EMR_ABORTPATH(record);
        case EMR_POLYBEZIER16: return Process_EMR_POLYBEZIER16(record);
        case EMR_POLYGON16: return Process_EMR_POLYGON16(record);
        case EMR_POLYLINE16: return Process_EMR_POLYLINE16(record);
        case EMR_POLYBEZIERTO16: return Process_EMR_POLYBEZIERTO16(record);
        case EMR_POLYLINETO16: return Process_EMR_POLYLINETO16(record);
        case EMR_POLYPOLYLINE16: return Process_EMR_POLYPOLYLINE16(record);
        case EMR_POLYPOLYGON16: return Process_EMR_POLYPOLYGON16(record);
        case EMR_POLYDRAW16: return Process_EMR_POLYDRAW16(record);
        case EMR_BITBLT: return Process_EMR_BITBLT(record);
        case EMR_STRETCHBLT: return Process_EMR_STRETCHBLT(record);
        case EMR_MASKBLT: return Process_EMR_MASKBLT(record);
        case EMR_PLGBLT: return Process_EMR_PLGBLT(record);
        case EMR_SETDIBITSTODEVICE: return Process_EMR_SETDIBITSTODEVICE(record);
        case EMR_STRETCHDIBITS: return Process_EMR_STRETCHDIBITS(record);
        case EMR_ALPHABLEND: return Process_EMR_ALPHABLEND(record);
        case EMR_TRANSPARENTBLT: return Process_EMR_TRANSPARENTBLT(record);
        case EMR_OFFSETCLIPRGN: return Process_EMR_OFFSETCLIPRGN(record);
        case EMR_SETMETARGN: return Process_EMR_SETMETARGN(record);
        case EMR_EXCLUDECLIPRECT: return Process_EMR_EXCLUDECLIPRECT(record);
        case EMR_INTERSECTCLIPRECT: return Process_EMR_INTERSECTCLIPRECT(record);
        case EMR_SELECTCLIPPATH: return Process_EMR_SELECTCLIPPATH(record);
        case EMR_EXTSELECTCLIPRGN: return Process_EMR_EXTSELECTCLIPRGN(record);
        case EMR_FILLRGN: return Process_EMR_FILLRGN(record);
        case EMR_FRAMERGN: return Process_EMR_FRAMERGN(record);
        case EMR_PAINTRGN: return Process_EMR_PAINTRGN(record);        default:
            break;
    }
    // Reached only by types without a case above. The tally is indexed by type - 1, so type 1
    // lands in slot 0, and the size check keeps types beyond the vector out of it.
    const UInt32 type = record.Type();
    if (m_options.m_countUnhandledRecords && IsLoopType(type) &&
        type - 1 < m_options.m_unhandledRecords.size()) {
        ++m_options.m_unhandledRecords[type - 1];
    }
    // Only a type that would have drawn makes the run partial; the others pass without a word.
    if (UnhandledRecordDraws(type)) NotConverted(record);
    return 1;
}

// Plays up to count records that come after the given one and returns how many it took. It stops
// in front of stop_type, a bad record or the end of the buffer: with a count of 3 and stop_type as
// the second record ahead, it returns 1. EnumEMF's own position does not move, so it meets the
// same records again, and m_skipCount is what makes DispatchRecord drop them.
UInt32 EMF_ConvertBase::ProcessFollowingRecords(const EmfRecord& record, UInt32 count, UInt32 stop_type) {
    // A record played from here may have a handler that looks ahead too. The flag turns such a
    // nested call into a plain 0, which keeps the recursion to one level and no record is played
    // by both.
    if (m_inFollowingRecords || !record.IsWhole()) return 0;
    m_inFollowingRecords = true;
    UInt32 done = 0;
    try {
        const UInt8* end = mp_buffer + m_bufferSize;
        const UInt8* at = record.Data() + record.Size();
        while (done < count && at < end) {
            const EmfRecord next(at, static_cast<UInt64>(end - at));
            if (!next.IsWhole() || !IsLoopType(next.Type()) || next.Type() == stop_type) break;
            try {
                // The handler's result is ignored, so a 0 does not end this inner walk. A record
                // that throws is still counted in done, as it has been used up like the others.
                DispatchRecord(next);
            } catch (const Common::Exception& e) {
                if (Common::IsResourceFailure(e)) throw;
                m_incomplete = true;
            }
            ++done;
            at += next.Size();
        }
    } catch (...) {
        // The flag has to drop on this way out as well, or each later look-ahead would find
        // nothing.
        m_inFollowingRecords = false;
        throw;
    }
    m_inFollowingRecords = false;
    return done;
}

// Searches ahead without playing anything. A distance of 1 means the very next record, so a match
// at distance 3 has two records in between. The outputs are written only when the result is true.
bool EMF_ConvertBase::FindFollowingRecord(const EmfRecord& record, UInt32 wanted_type, EmfRecord& found,
                                          UInt32& distance) const {
    if (m_inFollowingRecords || !record.IsWhole() || !mp_buffer) return false;
    const UInt8* end = mp_buffer + m_bufferSize;
    const UInt8* at = record.Data() + record.Size();
    // The step limit bounds the cost of one search, which could otherwise run through the whole
    // file for each record that asks.
    for (UInt32 step = 1; step <= Limits::kMaxLookAheadRecords && at < end; ++step) {
        const EmfRecord next(at, static_cast<UInt64>(end - at));
        if (!next.IsWhole() || !IsLoopType(next.Type())) return false;
        // Tested before the stop types below, so a caller can also look for one of those.
        // Otherwise a viewport change ends the search, since records beyond it are mapped
        // differently.
        if (next.Type() == wanted_type) {
            found = next;
            distance = step;
            return true;
        }
        if (next.Type() == EMR_SETVIEWPORTEXTEX || next.Type() == EMR_SETVIEWPORTORGEX || next.Type() == EMR_EOF) {
            return false;
        }
        at += next.Size();
    }
    return false;
}

int EMF_ConvertBase::Process_EMR_HEADER(const EmfRecord& record) {
    if (m_haveHeader) {
        // A second header would stack a new first device context and a
        // second pair of groups on the picture drawn so far.
        ReportNotConverted("A second EMR_HEADER is not converted");
        return 1;
    }
    // The last base field starts at 84 and takes 4 bytes, so with 88 bytes present none of the
    // fixed reads below can fall short. That is why their results are not checked.
    if (record.Extent() < kHeaderBaseSize) {
        KZR_THROW(Common::Exception, "emr->nRecords >= 0 && emr->nHandles >= 0", "Malformed emf header");
    }
    // Offsets count from the start of the record, whose first 8 bytes are its type and size.
    m_bounds = ReadRectL(record, 8);
    m_frame = ReadRectL(record, 24);
    record.ReadU32(40, m_signature);
    record.ReadU32(44, m_version);
    if (m_signature != kEmfSignature) {
        KZR_THROW(Common::Exception, "m_signature == 0x464D4520",
                  "EMR_HEADER Signature field is not 0x464D4520 (' FME')");
    }
    if (m_version != kEmfVersion) {
        KZR_THROW(Common::Exception, "m_version == 0x00010000", "EMR_HEADER Version field is not 0x00010000");
    }
    Int32 records = 0;
    record.ReadU32(48, m_fileSize);
    record.ReadI32(52, records);
    record.ReadU16(56, m_handleCount);
    // Checked while still signed: a count of -1 would become 4294967295 after the cast.
    if (records < 0) {
        KZR_THROW(Common::Exception, "emr->nRecords >= 0 && emr->nHandles >= 0", "Malformed emf header");
    }
    m_recordCount = static_cast<UInt32>(records);
    Int32 dev_cx = 0, dev_cy = 0, mm_cx = 0, mm_cy = 0;
    record.ReadU32(68, m_paletteEntryCount);
    record.ReadI32(72, dev_cx);
    record.ReadI32(76, dev_cy);
    record.ReadI32(80, mm_cx);
    record.ReadI32(84, mm_cy);
    m_deviceCx = dev_cx;
    m_deviceCy = dev_cy;
    m_millimetersCx = mm_cx;
    m_millimetersCy = mm_cy;
    if (record.Extent() >= kHeaderPixelFormatSize) {
        UInt32 open_gl = 0;
        record.ReadU32(88, m_pixelFormatSize);
        record.ReadU32(96, open_gl);
        m_openGL = open_gl != 0;
    }

    SetFrameAndScale();

    m_dcStack.clear();
    m_dcStack.emplace_back();
    // Taken after clear and emplace_back, since a pointer to an earlier context would no longer be
    // valid.
    mp_currentDc = &m_dcStack.back();
    mp_currentDc->m_saveLevel = 1;
    InitObjectTable();

    // The colours are stored in the EMR_EOF record at the end of the picture, but records before
    // it may need them, so they are fetched now.
    if (m_paletteEntryCount > 0) ReadPalette(record);

    // The first group restores whatever the form is drawn into; the second
    // one carries the picture's initial state.
    WriteSaveGroup();
    // One level of this depth stands for both header groups, while m_openSaveGroups counts them as
    // two. EMR_EOF undoes it the same way, with one decrement and two restores.
    m_DebugGroupDepth = 1;
    mp_currentDc->m_groupDepthAtSave = m_DebugGroupDepth;
    ElementBuilderImpl& builder = mp_builder->GetBuilder();
    builder.ResetElement();
    // The save and the initial state go out in one element with no path painting or clipping:
    // opaque black fill in DeviceRGB. As this does not pass through WriteSaveGroup, the count is
    // raised by hand after the write.
    builder.q();
    builder.SetPathFill(false);
    builder.SetPathStroke(false);
    builder.SetPathClip(false);
    GStateImpl& gs = builder.GetGStateImpl();
    gs.SetBlendMode(1);
    gs.SetFillColorSpace(ColorSpace::CreateDeviceRGB());
    gs.SetFillColor(Common::ColorComponents(0, 0, 0, 0));
    gs.SetFillAlpha(1);
    mp_writer->WriteElement(builder);
    ++m_openSaveGroups;

    // Set only once the device context, object table and groups exist, because from here on
    // DispatchRecord lets the other handlers run.
    m_haveHeader = true;
    RecomputeMatrices();
    InitRegionStates();
    // The current position is kept in mapped coordinates, so this needs the matrices computed just
    // above.
    const auto origin = MapPoint(0, 0);
    mp_currentDc->m_currentX = origin.first;
    mp_currentDc->m_currentY = origin.second;
    return 1;
}

// Walks from the header to the first EMR_EOF and takes its colours. A bad record on the way ends
// the search quietly and leaves the palette without entries from this picture.
void EMF_ConvertBase::ReadPalette(const EmfRecord& header) {
    const UInt8* end = mp_buffer + m_bufferSize;
    const UInt8* at = header.Data() + header.Size();
    while (at < end) {
        const EmfRecord record(at, static_cast<UInt64>(end - at));
        if (!record.IsWhole() || !IsLoopType(record.Type())) return;
        if (record.Type() == EMR_EOF) {
            UInt32 count = 0, offset = 0;
            if (!record.ReadU32(8, count) || !record.ReadU32(12, offset)) return;
            // The entries the record holds before its closing size word,
            // whatever count it claims.
            const UInt64 entries_end = record.Extent() - 4;
            // A record of 40 bytes with its entries at offset 16 has 36 - 16 = 20 bytes for them,
            // so room is 5 and a claimed count of 100 is cut to 5. An offset past entries_end
            // gives 0 instead of wrapping round.
            const UInt64 room = offset <= entries_end ? (entries_end - offset) / 4 : 0;
            UInt64 n = std::min<UInt64>({count, room, Limits::kMaxPaletteEntries});
            m_palette.reserve(n);
            for (UInt64 i = 0; i < n; ++i) {
                // PALETTEENTRY: red, green, blue, flags.
                const UInt8* entry = record.Bytes(offset + 4 * i, 4);
                if (!entry) break;
                // Packed as opaque 0xAARRGGBB, with the flags byte left out: red 255, green 128,
                // blue 0 gives 0xFFFF8000.
                m_palette.push_back(0xFF000000u | UInt32(entry[0]) << 16 | UInt32(entry[1]) << 8 | entry[2]);
            }
            return;
        }
        at += record.Size();
    }
}

// Paints what is pending, then closes the groups. The path has to be finished first, while the
// picture's groups are still open around it.
int EMF_ConvertBase::Process_EMR_EOF(const EmfRecord& record) {
    // Palette entries claimed and not held are colours lost.
    UInt32 count = 0, offset = 0;
    if (record.ReadU32(8, count) && count > 0) {
        const UInt64 entries_end = record.Extent() >= 4 ? record.Extent() - 4 : 0;
        // Entries cannot start before offset 16, as type, size, count and offset fill the first 16
        // bytes. A 40-byte record with entries at 16 holds 5, so a claim of 6 is reported.
        const bool held = record.ReadU32(12, offset) && offset >= 16 && offset <= entries_end &&
                          (entries_end - offset) / 4 >= count;
        if (!held) ReportNotConverted("EMR_EOF claims palette entries it does not hold; they are not converted");
    }
    // A bracket left open is outlined with the pen.
    FinishPathAndPaint(false);
    m_sawEof = true;
    CloseOpenClip();
    // The header's pair of groups.
    if (m_DebugGroupDepth > 0) --m_DebugGroupDepth;
    WriteRestoreGroup();
    WriteRestoreGroup();
    // The two restores end the innermost groups, whichever these are. If clipping left one more
    // open, the count is 1 here and the header's outer group is still to be closed.
    if (m_openSaveGroups != 0) {
        Common::Warn(KZR_SITE("m_DebugGroupDepth == 0", KZR_FUNCTION),
                     "There are beginGroups that have not been closed -- these may be due to clipping paths. %s",
                     m_options.m_pictureName.c_str());
        // All of them: the content must balance whatever the records did.
        CloseOpenGroups();
    }
    return 1;
}

int EMF_ConvertBase::Process_EMR_COMMENT(const EmfRecord& record) {
    // Comments draw nothing, but one whose data runs past its record is not
    // a record the picture was written with.
    UInt32 data_size = 0;
    // The read at offset 8 needs 12 bytes, so the subtraction cannot wrap once it has succeeded. A
    // 20-byte record may claim up to 8 bytes of data.
    if (!record.ReadU32(8, data_size) || UInt64(data_size) > record.Extent() - 12)
        ReportNotConverted("An EMR_COMMENT whose data runs past its record is not converted");
    return 1;
}

// Having its own handler keeps this record out of the unhandled tally, and ignoring it does not
// make the run partial.
int EMF_ConvertBase::Process_EMR_EXTESCAPE(const EmfRecord&) { return 1; }

// Returns true only when the comment held a one-page PDF and that page was written. On false the
// caller dispatches the record as an ordinary comment, so the picture goes on from its own
// records.
bool EMF_ConvertBase::DrawEmbeddedPdf(const EmfRecord& record) {
    // The probe looks at the 60 bytes after type, size and data size, and
    // only at those the record holds.
    constexpr UInt64 kProbeStart = 12;
    constexpr UInt64 kProbeLength = 60;
    if (record.Extent() <= kProbeStart) return false;
    const UInt64 length = std::min(kProbeLength, record.Extent() - kProbeStart);
    const UInt8* probe = record.Bytes(kProbeStart, length);
    static constexpr char kMark[] = "PDF";
    // The cheap search keeps ordinary comments from being parsed as documents. The end pointer is
    // kMark + 3 so that the terminating zero is not part of what is looked for.
    if (!probe || std::search(probe, probe + length, kMark, kMark + 3) == probe + length) return false;
    try {
        PDFDoc embedded(record.Data(), record.Extent());
        // The result is not used; a failure thrown here ends in the catch below and the record is
        // treated as a plain comment.
        PDFDoc::GetRoot(*embedded.GetSDFDoc());
        if (embedded.GetPageCount() != 1) return false;
        const Page page = embedded.GetPage(1);
        const double width = page.GetPageWidthRotated();
        const double height = page.GetPageHeightRotated();
        // Both sizes are divisors below. Written as a negated test, it also turns away NaN, for
        // which every comparison is false.
        if (!(width > 0 && height > 0 && std::isfinite(width) && std::isfinite(height))) return false;
        Element& form = mp_builder->CreateForm(page, m_doc);
        // The page fills the target box.
        form.GetGState().SetLocalTransform(m_targetBox.Width() / width, 0, 0, m_targetBox.Height() / height, 0, 0);
        mp_writer->WriteSave(form);
        return true;
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        return false;
    }
}

// One font manager for every picture this object converts: fonts loaded
// for one stay for the next.
EMF2PDF_Base::EMF2PDF_Base(SDF::SDFDoc& doc)
    : m_doc(doc), mp_writer(std::make_shared<ElementWriter>()), mp_fontManager(std::make_shared<EMF_FontManager>()) {}

EMF2PDF_Base::~EMF2PDF_Base() = default;

// Uses the shared writer from Begin to End, so conversions on one object cannot overlap. The
// outcome is set to failed first and stays so if anything throws. The target box is normalized in
// the caller's options, which ReadAndPlace relies on afterwards.
SDF::Obj* EMF2PDF_Base::Convert(const UInt8* data, UInt64 size, EMF_ConvertOptions& options, EmfOutcome& outcome) {
    outcome = EmfOutcome::e_failed;
    options.m_targetBox.Normalize();
    EMF_ConvertBase converter(mp_fontManager, mp_writer, m_doc, options);
    mp_writer->Begin(m_doc, true);
    try {
        converter.EnumEMF(data, size);
    } catch (...) {
        // The writer is left ready for the next picture.
        mp_writer->End();
        throw;
    }
    // A form comes back even when no header was found, so a caller has to look at the outcome and
    // not only at the pointer.
    SDF::Obj* form = mp_writer->End();
    outcome = converter.GetOutcome();
    // The group belongs to the form: the picture is composited on its own
    // whatever shows it.
    SDF::Indirect* group = SDF::SDFDoc::CreateIndirectDict(m_doc);
    SDF::PutName(*group, "CS", "DeviceRGB");
    SDF::PutBool(*group, "I", false);
    SDF::PutBool(*group, "K", false);
    SDF::PutName(*group, "S", "Transparency");
    SDF::PutName(*group, "Type", "Group");
    form->Put(SDF::Name("Group"), group);
    SDF::PutName(*form, "Type", "XObject");
    SDF::PutName(*form, "Subtype", "Form");
    // The box starts at 0, 0 and carries only the size; where the picture goes on the page is left
    // to whoever places the form.
    SDF::PutRect(*form, "BBox", 0, 0, options.m_targetBox.Width(), options.m_targetBox.Height());
    return form;
}

SDF::Obj* EMF2PDF_Base::ReadAndPlace(const Page& page, const UInt8* data, UInt64 size, EMF_ConvertOptions& options,
                                     EmfOutcome& outcome) {
    outcome = EmfOutcome::e_failed;
    // A WMF goes through as the EMF its records are rewritten into; what
    // the rewriting dropped makes the picture partial.
    WmfConversion wmf;
    // Null data skips the WMF test and goes on to Convert, where EnumEMF throws for it.
    const bool from_wmf = data && IsWMFData(data, size);
    if (from_wmf) {
        wmf = ConvertWmfToEmf(data, size);
        options.m_sourceWasWMF = true;
        // From here data points into wmf.emf, so wmf is declared outside this block and must live
        // until Convert has returned.
        data = wmf.emf.data();
        size = wmf.emf.size();
    }
    SDF::Obj* form = Convert(data, size, options, outcome);
    // Only a full outcome is lowered, so a failed one is not made to look better by a partial
    // rewrite.
    if (from_wmf && wmf.status == WmfConvertStatus::Partial && outcome == EmfOutcome::e_full)
        outcome = EmfOutcome::e_partial;
    ElementBuilder builder;
    Element& placed = builder.CreateXObject(form);
    // Moves the form from the origin to the box's lower corner. For a box from (100, 50) to (400,
    // 250) the form is 300 by 200 and is shifted by 100 and 50.
    placed.GetGState().SetLocalTransform(1, 0, 0, 1, options.m_targetBox.x1, options.m_targetBox.y1);
    // The same writer is begun again, now on the page, which works only because Convert has
    // already ended it.
    mp_writer->Begin(page, ElementWriter::e_overlay);
    mp_writer->WriteSave(placed);
    mp_writer->End();
    return form;
}

}  // namespace kzr::PDF::EMF
