#include "Layout/Paginate/FloatFilteringBuffer.h"

#include "Layout/Model/LayoutAssert.h"
#include "Layout/Paginate/FloatManager.h"
#include "Layout/Stream/ContentDispatch.h"
#include "Layout/Stream/PromiseStream.h"

namespace kzr::Layout {

void FloatFilteringBuffer::MarkPosition(Int32 kind, const Int32 rect[4]) {
    NestableContentBufferSink::MarkPosition(kind, rect);
    m_manager->RecordReferencePosition(kind, LayoutRect{rect[0], rect[1], rect[2], rect[3]});
}

UInt32 FloatFilteringBuffer::ReplayInto(iContentHandler& out, PromiseStream* promise) const {
    const UInt32 count = GetElementCount();
    UInt32 replayed = 0;
    for (UInt32 i = 0; i < count;) {
        const uStreamContent* element = RecordAt(i);
        if (element->m_op_and_int.m_element_type == eNestedBuffer) {
            const ContentHandle nested(static_cast<UInt32>(element->m_op_and_int.m_int));
            KZR_LAYOUT_ASSERT(promise != nullptr);
            if (nested.IsValid()) replayed += promise->ReplayBuffer(nested, out);
            ++i;
            continue;
        }
        const UInt32 size = ElementSize(*element);
        KZR_LAYOUT_ASSERT(size > 0 && size <= count - i);
        DispatchElement(out, element);
        replayed += size;
        i += size;
    }
    return replayed;
}

void FloatFilteringBuffer::Reset(PromiseStream* promise) {
    if (promise != nullptr) {
        for (ContentHandle handle : NestedBuffers()) promise->ReleaseBuffer(handle);
    }
    NestedBuffers().Clear();
    Resize(0);
}

UInt32 FloatFilteringBuffer::DrawingRecordCount() const {
    const UInt32 count = GetElementCount();
    UInt32 drawing = 0;
    for (UInt32 i = 0; i < count;) {
        const uStreamContent* element = RecordAt(i);
        const UInt32 type = element->m_op_and_int.m_element_type;
        const UInt32 size = type == eNestedBuffer ? 1 : ElementSize(*element);
        if (size == 0 || size > count - i) break;
        switch (type) {
            case eLineRelative:
            case eCurveRelative:
            case eQuadRelative:
            case eArcRelative:
            case eRect:
            case eGlyphs:
            case eImage:
            case eAttachedElements:
            case eNestedBuffer:
                ++drawing;
                break;
            default:
                break;
        }
        i += size;
    }
    return drawing;
}

}  // namespace kzr::Layout
