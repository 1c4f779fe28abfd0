/*
 * Reads content streams into elements over a stack of levels: the page or stream given to Begin,
 * then whatever is entered from it. Each level has a builder, a matrix, an opened object and an
 * optional-content floor, pushed together by OpenLevel and, but for the builder, popped together
 * by End. Next runs ParseStep until the current builder holds a ready element. The open filters
 * form a stack of their own, and the parser's input is a raw pointer to the innermost. When a
 * nested level's content runs out mp_element turns null, and Next answers null until End returns
 * to the parent.
 */
#include "PDF/Content/ElementReaderImpl.h"

#include "Common/Exception.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/LevelSetup.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/OCG/OCMD.h"
#include "PDF/Page.h"
#include "SDF/ConformanceLog.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace kzr::PDF {

namespace {

constexpr const char* kSourceFile = "PDF/ElementReaderImpl";
// Only a reservation for the usual depth; deeper nesting grows the vectors.
constexpr std::size_t kInitialLevels = 3;

// A stream's entries are those of its dictionary: a content stream begun on
// its own keeps its /Resources and /Matrix.
SDF::Obj* Entry(SDF::Obj* dict, const char* key) {
    return dict && (dict->IsDict() || dict->IsStream()) ? dict->FindObj(SDF::Name(key)) : nullptr;
}

}  // namespace

// Interface defaults and guards ---------------------------------------------------------------

CachedImageRef IElementReader::GetCachedImage(const Common::Matrix2D&, const Element&, const CachedImageTarget&) {
    // Ends in ReportText and has no value to return, so a reader that serves cached images must
    // override it.
    Common::ReportText({"false", __LINE__, kSourceFile, "GetCachedImage"}, "Not Implemented");
}

CachedImageRef IElementReader::GetCachedChildMask(const Common::Matrix2D&, const Element&,
                                                  const CachedImageTarget&) {
    Common::ReportText({"false", __LINE__, kSourceFile, "GetCachedChildMask"}, "Not Implemented");
}

// Without a state the position becomes kEnd whatever was passed, and operator++ keeps it there.
GStateChangeIterator::GStateChangeIterator(const GStateImpl* state, int position) noexcept
    : mp_state(state), m_position(state ? position : kEnd) {}

GStateChangeIterator& GStateChangeIterator::operator++() noexcept {
    m_position = (mp_state && m_position != kEnd) ? mp_state->NextChanged(m_position) : kEnd;
    return *this;
}

ElementReaderGuard& ElementReaderGuard::operator=(ElementReaderGuard&& other) noexcept {
    if (this != &other) {
        // The level held so far moves into a local guard, whose destructor ends it when this block
        // closes, after the new reader has been taken over. Self-assignment is kept out because it
        // would end the level the guard still needs.
        ElementReaderGuard old(std::move(*this));
        mp_reader = other.mp_reader;
        other.mp_reader = nullptr;
    }
    return *this;
}

ElementReaderGuard::~ElementReaderGuard() {
    if (!mp_reader) return;
    try {
        mp_reader->End();
    } catch (...) {
        // A destructor must not throw; End only tidies stacks.
    }
}

ElementReaderGuard IPDFElementReader::ScopedBegin(const Page& page, OCGContext* ctx) {
    Begin(page, ctx);
    // The guard is made only after Begin has returned: when Begin throws, no End runs for a level
    // that was not opened. The other Scoped calls keep the same order.
    return ElementReaderGuard(this);
}

ElementReaderGuard IPDFElementReader::ScopedBegin(SDF::Obj* stream, SDF::Obj* resources, OCGContext* ctx,
                                                  bool ignore_matrix) {
    Begin(stream, resources, ctx, ignore_matrix);
    return ElementReaderGuard(this);
}

ElementReaderGuard IPDFElementReader::ScopedPatternBegin(GState* gs, bool fill, bool reset_transform) {
    PatternBegin(gs, fill, reset_transform);
    return ElementReaderGuard(this);
}

ElementReaderGuard IPDFElementReader::ScopedFormBegin() {
    FormBegin();
    return ElementReaderGuard(this);
}

