/*
 * Replays display lists as page elements through a stack of levels: the page or object at the
 * bottom, nested forms, masks, patterns and glyphs above it. Begin closes what was open, asks the
 * provider for a record source and pushes the bottom level; Next lets the top level read on into
 * its builder, which is itself the element handed out. A nested Begin pushes resources and then a
 * level, and End takes both off. m_frames, m_resources and the marked-content depth of the context
 * must move together, while m_open_views holds the lists in use so that content cannot open
 * itself. Nested content that is refused still gets a level, so a nested Begin that returns is
 * paired with one End.
 */
#include "PDF/DispCache/DispListReader.h"

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Content/LevelSetup.h"
#include "PDF/DispCache/DispCacheLists.h"
#include "PDF/DispCache/DispImageCache.h"
#include "PDF/DispCache/DispListFrame.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/PatternColor.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSourceFile = "PDF/DispCache/DispListReader";

// Null, or an object that is neither dictionary nor stream, gives null, so callers can pass
// optional objects unchecked.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    return dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(SDF::Name(key)) : nullptr;
}

// A reader made without lists reads none: the hybrid reader reads the
// content instead.
class NoListProvider final : public IDispListProvider {
public:
    // Begin gets this exception after it closed the old levels and before it pushes a new one, so
    // the reader is left idle at depth 0.
    DispRecordSourcePtr OpenPage(const Page&) override { throw DispListFormatException("No display list"); }
    DispRecordSourcePtr OpenObject(SDF::Obj*, const Page*) override {
        throw DispListFormatException("No display list");
    }
    DispRecordSourcePtr OpenNested(SDF::Obj*) override { return nullptr; }
    void Release(IDispRecordSource&) override {}
};

}  // namespace

// mp_provider is what the code calls through; mp_own_provider merely keeps a provider made here
// alive.
DispListReader::DispListReader() : mp_own_provider(std::make_unique<DispCacheLists>()) {
    mp_provider = mp_own_provider.get();
}

// A provider passed in must outlive the reader, since the destructor still hands an open list back
// to it.
DispListReader::DispListReader(IDispListProvider* provider) : mp_provider(provider) {
    if (!mp_provider) {
        mp_own_provider = std::make_unique<NoListProvider>();
        mp_provider = mp_own_provider.get();
    }
}

DispListReader::~DispListReader() {
    try {
        EndPage();
    } catch (...) {
        // The provider's tidying must not leave a destructor.
    }
}

IDispListProvider& DispListReader::Provider() { return *mp_provider; }

DispListFrame* DispListReader::Top() const noexcept { return m_frames.empty() ? nullptr : m_frames.back().get(); }

ElementBuilderImpl* DispListReader::TopBuilder() const {
    DispListFrame* top = Top();
    return top ? &top->GetBuilder() : nullptr;
}

// Levels -------------------------------------------------------------------------------------

void DispListReader::InitFrameBuilder(ElementBuilderImpl& builder, const GStateImpl* state,
                                      ElementBuilderImpl* parent, SDF::Obj* struct_parents) {
    (void)parent;
    builder.Reset(state);
    // Starting values: a page keeps them, while the nested Begin calls set their own level after
    // the push.
    builder.SetLevel(Common::Matrix2D(), 3, -1);
    builder.SetStructParents(struct_parents);
    // The level's own default spaces, as the content-stream reader installs them.
    InstallDefaultColorSpaces(builder, m_resources, kSourceFile, "InitFrameBuilder");
}

// The level's resources must be on m_resources before this call, because InitFrameBuilder installs
// the default color spaces from that stack. A null source makes a level without a list.
DispListFrame* DispListReader::PushFrame(DispRecordSourcePtr source, const GStateImpl* state,
                                         ElementBuilderImpl* parent, SDF::Obj* struct_parents) {
    // Read now, because source is moved into the frame on the next line.
    const void* key = source ? source->GetKey() : nullptr;
    auto frame = std::make_unique<DispListFrame>(std::move(source), mp_interrupt);
    InitFrameBuilder(frame->GetBuilder(), state, parent, struct_parents);
    // The marked-content depth at opening. PopFrame goes back to it, and PopOptionalContent does
    // not go below it.
    frame->SetOCFloor(mp_ctx ? mp_ctx->GetDepth() : 0);
    // Recorded after the builder is set up: if that throws, neither the key nor the level is left
    // behind.
    if (key) m_open_views.insert(key);
    m_frames.push_back(std::move(frame));
    return m_frames.back().get();
}

