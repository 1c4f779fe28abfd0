#pragma once
// kzr::SDF::Name: the PDF name (kind 3). A text found in the built-in name
// table (BuiltinNames.h) is not copied: the name points at its table slot.
// Any other text gets a private NUL-terminated heap copy owned by the name.
// Texts are bytes; a name's text ends at its first zero byte (GetName,
// comparison and copies read it so), which PDF names never contain.
#include <string>

#include "SDF/Obj.h"

namespace kzr::SDF {

class Name : public Obj {
public:
    explicit Name(const char* text);
    explicit Name(const std::string& text);
    // A counted text.
    explicit Name(StringRef text);
    // Refers to the slot directly, without hashing.
    explicit Name(BuiltinName slot);
    // Refers to the table, or owns a new private copy; never shares the
    // other name's copy.
    Name(const Name& other);
    Name& operator=(const Name&) = delete;
    ~Name() override;

    int GetType() const override;
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override;
    void Write(Filters::FilterWriter& writer, SaveContext* context) const override;
    void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const override;
    bool IsName() const override;
    const char* GetName() const override;
    // A new text by the table lookup; marks dirty.
    void SetName(const char* text) override;
    using Obj::GetAsPDFText;
    // The text unchanged when it is ASCII; otherwise each byte as the
    // character of the same code, in UTF-8.
    std::string GetAsPDFText() const override;
    void AddToHash(HashState& state) const override;
    void WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                           SerializeContext* context) const override;
    void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const override;
    void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) override;

    // The NUL-terminated text, without a virtual call.
    const char* GetNameText() const noexcept;
    // True when the name refers to a slot of the built-in table.
    bool IsBuiltin() const noexcept;
    // Takes a private copy of n bytes (a zero byte is stored after them).
    void AssignText(const char* bytes, UInt32 n);
    // The table lookup, then a slot reference or AssignText. Marks nothing.
    void Assign(StringRef text);

    // The table slot holding exactly this text, or null.
    static const UInt16* LookupBuiltin(StringRef text) noexcept;

private:
    void FreePrivateText() noexcept;

    // A table slot (const char* const*) or a private copy (char*).
    const void* mp_text = nullptr;
};

}  // namespace kzr::SDF