ElementReaderGuard IPDFElementReader::ScopedType3FontBegin(const Type3GlyphRecord& glyph,
                                                           SDF::Obj* override_resources) {
    Type3FontBegin(glyph, override_resources);
    return ElementReaderGuard(this);
}

ElementReaderGuard IPDFElementReader::ScopedGroupBegin() {
    GroupBegin();
    return ElementReaderGuard(this);
}

ElementReaderGuard IPDFElementReader::ScopedSoftMaskBegin(bool identity_level_matrix) {
    SoftMaskBegin(identity_level_matrix);
    return ElementReaderGuard(this);
}

// Construction -----------------------------------------------------------------------------------

ElementReaderImpl::ElementReaderImpl() : SDF::Parser(nullptr) {
    m_levels.reserve(kInitialLevels);
    m_matrices.reserve(kInitialLevels);
    m_open_stack.reserve(kInitialLevels);
}

ElementReaderImpl::~ElementReaderImpl() {
    // The input points into a filter owned by m_streams, so it is detached before the filters go.
    // The builders are owned through raw pointers and deleted by hand.
    DetachInput();
    CloseAllInputs();
    for (ElementBuilderImpl* builder : m_levels) delete builder;
}

bool ElementReaderImpl::SwapParserOption(bool value) noexcept {
    const bool old = m_flag;
    m_flag = value;
    return old;
}

SDF::Obj* ElementReaderImpl::CreateNull() { return new SDF::Null(); }

// A token with bytes after its number reads as 0. An integer beyond 32 bits
// keeps its value, the nearest double: the conversion never gives infinity.
bool ElementReaderImpl::OnBadNumber(const char* rest) { return *rest != '\0'; }

// Levels and streams -------------------------------------------------------------------------------

void ElementReaderImpl::DetachInput() {
    // Commit runs while the reader still has its input; after SetInput(nullptr) there is none to
    // commit to.
    GetReader().Commit();
    SetInput(nullptr);
}

void ElementReaderImpl::PointInputAtTop() {
    DetachInput();
    if (!m_streams.empty()) SetInput(m_streams.back().get());
}

void ElementReaderImpl::OpenStream(SDF::Obj* stream) {
    // The one step here expected to fail on bad data comes first: if decoding throws, the input
    // and both stacks are as before and the caller can treat the content as empty.
    Filters::FilterPtr filter = stream->GetDecodedStream();
    DetachInput();
    SetInput(filter.get());
    // Moving the pointer does not move the filter, so the input set above stays valid. A filter
    // and its content object are pushed as a pair, and each place that pops one pops the other.
    m_streams.push_back(std::move(filter));
    m_resources.PushContentObject(stream);
}

void ElementReaderImpl::CloseInnermostStream() {
    // Detached first, since pop_back destroys the filter the input points to. Reading then resumes
    // in the enclosing stream, if there is one.
    DetachInput();
    if (!m_streams.empty()) {
        m_streams.pop_back();
        m_resources.PopContentObject();
    }
    if (!m_streams.empty()) SetInput(m_streams.back().get());
}

// Leaves the parser's input alone, so callers must have called DetachInput before.
void ElementReaderImpl::CloseAllInputs() noexcept {
    // Innermost first, each with its content object.
    while (!m_streams.empty()) {
        m_streams.pop_back();
        m_resources.PopContentObject();
    }
}

// Returns the reader to depth 0 and deletes the builders, so elements and graphics states handed
// out earlier are invalid afterwards. m_content_end stays true until a Begin clears it. The
// optional-content context is not touched.
void ElementReaderImpl::ResetLevels() {
    DetachInput();
    for (ElementBuilderImpl* builder : m_levels) delete builder;
    m_levels.clear();
    m_matrices.clear();
    CloseAllInputs();
    m_content_end = true;
    m_contents_index = 0;
    m_contents_size = 0;
    m_resources.Clear();
    m_open_stack.clear();
    m_open_objects.clear();
    m_oc_floors.clear();
    mp_element = nullptr;
    m_depth = 0;
}

// Gives the key for m_open_objects: a reference and the object it leads to count as one, so that
// content reached again through another reference is still recognised as open. An object that
// resolves to null is its own key.
SDF::Obj* ElementReaderImpl::ObjectKey(SDF::Obj* object) {
    if (!object) return nullptr;
    SDF::Obj* resolved = object->Resolve(true);
    return resolved ? resolved : object;
}

