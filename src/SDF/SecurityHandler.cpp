/*
 * Holds the state and default behaviour shared by concrete handlers. Derived classes supply the
 * cipher work: the two final hooks at the end only forward to their virtual operations.
 * GetPermission drives the authorisation retries through virtual calls.
 */
#include "SDF/SecurityHandler.h"

namespace kzr::SDF {

Int32 KeyBytesFromBits(Int32 bits) noexcept {
    // Widened to 64 bits so that adding 7 cannot overflow near the Int32 maximum. 40 bits give 5
    // bytes, 129 give 17.
    return static_cast<Int32>((Int64{bits} + 7) / 8);
}

SecurityHandler::SecurityHandler(const char* filter_name, Int32 algorithm, Int32 key_bits)
    : m_filter_name(filter_name ? filter_name : ""),
      m_algorithm(algorithm),
      m_key_len(KeyBytesFromBits(key_bits)) {}

// The hook bases are default-constructed, not copied; the changed flag and owner rights carry over
// to the duplicate.
SecurityHandler::SecurityHandler(const SecurityHandler& other)
    : iStringEncrypter(),
      iStreamDecryptor(),
      m_changed(other.m_changed),
      m_filter_name(other.m_filter_name),
      m_algorithm(other.m_algorithm),
      m_key_len(other.m_key_len),
      m_owner(other.m_owner) {}

SecurityHandler::~SecurityHandler() = default;

void SecurityHandler::OnAuthorizationFailed() {}

// The first refusal is not reported to OnAuthorizationFailed, so Authorize runs at most four times
// and the notification three. Having no new data ends the loop at once.
bool SecurityHandler::GetPermission(PermissionCode permission) {
    if (Authorize(permission)) return true;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!AcquireAuthorizationData(permission)) return false;
        if (Authorize(permission)) return true;
        OnAuthorizationFailed();
    }
    return false;
}

Int32 SecurityHandler::GetKeyBytes() const { return m_key_len; }
Int32 SecurityHandler::GetAlgorithmId() const { return m_algorithm; }
const char* SecurityHandler::GetFilterName() const { return m_filter_name.c_str(); }
bool SecurityHandler::IsChanged() const { return m_changed; }
void SecurityHandler::SetChanged(bool changed) { m_changed = changed; }
bool SecurityHandler::EncryptsMetadata() const { return true; }

void SecurityHandler::EncryptString(ByteBuffer& bytes, UInt32 obj_num, UInt16 gen_num) {
    EncryptStringInPlace(bytes, obj_num, gen_num);
}

FilterPtr SecurityHandler::CreateDecryptFilter(FilterPtr raw, UInt32 obj_num, UInt16 gen_num) {
    return MakeDecryptingFilter(std::move(raw), obj_num, gen_num);
}

}  // namespace kzr::SDF
