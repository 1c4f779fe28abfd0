#pragma once
// kzr::PDF::DispListFrame: one nesting level of the display-list reader: the
// list it reads, its read position in the current range and the element
// builder that the records are replayed into. Next decodes records until
// one completes an element, as the content-stream reader would for the
// operator the record stands for.
//
// Every field is checked against the bytes left in the range before it is
// read and every ref is resolved through the list's source; a record that
// fails either ends this level's list: Next throws DispListFormatException
// now and on every later call.
#include <memory>
#include <string>

#include "Common/Types.h"
#include "PDF/DispCache/DispListReader.h"

namespace kzr::PDF {

class ElementBuilderImpl;

class DispListFrame {
public:
    // A level over source; null source makes a placeholder that yields nothing.
    DispListFrame(DispRecordSourcePtr source, const UInt8* cancel);
    DispListFrame(const DispListFrame&) = delete;
    DispListFrame& operator=(const DispListFrame&) = delete;
    ~DispListFrame();

    // The next complete element, or null at the end of the list (or when the
    // cancel byte is set and no complete record is readable yet).
    Element* Next(DispListReader& reader);

    ElementBuilderImpl& GetBuilder() noexcept { return *mp_builder; }
    bool IsPlaceholder() const noexcept { return !mp_source; }
    IDispRecordSource* GetSource() const noexcept { return mp_source.get(); }
    const void* GetKey() const noexcept { return mp_source ? mp_source->GetKey() : nullptr; }

    // The marked-content depth of the reader's context when the level opened.
    UInt64 GetOCFloor() const noexcept { return m_oc_floor; }
    void SetOCFloor(UInt64 depth) noexcept { m_oc_floor = depth; }

    // The image XObject of the last image element and its /SMask, else its /Mask stream.
    SDF::Obj* GetImage() const noexcept { return mp_image; }
    SDF::Obj* GetImageMask() const noexcept { return mp_image_mask; }

    // The level's list cannot be had: Next throws DispListFormatException(what).
    void MarkFailed(const char* what) noexcept { mp_failure = what; }

    // Records read in this level so far.
    UInt64 GetRecordCount() const noexcept { return m_records; }

private:
    // Decodes one record at m_cursor: 0 when it may have completed the
    // element, 1 to read on.
    int ReplayRecord(DispListReader& reader);
    [[noreturn]] void Fail(const char* what);

    DispRecordSourcePtr mp_source;
    std::unique_ptr<ElementBuilderImpl> mp_builder;
    const UInt8* mp_cancel = nullptr;
    const UInt8* mp_cursor = nullptr;
    const UInt8* mp_end = nullptr;
    UInt64 m_oc_floor = 0;
    UInt64 m_records = 0;
    SDF::Obj* mp_image = nullptr;
    SDF::Obj* mp_image_mask = nullptr;
    const char* mp_failure = nullptr;
};

}  // namespace kzr::PDF