bool ElementReaderImpl::IsOpen(SDF::Obj* object) const {
    return object && m_open_objects.count(ObjectKey(object)) != 0;
}

ElementBuilderImpl& ElementReaderImpl::OpenLevel(const GStateImpl* copy, SDF::Obj* struct_parents,
                                                 SDF::Obj* object) {
    // Builders outlive their level and are reused by depth. With the page at m_levels[0], a first
    // form creates m_levels[1]; after its End the next form at that depth gets the same builder,
    // cleared by Reset.
    if (static_cast<std::size_t>(m_depth) >= m_levels.size()) m_levels.push_back(new ElementBuilderImpl());
    ElementBuilderImpl& builder = *m_levels[static_cast<std::size_t>(m_depth)];
    // Reset copies the state first: copy may be a parent level's state.
    builder.Reset(copy);
    mp_element = &builder;
    // A null object marks a level whose content is already open further out. It is pushed all the
    // same to keep the stacks level, but not entered in m_open_objects, and StartLevelContent
    // reads nothing for it.
    m_open_stack.push_back(object);
    if (object) m_open_objects.insert(ObjectKey(object));
    m_matrices.push_back(Common::Matrix2D());
    // The context's depth at entry is the level's floor: sections above it belong to this level,
    // those below to its parents.
    m_oc_floors.push_back(mp_ctx ? mp_ctx->GetDepth() : 0);
    builder.SetLevel(Common::Matrix2D(), 3, -1);
    ++m_depth;
    builder.SetStructParents(struct_parents);
    // Needs the level's resources on the stack already, so callers push them before OpenLevel.
    InstallDefaultColorSpaces(builder, m_resources, kSourceFile, "OpenLevel");
    return builder;
}

// Makes an opened level empty without closing it. The resources pushed for it are popped here, and
// the null mp_element tells End not to pop them again; the caller still owes the End.
void ElementReaderImpl::ExhaustLevel() {
    m_resources.PopResources();
    mp_element = nullptr;
    m_content_end = true;
}

// Expects the level opened and its resources pushed. Content that is too deep, recursive, not a
// stream or undecodable leaves an empty level rather than an error, so the parent can go on
// reading after End.
void ElementReaderImpl::StartLevelContent(SDF::Obj* stream) {
    if (IsLevelTooDeep()) {
        Common::Warn({"depth <= kMaxContentLevels", __LINE__, kSourceFile, "StartLevelContent"},
                     "Content nesting deeper than %d levels is cut", static_cast<int>(kMaxContentLevels));
        ExhaustLevel();
        return;
    }
    if (!stream || !m_open_stack.back() || !stream->IsStream()) {
        ExhaustLevel();
        return;
    }
    try {
        OpenStream(stream);
    } catch (const Common::Exception& e) {
        // Resource failures say nothing about the stream's data, so they go on to the caller
        // instead of passing for an empty level.
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kSourceFile, "StartLevelContent"}, "Bad stream: %s", e.GetMessage());
        ExhaustLevel();
        return;
    }
    m_content_end = false;
}

// Begin ------------------------------------------------------------------------------------------

void ElementReaderImpl::SetDocument(SDF::SDFDoc* doc) {
    mp_sdfdoc = doc;
    m_resources.SetDoc(doc);
    // The parser's document changes only when there is a new one to set, so Begin for a page nulls
    // it first to keep none from the previous page.
    if (doc && doc->GetImpl()) SDF::Parser::mp_doc = doc->GetImpl();
}

