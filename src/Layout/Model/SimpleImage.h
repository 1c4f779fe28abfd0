#pragma once
// kzr::Layout::iImage / SimpleImage: the leaf element that places an image:
// bytes held in memory, or a source named by the image's name and read
// through a data provider or as a file. Names come from untrusted documents,
// so every read goes through the ResourcePolicy the caller set on the image
// (none: nothing but in-memory data and data URIs) and stops at its cap.
// Properties the image does not know are kept in its PropertyContainer.
#include <optional>
#include <string>

#include "Common/FlexVector.h"
#include "Common/StringRef.h"
#include "Common/Types.h"
#include "Common/WorkerVar.h"
#include "Layout/Model/ElementTypeId.h"
#include "Layout/Model/PropertyContainer.h"
#include "Layout/Model/SettableProperties.h"
#include "Layout/Model/iContentNode.h"

namespace kzr::Filters {
class iDataProvider;
}  // namespace kzr::Filters

namespace kzr::Layout {

class iMutableElement;
class PaginationContext;
class ResourcePolicy;

struct ImageData {
    const UInt8* data = nullptr;
    UInt32 size = 0;
};

class iImage : public iContentElement, public PropertyContainer {
public:
    using iContentElement::iContentElement;

    virtual void CopyProperties(const iImage& source) = 0;
    virtual ImageData GetData() const = 0;
    // The held data, or the whole source read into `buffer` (none when the
    // source is refused, cannot be opened or is empty).
    virtual ImageData ReadImageData(FlexVector<UInt8>& buffer) const = 0;
    // The bytes placed images hand to content handlers, which keep only the
    // pointer: the held data, else the source read once and kept with the
    // image (until its source changes). None as for ReadImageData.
    virtual ImageData LoadedImageData() const = 0;
    // Not owned: the bytes must outlive the image.
    virtual void SetData(const UInt8* data, UInt32 size) = 0;
    virtual Filters::iDataProvider* GetDataProvider() const = 0;
    virtual void SetDataProvider(Filters::iDataProvider* provider) = 0;
    virtual double GetWidth() const = 0;
    virtual void SetWidth(double points) = 0;
    virtual double GetHeight() const = 0;
    virtual void SetHeight(double points) = 0;
    virtual StringRef GetName() const = 0;
    virtual void SetName(StringRef name) = 0;
    virtual double GetRotation() const = 0;
    virtual void SetRotation(double rotation) = 0;
    virtual bool GetFlipVertical() const = 0;
    virtual void SetFlipVertical(bool flip) = 0;
    virtual bool GetFlipHorizontal() const = 0;
    virtual void SetFlipHorizontal(bool flip) = 0;
    virtual double GetEmbeddedRotation() const = 0;
    virtual void SetEmbeddedRotation(double rotation) = 0;
    virtual double GetCrop(UInt8 direction) const = 0;
    virtual void SetCrop(UInt8 direction, double value) = 0;
    // Modules per side of the QR code of properties 118/119, with its quiet
    // zone (twice property 81, 8 by default).
    virtual UInt32 GetQRCodeModules() const = 0;
    virtual DirectionContainerSz<double>* GetCropContainer() = 0;
};

class SimpleImage : public iImage {
public:
    static constexpr ElementTypeId kTypeId = 0x40013;

    explicit SimpleImage(iContentNodeBase& parent) : iImage(&parent) {}
    explicit SimpleImage(iContentNode* parent) : iImage(parent) {}
    SimpleImage() : iImage(nullptr) {}
    ~SimpleImage() override;

    ElementTypeId GetTypeId() const override { return kTypeId; }
    bool SetProperty(UInt16 id, const PropertyValue& value, Int32 index) override;
    iSettableProperties* GetPropertyTarget(UInt16 id) override;
    // No address is ever written: "SourcePackage" is "URI" for the shared
    // URI provider and null for any other, "DataPointer" the 32-bit hash of
    // the held bytes (with "DataSize" their count).
    void WriteProperties(iTreeSerializer& out, UInt32 flags) const override;
    iContentElement* CloneInto(iContentNode& target, UInt32 flags, const ChildPosition& at) override;
    iMutableElement* AsMutable(iMutableElement* previous, PaginationContext& context) override;

