#include "PDF/Layout/FlowToPDFStream.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/FileIdentity.h"
#include "FontSupport/FontConfigMatch.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/SettableProperties.h"
#include "PDF/Action.h"
#include "PDF/Content/ElementBuilder.h"
#include "PDF/Content/ElementWriter.h"
#include "PDF/DocLock.h"
#include "PDF/Layout/FlowPathState.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Rect.h"
#include "PDF/Layout/PageStructure.h"
#include "PDF/Struct/PageStructProcessor.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace kzr::PDF {

namespace {

Int32 Saturate(Int64 v) noexcept {
    if (v > std::numeric_limits<Int32>::max()) return std::numeric_limits<Int32>::max();
    if (v < std::numeric_limits<Int32>::min()) return std::numeric_limits<Int32>::min();
    return static_cast<Int32>(v);
}

// The smallest rectangle holding both; widths and heights taken as given
// (a negative one counts as empty extent on its side).
AreaRect Union(const AreaRect& a, const AreaRect& b) noexcept {
    const Int64 left = std::min<Int64>(a.x, b.x);
    const Int64 top = std::min<Int64>(a.y, b.y);
    const Int64 right = std::max<Int64>(Int64(a.x) + a.width, Int64(b.x) + b.width);
    const Int64 bottom = std::max<Int64>(Int64(a.y) + a.height, Int64(b.y) + b.height);
    return AreaRect{Saturate(left), Saturate(top), Saturate(right - left), Saturate(bottom - top)};
}

// The integer of a JSON value as the comment records read it.
Int32 RecordInt(const WorkerVar& v) noexcept {
    return (v.GetType() == WorkerVar::e_int || v.GetType() == WorkerVar::e_double) ? v.AsInt() : 0;
}

// The request index whose fontconfig weight is nearest (regular for 80).
UInt32 WeightIndexOfFontConfig(int weight) noexcept {
    if (weight == FC_WEIGHT_REGULAR) return 0;
    UInt32 best = 0;
    int best_gap = std::abs(weight - FC_WEIGHT_REGULAR);
    for (UInt32 i = 1; i <= 9; ++i) {
        const int gap = std::abs(weight - fc_impl::FontConfigWeightOfIndex(i));
        if (gap < best_gap) {
            best = i;
            best_gap = gap;
        }
    }
    return best;
}

}  // namespace

void FlowToPDFStream::RememberTableElement(StringRef position, SDF::Obj* element) {
    m_tables[position.ToString()] = element;
}

void FlowToPDFStream::NoteTableRow(const SDF::Obj* table, StringRef row) { m_table_last_rows[table] = row.ToString(); }

const std::string* FlowToPDFStream::LastTableRow(const SDF::Obj* table) const {
    const auto it = m_table_last_rows.find(table);
    return it == m_table_last_rows.end() ? nullptr : &it->second;
}

SDF::Obj* FlowToPDFStream::FindTableElement(StringRef position) const {
    const auto it = m_tables.find(position.ToString());
    return it == m_tables.end() ? nullptr : it->second;
}

bool FlowToPDFStream::EndStructElement(StringRef name) {
    for (auto it = m_open_elements.end(); it != m_open_elements.begin();) {
        --it;
        if (StringRef(*it) == name) {
            m_open_elements.erase(it, m_open_elements.end());
            return true;
        }
    }
    return false;
}

void FlowToPDFStream::SetPageHeight(double points) {
    KZR_VERIFY(std::isfinite(points), "The page height is not a finite number");
    m_page_height = points;
}

void FlowToPDFStream::FinishPage(const Page& page) {
    FinishPageStructure(*this, page);
    ++m_page_counter;
}

void FlowToPDFStream::SetPageObj(UInt32 page, SDF::Obj* object) {
    if (page == 0) page = 1;
    KZR_VERIFY(page <= Layout::Limits::kMaxPages, "page %u is past the page limit", page);
    if (m_page_objects.size() < page) m_page_objects.resize(page, nullptr);
    m_page_objects[page - 1] = object;
}

SDF::Obj* FlowToPDFStream::GetPageObj(UInt32 page) const noexcept {
    if (page == 0) page = 1;
    return page <= m_page_objects.size() ? m_page_objects[page - 1] : nullptr;
}

