#pragma once
// kzr::SDF::Array: the PDF array (kind 6), a vector of objects. It owns its
// direct elements and only refers to Indirects.
#include "Common/FlexVector.h"
#include "SDF/Container.h"

namespace kzr::SDF {

class Array : public Container {
public:
    Array() noexcept = default;
    // Room for n elements.
    explicit Array(UInt32 capacity);
    ~Array() override;

    int GetType() const override;
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override;
    void Write(Filters::FilterWriter& writer, SaveContext* context) const override;
    void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const override;
    UInt32 Size() const override;
    bool IsArray() const override;
    // Fails for an index at or past the size.
    Obj* GetAt(UInt32 index) const override;
    Obj* Insert(UInt32 index, Obj* obj) override;
    Obj* PushBack(Obj* obj) override;
    void EraseAt(UInt32 index) override;
    using Obj::Replace;
    void Replace(UInt32 index, Obj* obj) override;
    UInt32 GetObjIndex(const Obj* element) const override;
    void AddShallowToHash(HashState& state) const override;
    void AddToHash(HashState& state) const override;
    void WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                           SerializeContext* context) const override;
    void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const override;
    void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) override;
    // Inserts at index 0.
    virtual Obj* PushFront(Obj* obj);

    // Releases every element and empties the array; marks nothing dirty.
    void Clear() noexcept;

private:
    friend class Container;

    FlexVector<Obj*, 0> m_items;
};

}  // namespace kzr::SDF
