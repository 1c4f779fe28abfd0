#pragma once
// kzr::PDF::ElementReaderImpl: the parser of content streams. It tokenizes
// the content of a page, a form, a soft mask, a tiling pattern or a Type 3
// glyph (its private base SDF::Parser), applies each operator to the
// element builder of the current level (OprDispatch) and hands out that
// builder as the element when an operator completes one.
//
// Levels: the page (or the stream given to Begin) is level 1; each nested
// begin pushes a level with its own pooled builder, resources, stream and
// level matrix, and End pops it. A level's object (page, form, pattern,
// soft-mask dictionary, glyph procedure) stays in the open-object set while
// the level is open, so content that draws itself is refused; levels deeper
// than kMaxContentLevels open exhausted, with a warning.
//
// Trust: content is untrusted. Malformed, unknown and operand-starved
// operators are skipped with a warning (and a conformance record in a
// checking document); resources that are missing or broken skip their
// operator. Errors that leave Next: our exceptions on a damaged stream (a
// decoder's failure, an unterminated container at the very end, an inline
// image without its required keys). Elements are valid until the next Next
// of their level, a nested begin reusing their builder, or a new Begin.
// One thread at a time; no locks.
#include <memory>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Content/LevelSetup.h"
#include "SDF/Parser.h"

namespace kzr::PDF {

class ElementBuilderImpl;
struct OwnedObjRelease;

// Nested levels (forms, patterns, soft masks, glyphs) open at most this
// deep below the first. The caller drives nesting; a chain of distinct
// forms each drawing the next would otherwise open a builder and a decoder
// per form until memory or the stack gives out.
constexpr Int32 kMaxContentLevels = 64;

// How far past the data of an inline image that did not end in EI the
// reader looks for it before it gives up on the image's tail.
constexpr UInt64 kMaxInlineImageResync = 16 * 1024 * 1024;

class ElementReaderImpl : public IPDFElementReader, private SDF::Parser {
public:
    ElementReaderImpl();
    ElementReaderImpl(const ElementReaderImpl&) = delete;
    ElementReaderImpl& operator=(const ElementReaderImpl&) = delete;
    ~ElementReaderImpl() override;

    // IElementReader ------------------------------------------------------------------
    Element* Next() override;
    Element* Current() override;
    void FormBegin() override;
    void SoftMaskBegin(bool identity_level_matrix) override;
    void PatternBegin(GState* gs, bool fill, bool reset_transform) override;
    void Type3FontBegin(const Type3GlyphRecord& glyph, SDF::Obj* override_resources) override;
    void GroupBegin() override;
    bool End() override;
    bool IsFormEmpty() override;
    Common::Matrix2D GetPatternLevelMatrix(GState& gs, bool fill) override;
    GState& GetGState() override;

    // IPDFElementReader ------------------------------------------------------------------
    using IPDFElementReader::Begin;
    void Begin(const Page& page, OCGContext* ctx) override;
    void Begin(SDF::Obj* stream, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix) override;
    GStateChangeIterator ChangesBegin() override;
    GStateChangeIterator ChangesEnd() override;
    bool IsChanged(int attribute) override;
    void ClearChangeList() override;
    UInt32 GetOperatorCount() override { return m_operator_count; }
    SDF::Obj* GetResourceDict() override;

    // Options -------------------------------------------------------------------------
    // Tf with a font name the resources lack adds a Helvetica under that name.
    void SetReplaceMissingFonts(bool on) noexcept { m_replace_missing_fonts = on; }
    // Pushes a resource level while a level is open; nothing otherwise.
    void PushResources(SDF::Obj* resources) {
        if (m_depth > 0 && resources) m_resources.PushResources(resources);
    }
    // The one-byte option of the tokenizer; answers the one it replaces.
    bool SwapParserOption(bool value) noexcept;

    // Resets the current builder for the next element and applies Q.
    int ResetAndRestore();
    // The depth of open levels (0 when idle).
    Int32 GetDepth() const noexcept { return m_depth; }
    // Content streams open now, one per level that has its input.
    std::size_t GetOpenInputCount() const noexcept { return m_streams.size(); }

    // Applies one operator with the operands on the stack: 1 reads on, 0 may
    // have completed an element.
    UInt32 OprDispatch(const char* opr);

private:
    // SDF::Parser hooks.
    bool ContainerOperator(const char* keyword) override;
    bool OnBadNumber(const char* rest) override;
    // A literal string left open at the end of one content stream of a page
    // goes on in the next, as other readers join the streams' bytes.
    bool ContinueStringInput() override;
    SDF::Obj* CreateNull() override;

