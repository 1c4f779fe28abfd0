#pragma once
// kzr::SDF::Dict: the PDF dictionary (kind 5), entries from name keys to
// values kept in byte-wise key order. It owns its keys and direct values and
// only refers to Indirects.
#include "SDF/Container.h"

namespace kzr::SDF {

class Dict : public Container {
public:
    Dict() noexcept = default;
    ~Dict() override;

    int GetType() const override;
    void Accept(ObjVisitor& visitor) override;
    Obj* Clone() const override;
    void Write(Filters::FilterWriter& writer, SaveContext* context) const override;
    void WriteXML(XmlWriter& writer, const char* key, ObjSet& written) const override;
    UInt32 Size() const override;
    DictIterator DictBegin() override;
    ConstDictIterator DictBegin() const override;
    DictIterator DictEnd() override;
    ConstDictIterator DictEnd() const override;
    bool IsDict() const override;
    DictIterator Find(const Name& key) override;
    // The stored entry, whatever its value: loads nothing, so it also finds
    // references that cannot be read.
    DictIterator FindStored(const Name& key);
    Obj* FindObj(const Name& key) override;
    DictIterator Get(const Name& key) override;
    DictIterator Put(const Name& key, Obj* value) override;
    // A new string of the text as a PDF text string under the built-in key
    // (BuiltinNames.h), replacing any value; answers it.
    Obj* PutStringByKeyIndex(BuiltinName key, const UString& text);
    // A new empty string under the key; answers it.
    Obj* PutEmptyString(const char* key);
    void Erase(const Name& key) override;
    void Erase(DictIterator pos) override;
    using Obj::Replace;
    void Replace(DictIterator pos, Obj* value) override;
    DictIterator Rename(DictIterator pos, const std::string& new_key) override;
    DictIterator Rename(const std::string& old_key, const std::string& new_key) override;
    void AddShallowToHash(HashState& state) const override;
    void AddToHash(HashState& state) const override;
    void WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                           SerializeContext* context) const override;
    void ToWorkerVar(WorkerVar& out, const WorkerVarOptions* options) const override;
    void FromWorkerVar(const WorkerVar& value, const WorkerVarContext* context) override;

    // Releases every key and value and empties the dictionary; marks nothing
    // dirty.
    void Clear() noexcept;

private:
    friend class Container;

    DictMap m_map;
};

}  // namespace kzr::SDF
