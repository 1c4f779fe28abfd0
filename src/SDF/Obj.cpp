#include "SDF/Obj.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/FlexVector.h"
#include "Common/KeyValueSerializerBase.h"
#include "Filters/Filter.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"

namespace kzr::SDF {

void IllegalFunctionException(const char* operation) {
    std::string message(operation ? operation : "");
    message += "() can't be invoked on Obj of this type.";
    // Through "%s" so that the message stays as composed.
    Common::Report<Common::Exception>({"false", __LINE__, "SDF/Obj", "IllegalFunctionException"},
                                           "%s", message.c_str());
}

void* AllocateObjBlock(std::size_t count, std::size_t item_size) {
    if (count != 0 && item_size > SIZE_MAX / count) {
        KZR_THROW(Common::BadAllocException, "count <= SIZE_MAX / item_size", "Bad Allocation");
    }
    const std::size_t bytes = count * item_size;
    void* block = std::malloc(bytes != 0 ? bytes : 1);
    if (!block) KZR_THROW(Common::BadAllocException, "block", "Bad Allocation");
    return block;
}

void ReleaseObj(Obj* obj) noexcept {
    if (!obj) return;
    if (obj->IsDocOwned()) {
        obj->SetOwnerLink(nullptr);
        return;
    }
    delete obj;
}

bool NameLess::operator()(const Name* a, const Name* b) const noexcept {
    return Obj::NameCompare(a, b);
}

bool Obj::NameCompare(const Name* a, const Name* b) noexcept {
    const char* ta = a->GetName();
    const char* tb = b->GetName();
    if (ta == tb) return false;  // the same table slot, or the same name
    return std::strcmp(ta, tb) < 0;
}

Obj::~Obj() = default;

SDFDoc* Obj::GetDoc() const {
    Obj* owner = GetOwnerLink();
    return owner ? owner->GetDoc() : nullptr;
}

bool Obj::IsEqual(const Obj* other) const {
    if (other == this) return true;
    if (other && other->IsIndirect()) return other->IsEqual(this);
    return false;
}

Obj* Obj::Resolve(bool) { return this; }
const Obj* Obj::Resolve(bool) const { return this; }

Indirect* Obj::GetIndirect() {
    Obj* owner = GetOwnerLink();
    return owner ? owner->GetIndirect() : nullptr;
}
const Indirect* Obj::GetIndirect() const {
    const Obj* owner = GetOwnerLink();
    return owner ? owner->GetIndirect() : nullptr;
}

bool Obj::IsBool() const { return false; }
bool Obj::GetBool() const { IllegalFunctionException("GetBool"); }
void Obj::SetBool(bool) { IllegalFunctionException("SetBool"); }

bool Obj::IsNumber() const { return false; }
double Obj::GetNumber() const { IllegalFunctionException("GetNumber"); }
void Obj::SetNumber(double) { IllegalFunctionException("SetNumber"); }

bool Obj::IsNull() const { return false; }

bool Obj::IsString() const { return false; }
const UInt8* Obj::GetBuffer() const { IllegalFunctionException("GetBuffer"); }
std::unique_ptr<ByteBuffer> Obj::GetRawBuffer() const { IllegalFunctionException("GetRawBuffer"); }
void Obj::GetAsPDFText(UString&) const { IllegalFunctionException("GetAsPDFText"); }
std::string Obj::GetAsPDFText() const { IllegalFunctionException("GetAsPDFText"); }
void Obj::SetString(const UInt8*, UInt32) { IllegalFunctionException("SetString"); }
void Obj::SetString(const UString&) { IllegalFunctionException("SetString"); }

bool Obj::IsName() const { return false; }
const char* Obj::GetName() const { IllegalFunctionException("GetName"); }
void Obj::SetName(const char*) { IllegalFunctionException("SetName"); }

bool Obj::IsIndirect() const { return false; }

UInt32 Obj::GetObjNum() const {
    Obj* owner = GetOwnerLink();
    if (!owner) IllegalFunctionException("GetObjNum");
    return owner->GetObjNum();
}
UInt16 Obj::GetGenNum() const {
    Obj* owner = GetOwnerLink();
    if (!owner) IllegalFunctionException("GetGenNum");
    return owner->GetGenNum();
}
UInt64 Obj::GetOffset() const {
    Obj* owner = GetOwnerLink();
    if (!owner) IllegalFunctionException("GetOffset");
    return owner->GetOffset();
}
bool Obj::IsFree() const {
    Obj* owner = GetOwnerLink();
    return owner ? owner->IsFree() : false;
}
void Obj::SetMark(bool mark) {
    if (Obj* owner = GetOwnerLink()) owner->SetMark(mark);
}
bool Obj::IsMarked() const {
    Obj* owner = GetOwnerLink();
    return owner ? owner->IsMarked() : false;
}
bool Obj::IsLoaded() const { return true; }

bool Obj::IsContainer() const { return false; }
UInt32 Obj::Size() const { return 1; }

DictIterator Obj::DictBegin() { IllegalFunctionException("DictBegin"); }
ConstDictIterator Obj::DictBegin() const { IllegalFunctionException("DictBegin"); }
DictIterator Obj::DictEnd() { IllegalFunctionException("DictEnd"); }
ConstDictIterator Obj::DictEnd() const { IllegalFunctionException("DictEnd"); }
bool Obj::IsDict() const { return false; }
DictIterator Obj::Find(const Name&) { IllegalFunctionException("Find"); }
Obj* Obj::FindObj(const Name&) { IllegalFunctionException("FindObj"); }
DictIterator Obj::Get(const Name&) { IllegalFunctionException("Get"); }
DictIterator Obj::Put(const Name&, Obj*) { IllegalFunctionException("Put"); }
void Obj::Erase(const Name&) { IllegalFunctionException("Erase"); }
void Obj::Erase(DictIterator) { IllegalFunctionException("Erase"); }
void Obj::Replace(DictIterator, Obj*) { IllegalFunctionException("Replace"); }
DictIterator Obj::Rename(DictIterator, const std::string&) { IllegalFunctionException("Rename"); }
DictIterator Obj::Rename(const std::string&, const std::string&) {
    IllegalFunctionException("Rename");
}

bool Obj::IsArray() const { return false; }
Obj* Obj::GetAt(UInt32) const { IllegalFunctionException("GetAt"); }
Obj* Obj::Insert(UInt32, Obj*) { IllegalFunctionException("Insert"); }
Obj* Obj::PushBack(Obj*) { IllegalFunctionException("PushBack"); }
void Obj::EraseAt(UInt32) { IllegalFunctionException("EraseAt"); }
void Obj::Replace(UInt32, Obj*) { IllegalFunctionException("Replace"); }

bool Obj::IsStream() const { return false; }
bool Obj::IsNewStream() const { IllegalFunctionException("IsNewStream"); }
UInt64 Obj::GetRawStreamLength() const { IllegalFunctionException("GetRawStreamLength"); }
FilterPtr Obj::GetRawStream(bool) const { IllegalFunctionException("GetRawStream"); }
FilterPtr Obj::GetDecodedStream(bool) const { IllegalFunctionException("GetDecodedStream"); }
FilterPtr Obj::GetDecodedStream() const { return GetDecodedStream(false); }
void Obj::SetStreamData(const UInt8*, UInt64, FilterPtr) { IllegalFunctionException("SetStreamData"); }

UInt32 Obj::GetObjIndex(const Obj*) const { IllegalFunctionException("GetObjIndex"); }

void Obj::PrepareChange() {
    Obj* link = GetOwnerLink();
    if (!link) return;
    if (Indirect* owner = link->GetIndirect()) owner->PrepareTargetChange();
}

void Obj::SetDirty(bool dirty, Obj* changed) {
    if (Obj* owner = GetOwnerLink()) owner->SetDirty(dirty, changed ? changed : this);
}
void Obj::ClearDirty() { SetDirty(false, nullptr); }
bool Obj::IsDirty() const {
    Obj* owner = GetOwnerLink();
    return owner ? owner->IsDirty() : false;
}

void Obj::WriteToSerializer(KeyValueSerializerBase& serializer, StringRef key,
                            SerializeContext*) const {
    KeyValueSerializerBase& members = serializer.StartObject(key);
    members.PutInt32(StringRef("type"), GetType());
    members.PutCString(StringRef("status"), "unhandled");
    serializer.EndObject();
}

bool Obj::IsDocOwned() const { return false; }
bool Obj::IsDummyPage() const { return false; }

void Obj::SetNumberNoSetDirty(double) { IllegalFunctionException("SetNumberNoSetDirty"); }

}  // namespace kzr::SDF