void ElementReaderImpl::Begin(const Page& page, OCGContext* ctx) {
    SDF::Obj* page_obj = page.GetSDFObj();
    // Checked before any state changes, so a bad page leaves the reader as it was.
    if (!page.IsValid() || !page_obj->GetDoc()) {
        Common::ReportText({"doc", __LINE__, kSourceFile, "Begin"}, "The page is not valid");
    }
    SDF::Parser::mp_doc = nullptr;
    SetDocument(page_obj->GetDoc());
    mp_ctx = ctx;
    if (mp_ctx) mp_ctx->Reset();
    ResetLevels();
    ClearValues();
    m_after_bi = false;

    m_content_end = false;
    mp_contents = ElementBuilderImpl::GetPageContents(page_obj);
    SDF::Obj* first = nullptr;
    if (!mp_contents || mp_contents->IsNull()) {
        m_content_end = true;
    } else if (mp_contents->IsStream()) {
        // m_contents_size stays 0 for a single stream, which is how SwitchToNextContentStream
        // knows that nothing follows it.
        first = mp_contents;
    } else if (mp_contents->IsArray()) {
        m_contents_size = mp_contents->Size();
        // For an array of null, A and B the first call skips the null, returns A and leaves the
        // index at 2; B is fetched when A runs out.
        first = NextContentStream();
        if (!first) m_content_end = true;
    } else {
        // Contents that are neither stream nor array: the page stays empty
        // and the next page reads.
        Common::Warn({"mp_contents->IsArray() == true", __LINE__, kSourceFile, "Begin"}, "Bad page");
        m_content_end = true;
    }
    m_resources.PushResources(Page::FindInheritedResources(page_obj));
    if (first) {
        try {
            OpenStream(first);
        } catch (const Common::Exception& e) {
            if (Common::IsResourceFailure(e)) throw;
            Common::Warn({"false", __LINE__, kSourceFile, "Begin"}, "Bad page contents: %s", e.GetMessage());
            m_content_end = true;
        }
    }
    // The level is opened even when the contents are missing or bad: Next then answers null at
    // once, and End has a level to close.
    OpenLevel(nullptr, FindStructParentTree(page_obj), page_obj);
    m_operator_count = 0;
}

void ElementReaderImpl::Begin(SDF::Obj* stream, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix) {
    if (!stream || !stream->IsStream()) {
        Common::ReportText({"stream", __LINE__, kSourceFile, "Begin"}, "Bad stream");
    }
    if (SDF::SDFDoc* doc = stream->GetDoc()) SetDocument(doc);
    mp_ctx = ctx;
    if (mp_ctx) mp_ctx->Reset();
    ResetLevels();
    ClearValues();
    m_after_bi = false;

    m_content_end = false;
    mp_contents = stream;
    bool pushed = false;
    if (resources) {
        m_resources.PushResources(resources);
        pushed = true;
    }
    SDF::Obj* own = Entry(stream, "Resources");
    // The stream's own dictionary goes on top of the caller's. When both are the same object it is
    // pushed once.
    if (own && own != resources) {
        m_resources.PushResources(own);
        pushed = true;
    }
    // The stack gets an entry even without any dictionary. ParseStep and End pop only while more
    // than one is left, so this bottom entry stays until ResetLevels.
    if (!pushed) m_resources.PushResources(nullptr);
    try {
        OpenStream(stream);
    } catch (const Common::Exception& e) {
        if (Common::IsResourceFailure(e)) throw;
        Common::Warn({"false", __LINE__, kSourceFile, "Begin"}, "Bad stream: %s", e.GetMessage());
        m_content_end = true;
    }
    ElementBuilderImpl& builder = OpenLevel(nullptr, FindStructParentTree(stream), stream);
    if (!ignore_matrix) {
        if (SDF::Obj* matrix = Entry(stream, "Matrix")) {
            // OpenLevel has just set a default matrix, so the stream's /Matrix is what counts;
            // kind and index are passed back unchanged.
            const Common::Matrix2D level = builder.GetLevelMatrix() * MatrixFromArray(matrix).matrix;
            builder.SetLevel(level, builder.GetLevelKind(), builder.GetLevelIndex());
        }
    }
    if (mp_ctx) builder.SetOCVisible(mp_ctx->IsVisible());
}

SDF::Obj* ElementReaderImpl::NextContentStream() {
    while (m_contents_index < m_contents_size) {
        // The index moves on before the test, so each entry is looked at once, and entries that
        // are not streams are passed over.
        SDF::Obj* item = mp_contents->GetAt(m_contents_index++);
        if (item && item->IsStream()) return item;
        if (SDF::IsRecordingMode(ConformanceMode())) RecordIssue(SDF::kIssueContentNotStream, nullptr);
    }
    return nullptr;
}

