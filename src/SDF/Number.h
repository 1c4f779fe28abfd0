#pragma once
// kzr::SDF::Number: the PDF number (kind 2); integers and reals alike are one
// 64-bit floating-point value.
#include "SDF/Obj.h"

namespace kzr::SDF {

class Number : public Obj {
public:
    explicit Number(double value) noexcept : m_value(value) {}
    ~Number() override;

    int GetType() const override;
    void Accept(ObjVisitor& visitor) override;
    // A plain Number, also for an OriginalStringNumber (no source text).
    Obj* Clone() const override;
    void Write(Filters::FilterWriter& writer, SaveContext* context) const override;
    void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const override;
    bool IsNumber() const override;
    double GetNumber() const override;
    // Nothing when the stored value compares equal (so 0 and -0 are equal and
    // a NaN never is); otherwise stores, then marks dirty.
    void SetNumber(double value) override;
    void AddToHash(HashState& state) const override;
    void WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                           SerializeContext* context) const override;
    void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const override;
    void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) override;
    // Stores without marking anything dirty.
    void SetNumberNoSetDirty(double value) override;

private:
    double m_value;
};

// A number read from a file in the very text that writing its value gives
// back, so that a save need not look that text up in the file. Otherwise a
// plain Number (a clone is one).
class PlainNumber final : public Number {
public:
    using Number::Number;
    ~PlainNumber() override;
};

}  // namespace kzr::SDF
