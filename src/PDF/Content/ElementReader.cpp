/*
 * Forwards reader calls to one inner element source and, when change tracking is on, hands its
 * elements out through the single member m_shadow. The level calls, from Begin to End, go straight
 * to the inner reader, which keeps the reading state; none of it is held here. PushResources and
 * SwapParserOption go to mp_impl instead, which is set only when the constructor made the inner
 * reader itself.
 */
#include "PDF/Content/ElementReader.h"

#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/GState.h"

namespace kzr::PDF {

ElementReader::ElementReader() : ElementReader(0) {}

ElementReader::ElementReader(int change_tracking) : m_change_tracking(change_tracking != 0) {
    auto impl = std::make_unique<ElementReaderImpl>();
    // Taken before the move: mp_inner owns the object through its interface type, and mp_impl is a
    // second, non-owning pointer for the calls that interface lacks.
    mp_impl = impl.get();
    mp_inner = std::move(impl);
}

ElementReader::ElementReader(std::unique_ptr<IPDFElementReader> inner, int change_tracking)
    : mp_inner(std::move(inner)), m_change_tracking(change_tracking != 0) {}

ElementReader::~ElementReader() = default;

Element* ElementReader::Present(Element* inner) {
    if (!m_change_tracking || !inner) return inner;
    // The same shadow serves every call, so a pointer from an earlier Next shows the newest
    // element. A null at the end of a level returns above and leaves the shadow bound to the last
    // one.
    m_shadow.Reset(inner);
    return &m_shadow;
}

Element* ElementReader::Next() { return mp_inner ? Present(mp_inner->Next()) : nullptr; }
Element* ElementReader::Current() { return mp_inner ? Present(mp_inner->Current()) : nullptr; }

void ElementReader::FormBegin() {
    if (mp_inner) mp_inner->FormBegin();
}
void ElementReader::SoftMaskBegin(bool identity_level_matrix) {
    if (mp_inner) mp_inner->SoftMaskBegin(identity_level_matrix);
}
void ElementReader::PatternBegin(GState* gs, bool fill, bool reset_transform) {
    if (mp_inner) mp_inner->PatternBegin(gs, fill, reset_transform);
}
void ElementReader::Type3FontBegin(const Type3GlyphRecord& glyph, SDF::Obj* override_resources) {
    if (mp_inner) mp_inner->Type3FontBegin(glyph, override_resources);
}
void ElementReader::GroupBegin() {
    if (mp_inner) mp_inner->GroupBegin();
}
// Without an inner reader the answer is true, as for the outermost level, so a loop that calls End
// until it is true stops.
bool ElementReader::End() { return mp_inner ? mp_inner->End() : true; }
bool ElementReader::IsFormEmpty() { return mp_inner ? mp_inner->IsFormEmpty() : true; }
Common::Matrix2D ElementReader::GetPatternLevelMatrix(GState& gs, bool fill) {
    return mp_inner ? mp_inner->GetPatternLevelMatrix(gs, fill) : Common::Matrix2D();
}
GState& ElementReader::GetGState() { return mp_inner->GetGState(); }

void ElementReader::Begin(const Page& page, OCGContext* ctx) {
    if (mp_inner) mp_inner->Begin(page, ctx);
}
void ElementReader::Begin(SDF::Obj* stream, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix) {
    if (mp_inner) mp_inner->Begin(stream, resources, ctx, ignore_matrix);
}
GStateChangeIterator ElementReader::ChangesBegin() {
    return mp_inner ? mp_inner->ChangesBegin() : GStateChangeIterator();
}
GStateChangeIterator ElementReader::ChangesEnd() { return mp_inner ? mp_inner->ChangesEnd() : GStateChangeIterator(); }
bool ElementReader::IsChanged(int attribute) { return mp_inner ? mp_inner->IsChanged(attribute) : false; }
void ElementReader::ClearChangeList() {
    if (mp_inner) mp_inner->ClearChangeList();
}
void* ElementReader::GetDispListSource() { return mp_inner ? mp_inner->GetDispListSource() : nullptr; }
UInt32 ElementReader::GetOperatorCount() { return mp_inner->GetOperatorCount(); }
SDF::Obj* ElementReader::GetResourceDict() { return mp_inner->GetResourceDict(); }

bool ElementReader::SwapParserOption(bool value) { return mp_impl ? mp_impl->SwapParserOption(value) : false; }

void ElementReader::PushResources(SDF::Obj* resources) {
    if (mp_impl) mp_impl->PushResources(resources);
}

}  // namespace kzr::PDF