    void CopyProperties(const iImage& source) override;
    ImageData GetData() const override { return {m_data, m_data_size}; }
    ImageData ReadImageData(FlexVector<UInt8>& buffer) const override;
    ImageData LoadedImageData() const override;
    void SetData(const UInt8* data, UInt32 size) override {
        m_data = data;
        m_data_size = size;
        m_data_holder = WorkerVar();
    }
    // The bytes of a byte-buffer value, shared: the image (and each clone)
    // keeps a handle on the buffer, so the bytes live as long as it does.
    // Any other value leaves the image without data.
    void SetSharedData(const WorkerVar& buffer);
    const WorkerVar& GetDataHolder() const noexcept { return m_data_holder; }
    Filters::iDataProvider* GetDataProvider() const override { return m_provider; }
    void SetDataProvider(Filters::iDataProvider* provider) override {
        m_provider = provider;
        m_loaded = WorkerVar();
    }
    double GetWidth() const override { return m_width; }
    void SetWidth(double points) override { m_width = points; }
    double GetHeight() const override { return m_height; }
    void SetHeight(double points) override { m_height = points; }
    StringRef GetName() const override { return m_name; }
    void SetName(StringRef name) override {
        m_name.assign(name.data(), name.size());
        m_loaded = WorkerVar();
    }
    double GetRotation() const override { return m_rotation; }
    void SetRotation(double rotation) override { m_rotation = rotation; }
    bool GetFlipVertical() const override { return m_flip_vertical; }
    void SetFlipVertical(bool flip) override { m_flip_vertical = flip; }
    bool GetFlipHorizontal() const override { return m_flip_horizontal; }
    void SetFlipHorizontal(bool flip) override { m_flip_horizontal = flip; }
    double GetEmbeddedRotation() const override { return m_embedded_rotation; }
    void SetEmbeddedRotation(double rotation) override { m_embedded_rotation = rotation; }
    double GetCrop(UInt8 direction) const override { return m_crop[direction]; }
    void SetCrop(UInt8 direction, double value) override { m_crop[direction] = value; }
    UInt32 GetQRCodeModules() const override;
    // The QR code the image shows: false without an entry under 118; else
    // its text (empty unless the entry is a string), level (119, 2 when absent, 0 when not a number 0 to 3) and quiet
    // zone in modules per side (81, 4 when absent).
    bool GetQRCodeSettings(StringRef& text, int& level, Int64& quiet_zone) const;
    DirectionContainerSz<double>* GetCropContainer() override { return &m_crop; }

    // What the image may read; not owned, null refuses every file and URL.
    void SetResourcePolicy(const ResourcePolicy* policy) noexcept {
        m_policy = policy;
        m_loaded = WorkerVar();
    }
    const ResourcePolicy* GetResourcePolicy() const noexcept { return m_policy; }

    // What a clone takes over (the container and the crop stay behind).
    void CopyInto(SimpleImage& clone) const;

    // The image's number, signalled with it when it is placed, and the name
    // of the template box it fills (empty for none).
    Int32 GetImageNumber() const noexcept { return m_second_value; }
    void SetImageNumber(Int32 number) noexcept { m_second_value = number; }
    StringRef GetTemplateBox() const { return StringRef(m_second_text); }
    void SetTemplateBox(StringRef name) { m_second_text.assign(name.data(), name.size()); }

private:
    // The policy set on the image, else its document's, else one that
    // refuses every file and URL.
    const ResourcePolicy& EffectivePolicy() const;

    const UInt8* m_data = nullptr;  // not owned, or kept by m_data_holder
    UInt32 m_data_size = 0;
    WorkerVar m_data_holder;
    // The source's bytes once read for placement; never written out.
    mutable WorkerVar m_loaded;
    double m_width = 0;
    double m_height = 0;
    std::string m_name;
    double m_rotation = 0;
    bool m_flip_horizontal = false;
    bool m_flip_vertical = false;
    double m_embedded_rotation = 0;
    Filters::iDataProvider* m_provider = nullptr;  // not owned
    std::string m_second_text;
    Int32 m_second_value = 0;
    DirectionContainerSz<double> m_crop;
    const ResourcePolicy* m_policy = nullptr;
};

}  // namespace kzr::Layout
