#pragma once
// kzr::PDF::DispListReader: the element reader over display lists. It asks
// the document's display cache for the list of a page (or of a content
// object), replays its records into the element builder of the current
// nesting level (DispListFrame) and opens the sub-lists of forms, soft
// masks, patterns and Type 3 glyphs as further levels.
//
// Trust: a list is bytes another thread or process may have written. Every
// field is checked against the bytes of its range before it is read, and a
// ref is only followed when the list's source vouches for it (for a list of
// the cache: Disp::IsKnownRef). A malformed record ends the list of that
// reader with DispListFormatException, which the hybrid reader treats as a
// failed cache and answers from the content stream.
//
// Where lists come from is an IDispListProvider: the display cache of the
// document by default, an in-memory one in tests and the fuzz target.
// One thread at a time; the only waits are in the sources' read step.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "Common/Exception.h"
#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "PDF/Content/ContentResources.h"
#include "PDF/Content/IElementReader.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Page.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class DispImageCache;
class DispListFrame;
class ElementBuilderImpl;

// A run of readable, whole records; empty (begin == end) at the end of a list.
struct DispSpan {
    const UInt8* begin = nullptr;
    const UInt8* end = nullptr;
    bool IsEmpty() const noexcept { return begin == end; }
};

// Thrown by replay for a record that does not fit its range, a count out of
// bounds or a ref the list cannot vouch for. It is the caches' failure kind
// on purpose: the hybrid reader falls back to the content stream on it.
class DispListFormatException : public std::exception {
public:
    explicit DispListFormatException(const char* what) noexcept : mp_what(what) {}
    const char* what() const noexcept override { return mp_what; }

private:
    const char* mp_what;
};

// The records of one list, as its reader sees them.
class IDispRecordSource {
public:
    virtual ~IDispRecordSource() = default;
    // The next readable range: waits while the writer has published nothing
    // new, answers an empty span at the end of the list or, when *cancel is
    // set, instead of waiting. Throws the list's stored error or the caches'
    // CacheException.
    virtual DispSpan NextRange(const UInt8* cancel) = 0;
    // The object a ref field names: false when the list cannot vouch for raw.
    // 0 is "none" (true, null).
    virtual bool ResolveRef(UInt64 raw, SDF::Obj*& object) const = 0;
    // Identifies the list (its view): the same list opened twice answers the
    // same key, which is how recursive nesting is refused.
    virtual const void* GetKey() const noexcept = 0;
};
using DispRecordSourcePtr = std::unique_ptr<IDispRecordSource>;

// The lists a reader reads.
class IDispListProvider {
public:
    virtual ~IDispListProvider() = default;
    // The list of a page; it is the page's until ReleasePage.
    virtual DispRecordSourcePtr OpenPage(const Page& page) = 0;
    // The list of a content object read on its own (page: the last page begun, may be null).
    virtual DispRecordSourcePtr OpenObject(SDF::Obj* object, const Page* page) = 0;
    // The sub-list of nested content (a form, a soft mask's group, a pattern,
    // a glyph procedure) of the list opened last by OpenPage/OpenObject.
    virtual DispRecordSourcePtr OpenNested(SDF::Obj* object) = 0;
    // The bottom list goes back (its source is about to be freed).
    virtual void Release(IDispRecordSource& bottom) = 0;
    // The page's unfinished work may be dropped.
    virtual void AbandonPage() {}
    // The decoded images shared by the renders of these lists, or null.
    virtual DispImageCache* GetImageCache() { return nullptr; }
    // The flag GetDocumentFlag answers.
    virtual bool GetDocumentFlag() { return false; }
};

// What an image cache lookup needs to know of the render target.
struct DispImageTarget {
    int device_components = 3;
    // Separations kept (the target renders them and neither switch is off).
    bool keep_separations = false;
    // 1: every level from the first to the last; otherwise the first alone.
    int image_mode = 1;
    // The first and last pyramid level of image for the device matrix;
    // null: level 0 only.
    void (*levels)(const CachedImage& image, const Common::Matrix2D& device, int& first, int& last) = nullptr;
};