bool ElementReaderImpl::SwitchToNextContentStream() {
    // Only an array of contents has a next stream, and only while the page's own stream is the
    // sole one open: the end of a nested stream must not advance the page.
    if (m_contents_size == 0 || m_streams.size() != 1) return false;
    try {
        SDF::Obj* next = NextContentStream();
        if (!next) return false;
        // Closing before opening keeps exactly one page stream on the stack. The level, its
        // graphics state and its resources are not touched, so they carry over into the next
        // stream.
        CloseInnermostStream();
        OpenStream(next);
        return true;
    } catch (...) {
        // The old stream may be closed by now with nothing in its place, so further reading is
        // stopped before the exception leaves.
        m_content_end = true;
        throw;
    }
}

bool ElementReaderImpl::ContinueStringInput() { return SwitchToNextContentStream(); }

// Reading ----------------------------------------------------------------------------------------

UInt32 ElementReaderImpl::ConformanceMode() const { return m_resources.GetConformanceMode(); }

void ElementReaderImpl::RecordIssue(UInt32 code, SDF::Obj* object) { m_resources.RecordIssue(code, object); }

// Runs one operator that OprDispatch answers with 0 and returns true, or returns false when the
// level's content is over.
bool ElementReaderImpl::ParseStep() {
    if (m_content_end) return false;
    ClearValues();
    ResetNesting();
    for (;;) {
        // Collects operands until something is not an object; the token left is then the operator,
        // or empty at the end of the stream.
        while (GetObj()) {
        }
        const char* token = GetToken();
        if (token[0] == '\0') {
            if (m_content_end) return false;
            // Two or more open streams mean that a nested level has run out. Its stream and
            // resources are released here, and the null mp_element keeps End from releasing the
            // parent's as well.
            if (m_streams.size() >= 2) {
                CloseInnermostStream();
                if (m_resources.GetResourceCount() > 1) m_resources.PopResources();
                mp_element = nullptr;
                return false;
            }
            // The operands read so far stay for an operator in the next stream.
            if (SwitchToNextContentStream()) continue;
            m_content_end = true;
            return false;
        }
        if (OprDispatch(token) == 0) return true;
        // After any other answer the operands are dropped, so they cannot pass to the next
        // operator.
        ClearValues();
        ResetNesting();
    }
}

void ElementReaderImpl::PopOptionalContent() {
    // Pops only above the level's floor, so content inside a form cannot close a section its
    // parent opened.
    if (mp_ctx && !m_oc_floors.empty() && mp_ctx->GetDepth() > m_oc_floors.back()) mp_ctx->PopMarkedContent();
}

Element* ElementReaderImpl::Next() {
    if (!mp_element) return nullptr;
    // This looks at the element of the previous call, so it must come before ResetElement.
    if (mp_ctx && mp_element->IsReady()) {
        // The section the image's or form's Do opened ends with it (a form's
        // content has been read by now, if the caller entered it).
        const int type = mp_element->GetType();
        if (type == Element::e_image || type == Element::e_form) PopOptionalContent();
    }
    mp_element->ResetElement();
    for (;;) {
        if (!mp_element) return nullptr;
        if (mp_element->IsReady()) break;
        if (!ParseStep()) {
            // An element completed by the very step that ran out of content is still handed out.
            if (!mp_element || !mp_element->IsReady()) return nullptr;
            if (mp_ctx) mp_element->SetOCVisible(mp_ctx->IsVisible());
            return mp_element;
        }
    }
    if (mp_ctx) mp_element->SetOCVisible(mp_ctx->IsVisible());
    mp_element->SetOperatorIndex(static_cast<Int32>(m_operator_count));
    return mp_element;
}

Element* ElementReaderImpl::Current() { return (mp_element && mp_element->IsReady()) ? mp_element : nullptr; }

