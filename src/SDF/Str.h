#pragma once
// kzr::SDF::Str: the PDF string (kind 4), an arbitrary byte sequence (zero
// bytes included). Text is kept in the PDF text-string form: PDFDocEncoding,
// or FE FF followed by UTF-16BE.
#include "Common/FlexVector.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

class Str : public Obj {
public:
    Str() noexcept = default;
    Str(const UInt8* bytes, UInt32 count);
    // The bytes up to the NUL.
    explicit Str(const char* text);
    // The PDF text-string form of the text.
    explicit Str(const UString& text);
    ~Str() override;

    int GetType() const override;
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override;
    void Write(Filters::FilterWriter& writer, SaveContext* context) const override;
    void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const override;
    bool IsString() const override;
    UInt32 Size() const override;
    const UInt8* GetBuffer() const override;
    std::unique_ptr<ByteBuffer> GetRawBuffer() const override;
    void GetAsPDFText(UString& out) const override;
    std::string GetAsPDFText() const override;
    // Both forms mark dirty; a failure leaves the old bytes.
    void SetString(const UInt8* bytes, UInt32 count) override;
    void SetString(const UString& text) override;
    void AddToHash(HashState& state) const override;
    void WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                           SerializeContext* context) const override;
    void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const override;
    void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) override;

    // The bytes, without a virtual call.
    StringRef GetBytes() const noexcept;

private:
    void AssignPDFText(const UString& text);

    FlexVector<UInt8, 0> m_bytes;
};

}  // namespace kzr::SDF