DispListFrame* DispListReader::OpenNested(SDF::Obj* object, const GStateImpl* state, ElementBuilderImpl* parent) {
    // The caller pushed the level's resources: a failure here takes them off again.
    try {
        return OpenNestedLevel(object, state, parent);
    } catch (...) {
        // The counts tell whether the frame got onto the stack. With two levels of one entry each,
        // the caller's push makes three entries; 3 > 2 means no frame was added, so the entry
        // goes. Had the frame been pushed, 3 > 3 would leave it to PopFrame.
        if (m_resources.GetResourceCount() > static_cast<Int32>(m_frames.size())) m_resources.PopResources();
        throw;
    }
}

// Has three outcomes, each with a level pushed: a working frame; a frame marked failed, returned
// non-null so that the caller completes its setup and the error appears at Next; or null for
// content that is too deep, recursive or absent.
DispListFrame* DispListReader::OpenNestedLevel(SDF::Obj* object, const GStateImpl* state,
                                               ElementBuilderImpl* parent) {
    DispRecordSourcePtr source;
    // Tested before the push and counting the bottom level, so at exactly kMaxContentLevels open
    // levels one more still opens.
    bool refused = GetDepth() > kMaxContentLevels;
    if (refused) {
        Common::Warn({"depth <= kMaxContentLevels", __LINE__, kSourceFile, "OpenNested"},
                     "Content nesting deeper than %d levels is cut", static_cast<int>(kMaxContentLevels));
    } else if (object) {
        source = Provider().OpenNested(object);
        if (!source) {
            // Nested content the list does not hold cannot be replayed: the
            // level fails at its first Next, where the caller can turn to
            // the content stream, and its End still closes it.
            DispListFrame* failed = PushFrame(nullptr, state, parent, FindStructParentTree(object));
            failed->MarkFailed("Display list without the nested list");
            return failed;
        }
        // The set holds lists open at this moment, so a form drawn twice in a row is accepted,
        // while one that draws itself, directly or through another form, is refused.
        if (m_open_views.count(source->GetKey()) != 0) {
            // Dropped so that the level pushed below carries no key; popping it would otherwise
            // erase the key of the outer level that is still open.
            source.reset();
            refused = true;
        }
    }
    DispListFrame* frame = PushFrame(std::move(source), state, parent, FindStructParentTree(object));
    return (refused || frame->IsPlaceholder()) ? nullptr : frame;
}

void DispListReader::PopFrame() {
    DispListFrame* top = Top();
    if (!top) return;
    // Closes the marked-content sections this level left open, without touching those of the
    // levels below.
    if (mp_ctx) mp_ctx->PopTo(top->GetOCFloor());
    if (const void* key = top->GetKey()) m_open_views.erase(key);
    // The bottom level may own two resource entries (see the object Begin), hence the full Clear
    // here instead of a single pop.
    if (m_frames.size() == 1) {
        // Held in a local so that the stack is already empty if Release throws, and the source is
        // still alive while Release uses it. It is freed when bottom goes out of scope.
        std::unique_ptr<DispListFrame> bottom = std::move(m_frames.back());
        m_frames.clear();
        m_open_views.clear();
        m_resources.Clear();
        if (IDispRecordSource* source = bottom->GetSource()) Provider().Release(*source);
        return;
    }
    m_frames.pop_back();
    // A nested level owns exactly one resource entry, pushed by its Begin call even when the
    // dictionary is null.
    if (m_resources.GetResourceCount() > 0) m_resources.PopResources();
}

// True means no level is left: the bottom one was just closed or nothing was open. Closing a
// nested level answers false.
bool DispListReader::End() {
    if (m_frames.empty()) return true;
    PopFrame();
    return m_frames.empty();
}

void DispListReader::EndPage() {
    // Taken before the loop empties the stack. If the bottom level was already closed through End,
    // AbandonPage is not called.
    const bool had_page = !m_frames.empty();
    while (!m_frames.empty()) PopFrame();
    m_resources.Clear();
    if (had_page) Provider().AbandonPage();
}

// Begin --------------------------------------------------------------------------------------

