/*
 * Declares the PDF object that carries a single truth value and refers to no other object, so
 * copying it needs no walk over children.
 */
#pragma once
// kzr::SDF::Bool: the PDF boolean (kind 1).
#include "SDF/Obj.h"

namespace kzr::SDF {

class Bool : public Obj {
public:
    // Explicit, so that a number or pointer is not silently turned into a PDF object.
    explicit Bool(bool value) noexcept : m_value(value) {}
    ~Bool() override;

    int GetType() const override;
    void Accept(ObjVisitor& visitor) override;
    // Returns a new heap object that the caller must take over.
    Obj* Clone() const override;
    void Write(Filters::FilterWriter& writer, SaveContext* context) const override;
    void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const override;
    bool IsBool() const override;
    bool GetBool() const override;
    // Marks dirty (before storing) only when the value changes.
    void SetBool(bool value) override;
    void AddToHash(HashState& state) const override;
    void WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                           SerializeContext* context) const override;
    void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const override;
    void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) override;

private:
    bool m_value;
};

}  // namespace kzr::SDF
