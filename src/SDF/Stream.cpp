/*
 * Lets a stream be used like a dictionary by forwarding to the m_dict inside it. Lookups and
 * iteration go straight to m_dict, while Put, Erase, Replace and Rename pass through LinkedDict.
 */
#include "SDF/Stream.h"

#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

// m_dict is a member and is destroyed with the stream, so no other container may take it over and
// delete it.
Stream::Stream() noexcept { MarkHeld(&m_dict); }

Stream::~Stream() = default;

int Stream::GetType() const { return e_stream; }
void Stream::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }
bool Stream::IsStream() const { return true; }
// The size of the dictionary, not the length of the stream's data.
UInt32 Stream::Size() const { return m_dict.Size(); }

// The dictionary shares the stream's owner link; the mutating forwards bring
// it up to date first, whoever set the stream's link.
Dict& Stream::LinkedDict() noexcept {
    m_dict.SetOwnerLink(GetOwnerLink());
    return m_dict;
}

DictIterator Stream::DictBegin() { return m_dict.DictBegin(); }
ConstDictIterator Stream::DictBegin() const { return m_dict.DictBegin(); }
DictIterator Stream::DictEnd() { return m_dict.DictEnd(); }
ConstDictIterator Stream::DictEnd() const { return m_dict.DictEnd(); }
DictIterator Stream::Find(const Name& key) { return m_dict.Find(key); }
Obj* Stream::FindObj(const Name& key) { return m_dict.FindObj(key); }
DictIterator Stream::Get(const Name& key) { return m_dict.Get(key); }
DictIterator Stream::Put(const Name& key, Obj* value) { return LinkedDict().Put(key, value); }
void Stream::Erase(const Name& key) { LinkedDict().Erase(key); }
// pos has to come from this stream: its iterators are m_dict's own and are handed on unchanged.
void Stream::Erase(DictIterator pos) { LinkedDict().Erase(pos); }
void Stream::Replace(DictIterator pos, Obj* value) { LinkedDict().Replace(pos, value); }
DictIterator Stream::Rename(DictIterator pos, const std::string& new_key) {
    return LinkedDict().Rename(pos, new_key);
}
DictIterator Stream::Rename(const std::string& old_key, const std::string& new_key) {
    return LinkedDict().Rename(old_key, new_key);
}

}  // namespace kzr::SDF