const AreaRect* FlowToPDFStream::MarkArea(Int32 x, Int32 y, Int32 width, Int32 height, Int32 kind) {
    if (kind == 2 && m_link_open) {
        const Int64 dx = Layout::PointsToLength(m_offset_x);
        const Int64 dy = Layout::PointsToLength(m_offset_y_first - m_offset_y_second);
        const AreaRect mark{Saturate(x + dx), Saturate(y + dy), width, height};
        m_link.rect = m_link.count == 0 ? mark : Union(m_link.rect, mark);
        ++m_link.count;
        return &m_link.rect;
    }
    if (kind == 16 && m_pending_comment != kNoComment) {
        // The layout marks a comment's area relative to the pen, as drawn
        // content; kept in layout units from the page's top left.
        const double px = std::clamp(std::nearbyint(m_pen_x * 40.0), -2147483648.0, 2147483647.0);
        const double py = std::clamp(std::nearbyint((m_page_height - m_pen_y) * 40.0), -2147483648.0, 2147483647.0);
        const Int64 dx = Layout::PointsToLength(m_offset_x) + static_cast<Int64>(px);
        const Int64 dy = Layout::PointsToLength(m_offset_y_first) + static_cast<Int64>(py);
        std::vector<AreaRect>& areas = m_comment_areas[m_pending_comment];
        if (areas.empty()) areas.reserve(8);
        areas.push_back(AreaRect{Saturate(x + dx), Saturate(y + dy), width, height});
        m_pending_comment = kNoComment;
        return &areas.back();
    }
    return &m_link.rect;
}

bool FlowToPDFStream::HandleSignal(StringRef text) {
    static const StringRef kCommentArea = "{{comment_bb}}";
    static const StringRef kComment = "{{comment}}";
    static const StringRef kMetadata = "{{metadata}}";
    if (text.StartsWith(kCommentArea)) {
        const StringRef digits = text.SubStr(kCommentArea.size());
        Int64 id = 0;
        bool ok = !digits.empty() && digits.size() <= 11;
        UInt32 i = 0;
        const bool negative = ok && digits[0] == '-';
        if (negative) i = 1;
        ok = ok && i < digits.size();
        for (; ok && i < digits.size(); ++i) {
            if (digits[i] < '0' || digits[i] > '9') ok = false;
            else id = id * 10 + (digits[i] - '0');
        }
        if (negative) id = -id;
        // An id that is not a number, or no 32-bit one, announces nothing.
        if (ok && id >= std::numeric_limits<Int32>::min() && id < kNoComment) m_pending_comment = Int32(id);
        return true;
    }
    if (text.StartsWith(kComment)) {
        AddCommentRecord(text.SubStr(kComment.size()));
        return true;
    }
    if (text.StartsWith(kMetadata)) {
        const WorkerVar meta = WorkerVar::FromJson(text.SubStr(kMetadata.size()));
        if (!meta.IsDict()) return true;
        auto entry = [&](const char* key, void (FlowToPDFStream::*set)(StringRef)) {
            const WorkerVar v = meta.GetByKey(StringRef(key));
            if (v.GetType() == WorkerVar::e_string) (this->*set)(v.AsStringRef());
        };
        entry("title", &FlowToPDFStream::SetTitle);
        entry("author", &FlowToPDFStream::SetAuthor);
        entry("subject", &FlowToPDFStream::SetSubject);
        const WorkerVar keywords = meta.GetByKey(StringRef("keywords"));
        if (keywords.AsArray()) {
            std::string joined;
            for (UInt32 i = 0; i < keywords.Size(); ++i) {
                const WorkerVar& word = keywords.At(i);
                if (word.GetType() != WorkerVar::e_string) continue;
                if (!joined.empty()) joined += ", ";
                joined += word.AsStdString();
            }
            SetKeywords(joined);
        } else if (keywords.GetType() == WorkerVar::e_string) {
            SetKeywords(keywords.AsStringRef());
        }
        return true;
    }
    return false;
}

void FlowToPDFStream::AddCommentRecord(StringRef json) {
    const WorkerVar record = WorkerVar::FromJson(json);
    if (!record.IsDict()) return;
    const Int32 id = record.HasKey(std::string("parent")) ? RecordInt(record.GetByKey(StringRef("parent")))
                                                          : RecordInt(record.GetByKey(StringRef("id")));
    std::vector<WorkerVar>& records = m_comment_records[id];
    if (records.empty()) records.reserve(6);
    records.push_back(record);
}

