#pragma once
// kzr::SDF::Stream: the abstract stream kind (7): a dictionary owned by the
// stream plus data kept by the concrete class (FileStream). The dictionary
// operations act on the stream's dictionary; IsDict answers false.
#include "SDF/Dict.h"

namespace kzr::SDF {

class Stream : public Container {
public:
    ~Stream() override;

    int GetType() const override;
    void Accept(ObjVisitor& visitor) override;
    bool IsStream() const override;
    UInt32 Size() const override;
    DictIterator DictBegin() override;
    ConstDictIterator DictBegin() const override;
    DictIterator DictEnd() override;
    ConstDictIterator DictEnd() const override;
    DictIterator Find(const Name& key) override;
    Obj* FindObj(const Name& key) override;
    DictIterator Get(const Name& key) override;
    DictIterator Put(const Name& key, Obj* value) override;
    void Erase(const Name& key) override;
    void Erase(DictIterator pos) override;
    using Obj::Replace;
    void Replace(DictIterator pos, Obj* value) override;
    DictIterator Rename(DictIterator pos, const std::string& new_key) override;
    DictIterator Rename(const std::string& old_key, const std::string& new_key) override;

    // The stream's own dictionary; it shares the stream's owner link.
    Dict& GetDict() noexcept { return m_dict; }
    const Dict& GetDict() const noexcept { return m_dict; }

protected:
    // The dictionary counts as held (Container.h): it lies inside the stream.
    Stream() noexcept;

    // The dictionary, its owner link brought up to the stream's.
    Dict& LinkedDict() noexcept;

    Dict m_dict;
};

}  // namespace kzr::SDF
