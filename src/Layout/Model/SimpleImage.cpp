/*
 * Implements the image leaf: numbered properties fill its fields, a serializer writes them back
 * out, and image bytes are produced on request. Bytes come from the held data when its size is not
 * zero, and otherwise from the source named by the image, read through the effective resource
 * policy. ReadImageData reads into a buffer of the caller's, while LoadedImageData reads once and
 * keeps the result in m_loaded, which SetName, SetDataProvider and SetResourcePolicy drop. The QR
 * code settings have no fields here; they sit in the property container and are interpreted when
 * asked for.
 */
#include "Layout/Model/SimpleImage.h"

#include <string>

#include "Common/Exception.h"
#include "Filters/URIDataProvider.h"
#include "Layout/Model/ContentNode.h"
#include "Layout/Model/PropertyNames.h"
#include "Layout/Model/TrackChanges.h"
#include "Layout/Model/QRCodeSize.h"
#include "Layout/Model/TreeSerializer.h"
#include "Layout/Paginate/iResourceProvider.h"
#include "Layout/ResourcePolicy.h"

namespace kzr::Layout {

SimpleImage::~SimpleImage() = default;

const ResourcePolicy& SimpleImage::EffectivePolicy() const {
    if (m_policy) return *m_policy;
    if (mp_parent) {
        if (const iResourceProvider* provider = mp_parent->GetResourceProvider()) return provider->Policy();
    }
    // Nothing given: only what the name itself holds (a data URI).
    static const ResourcePolicy kRefuseAll;
    // A reference is returned, so the fallback has to outlive the call; one static instance serves
    // every image without a policy.
    return kRefuseAll;
}

// An id without a case here is offered to the element base first and then to the container, so the
// container gets only what neither of them took.
bool SimpleImage::SetProperty(UInt16 id, const PropertyValue& value, Int32 index) {
    switch (id) {
        // Goes through SetName rather than assigning m_name, so that bytes loaded under the old
        // name are dropped.
        case Prop::Name: SetName(value.AsString()); return true;
        case Prop::Width: m_width = LengthToPoints(value.AsInt32()); return true;
        case Prop::Height: m_height = LengthToPoints(value.AsInt32()); return true;
        case Prop::Rotation: m_rotation = value.AsNumber(); return true;
        case Prop::EmbeddedRotation: m_embedded_rotation = value.AsNumber(); return true;
        case Prop::FlipHorizontal: m_flip_horizontal = value.AsBool(); return true;
        case Prop::FlipVertical: m_flip_vertical = value.AsBool(); return true;
        case Prop::SourcePackage:
            if (value.GetKind() == PropertyValue::eString && value.AsString() == "URI")
                m_provider = &GetURIDataProvider();
            else
                m_provider = static_cast<Filters::iDataProvider*>(value.AsObject());
            return true;
        case Prop::DataPointer:
            // The size falls to 0 together with the new pointer, because the old count could run
            // past the new bytes. DataSize must therefore come after DataPointer; until it does,
            // the image counts as having no held data.
            m_data = static_cast<const UInt8*>(value.AsObject());
            m_data_size = 0;
            m_data_holder = WorkerVar();
            return true;
        case Prop::DataSize:
            // A size that arrives without a pointer is ignored but still reported as handled.
            if (m_data) m_data_size = value.AsUInt32();
            return true;
        default: break;
    }
    if (iContentElement::SetProperty(id, value, index)) return true;
    return SetContainerProperty(id, value);
}

iSettableProperties* SimpleImage::GetPropertyTarget(UInt16 id) {
    if (id == Prop::Crop) return &m_crop;
    // 165-167: the change's reader, owned by the document's change manager.
    if (iSettableProperties* change = NewTrackedChangeTarget(*this, id)) return change;
    return iContentElement::GetPropertyTarget(id);
}

// Width and height are written on each call. The other fields are left out at their default values
// unless kWriteAll is set.
void SimpleImage::WriteProperties(iTreeSerializer& out, UInt32 flags) const {
    const bool all = (flags & WriteFlags::kWriteAll) != 0;
    out.PutInt32AtIndex(Prop::Width, PointsToLength(m_width));
    out.PutInt32AtIndex(Prop::Height, PointsToLength(m_height));
    if (all || !m_name.empty()) out.PutStringAtIndex(Prop::Name, m_name);
    if (all || m_rotation != 0) out.PutDoubleAtIndex(Prop::Rotation, m_rotation);
    if (all || m_flip_horizontal) out.PutBoolAtIndex(Prop::FlipHorizontal, m_flip_horizontal);
    if (all || m_flip_vertical) out.PutBoolAtIndex(Prop::FlipVertical, m_flip_vertical);
    if (all || m_embedded_rotation != 0) out.PutDoubleAtIndex(Prop::EmbeddedRotation, m_embedded_rotation);
    // The crop is written whole or not at all: values 0, 0, 5, 0 put all four entries under
    // Prop::Left + 0 to 3, zeros included.
    bool any_crop = false;
    for (UInt8 d = 0; d < 4; ++d) any_crop = any_crop || m_crop[d] != 0;
    if (all || any_crop) {
        KeyValueSerializerBase& crop = out.StartObjectAtIndex(Prop::Crop);
        for (UInt8 d = 0; d < 4; ++d) crop.PutDoubleAtIndex(Prop::Left + d, m_crop[d]);
        out.EndObject();
    }
    // Addresses are never written: they differ from run to run, and no reader
    // may turn a number back into a pointer. The shared URI provider is named;
    // any other provider is marked by a null.
    if (m_provider == &GetURIDataProvider())
        out.PutStringAtIndex(Prop::SourcePackage, "URI");
    else if (m_provider || all)
        out.PutNullAtIndex(Prop::SourcePackage);
    // Held bytes are written as their 32-bit content hash, so that equal
    // images write equal values and different bytes differ.
    if (all || m_data_size != 0) {
        // With no held bytes the hash is written as 0 and m_data, which may be null, is not read.
        out.PutUInt32AtIndex(Prop::DataPointer,
                             m_data_size ? StringRef(reinterpret_cast<const char*>(m_data), m_data_size).Hash() : 0);
        out.PutUInt32AtIndex(Prop::DataSize, m_data_size);
    }
    WriteElementProperties(out, flags);
    WriteContainer(out);
}

// Works on any iImage through its getters and takes the crop along. Provider, policy, template box
// and image number stay as they are here, unlike in CopyInto.
void SimpleImage::CopyProperties(const iImage& source) {
    if (&source == this) return;
    m_flags = source.GetFlags();
    // The held data is shared as it is (neither image owns it); a source is
    // not read here, so nothing dangles once a read buffer goes away.
    const ImageData data = source.GetData();
    m_data = data.data;
    m_data_size = data.size;
    const auto* simple = dynamic_cast<const SimpleImage*>(&source);
    // Only a SimpleImage has a holder to share. From another kind of image the bare pointer is
    // taken, and the bytes must outlive this image.
    m_data_holder = simple ? simple->m_data_holder : WorkerVar();
    m_width = source.GetWidth();
    m_height = source.GetHeight();
    SetName(source.GetName());
    m_rotation = source.GetRotation();
    m_flip_horizontal = source.GetFlipHorizontal();
    m_flip_vertical = source.GetFlipVertical();
    m_embedded_rotation = source.GetEmbeddedRotation();
    for (UInt8 d = 0; d < 4; ++d) m_crop[d] = source.GetCrop(d);
}

// The holder travels with pointer and size, so shared bytes stay alive for the clone. m_loaded is
// not handed on: a clone without held data reads its source itself when first asked.
void SimpleImage::CopyInto(SimpleImage& clone) const {
    clone.m_flags = m_flags;
    clone.m_data = m_data;
    clone.m_data_size = m_data_size;
    clone.m_data_holder = m_data_holder;
    clone.m_width = m_width;
    clone.m_height = m_height;
    clone.m_name = m_name;
    clone.m_rotation = m_rotation;
    clone.m_flip_horizontal = m_flip_horizontal;
    clone.m_flip_vertical = m_flip_vertical;
    clone.m_embedded_rotation = m_embedded_rotation;
    clone.m_provider = m_provider;
    clone.m_second_text = m_second_text;
    clone.m_second_value = m_second_value;
    clone.m_policy = m_policy;
}

iContentElement* SimpleImage::CloneInto(iContentNode& target, UInt32, const ChildPosition& at) {
    SimpleImage* clone = target.AddChild<SimpleImage>(at);
    if (!clone) return nullptr;
    CopyInto(*clone);
    return clone;
}

void SimpleImage::SetSharedData(const WorkerVar& buffer) {
    if (buffer.GetType() != WorkerVar::e_array_buffer) {
        SetData(nullptr, 0);
        return;
    }
    m_data_holder = buffer;
    m_data = buffer.ArrayBufferData();
    m_data_size = buffer.ArrayBufferSize();
}

// The result points either at the held data or into `buffer`, so in the second case it is good
// only while the caller keeps `buffer` unchanged. Held data leaves `buffer` untouched.
ImageData SimpleImage::ReadImageData(FlexVector<UInt8>& buffer) const {
    if (m_data_size != 0) return {m_data, m_data_size};
    buffer.Clear();
    if (m_name.empty()) return {};
    std::optional<std::string> bytes;
    try {
        bytes = EffectivePolicy().Read(m_name, m_provider);
    } catch (const Common::Exception& e) {
        // A source past the cap, or one that fails mid-way, loads nothing.
        if (Common::IsResourceFailure(e)) throw;
        return {};
    }
    // Sizes are 32-bit from here on: without the check, 0x100000005 bytes would be cut to a size
    // of 5.
    if (!bytes || bytes->empty() || bytes->size() > 0xFFFFFFFFu) return {};
    buffer.AssignBytes(bytes->data(), static_cast<UInt32>(bytes->size()));
    return {buffer.data(), buffer.size()};
}

// The three outputs are set even when the result is false. An entry of kind eEmpty counts as
// absent for level and zone, but as present for the QR data.
bool SimpleImage::GetQRCodeSettings(StringRef& text, int& level, Int64& quiet_zone) const {
    text = StringRef();
    const auto data = GetContainerProperty(Prop::QRCodeData);
    // Any entry makes a QR image, measured and drawn alike; only a string
    // gives it a text.
    const bool present = data.has_value();
    if (present && data->kind == PropertyValue::eString) text = data->text;
    Int64 ecc_level = 2;
    if (const auto ecc = GetContainerProperty(Prop::ECCLevel)) {
        if (ecc->kind == PropertyValue::eNumber) ecc_level = SaturatingTruncate(ecc->number);
        else if (ecc->kind != PropertyValue::eEmpty) ecc_level = 0;
    }
    // The range is tested before narrowing to int; 4294967297 would otherwise wrap to a valid
    // looking 1 instead of giving 0.
    level = static_cast<int>(ecc_level < 0 || ecc_level > 3 ? 0 : ecc_level);
    quiet_zone = 4;
    if (const auto zone = GetContainerProperty(Prop::Borders)) {
        if (zone->kind == PropertyValue::eNumber) quiet_zone = SaturatingTruncate(zone->number);
        else if (zone->kind != PropertyValue::eEmpty) quiet_zone = 0;
    }
    return present;
}

ImageData SimpleImage::LoadedImageData() const {
    if (m_data_size != 0) return {m_data, m_data_size};
    if (m_loaded.GetType() != WorkerVar::e_array_buffer) {
        FlexVector<UInt8> buffer;
        const ImageData read = ReadImageData(buffer);
        // A failed or empty read is not remembered, so the next call tries the source again.
        if (!read.data || read.size == 0) return {};
        // The local buffer ends with this block, so the bytes go into a value the image keeps; the
        // pointer returned below lives as long as that value.
        m_loaded = WorkerVar::FromBytes(read.data, read.size);
    }
    return {m_loaded.ArrayBufferData(), m_loaded.ArrayBufferSize()};
}

UInt32 SimpleImage::GetQRCodeModules() const {
    StringRef text;
    int level = 0;
    Int64 zone = 0;
    GetQRCodeSettings(text, level, zone);
    // The quiet zone lies on both sides: a symbol of 21 modules with the default zone of 4 gives
    // 21 + 8 = 29. A zone of -20 gives -19, which is returned as 0.
    const Int64 total = Int64{QRCodeSymbolSize(text, level)} + 2 * zone;
    return total < 0 ? 0 : total > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<UInt32>(total);
}

}  // namespace kzr::Layout
