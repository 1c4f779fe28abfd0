#include "SDF/Name.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "SDF/BuiltinNameTable.h"
#include "SDF/BuiltinNames.h"
#include "SDF/ObjVisitor.h"

namespace kzr::SDF {

namespace {

using BuiltinNameTable::kSlots;

bool InTable(const void* p) noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    return a >= reinterpret_cast<std::uintptr_t>(&kSlots[0]) &&
           a <= reinterpret_cast<std::uintptr_t>(&kSlots[BuiltinNameTable::kSlotCount - 1]);
}

}  // namespace

const UInt16* Name::LookupBuiltin(StringRef text) noexcept {
    using namespace BuiltinNameTable;
    const UInt32 n = text.size();
    if (n < kMinLength || n > kMaxLength) return nullptr;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    UInt32 h = n + kAssoValues[s[n - 1]] + kAssoValues[s[0] + kFirstByteIncrement];
    if (n >= 3) h += kAssoValues[s[2]];
    if (n >= 5) h += kAssoValues[s[4]];
    if (n >= 9) h += kAssoValues[s[8]];
    if (h >= kSlotCount) return nullptr;
    const char* t = BuiltinNameTable::SlotText(&kSlots[h]);
    // The length first, so that a text holding a zero byte never matches.
    if (std::strlen(t) != n || std::memcmp(t, s, n) != 0) return nullptr;
    return &kSlots[h];
}

Name::Name(const char* text) { Assign(StringRef(text)); }

Name::Name(const std::string& text) {
    KZR_VERIFY(text.size() < StringRef::npos, "Name text too long");
    Assign(StringRef(text));
}

Name::Name(StringRef text) { Assign(text); }

Name::Name(BuiltinName slot) {
    const auto index = static_cast<Int32>(slot);
    KZR_VERIFY(index >= 0 && static_cast<UInt32>(index) < BuiltinNameTable::kSlotCount,
               "BuiltinName %d is not a slot of the table", static_cast<int>(index));
    mp_text = &kSlots[index];
}

Name::Name(const Name& other) : Obj() { Assign(StringRef(other.GetNameText())); }

Name::~Name() { FreePrivateText(); }

void Name::FreePrivateText() noexcept {
    if (mp_text && !InTable(mp_text)) std::free(const_cast<void*>(mp_text));
    mp_text = nullptr;
}

bool Name::IsBuiltin() const noexcept { return InTable(mp_text); }

const char* Name::GetNameText() const noexcept {
    if (!mp_text) return "";
    if (InTable(mp_text)) return BuiltinNameTable::SlotText(static_cast<const UInt16*>(mp_text));
    return static_cast<const char*>(mp_text);
}

void Name::AssignText(const char* bytes, UInt32 n) {
    char* copy = static_cast<char*>(std::malloc(UInt64{n} + 1));
    if (!copy) KZR_THROW(Common::BadAllocException, "copy", "Bad Allocation");
    if (n) std::memcpy(copy, bytes, n);
    copy[n] = '\0';
    FreePrivateText();
    mp_text = copy;
}

void Name::Assign(StringRef text) {
    if (const UInt16* slot = LookupBuiltin(text)) {
        FreePrivateText();
        mp_text = slot;
        return;
    }
    AssignText(text.data(), text.size());
}

int Name::GetType() const { return e_name; }
void Name::Accept(ObjVisitor& visitor) { visitor.Visit(*this); }
Obj* Name::Clone() const { return new Name(StringRef(GetNameText())); }
bool Name::IsName() const { return true; }
const char* Name::GetName() const { return GetNameText(); }

void Name::SetName(const char* text) {
    PrepareChange();
    Assign(StringRef(text));
    SetDirty(true, nullptr);
}

std::string Name::GetAsPDFText() const {
    const char* text = GetNameText();
    std::string out;
    for (const char* p = text; *p; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            out += static_cast<char>(b);
        } else {
            // The byte as the code point of the same value, in UTF-8.
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

}  // namespace kzr::SDF