void FlowToPDFStream::SetInfoEntry(const char* key, StringRef text) {
    KZR_VERIFY(mp_doc, "The flow output has no document");
    SDF::Obj* trailer = mp_doc->GetTrailer();
    KZR_VERIFY(trailer, "The document has no trailer");
    SDF::Obj* info = trailer->FindObj(SDF::Name("Info"));
    if (!info || !info->IsDict()) {
        info = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
        trailer->Put(SDF::Name("Info"), info);
    }
    const UString value(text);
    SDF::Obj* entry = info->FindObj(SDF::Name(key));
    if (entry && entry->IsString()) {
        entry->SetString(value);
    } else {
        SDF::PutText(*info, key, value);
    }
}

SDF::Obj* FlowToPDFStream::MakeGoToAction(SDF::Obj* destination) {
    if (destination) return Action::CreateGoto(destination);
    auto action = std::make_unique<SDF::Dict>();
    SDF::PutName(*action, "S", "GoTo");
    return action.release();
}

SDF::Obj* FlowToPDFStream::CreateURIAction(StringRef uri) {
    auto action = std::make_unique<SDF::Dict>();
    SDF::PutName(*action, "S", "URI");
    SDF::PutString(*action, "URI", uri.data(), uri.size());
    return action.release();
}

SDF::Obj* FlowToPDFStream::CreateTitleDict(StringRef title) {
    auto dict = std::make_unique<SDF::Dict>();
    SDF::PutText(*dict, "Title", UString(title));
    return dict.release();
}

SDF::Obj* FlowToPDFStream::CreateDict() {
    KZR_VERIFY(mp_doc, "The flow output has no document");
    return SDF::SDFDoc::CreateIndirectDict(*mp_doc);
}

std::vector<SystemFontRecord> FlowToPDFStream::ListSystemFonts() {
    std::vector<SystemFontRecord> fonts;
    if (!WaitForFontConfig()) return fonts;
    fc_impl::FontConfigState& state = fc_impl::GetFontConfigState();
    std::lock_guard<std::mutex> lock(state.mutex);
    FcFontSet* set = state.font_set;
    if (!set || set->nfont <= 0) return fonts;
    fonts.reserve(static_cast<size_t>(set->nfont));
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        SystemFontRecord record;
        record.path = reinterpret_cast<const char*>(file);
        FcChar8* family = nullptr;
        if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch && family) {
            record.request.SetFamilyName(reinterpret_cast<const char*>(family));
        }
        int weight = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        UInt16 style = static_cast<UInt16>(WeightIndexOfFontConfig(weight));
        if (slant != FC_SLANT_ROMAN) style = static_cast<UInt16>(style | StyleBits::kItalic);
        record.request.AddStyle(style);
        fonts.push_back(std::move(record));
    }
    return fonts;
}

void FlowToPDFStream::EnsureDocumentElement() {
    if (mp_struct_root && !(mp_struct_root->IsIndirect() && mp_struct_root->IsFree()) && mp_struct_root->IsDict()) {
        return;
    }
    KZR_VERIFY(mp_doc, "The flow output has no document");
    // The new element's "P" must refer to the root, so a direct root is
    // made indirect: inserting under a direct one would fail.
    mp_struct_root = Struct::GetOrCreateStructTreeRoot(*mp_doc, true);
    SDF::Obj* element = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
    SDF::PutName(*element, "S", "Document");
    SElement document(element);
    SElement::InsertKid(*mp_struct_root, document, SElement::GetNumKids(mp_struct_root));
    SDF::Obj* mark_info = new SDF::Dict();
    mp_doc->GetRoot()->Put(SDF::Name("MarkInfo"), mark_info);
    SDF::PutBool(*mark_info, "Marked", true);
}

}  // namespace kzr::PDF

// Pages, modes, the document lock and the periodic save ----------------------

