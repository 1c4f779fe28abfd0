#pragma once
// The element sources: IElementReader yields the elements of one content
// level at a time and lets the caller open nested content (a form, a
// transparency group, a soft mask, a tiling pattern, a Type 3 glyph) as a
// further level, closed again by End. IPDFElementReader adds the begins on
// a page or a stream, guards that close a level when they go, and the
// change list of the current element's state.
//
// The content-stream reader (ElementReaderImpl) and the display-list readers
// implement them; the hooks of the display lists do nothing here.
#include <memory>

#include "Common/Matrix2D.h"
#include "Common/Types.h"
#include "SDF/SDFFwd.h"

namespace kzr::PDF {

class CachedImageRef;
class Element;
class GState;
class GStateImpl;
class ImageBase;
class OCGContext;
class Page;
struct CachedImageTarget;

// The character of a Type 3 text element whose glyph procedure is opened,
// and where its glyph origin lies in text space.
struct Type3GlyphRecord {
    UInt32 m_char_code = 0;
    double m_x = 0;
    double m_y = 0;
};

// Walks the change list of a graphics state newest first. The end is
// position 37 (one past the last attribute index).
class GStateChangeIterator {
public:
    static constexpr int kEnd = 37;

    GStateChangeIterator() noexcept = default;
    // state may be null: the iterator is then at its end.
    GStateChangeIterator(const GStateImpl* state, int position) noexcept;

    int operator*() const noexcept { return m_position; }
    GStateChangeIterator& operator++() noexcept;
    bool operator==(const GStateChangeIterator& other) const noexcept { return m_position == other.m_position; }
    bool operator!=(const GStateChangeIterator& other) const noexcept { return m_position != other.m_position; }

private:
    const GStateImpl* mp_state = nullptr;
    int m_position = kEnd;
};

class IElementReader {
public:
    virtual ~IElementReader() = default;

    // The next complete element of the current level; null at its end.
    virtual Element* Next() = 0;
    // The current element when it is complete, else null.
    virtual Element* Current() = 0;
    virtual void FormBegin() = 0;
    virtual void SoftMaskBegin(bool identity_level_matrix) = 0;
    virtual void PatternBegin(GState* gs, bool fill, bool reset_transform) = 0;
    // override (may be null) stands for the font's resources when it has none.
    virtual void Type3FontBegin(const Type3GlyphRecord& glyph, SDF::Obj* override_resources) = 0;
    virtual void GroupBegin() = 0;
    // Closes the innermost level; true when no level remains.
    virtual bool End() = 0;
    virtual bool IsFormEmpty() = 0;
    virtual void SetDispListOption(int) {}
    virtual void ReleaseDispListLevels() {}
    virtual bool HasCachedDispList() { return false; }
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    // Decoded images a display-list reader keeps for every render of its
    // list. HasCachedImage: the two calls below can answer for an image
    // XObject element of the current level. They answer its image (or its
    // /SMask, else /Mask image) under the render matrix, locked for the
    // caller until the handle goes; they throw the cache's failure (its
    // storage refused: decode without it). Without a cache they report
    // "Not Implemented".
    virtual bool HasCachedImage() { return false; }
    virtual CachedImageRef GetCachedImage(const Common::Matrix2D& render, const Element& element,
                                          const CachedImageTarget& target);
    virtual CachedImageRef GetCachedChildMask(const Common::Matrix2D& render, const Element& element,
                                              const CachedImageTarget& target);
    virtual Common::Matrix2D GetPatternLevelMatrix(GState& gs, bool fill) = 0;
    // The display-list readers' set-up data; the content-stream reader has
    // no use for it.
    virtual void SetDispListContext(void* context) { (void)context; }
    // The caller's cancel byte (may be null), which a display-list reader
    // tests while it waits for records; the content-stream reader has no
    // waits and ignores it.
    virtual void SetInterruptFlag(const UInt8* flag) { (void)flag; }
    virtual GState& GetGState() = 0;
};

class IPDFElementReader;

// Closes the level a scoped begin opened when it goes out of scope.
class ElementReaderGuard {
public:
    ElementReaderGuard() noexcept = default;
    explicit ElementReaderGuard(IElementReader* reader) noexcept : mp_reader(reader) {}
    ElementReaderGuard(ElementReaderGuard&& other) noexcept : mp_reader(other.mp_reader) { other.mp_reader = nullptr; }
    ElementReaderGuard& operator=(ElementReaderGuard&& other) noexcept;
    ElementReaderGuard(const ElementReaderGuard&) = delete;
    ElementReaderGuard& operator=(const ElementReaderGuard&) = delete;
    ~ElementReaderGuard();

    bool IsEmpty() const noexcept { return mp_reader == nullptr; }
    // Leaves the level open.
    void Release() noexcept { mp_reader = nullptr; }

private:
    IElementReader* mp_reader = nullptr;
};

class IPDFElementReader : public IElementReader {
public:
    // ctx may be null.
    virtual void Begin(const Page& page, OCGContext* ctx) = 0;
    // resources and ctx may be null; with ignore_matrix the stream's /Matrix
    // does not place its content.
    virtual void Begin(SDF::Obj* stream, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix) = 0;

    // Each performs its begin and hands back a guard that ends it; a begin
    // that throws leaves nothing open to end.
    ElementReaderGuard ScopedBegin(const Page& page, OCGContext* ctx);
    ElementReaderGuard ScopedBegin(SDF::Obj* stream, SDF::Obj* resources, OCGContext* ctx, bool ignore_matrix);
    ElementReaderGuard ScopedPatternBegin(GState* gs, bool fill, bool reset_transform);
    ElementReaderGuard ScopedFormBegin();
    ElementReaderGuard ScopedType3FontBegin(const Type3GlyphRecord& glyph, SDF::Obj* override_resources);
    ElementReaderGuard ScopedGroupBegin();
    ElementReaderGuard ScopedSoftMaskBegin(bool identity_level_matrix);

    virtual GStateChangeIterator ChangesBegin() = 0;
    virtual GStateChangeIterator ChangesEnd() = 0;
    virtual bool IsChanged(int attribute) = 0;
    virtual void ClearChangeList() = 0;
    virtual void* GetDispListSource() { return nullptr; }
    virtual UInt32 GetOperatorCount() { return 0; }
    // The innermost resource dictionary, or null.
    virtual SDF::Obj* GetResourceDict() = 0;
};

}  // namespace kzr::PDF