void DispListReader::Begin(const Page& page, OCGContext* ctx) {
    EndPage();
    SDF::Obj* page_obj = page.GetSDFObj();
    if (!page.IsValid() || !page_obj->GetDoc()) {
        Common::ReportText({"doc", __LINE__, kSourceFile, "Begin"}, "The page is not valid");
    }
    mp_ctx = ctx;
    if (mp_ctx) mp_ctx->Reset();
    // Kept after the page ends: a later Begin on an object passes it to OpenObject.
    m_page = page;
    m_resources.SetDoc(page_obj->GetDoc());
    // Opened before resources and level are pushed, so a throw here leaves no half-built level.
    DispRecordSourcePtr source = Provider().OpenPage(page);
    m_resources.PushResources(Page::FindInheritedResources(page_obj));
    PushFrame(std::move(source), nullptr, nullptr, FindStructParentTree(page_obj));
}

void DispListReader::Begin(SDF::Obj* object, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix) {
    EndPage();
    if (!object || !object->IsStream() || !object->GetDoc()) {
        Common::ReportText({"doc", __LINE__, kSourceFile, "Begin"}, "The object is not valid");
    }
    mp_ctx = ctx;
    if (mp_ctx) mp_ctx->Reset();
    m_resources.SetDoc(object->GetDoc());
    DispRecordSourcePtr source = Provider().OpenObject(object, m_page.GetSDFObj() ? &m_page : nullptr);
    bool pushed = false;
    // The caller's resources go below the object's own, so the own ones are on top. One level then
    // has two entries, a case ResourceLevelToFrame allows for; the same dictionary is not pushed
    // twice.
    if (resources) {
        m_resources.PushResources(resources);
        pushed = true;
    }
    SDF::Obj* own = Entry(object, "Resources");
    if (own && own != resources) {
        m_resources.PushResources(own);
        pushed = true;
    }
    // Keeps at least one entry for the bottom level, so the resource stack does not fall behind
    // m_frames.
    if (!pushed) m_resources.PushResources(nullptr);
    DispListFrame* frame = PushFrame(std::move(source), nullptr, nullptr, FindStructParentTree(object));
    ElementBuilderImpl& builder = frame->GetBuilder();
    if (!ignore_matrix) {
        if (SDF::Obj* matrix = Entry(object, "Matrix")) {
            // The level matrix is still the identity from InitFrameBuilder, so the product is the
            // object's own Matrix. Kind and index are passed back unchanged.
            const Common::Matrix2D level = builder.GetLevelMatrix() * MatrixFromArray(matrix).matrix;
            builder.SetLevel(level, builder.GetLevelKind(), builder.GetLevelIndex());
        }
    }
    if (mp_ctx) builder.SetOCVisible(mp_ctx->IsVisible());
}

// Reading ------------------------------------------------------------------------------------

void DispListReader::PopOptionalContent() {
    DispListFrame* top = Top();
    // The floor test keeps a nested level from closing a section that its parent opened.
    if (mp_ctx && top && mp_ctx->GetDepth() > top->GetOCFloor()) mp_ctx->PopMarkedContent();
}

Element* DispListReader::Next() {
    DispListFrame* top = Top();
    if (!top) return nullptr;
    ElementBuilderImpl& b = top->GetBuilder();
    if (mp_ctx && b.IsReady() && !top->IsPlaceholder()) {
        // The section an image's or form's Do opened ends with it.
        const int type = b.GetType();
        // Done at the following call, not when the element is returned, so the section stays open
        // while the caller handles it. A form opened in between takes its floor above that
        // section, and its End leaves it open.
        if (type == Element::e_image || type == Element::e_form) PopOptionalContent();
    }
    return top->Next(*this);
}

Element* DispListReader::Current() {
    DispListFrame* top = Top();
    if (!top || top->IsPlaceholder()) return nullptr;
    ElementBuilderImpl& b = top->GetBuilder();
    // The pointer is the top level's builder, not a copy, so it must not be kept after that level
    // ends.
    return b.IsReady() ? &b : nullptr;
}