// Closes the innermost level and answers true when none is left. For a page with one form open,
// depth 2: the first call returns to the page and answers false, the second resets the reader and
// answers true.
bool ElementReaderImpl::End() {
    if (m_depth == 0) return true;
    // A non-null mp_element means the level is left before its content ran out, so ParseStep or
    // ExhaustLevel has not yet released its stream and resources. The outermost stream is left for
    // ResetLevels.
    if (mp_element && !m_streams.empty()) {
        if (m_streams.size() > 1) CloseInnermostStream();
        if (m_resources.GetResourceCount() > 1) m_resources.PopResources();
        mp_element = nullptr;
    }
    SDF::Obj* object = m_open_stack.back();
    m_open_stack.pop_back();
    // Only the level that put it there takes it out: a recursive level
    // pushed none.
    if (object) m_open_objects.erase(ObjectKey(object));
    m_matrices.pop_back();
    // Sections the level's content left open end with the level.
    if (mp_ctx) mp_ctx->PopTo(m_oc_floors.back());
    m_oc_floors.pop_back();
    if (m_depth == 1) {
        // The page is over: its levels hold graphics states, fonts and
        // streams of the document, which may be closed before the next
        // Begin.
        ResetLevels();
        return true;
    }
    --m_depth;
    mp_element = m_levels[static_cast<std::size_t>(m_depth - 1)];
    // The flag may be true from the nested level. Cleared, it lets the parent continue; a parent
    // with nothing left finds its own end at the next token.
    m_content_end = false;
    PointInputAtTop();
    return false;
}

bool ElementReaderImpl::IsFormEmpty() {
    if (!mp_element) Common::ReportText({"mp_element", __LINE__, kSourceFile, "IsFormEmpty"}, "Bad stream");
    if (!mp_element->IsReady() || mp_element->GetType() != Element::e_form || !mp_element->GetXObject()) {
        return false;
    }
    // Decodes through a filter of its own, so the reading position is not disturbed. Only a stream
    // without a single byte is empty: one space peeks as 32 and counts as content.
    Filters::FilterPtr data = mp_element->GetXObject()->GetDecodedStream();
    Filters::FilterReader reader(data.get());
    return reader.Peek() < 0;
}

GState& ElementReaderImpl::GetGState() {
    if (mp_element) return mp_element->GetGState();
    // Once the content has run out mp_element is null, but the level's builder still holds the
    // final state, which stays readable until End.
    if (m_depth > 0) return m_levels[static_cast<std::size_t>(m_depth - 1)]->GetGState();
    Common::ReportText({"mp_element", __LINE__, kSourceFile, "GetGState"}, "Bad stream");
}

GStateChangeIterator ElementReaderImpl::ChangesBegin() {
    if (!mp_element) Common::ReportText({"mp_element", __LINE__, kSourceFile, "ChangesBegin"}, "Bad stream");
    const GStateImpl& gs = mp_element->GetGStateImpl();
    // The iterator points into the level's own state, so it must not be used after that level's
    // builder is gone.
    return GStateChangeIterator(&gs, gs.FirstChanged());
}

GStateChangeIterator ElementReaderImpl::ChangesEnd() {
    if (!mp_element) Common::ReportText({"mp_element", __LINE__, kSourceFile, "ChangesEnd"}, "Bad stream");
    return GStateChangeIterator(&mp_element->GetGStateImpl(), GStateChangeIterator::kEnd);
}

bool ElementReaderImpl::IsChanged(int attribute) {
    if (!mp_element) Common::ReportText({"mp_element", __LINE__, kSourceFile, "IsChanged"}, "Bad stream");
    return mp_element->GetGStateImpl().IsChanged(attribute);
}

void ElementReaderImpl::ClearChangeList() {
    if (!mp_element) Common::ReportText({"mp_element", __LINE__, kSourceFile, "ClearChangeList"}, "Bad stream");
    mp_element->GetGStateImpl().ClearChangeList();
}

SDF::Obj* ElementReaderImpl::GetResourceDict() { return m_resources.GetTopResources(); }

int ElementReaderImpl::ResetAndRestore() {
    // Unlike GetGState, this and the change-list calls have no fallback: they need a level whose
    // content has not run out.
    if (!mp_element) Common::ReportText({"mp_element", __LINE__, kSourceFile, "ResetAndRestore"}, "Bad stream");
    mp_element->ResetElement();
    return mp_element->Q();
}

}  // namespace kzr::PDF
