#include "PDF/Layout/FlowToPDFStream.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>

#include "Common/Exception.h"
#include "Common/UString.h"
#include "FontSupport/FontConfigMatch.h"
#include "FontSupport/FontConfigSetup.h"
#include "FontSupport/FontConfigStateImpl.h"
#include "Layout/LayoutLimits.h"
#include "Layout/Model/SettableProperties.h"
#include "PDF/Action.h"
#include "PDF/Layout/PageStructure.h"
#include "PDF/Struct/PageStructProcessor.h"
#include "PDF/Struct/SElement.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"
#include "SDF/ObjBuilder.h"
#include "SDF/SDFDoc.h"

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
        const Int64 dx = Layout::PointsToLength(m_offset_x);
        const Int64 dy = Layout::PointsToLength(m_offset_y_first);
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