Int32 DispListReader::ResourceLevelToFrame(Int32 depth) const noexcept {
    if (depth < 0) return -1;
    const Int32 d = GetDepth();
    const Int32 s = m_resources.GetResourceCount();
    // Either one entry per level, or one extra at the bottom from an object begun with two
    // dictionaries. With d = 2 and s = 3, depth 2 gives level 1, depth 1 gives level 0, and depth
    // 0, the extra entry, gives -1.
    if (d > 0 && (s == d || s == d + 1)) {
        const Int32 level = depth + d - s;
        return (level >= 0 && level < d) ? level : -1;
    }
    return -1;
}

// Nesting ------------------------------------------------------------------------------------

void DispListReader::FormBegin() {
    Element* current = Current();
    if (!(current && current->GetType() == Element::e_form && current->GetXObject())) {
        Common::ReportText({"element && element->ElementReady() && element->GetType()==Element::e_form && "
                            "element->GetXObject()",
                            __LINE__, kSourceFile, "FormBegin"},
                           "Failed to open a Form XObject");
    }
    // Stays valid across the push below: m_frames holds pointers, so growing the vector does not
    // move the frames.
    ElementBuilderImpl* parent = TopBuilder();
    SDF::Obj* form = parent->GetXObject();
    // Pushed even when the form has no Resources, to keep one entry for the new level.
    m_resources.PushResources(Entry(form, "Resources"));
    DispListFrame* frame = OpenNested(form, &parent->GetGStateImpl(), parent);
    // Taken from Top() because frame is null for a refused form, although its level was pushed and
    // needs End.
    ElementBuilderImpl& builder = Top()->GetBuilder();
    // GetDepth() - 2 is the parent's index: with three levels open the new one is 2 and its parent
    // 1.
    SetFormLevel(builder, parent->GetCTM(), form, GetDepth() - 2);
    if (!frame) Common::Warn({"element", __LINE__, kSourceFile, "FormBegin"}, "Recursive Form XObjects are invalid.");
}

void DispListReader::GroupBegin() {
    FormBegin();
    // FormBegin has pushed the group's level by now, so this changes the new level and not the
    // parent.
    SetGroupLevel(Top()->GetBuilder());
}

void DispListReader::SoftMaskBegin(bool identity_level_matrix) {
    Element* current = Current();
    if (!current) {
        Common::ReportText({"element && element->ElementReady()", __LINE__, kSourceFile, "SoftMaskBegin"},
                           "Failed to open a Soft Mask.");
    }
    const GStateImpl& parent_gs = TopBuilder()->GetGStateImpl();
    const SoftMask* smask = parent_gs.GetSoftMask();
    if (!smask) Common::ReportText({"smask", __LINE__, kSourceFile, "SoftMaskBegin"}, "Failed to open a Soft Mask.");
    SDF::Obj* group = smask->GetGroupForm();
    // The parent's state is copied below: keep it out of the new builder's way.
    const GStateImpl parent_copy = parent_gs;
    m_resources.PushResources(Entry(group, "Resources"));
    // Opened with a null state, unlike a form: the parent's state goes to SetSoftMaskLevel as a
    // copy instead.
    DispListFrame* frame = OpenNested(group, nullptr, TopBuilder());
    ElementBuilderImpl& builder = Top()->GetBuilder();
    SetSoftMaskLevel(builder, parent_copy, group, identity_level_matrix, GetDepth() - 2);
    if (!frame) {
        Common::Warn({"element", __LINE__, kSourceFile, "SoftMaskBegin"}, "Recursive Soft Masks are invalid.");
    }
}