namespace kzr::PDF {

namespace {

constexpr double kPageUnit = 0.025;
constexpr const char* kProducerPrefix = "Vantrel built-in office converter, V";
constexpr const char* kToolkitVersion = "11.9.0-ee437c0";

const UString& SourcePathOf(PDFDoc& doc) {
    static const UString kNone;
    SDF::SDFDoc* sdf = doc.GetSDFDoc();
    if (!sdf || !sdf->GetImpl()) return kNone;
    return sdf->GetImpl()->m_source.m_file_path;
}

}  // namespace

FlowToPDFStream::FlowToPDFStream()
    : mp_builder(std::make_unique<ElementBuilder>()),
      mp_marker_builder(std::make_unique<ElementBuilder>()),
      mp_path(std::make_unique<PathState>()) {}

FlowToPDFStream::FlowToPDFStream(PDFDoc& doc, ElementWriter& writer, Int32 writer_option, bool external_writer)
    : mp_doc(doc.GetSDFDoc()),
      mp_pdf_doc(&doc),
      mp_writer(&writer),
      m_writer_option(writer_option),
      m_external_writer(external_writer),
      mp_builder(std::make_unique<ElementBuilder>()),
      mp_marker_builder(std::make_unique<ElementBuilder>()),
      mp_path(std::make_unique<PathState>()) {
    KZR_VERIFY(mp_doc, "The flow output has no document");
    m_input_path = SourcePathOf(doc);
}

FlowToPDFStream::~FlowToPDFStream() {
    // What is pending still belongs to the stream the caller writes; a
    // failure here has nowhere to go.
    if (!mp_writer || !mp_builder) return;
    try {
        WritePendingPath();
        CloseOpenText();
    } catch (const Common::Exception&) {
    }
}

void FlowToPDFStream::SetPeriodicSave(const UString& path, UInt32 object_threshold) {
    m_save_path = path;
    m_save_threshold = std::max<UInt32>(object_threshold, 1);
    m_save_error.clear();
    m_incremental_save = !path.Empty() && mp_pdf_doc;
    if (m_incremental_save && mp_doc) m_saved_object_count = mp_doc->XRefSize();
}

void FlowToPDFStream::SetPageStep(PageStep step, std::function<void()> run) {
    KZR_VERIFY(step < eStepCount, "Unknown page step %u", static_cast<unsigned>(step));
    m_page_steps[step] = std::move(run);
}

void FlowToPDFStream::RunPageStep(PageStep step) {
    if (m_page_steps[step]) m_page_steps[step]();
}

DocLock FlowToPDFStream::LockDocument() {
    const auto start = std::chrono::steady_clock::now();
    bool cancelled = false;
    bool timed_out = false;
    const auto stop = [&]() {
        if (m_cancelled) {
            // The caller's check decides how long a wait may last.
            cancelled = m_cancelled();
            return cancelled;
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (waited.count() >= static_cast<Int64>(m_lock_wait_ms)) {
            timed_out = true;
            return true;
        }
        return false;
    };
    DocLock lock = LockDocumentForOutput(mp_pdf_doc, stop);
    if (!lock.IsLocked()) {
        // A page that was not written is a failure, never a quiet skip.
        if (cancelled) KZR_THROW(Layout::LayoutException, "lock", "The layout was cancelled while waiting for the document");
        if (timed_out) {
            KZR_THROW(Layout::LayoutException, "lock", "The document stayed locked by another user for more than %u ms",
                      static_cast<unsigned>(m_lock_wait_ms));
        }
        KZR_THROW(Layout::LayoutException, "lock", "The document could not be locked");
    }
    return lock;
}

void FlowToPDFStream::BeginPage(Int32 width, Int32 height) {
    KZR_VERIFY(mp_writer, "The flow output has no writer");
    KZR_VERIFY(!m_page_open, "A page is open already");
    m_struct_tree.ResetMarkedContentIds();
    const double w = std::clamp(width * kPageUnit, 0.0, Layout::Limits::kMaxPageLength);
    const double h = std::clamp(height * kPageUnit, 0.0, Layout::Limits::kMaxPageLength);
    const DocLock lock = LockDocument();
    mp_result_form = nullptr;
    const bool compress = m_writer_option != 0;
    if (m_page_mode) {
        KZR_VERIFY(m_page_count < Layout::Limits::kMaxPages, "page %u is past the page limit", m_page_count + 1);
        if (!mp_group_dict) {
            mp_group_dict = SDF::SDFDoc::CreateIndirectDict(*mp_doc);
            SDF::PutName(*mp_group_dict, "CS", "DeviceRGB");
            SDF::PutBool(*mp_group_dict, "I", false);
            SDF::PutBool(*mp_group_dict, "K", false);
            SDF::PutName(*mp_group_dict, "S", "Transparency");
            SDF::PutName(*mp_group_dict, "Type", "Group");
        }
        ++m_page_count;
        m_current_page = m_page_count;
        mp_page = CreateBlankPageDict(*mp_doc, PDF::Rect(0, 0, w, h));
        mp_page->Put(SDF::Name("Group"), mp_group_dict);
        mp_writer->Begin(Page(mp_page), ElementWriter::e_overlay, true, compress);
    } else if (!m_external_writer) {
        mp_writer->Begin(*mp_doc, compress);
    }
    m_pen_x = 0.0;
    m_pen_y = h;
    m_page_width = w;
    m_page_height = h;
    mp_builder->SetGState(nullptr);
    mp_marker_builder->SetGState(nullptr);
    *mp_path = PathState();
    SetPageObj(m_page_count, mp_page);
    m_page_open = true;
    RunPageStep(eStepPageOpen);
}

void FlowToPDFStream::MovePosition(Int32 dx, Int32 dy) {
    constexpr Int32 kLetterWidth = 24480, kLetterHeight = 31680;
    if (!m_page_open && mp_writer) BeginPage(kLetterWidth, kLetterHeight);
    if (dx == 0 && dy == 0) return;
    m_pen_x += dx * kPageUnit;
    m_pen_y -= dy * kPageUnit;
}

void FlowToPDFStream::EndPage() {
    KZR_VERIFY(mp_writer, "The flow output has no writer");
    if (!m_page_open) return;
    // Everything drawn goes out before the scopes close around it.
    WritePendingPath();
    CloseOpenText();
    // Every q a scope wrote gets its Q, innermost first.
    PopScopesTo(0);
    DropOpenClip();
    m_struct_tree.EndPage();
    const DocLock lock = LockDocument();
    RunPageStep(eStepPageClose);
    if (m_page_mode) mp_pdf_doc->PagePushBack(Page(mp_page));
    if (m_write_producer) {
        SDF::Obj* trailer = mp_doc->GetTrailer();
        SDF::Obj* info = trailer ? trailer->FindObj(SDF::Name("Info")) : nullptr;
        // A scratch document (appearances are made in one) has no catalog
        // and no pages to count.
        SDF::Obj* root = trailer ? trailer->FindObj(SDF::Name("Root")) : nullptr;
        if (info && info->IsDict() && root && mp_pdf_doc->GetPageCount() == 1) {
            std::string producer = std::string(kProducerPrefix) + kToolkitVersion;
            if (!m_engine_version.empty()) producer += ", layout engine V" + m_engine_version;
            producer += '\n';
            SDF::PutText(*info, "Producer", UString(producer));
        }
    }
    if (!m_external_writer) mp_result_form = mp_writer->End();
    m_page_open = false;
    RunPageStep(eStepComments);
    m_current_page = 0;
    if (m_page_mode) {
        RunPageStep(eStepStructure);
        RunPageStep(eStepTagBoxes);
        RunPageStep(eStepLinks);
    }
    PeriodicSave();
}

void FlowToPDFStream::EndDocument() { RunPageStep(eStepDocumentEnd); }

void FlowToPDFStream::PeriodicSave() {
    if (!m_incremental_save) return;
    const UInt32 count = mp_doc->XRefSize();
    if (count <= m_saved_object_count || count - m_saved_object_count < m_save_threshold) return;
    // The input is the user's file: an update goes to the file named for
    // it, never into the file the document was read from.
    if (!m_input_path.Empty() && Filters::IsSameFile(m_save_path, m_input_path)) {
        m_incremental_save = false;
        m_save_error = "The periodic save would write the document's input file";
        return;
    }
    try {
        mp_doc->Save(m_save_path, SDF::SDFDoc::e_incremental, nullptr, "%PDF-1.7");
        m_saved_object_count = mp_doc->XRefSize();
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        m_incremental_save = false;
        m_save_error = e.GetMessage();
    }
}

}  // namespace kzr::PDF