// A decoded image entry in use: its mutex is held until the handle goes.
// owned is set for a private image (an entry that did not fit the target).
struct DispCachedImage {
    CachedImagePtr owned;
    CachedImage* image = nullptr;
    std::unique_lock<std::mutex> lock;
};

class DispListReader final : public IPDFElementReader {
public:
    // Lists from the display cache of each document begun.
    DispListReader();
    // Lists from provider (kept, not owned).
    explicit DispListReader(IDispListProvider* provider);
    DispListReader(const DispListReader&) = delete;
    DispListReader& operator=(const DispListReader&) = delete;
    ~DispListReader() override;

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
    void SetDispListOption(int option) override { m_option = option; }
    void ReleaseDispListLevels() override { EndPage(); }
    bool HasCachedDispList() override;
    Common::Matrix2D GetPatternLevelMatrix(GState& gs, bool fill) override;
    void SetInterruptFlag(const UInt8* flag) override { mp_interrupt = flag; }
    GState& GetGState() override;

    // IPDFElementReader ------------------------------------------------------------------
    using IPDFElementReader::Begin;
    void Begin(const Page& page, OCGContext* ctx) override;
    void Begin(SDF::Obj* object, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix) override;
    GStateChangeIterator ChangesBegin() override;
    GStateChangeIterator ChangesEnd() override;
    bool IsChanged(int attribute) override;
    void ClearChangeList() override;
    void* GetDispListSource() override;
    SDF::Obj* GetResourceDict() override;

    // Ends every level and gives the page's list back.
    void EndPage();
    int GetDispListOption() const noexcept { return m_option; }
    // The open levels (0 when idle).
    Int32 GetDepth() const noexcept { return static_cast<Int32>(m_frames.size()); }
    // A flag of the page's document when the cache keeps one; false otherwise.
    bool GetDocumentFlag();

    // Cached images of the current image element (its XObject, or its /SMask,
    // else /Mask stream), shared by every render of the list.
    DispCachedImage GetCachedImage(const Common::Matrix2D& render, const Element& element,
                                   const DispImageTarget& target);
    DispCachedImage GetCachedChildMask(const Common::Matrix2D& render, const Element& element,
                                       const DispImageTarget& target);
    // The image XObject of the top level's last image element and its mask (or null).
    SDF::Obj* GetLastImage() const noexcept;
    SDF::Obj* GetLastImageMask() const noexcept;

    // A resource depth of the pattern lookup as the index of the level whose
    // resources hold it; -1 when the stacks do not line up.
    Int32 ResourceLevelToFrame(Int32 depth) const noexcept;
    ContentResources& GetContentResources() noexcept { return m_resources; }
    OCGContext* GetOCGContext() const noexcept { return mp_ctx; }
    // Closes the innermost marked-content section the top level opened.
    void PopOptionalContent();

private:
    IDispListProvider& Provider();
    // Opens a nested level on the sub-list of object: null (a placeholder
    // level pushed) when it is recursive or cannot be had.
    DispListFrame* OpenNested(SDF::Obj* object, const GStateImpl* state, ElementBuilderImpl* parent);
    DispListFrame* PushFrame(DispRecordSourcePtr source, const GStateImpl* state, ElementBuilderImpl* parent,
                             SDF::Obj* struct_parents);
    void InitFrameBuilder(ElementBuilderImpl& builder, const GStateImpl* state, ElementBuilderImpl* parent,
                          SDF::Obj* struct_parents);
    DispListFrame* Top() const noexcept;
    ElementBuilderImpl* TopBuilder() const;
    void PopFrame();

    std::unique_ptr<IDispListProvider> mp_own_provider;
    IDispListProvider* mp_provider = nullptr;
    const UInt8* mp_interrupt = nullptr;
    ContentResources m_resources;
    // The page of the last page Begin (its object null when none).
    Page m_page;
    OCGContext* mp_ctx = nullptr;
    // Levels bottom first; null for a placeholder.
    std::vector<std::unique_ptr<DispListFrame>> m_frames;
    std::set<const void*> m_open_views;
    int m_option = 1;
};

}  // namespace kzr::PDF
