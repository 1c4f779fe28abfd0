/*
 * Reads a page through its display list and goes over to parsing the content when the list fails.
 * m_log holds an entry for each open level, with the arguments that opened it and the number of
 * Next calls made there; FallBack uses it to bring the content reader to the same place.
 * mp_current is the reader in use, and the other calls are passed on to it. When End empties the
 * log after a fallback, a fresh list reader takes over again.
 */
#include "PDF/DispCache/HybridReader.h"

#include <utility>

#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/DispCache/CacheStorage.h"
#include "PDF/DispCache/DispListReader.h"

namespace kzr::PDF {

HybridReader::HybridReader() : HybridReader(&HybridReader::MakeDispListReader) {}

HybridReader::HybridReader(ListReaderFactory make_list_reader) : m_make_list(std::move(make_list_reader)) {
    FreshListReader();
}

HybridReader::~HybridReader() = default;

std::unique_ptr<IPDFElementReader> HybridReader::MakeDispListReader() { return std::make_unique<DispListReader>(); }

IPDFElementReader& HybridReader::Reader() { return *mp_current; }

ElementReaderImpl& HybridReader::ContentReader() {
    if (!mp_content) mp_content = std::make_shared<ElementReaderImpl>();
    return *mp_content;
}

void HybridReader::FreshListReader() {
    std::unique_ptr<IPDFElementReader> made = m_make_list ? m_make_list() : nullptr;
    // Without a list reader the content reader serves from the start; m_fallbacks is not raised,
    // since no list failed.
    if (!made) {
        ContentReader();
        mp_list.reset();
        mp_current = mp_content;
        m_fallback = true;
        return;
    }
    // A new list reader knows nothing of earlier settings, so the kept ones are passed on.
    made->SetDispListOption(m_option);
    made->SetInterruptFlag(mp_interrupt);
    // The old list reader goes last: it may hold the last element handed out.
    mp_current = std::shared_ptr<IPDFElementReader>(std::move(made));
    mp_list = mp_current;
    m_fallback = false;
}

void HybridReader::Log(NestingEntry entry) { m_log.push_back(std::move(entry)); }

void HybridReader::FallBack(bool replay) {
    m_fallback = true;
    ++m_fallbacks;
    ContentReader();
    // mp_list still holds the failed reader, so elements the caller got from it stay alive.
    mp_current = mp_content;
    if (!replay) return;
    const std::deque<NestingEntry> log = m_log;
    // Take a page with 5 Next calls and an open form whose third call failed: the page is begun, 5
    // calls lead back to the form, FormBegin follows, then 2 more calls. The third is made by Next
    // itself.
    for (std::size_t i = 0; i < log.size(); ++i) {
        const NestingEntry& entry = log[i];
        Replay(entry);
        // The innermost count includes the Next that failed: it is asked again.
        const Int64 skip = entry.count - (i + 1 == log.size() ? 1 : 0);
        for (Int64 k = 0; k < skip; ++k) {
            if (!mp_content->Next()) break;
            // The caller saw the changes of these elements already; the next
            // one it gets carries only its own, as it would from the list.
            mp_content->ClearChangeList();
        }
    }
}

void HybridReader::Replay(const NestingEntry& entry) {
    ElementReaderImpl& content = *mp_content;
    switch (entry.kind) {
        case Nesting::e_page:
            content.Begin(entry.page, entry.ctx);
            break;
        case Nesting::e_object:
            content.Begin(entry.object, entry.resources, entry.ctx, entry.flag_b);
            break;
        case Nesting::e_form:
            content.FormBegin();
            break;
        case Nesting::e_soft_mask:
            content.SoftMaskBegin(entry.flag_a);
            break;
        case Nesting::e_pattern: {
            GState* gs = entry.gs;
            // The logged pointer leads into an element of the failed list reader, so the state of
            // the matching content element takes its place.
            if (entry.gs_source == StateSource::e_current_element) {
                if (Element* current = content.Current()) gs = &current->GetGState();
            }
            content.PatternBegin(gs, entry.flag_b, entry.flag_a);
            break;
        }
        case Nesting::e_type3:
            content.Type3FontBegin(entry.glyph, entry.resources);
            break;
        case Nesting::e_group:
            content.GroupBegin();
            break;
    }
}

Element* HybridReader::Next() {
    // Counted before the read, so the count includes a call that fails; FallBack takes that one
    // off again.
    if (!m_log.empty()) ++m_log.back().count;
    if (m_fallback) return mp_current->Next();
    // Exceptions other than these two go on to the caller, as does one thrown by the content
    // reader in the repeated call below.
    try {
        return mp_current->Next();
    } catch (const CacheException&) {
        FallBack(true);
    } catch (const DispListFormatException&) {
        FallBack(true);
    }
    return mp_current->Next();
}

Element* HybridReader::Current() { return Reader().Current(); }

void HybridReader::FormBegin() {
    NestingEntry entry;
    entry.kind = Nesting::e_form;
    // From here on Next counts for the form, and the outer count stays at the element that opened
    // it.
    Log(entry);
    Reader().FormBegin();
}

void HybridReader::SoftMaskBegin(bool identity_level_matrix) {
    NestingEntry entry;
    entry.kind = Nesting::e_soft_mask;
    entry.flag_a = identity_level_matrix;
    Log(entry);
    Reader().SoftMaskBegin(identity_level_matrix);
}

void HybridReader::PatternBegin(GState* gs, bool fill, bool reset_transform) {
    NestingEntry entry;
    entry.kind = Nesting::e_pattern;
    entry.gs = gs;
    entry.flag_a = reset_transform;
    entry.flag_b = fill;
    Element* current = Reader().Current();
    // Compared by address. A state from elsewhere is passed again as it is on replay, so it must
    // live as long as the level is open.
    if (gs && current && &current->GetGState() == gs) entry.gs_source = StateSource::e_current_element;
    Log(entry);
    Reader().PatternBegin(gs, fill, reset_transform);
}

void HybridReader::Type3FontBegin(const Type3GlyphRecord& glyph, SDF::Obj* override_resources) {
    NestingEntry entry;
    entry.kind = Nesting::e_type3;
    entry.glyph = glyph;
    entry.resources = override_resources;
    Log(entry);
    Reader().Type3FontBegin(glyph, override_resources);
}

void HybridReader::GroupBegin() {
    NestingEntry entry;
    entry.kind = Nesting::e_group;
    Log(entry);
    Reader().GroupBegin();
}

bool HybridReader::End() {
    // The outer entry is last again, and its count goes on where it stopped.
    if (!m_log.empty()) m_log.pop_back();
    const bool result = Reader().End();
    // A list reader cannot join in the middle of a page, so the content reader stays in use until
    // the outermost level has ended.
    if (m_fallback && m_log.empty()) FreshListReader();
    return result;
}

bool HybridReader::IsFormEmpty() { return Reader().IsFormEmpty(); }

void HybridReader::SetDispListOption(int option) {
    // Kept for list readers made later as well.
    m_option = option;
    if (mp_list) mp_list->SetDispListOption(option);
}

void HybridReader::ReleaseDispListLevels() { Reader().ReleaseDispListLevels(); }

bool HybridReader::HasCachedDispList() { return Reader().HasCachedDispList(); }

bool HybridReader::HasCachedImage() { return Reader().HasCachedImage(); }

CachedImageRef HybridReader::GetCachedImage(const Common::Matrix2D& render, const Element& element,
                                            const CachedImageTarget& target) {
    return Reader().GetCachedImage(render, element, target);
}

CachedImageRef HybridReader::GetCachedChildMask(const Common::Matrix2D& render, const Element& element,
                                                const CachedImageTarget& target) {
    return Reader().GetCachedChildMask(render, element, target);
}

Common::Matrix2D HybridReader::GetPatternLevelMatrix(GState& gs, bool fill) {
    return Reader().GetPatternLevelMatrix(gs, fill);
}

void HybridReader::SetInterruptFlag(const UInt8* flag) {
    // The pointer is kept, not the byte, so the byte must outlive its use by this reader and by
    // list readers made later.
    mp_interrupt = flag;
    Reader().SetInterruptFlag(flag);
}

// The state belongs to the reader in use. Next may change that reader, so fetch the state again
// after it.
GState& HybridReader::GetGState() { return Reader().GetGState(); }

void HybridReader::Begin(const Page& page, OCGContext* ctx) {
    // A new page drops levels left open and, after a fallback, gives the list another chance.
    m_log.clear();
    if (m_fallback) FreshListReader();
    NestingEntry entry;
    entry.kind = Nesting::e_page;
    entry.page = page;
    entry.ctx = ctx;
    Log(entry);
    if (m_fallback) {
        mp_current->Begin(page, ctx);
        return;
    }
    try {
        mp_current->Begin(page, ctx);
        return;
    } catch (const CacheException&) {
        // Nothing is replayed, because the page is begun on the content reader below; a replay
        // would begin it twice.
        FallBack(false);
    } catch (const DispListFormatException&) {
        FallBack(false);
    }
    mp_current->Begin(page, ctx);
}

void HybridReader::Begin(SDF::Obj* stream, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix) {
    NestingEntry entry;
    entry.kind = Nesting::e_object;
    entry.object = stream;
    entry.resources = resources;
    entry.ctx = ctx;
    entry.flag_b = ignore_matrix;
    Log(entry);
    // A stream begun on its own is read from its content with no list tried. Setting m_fallback
    // lets the End that empties the log bring back a list reader.
    ContentReader();
    mp_current = mp_content;
    m_fallback = true;
    mp_content->Begin(stream, resources, ctx, ignore_matrix);
}

// Fetch both iterators with no Next between them: a fallback there would pair iterators of two
// readers.
GStateChangeIterator HybridReader::ChangesBegin() { return Reader().ChangesBegin(); }

GStateChangeIterator HybridReader::ChangesEnd() { return Reader().ChangesEnd(); }

bool HybridReader::IsChanged(int attribute) { return Reader().IsChanged(attribute); }

void HybridReader::ClearChangeList() { Reader().ClearChangeList(); }

void* HybridReader::GetDispListSource() { return Reader().GetDispListSource(); }

UInt32 HybridReader::GetOperatorCount() { return Reader().GetOperatorCount(); }

SDF::Obj* HybridReader::GetResourceDict() { return Reader().GetResourceDict(); }

}  // namespace kzr::PDF
