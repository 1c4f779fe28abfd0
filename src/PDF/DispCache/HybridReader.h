#pragma once
// kzr::PDF::HybridReader: reads a page from its display list when the
// document's display cache can give one, and from the content stream when it
// cannot, without the caller noticing the switch.
//
// It owns a display-list reader and, made on first need, a content-stream
// reader (ElementReaderImpl), and forwards every operation to the current
// one. Every nesting operation it forwards is logged with the number of Next
// calls made at its level, so that when the display list stops in the middle
// of a page (the view ends as caching-failed: the cache ran out of room, the
// job could not lock the document, caching was cancelled) the same position
// is rebuilt in the content-stream reader and reading goes on from the
// element at which the list stopped: none is lost or repeated.
//
// Only CacheException and a list found malformed (DispListFormatException),
// from the display-list reader's page Begin or Next, switch; every other
// exception reaches the caller. Single content objects
// (annotation appearances, forms read on their own) are always read from
// their content streams. Elements stay valid as the current reader's do; the
// display-list reader of a page lives until the page's outermost level ends
// or the next page begins, so elements it handed out before a switch stay
// valid too. One thread at a time.
#include <deque>
#include <functional>
#include <memory>

#include "PDF/Content/IElementReader.h"
#include "PDF/Page.h"

namespace kzr::PDF {

class ElementReaderImpl;

class HybridReader : public IPDFElementReader {
public:
    // Makes the display-list side; null means there is none, and every page is
    // read from its content stream.
    using ListReaderFactory = std::function<std::unique_ptr<IPDFElementReader>()>;

    // The display-list side is a DispListReader.
    HybridReader();
    explicit HybridReader(ListReaderFactory make_list_reader);
    HybridReader(const HybridReader&) = delete;
    HybridReader& operator=(const HybridReader&) = delete;
    ~HybridReader() override;

    // A DispListReader, the display-list side of the default constructor.
    static std::unique_ptr<IPDFElementReader> MakeDispListReader();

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
    // Kept, and handed to every display-list reader (not to the content one).
    void SetDispListOption(int option) override;
    void ReleaseDispListLevels() override;
    bool HasCachedDispList() override;
    // The current reader's cached images (none once on the content stream).
    bool HasCachedImage() override;
    CachedImageRef GetCachedImage(const Common::Matrix2D& render, const Element& element,
                                  const CachedImageTarget& target) override;
    CachedImageRef GetCachedChildMask(const Common::Matrix2D& render, const Element& element,
                                      const CachedImageTarget& target) override;
    Common::Matrix2D GetPatternLevelMatrix(GState& gs, bool fill) override;
    // Kept, and handed to every reader made later.
    void SetInterruptFlag(const UInt8* flag) override;
    GState& GetGState() override;

    // IPDFElementReader ----------------------------------------------------------------
    using IPDFElementReader::Begin;
    void Begin(const Page& page, OCGContext* ctx) override;
    void Begin(SDF::Obj* stream, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix) override;
    GStateChangeIterator ChangesBegin() override;
    GStateChangeIterator ChangesEnd() override;
    bool IsChanged(int attribute) override;
    void ClearChangeList() override;
    void* GetDispListSource() override;
    UInt32 GetOperatorCount() override;
    SDF::Obj* GetResourceDict() override;

    // True while the content-stream reader is current.
    bool IsReadingContent() const noexcept { return m_fallback; }
    // How many times reading switched to the content stream after the
    // display list had begun (a page Begin refused counts too).
    UInt64 GetFallbackCount() const noexcept { return m_fallbacks; }

private:
    // The nesting operations as logged; the values are those of the log's
    // entry kinds.
    enum class Nesting : Int32 {
        e_object = 0,
        e_form = 1,
        e_soft_mask = 2,
        e_pattern = 3,
        e_type3 = 4,
        e_group = 6,
        e_page = 7,
    };
    // Where the graphics state handed to PatternBegin came from: the state of
    // the element current then stands for the state of the element current
    // at a replay (the same element, read by the other reader).
    enum class StateSource : UInt8 { e_given, e_current_element };
    struct NestingEntry {
        Nesting kind = Nesting::e_page;
        // Next calls made while this entry was the innermost one.
        Int64 count = 0;
        // The soft-mask flag of e_soft_mask, the reset flag of e_pattern.
        bool flag_a = false;
        GState* gs = nullptr;
        StateSource gs_source = StateSource::e_given;
        // The stroke flag of e_pattern (Begin's ignore_matrix for e_object).
        bool flag_b = false;
        Type3GlyphRecord glyph;
        // The resources of e_type3 and e_object.
        SDF::Obj* resources = nullptr;
        SDF::Obj* object = nullptr;
        Page page;
        OCGContext* ctx = nullptr;
    };

    void Log(NestingEntry entry);
    IPDFElementReader& Reader();
    ElementReaderImpl& ContentReader();
    // A new display-list reader becomes current (none when there is no
    // display-list side: the content reader is then current).
    void FreshListReader();
    // After a CacheException: the content reader becomes current; with
    // replay, it is brought to the position the log describes.
    void FallBack(bool replay);
    void Replay(const NestingEntry& entry);

    std::deque<NestingEntry> m_log;
    bool m_fallback = false;
    int m_option = 1;
    std::shared_ptr<IPDFElementReader> mp_list;
    std::shared_ptr<ElementReaderImpl> mp_content;
    std::shared_ptr<IPDFElementReader> mp_current;
    const UInt8* mp_interrupt = nullptr;
    UInt64 m_fallbacks = 0;
    ListReaderFactory m_make_list;
};

}  // namespace kzr::PDF