void DispListReader::PatternBegin(GState* gs, bool fill, bool reset_transform) {
    const PatternInUse use = GetPatternInUse(gs, fill, kSourceFile);
    const PatternColor& pattern = use.pattern;
    SDF::Obj* object = use.object;
    m_resources.PushResources(Entry(object, "Resources"));

    // Taken before the pattern's own level is pushed, so h and the source indexes refer to levels
    // already open.
    const Int32 depth = GetDepth();
    auto level_at = [this](Int32 i) -> ElementBuilderImpl& { return m_frames[static_cast<std::size_t>(i)]->GetBuilder(); };
    Int32 h = pattern.GetDisplistId();
    // An id that names no open level falls back to the bottom one: with depth 3, id 1 stays 1,
    // while 5 or -1 becomes 0.
    if (h < 0 || h >= depth) h = 0;
    PatternSource source;
    if (h != 0 && depth >= 2) source = FindPatternSource(h, depth, level_at);

    const GStateImpl* copy = nullptr;
    GStateImpl copied;
    // The two sources exclude each other: with a matrix level only the CTM is set after opening,
    // otherwise the state of the source level is copied and passed in. With neither, the pattern
    // starts from a null state.
    if (source.state >= 0 && source.matrix < 0) {
        CopyPatternSourceState(copied, level_at(source.state), level_at(h).GetLevelKind() == 2);
        // Points at the local above, which has to live until OpenNested has used it.
        copy = &copied;
    }
    const Common::Matrix2D pattern_level = level_at(h).GetLevelMatrix();
    const Common::Matrix2D matrix_source =
        source.matrix >= 0 ? level_at(source.matrix).GetLevelMatrix() : Common::Matrix2D();
    DispListFrame* frame = OpenNested(object, copy, nullptr);
    ElementBuilderImpl& builder = Top()->GetBuilder();
    GStateImpl& state = builder.GetGStateImpl();
    if (source.matrix >= 0) state.SetCTM(matrix_source);
    SetPatternLevel(builder, pattern_level, object, reset_transform, h);
    if (!frame) {
        Common::Warn({"false", __LINE__, kSourceFile, "PatternBegin"}, "Recursive Patterns are not allowed.");
        return;
    }
    // Not reached for a refused pattern, whose level has no content to color.
    SetUncoloredPatternColor(state, pattern, use.space, use.color);
}

void DispListReader::Type3FontBegin(const Type3GlyphRecord& glyph, SDF::Obj* override_resources) {
    DispListFrame* top = Top();
    if (!(top && !top->IsPlaceholder() && top->GetBuilder().GetType() == Element::e_text)) {
        Common::ReportText({"element && element->GetType()==Element::e_text", __LINE__, kSourceFile,
                            "Type3FontBegin"},
                           "Bad stream");
    }
    ElementBuilderImpl* parent = &top->GetBuilder();
    const GStateImpl& parent_gs = parent->GetGStateImpl();
    const Font font = parent_gs.GetFont();
    SDF::Obj* procedure = font.GetType3GlyphStream(glyph.m_char_code);
    SDF::Obj* font_dict = font.GetImpl() ? font.GetImpl()->GetSDFObj() : nullptr;
    // Both matrices are taken from the text element before the glyph's level becomes the top.
    const Common::Matrix2D glyph_matrix = Type3GlyphMatrix(*parent, glyph);
    const Common::Matrix2D parent_ctm = parent->GetCTM();

    SDF::Obj* resources = Entry(font_dict, "Resources");
    // The font's own resources win; the caller's are used when the font has none.
    m_resources.PushResources(resources ? resources : override_resources);
    DispListFrame* frame = procedure ? OpenNested(procedure, &parent_gs, parent) : nullptr;
    // A glyph without a procedure gets an empty level and no warning, so the caller can call End
    // as for any other glyph.
    if (!procedure) PushFrame(nullptr, &parent_gs, parent, nullptr);
    ElementBuilderImpl& builder = Top()->GetBuilder();
    GStateImpl& gs = builder.GetGStateImpl();
    // The state was copied from the text's, so adding the glyph matrix there matches the level
    // matrix set next, parent_ctm * glyph_matrix.
    gs.Concat(glyph_matrix);
    builder.SetLevel(parent_ctm * glyph_matrix, 3, GetDepth() - 2);
    if (!frame) {
        if (procedure) {
            Common::Warn({"false", __LINE__, kSourceFile, "Type3FontBegin"}, "Recursive Type3 Fonts are Invalid.");
        }
        return;
    }
    StrokeInFillColor(gs);
}

Common::Matrix2D DispListReader::GetPatternLevelMatrix(GState& gs, bool fill) {
    const Int32 level = (fill ? gs.GetFillPattern() : gs.GetStrokePattern()).GetDisplistId();
    // An id outside the open levels gives the identity here, whereas PatternBegin falls back to
    // the bottom level.
    if (level >= 0 && level < GetDepth()) return m_frames[static_cast<std::size_t>(level)]->GetBuilder().GetLevelMatrix();
    return Common::Matrix2D();
}

