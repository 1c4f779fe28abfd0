#include "SDF/CustomSecurityHandler.h"

#include <cstring>
#include <string>

#include "Common/FlexVector.h"
#include "Common/Format.h"
#include "Common/StringRef.h"
#include "Common/UString.h"
#include "Filters/CryptoFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/VantrelCustomDecryptFilter.h"
#include "SDF/ObjBuilder.h"

namespace kzr::SDF {

namespace {

constexpr UInt32 kFileKeyBytes = 32;

std::string FilterNameFor(Int32 custom_number) {
    std::string name;
    Common::FormatString(name, "%s%u", kVantrelCustomFilterPrefix, static_cast<unsigned>(custom_number));
    return name;
}

// Everything the filter delivers.
void ReadAll(Filters::Filter& filter, ByteBuffer& out) {
    out.Clear();
    for (UInt64 n; (n = filter.Size()) != 0;) {
        // A window never exceeds its filter's buffer (a few KiB).
        out.AppendBytes(filter.Begin(), static_cast<UInt32>(n));
        filter.Consume(n);
    }
}

// The string's bytes read through `chain` (made over a reader of them).
template <class MakeChain>
void ReplaceThrough(ByteBuffer& bytes, MakeChain make_chain) {
    ByteBuffer result;
    {
        FilterPtr chain = make_chain(std::make_unique<Filters::ExtBufInputFilter>(bytes.data(), bytes.size()));
        ReadAll(*chain, result);
    }
    bytes = std::move(result);
}

}  // namespace

// VantrelCustomSecurityHandler --------------------------------------------------------------

VantrelCustomSecurityHandler::VantrelCustomSecurityHandler(Int32 custom_number, const UString& password)
    : StdSecurityHandler(SecHdlrInfo{6, 5, 256}, FilterNameFor(custom_number).c_str()),
      m_custom_number(custom_number),
      m_password(password.CGetBuffer(), static_cast<std::size_t>(password.GetLength()) * sizeof(Unicode)) {
    SetOwner(true);
    SetChanged(false);
    SetPermissionFlags(-4);
    SetEncryptMetadata(true);
    InitPassword(password);
}

VantrelCustomSecurityHandler::VantrelCustomSecurityHandler(const VantrelCustomSecurityHandler& other) = default;

// m_password wipes itself.
VantrelCustomSecurityHandler::~VantrelCustomSecurityHandler() = default;

bool VantrelCustomSecurityHandler::AcquireAuthorizationData(PermissionCode) {
    if (m_password.empty()) return false;
    InitPasswordUnits(reinterpret_cast<const Unicode*>(m_password.data()),
                      static_cast<Int32>(m_password.size() / sizeof(Unicode)));
    return true;
}

Obj* VantrelCustomSecurityHandler::BuildEncryptDict(SDFDoc& doc) {
    Obj* dict = StdSecurityHandler::BuildEncryptDict(doc);
    if (dict) {
        PutNumberByName(*dict, "V", m_custom_number);
        PutName(*dict, "Filter", GetFilterName());
    }
    return dict;
}

std::unique_ptr<SecurityHandler> VantrelCustomSecurityHandler::Duplicate() const {
    return std::unique_ptr<SecurityHandler>(new VantrelCustomSecurityHandler(*this));
}

bool VantrelCustomSecurityHandler::UsesCustomCryptHandler() const { return true; }

std::unique_ptr<SecurityHandler> VantrelCustomSecurityHandler::MakeCustomCryptHandler(const UInt8* file_key) {
    return std::make_unique<VantrelCustomCryptHandler>(file_key, 6, m_custom_number);
}

// VantrelCustomCryptHandler -----------------------------------------------------------------

VantrelCustomCryptHandler::VantrelCustomCryptHandler(const UInt8* key, Int32 revision, Int32 custom_number)
    : AESV3CryptHandler(revision), m_custom_number(custom_number) {
    if (key) std::memcpy(m_key, key, kFileKeyBytes);
}

VantrelCustomCryptHandler::~VantrelCustomCryptHandler() = default;

UInt32 VantrelCustomCryptHandler::XorValue(UInt32 obj_num) const noexcept {
    return obj_num ^ static_cast<UInt32>(m_custom_number);
}

FilterPtr VantrelCustomCryptHandler::MakeEncryptingFilter(FilterPtr source, UInt32 obj_num, UInt16) {
    FilterPtr rc4 = std::make_unique<Filters::CryptoFilter>(std::move(source), m_key, kFileKeyBytes);
    FilterPtr xored = std::make_unique<Filters::VantrelCustomDecryptFilter>(
        std::move(rc4), XorValue(obj_num), Filters::VantrelCustomDecryptFilter::kBufferSize);
    return std::make_unique<Filters::AESEncryptFilter>(std::move(xored), m_key, kFileKeyBytes);
}

FilterPtr VantrelCustomCryptHandler::MakeDecryptingFilter(FilterPtr source, UInt32 obj_num, UInt16) {
    FilterPtr aes = Filters::MakeAESDecryptFilter(std::move(source), m_key, kFileKeyBytes);
    FilterPtr xored = std::make_unique<Filters::VantrelCustomDecryptFilter>(
        std::move(aes), XorValue(obj_num), Filters::VantrelCustomDecryptFilter::kBufferSize);
    return std::make_unique<Filters::CryptoFilter>(std::move(xored), m_key, kFileKeyBytes);
}

void VantrelCustomCryptHandler::EncryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) {
    ReplaceThrough(bytes, [&](FilterPtr reader) { return MakeEncryptingFilter(std::move(reader), obj_num, gen_num); });
}

void VantrelCustomCryptHandler::DecryptStringInPlace(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) {
    if (bytes.size() < 32 || bytes.size() % 16 != 0) return;
    ReplaceThrough(bytes, [&](FilterPtr reader) { return MakeDecryptingFilter(std::move(reader), obj_num, gen_num); });
}

std::unique_ptr<SecurityHandler> VantrelCustomCryptHandler::Duplicate() const {
    return std::unique_ptr<SecurityHandler>(new VantrelCustomCryptHandler(*this));
}

// Registration helper -----------------------------------------------------------------------

std::unique_ptr<SecurityHandler> CreateVantrelCustomSecurityHandler(const char* filter_name, Int32, Int32, void*) {
    const StringRef name(filter_name);
    const StringRef prefix(kVantrelCustomFilterPrefix);
    if (!name.StartsWith(prefix)) return nullptr;
    const StringRef digits = name.SubStr(prefix.size());
    UInt32 number = 0;
    // Exactly the digits the handler writes: no spaces, no sign.
    if (digits.empty() || digits.Contains(' ') || !digits.ToUInt(number)) return nullptr;
    if (FilterNameFor(static_cast<Int32>(number)) != filter_name) return nullptr;
    return std::make_unique<VantrelCustomSecurityHandler>(static_cast<Int32>(number), UString());
}

}  // namespace kzr::SDF