    // One parse step: false at the end of the level.
    bool ParseStep();
    // The next stream of a contents array, or null; skips what is no stream.
    SDF::Obj* NextContentStream();
    // At the end of the page's stream of a contents array: reads on in the
    // next one. False when there is none.
    bool SwitchToNextContentStream();
    // Decodes stream, makes it the input and pushes it.
    void OpenStream(SDF::Obj* stream);
    // Finishes the innermost stream and points the input at the one below.
    void CloseInnermostStream();
    void ResetLevels();
    // Closes every open input, the innermost first.
    void CloseAllInputs() noexcept;
    // The shared part of every nested begin.
    ElementBuilderImpl& OpenLevel(const GStateImpl* copy, SDF::Obj* struct_parents, SDF::Obj* object);
    // Detaches the input from the current stream, keeping its position.
    void DetachInput();
    // Points the input at the innermost open stream.
    void PointInputAtTop();
    void SetDocument(SDF::SDFDoc* doc);
    // Objects are told apart by what they resolve to.
    static SDF::Obj* ObjectKey(SDF::Obj* object);
    bool IsOpen(SDF::Obj* object) const;
    // Opens stream as the content of the level just opened; a level opened
    // too deep, or for an object already open, stays exhausted.
    void StartLevelContent(SDF::Obj* stream);
    // Marks the level just opened exhausted: Next answers null, End closes it.
    void ExhaustLevel();
    bool IsLevelTooDeep() const noexcept { return m_depth > kMaxContentLevels; }
    int ConvertResourceId2DisplistId(int index) const;
    PatternSource FindPatternSource(Int32 h) const;

    // Conformance records.
    UInt32 ConformanceMode() const;
    void RecordIssue(UInt32 code, SDF::Obj* object);
    void RecordIssue(UInt32 code) { RecordIssue(code, m_resources.GetContentObject()); }

    // Dispatch helpers (ElementReaderImplOprDispatch.cpp).
    UInt32 ReportErrorAndSkip(const char* message);
    UInt32 UnknownOperator();
    UInt32 DispatchText(const char* opr);
    UInt32 DispatchColorSpace(bool stroke);
    void SetDeviceSpace(bool stroke, ColorSpace cs);
    void RecordDeviceFamily(int family);
    UInt32 DispatchColor(bool stroke);
    UInt32 DispatchColorN(bool stroke);
    UInt32 DispatchXObject();
    UInt32 DispatchExtGState();
    UInt32 DispatchFont();
    UInt32 DispatchMarkedContent(const char* opr);
    // Closes the innermost marked-content section of the current level.
    void PopOptionalContent();
    double Num(UInt32 index);
    bool IsNum(UInt32 index);
    bool AreNums(UInt32 first, UInt32 count);
    bool IsNameAt(UInt32 index);

    // Inline images (ElementReaderImplIImage.cpp).
    UInt32 InlineImage();
    // Looks for EI after the data; a bounded scan when it is not there.
    void FindInlineImageEnd();
    bool ResyncAfterInlineImage();
    UInt32 DropInlineImage(const Common::Exception& e, Filters::Filter& content);

    std::vector<ElementBuilderImpl*> m_levels;
    std::vector<Common::Matrix2D> m_matrices;
    Int32 m_depth = 0;
    UInt32 m_operator_count = 0;
    // The last operator was BI: an ID now begins the image's data.
    bool m_after_bi = false;
    ContentResources m_resources;
    SDF::SDFDoc* mp_sdfdoc = nullptr;
    SDF::Obj* mp_contents = nullptr;
    UInt32 m_contents_index = 0;
    UInt32 m_contents_size = 0;
    // One decoder per open content stream; null while a level is opened.
    std::vector<Filters::FilterPtr> m_streams;
    bool m_content_end = true;
    bool m_replace_missing_fonts = false;
    OCGContext* mp_ctx = nullptr;
    // Per open level, the marked-content depth of the context when the level
    // opened: an EMC of the level closes no section of an enclosing level,
    // and End closes what the level left open.
    std::vector<UInt64> m_oc_floors;
    std::set<SDF::Obj*> m_open_objects;
    std::vector<SDF::Obj*> m_open_stack;
    // Inline colour-space arrays taken off the operand stack: the states
    // that use them point at them for as long as the reader lives.
    std::vector<std::unique_ptr<SDF::Obj, OwnedObjRelease>> m_inline_spaces;
    ElementBuilderImpl* mp_element = nullptr;
};

}  // namespace kzr::PDF