bool DispListReader::IsFormEmpty() {
    Element* current = Current();
    if (!current || current->GetType() != Element::e_form || !current->GetXObject()) return false;
    // Looks at the form's decoded content stream, not at its display list. The filter is kept in a
    // local because the reader is given a bare pointer to it.
    Filters::FilterPtr data = current->GetXObject()->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    // Empty means that not one byte can be read; a stream holding just white space counts as
    // content.
    return reader.Peek() < 0;
}

// State --------------------------------------------------------------------------------------

GState& DispListReader::GetGState() {
    // The state is that of the innermost level and needs no current element, so it can be read and
    // changed before the first Next.
    ElementBuilderImpl* b = TopBuilder();
    if (!b) Common::ReportText({"element", __LINE__, kSourceFile, "GetGState"}, "Bad stream");
    return b->GetGState();
}

GStateChangeIterator DispListReader::ChangesBegin() {
    ElementBuilderImpl* b = TopBuilder();
    if (!b) Common::ReportText({"element", __LINE__, kSourceFile, "ChangesBegin"}, "Bad stream");
    const GStateImpl& gs = b->GetGStateImpl();
    // The iterator points into the top level's state. Take begin and end at the same level: a
    // FormBegin or End between them would pair iterators of two different states.
    return GStateChangeIterator(&gs, gs.FirstChanged());
}

GStateChangeIterator DispListReader::ChangesEnd() {
    ElementBuilderImpl* b = TopBuilder();
    if (!b) Common::ReportText({"element", __LINE__, kSourceFile, "ChangesEnd"}, "Bad stream");
    return GStateChangeIterator(&b->GetGStateImpl(), GStateChangeIterator::kEnd);
}

bool DispListReader::IsChanged(int attribute) {
    ElementBuilderImpl* b = TopBuilder();
    if (!b) Common::ReportText({"element", __LINE__, kSourceFile, "IsChanged"}, "Bad stream");
    return b->GetGStateImpl().IsChanged(attribute);
}

void DispListReader::ClearChangeList() {
    ElementBuilderImpl* b = TopBuilder();
    if (!b) Common::ReportText({"element", __LINE__, kSourceFile, "ClearChangeList"}, "Bad stream");
    // Clears the top level's list alone; the changes recorded in outer levels stay.
    b->GetGStateImpl().ClearChangeList();
}

SDF::Obj* DispListReader::GetResourceDict() { return m_resources.GetTopResources(); }

void* DispListReader::GetDispListSource() {
    DispListFrame* top = Top();
    // Null when idle or when the top level has no source. The type is lost in void*, so a caller
    // must cast back to the one GetSource returns.
    return top ? top->GetSource() : nullptr;
}

// Asks whether the provider has an image cache, the same test as HasCachedImage, and does not look
// at the open levels.
bool DispListReader::HasCachedDispList() { return Provider().GetImageCache() != nullptr; }

bool DispListReader::GetDocumentFlag() { return Provider().GetDocumentFlag(); }

bool DispListReader::HasCachedImage() { return Provider().GetImageCache() != nullptr; }

// The provider is the reader its files know (the identity it registered).
CachedImageRef DispListReader::GetCachedImage(const Common::Matrix2D& render, const Element& element,
                                              const CachedImageTarget& target) {
    DispImageCache* cache = Provider().GetImageCache();
    if (!cache) Common::ReportText({"cache", __LINE__, kSourceFile, "GetCachedImage"}, "No image cache");
    // The true asks for the image itself; GetCachedChildMask makes the same call with false to get
    // its mask.
    return cache->Get(render, element, target, true, Provider().GetReaderKey());
}

CachedImageRef DispListReader::GetCachedChildMask(const Common::Matrix2D& render, const Element& element,
                                                  const CachedImageTarget& target) {
    DispImageCache* cache = Provider().GetImageCache();
    if (!cache) Common::ReportText({"cache", __LINE__, kSourceFile, "GetCachedChildMask"}, "No image cache");
    return cache->Get(render, element, target, false, Provider().GetReaderKey());
}

SDF::Obj* DispListReader::GetLastImage() const noexcept {
    DispListFrame* top = Top();
    // Kept per level: after a form ends, the answer is again the last image of the level around
    // it.
    return top ? top->GetImage() : nullptr;
}

SDF::Obj* DispListReader::GetLastImageMask() const noexcept {
    DispListFrame* top = Top();
    return top ? top->GetImageMask() : nullptr;
}

}  // namespace kzr::PDF
