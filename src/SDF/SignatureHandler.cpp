/*
 * Hashes the bytes of a saved document and wraps the digest in a CMS signature, or answers zero
 * bytes that merely hold the place of one. StdSignatureHandler chooses the digest from the seed
 * values on every call, starts it at the first AppendData, and finishes it in CreateSignature,
 * which passes it on with the key and certificates. The calls for one signature must therefore get
 * the same seed values: a single started flag serves all four digest objects, and a change midway
 * would reach one that was not started.
 */
#include "SDF/SignatureHandler.h"

#include <cstring>
#include <string>
#include <utility>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Common/UString.h"
#include "Filters/SignDigestImpl.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace kzr::SDF {

namespace {

// The seed value dictionary's /Ff bits that make a constraint required.
constexpr UInt32 kFfSubFilterRequired = 2;
// PDF numbers these flag bits from 1, so bit 7 is the value 64 and bit 2 the value 2.
constexpr UInt32 kFfDigestMethodRequired = 64;

UInt32 RequiredFlags(Obj* seed_values) {
    Obj* ff = seed_values->FindObj(Name("Ff"));
    if (!ff || !ff->IsNumber()) return 0;
    const double value = ff->GetNumber();
    // The range is tested before the cast, since converting a double outside UInt32 is undefined.
    // A negative or oversized value counts as no flags; 66 sets both constraints (64 + 2).
    return value >= 0 && value <= 4294967295.0 ? static_cast<UInt32>(value) : 0;
}

// Null and values that are not names answer false, so callers can pass array elements unchecked.
bool NameIs(Obj* value, const char* text) {
    return value && value->IsName() && std::strcmp(value->GetName(), text) == 0;
}

}  // namespace

SignatureHandler::~SignatureHandler() = default;

// The standard handler ---------------------------------------------------------------------------

StdSignatureHandler::StdSignatureHandler(Filters::SignerCredentials credentials)
    : m_credentials(std::move(credentials)) {
    // Tests the member, because the parameter has already been moved from.
    KZR_VERIFY(!m_credentials.Empty(), "A signing handler needs a private key and a certificate.");
}

StdSignatureHandler::StdSignatureHandler(VerifyOnlyTag) : m_verify_only(true) {}

StdSignatureHandler::~StdSignatureHandler() = default;

const char* StdSignatureHandler::GetName() const { return "Adobe.PPKLite"; }

// Dropping the flag is enough, as the next AppendData then starts the digest again. The value of
// the last finished digest stays readable.
bool StdSignatureHandler::Reset() {
    m_digest_started = false;
    return true;
}

void StdSignatureHandler::AppendData(const UInt8* data, UInt64 size) { AppendData(data, size, nullptr); }

std::vector<UInt8> StdSignatureHandler::CreateSignature() { return CreateSignature(nullptr); }

Filters::EVPMessageDigestAlgorithmWrapper& StdSignatureHandler::GetSigningDigestAlgorithm(Obj* seed_values) {
    Filters::DigestAlgorithm algorithm = Filters::e_sha256;
    if (seed_values) {
        bool chosen = false;
        Obj* methods = seed_values->FindObj(Name("DigestMethod"));
        if (methods && methods->IsArray()) {
            // The order must match Filters::DigestAlgorithm, because the index is cast to it. For
            // [/MD5 /SHA384 /SHA1] the first name matches nothing, the second matches at k = 2 and
            // ends the search, and SHA1 is not looked at.
            static const char* const kNames[] = {"SHA1", "SHA256", "SHA384", "SHA512"};
            const UInt32 count = methods->Size();
            for (UInt32 i = 0; i < count && !chosen; ++i) {
                Obj* method = methods->GetAt(i);
                for (int k = 0; k < 4; ++k) {
                    if (NameIs(method, kNames[k])) {
                        algorithm = static_cast<Filters::DigestAlgorithm>(k);
                        chosen = true;
                        break;
                    }
                }
            }
        }
        // SHA-256 stands when nothing matched, unless the flag forbids a fallback. A missing
        // /DigestMethod with the flag set fails too.
        if (!chosen && (RequiredFlags(seed_values) & kFfDigestMethodRequired) != 0) {
            Common::ReportText({"(ff_num & 64) == 0", 235, __FILE__, "GetSigningDigestAlgorithm"},
                               "Required DigestMethod constraint for signing is not supported.");
        }
    }
    // Keeps the index below within the four slots of m_digests.
    if (algorithm < Filters::e_sha1 || algorithm > Filters::e_sha512) {
        Common::ReportText({"false", 250, __FILE__, "GetSigningDigestAlgorithm"},
                           "Digest algorithm for signing not found.");
    }
    std::unique_ptr<Filters::EVPMessageDigestAlgorithmWrapper>& digest = m_digests[algorithm];
    if (!digest) digest = std::make_unique<Filters::EVPMessageDigestAlgorithmWrapper>(algorithm);
    return *digest;
}

void StdSignatureHandler::AppendData(const UInt8* data, UInt64 size, Obj* seed_values) {
    Filters::EVPMessageDigestAlgorithmWrapper& digest = GetSigningDigestAlgorithm(seed_values);
    if (m_verify_only) {
        Common::ReportText({"!m_verify_only", 263, __FILE__, "AppendData"},
                           "Signature handler not capable of signing.");
    }
    // The data arrives in many chunks: the first starts the digest and the later ones add to it.
    if (!m_digest_started) {
        digest.InitDigest();
        m_digest_started = true;
    }
    if (size > 0) digest.UpdateDigest(data, static_cast<std::size_t>(size));
}

std::vector<UInt8> StdSignatureHandler::CreateSignature(Obj* seed_values) {
    Filters::EVPMessageDigestAlgorithmWrapper& digest = GetSigningDigestAlgorithm(seed_values);
    if (m_verify_only) {
        Common::ReportText({"!m_verify_only", 263, __FILE__, "CreateSignature"},
                           "Signature handler not capable of signing.");
    }
    // A signature over nothing appended is the digest of no bytes.
    if (!m_digest_started) digest.InitDigest();
    // Cleared before the steps that may fail, so the next AppendData begins a new digest either
    // way.
    m_digest_started = false;
    m_last_digest = digest.FinalizeAndGetDigest();
    const bool pades = IsPAdESSigningMode(seed_values);
    std::unique_ptr<AlignedBuffer<16>> cms = Filters::GenerateCMSImpl(
        m_last_digest.data(), static_cast<UInt32>(m_last_digest.size()), m_credentials.Key(),
        m_credentials.Certificate(), m_credentials.FurtherCertificates(), pades, digest.GetDigestAlgorithm());
    KZR_VERIFY(cms != nullptr, "The signature could not be built.");
    const UInt8* bytes = cms->GetData();
    return std::vector<UInt8>(bytes, bytes + cms->GetCapacity());
}

// The first supported name decides, so [/adbe.pkcs7.detached /ETSI.CAdES.detached] answers false
// and the reverse order true. Unknown names are passed over. A missing /SubFilter answers false
// before the flag is looked at.
bool StdSignatureHandler::IsPAdESSigningMode(Obj* seed_values) const {
    if (!seed_values) return false;
    Obj* filters = seed_values->FindObj(Name("SubFilter"));
    if (!filters) return false;
    if (filters->IsArray()) {
        const UInt32 count = filters->Size();
        for (UInt32 i = 0; i < count; ++i) {
            Obj* filter = filters->GetAt(i);
            if (NameIs(filter, "ETSI.CAdES.detached")) return true;
            if (NameIs(filter, "adbe.pkcs7.detached")) return false;
        }
    }
    if ((RequiredFlags(seed_values) & kFfSubFilterRequired) != 0) {
        Common::ReportText({"at_least_one_required_subfilter_supported", 368, __FILE__, "IsPAdESSigningMode"},
                           "Required subfilter constraint for signing is not supported.");
    }
    return false;
}

std::unique_ptr<StdSignatureHandler> MakeStdSignatureHandler(const UString& key_path, const UString& cert_path,
                                                             const std::string& password) {
    // Credentials that turn out empty are refused by the constructor.
    return std::make_unique<StdSignatureHandler>(
        Filters::SignerCredentials::FromPEM(key_path.ConvertToUtf8(), cert_path.ConvertToUtf8(), password));
}

std::unique_ptr<StdSignatureHandler> MakeStdSignatureHandlerFromPKCS12(const UString& p12_path,
                                                                       const std::string& password) {
    return std::make_unique<StdSignatureHandler>(
        Filters::SignerCredentials::FromPKCS12(p12_path.ConvertToUtf8(), password));
}

// The reserving handler --------------------------------------------------------------------------

DummySignatureHandler::DummySignatureHandler(UInt64 trial_size) : m_trial_size(trial_size) {
    // Checked here, so that CreateSignature can allocate m_trial_size bytes without a test of its
    // own.
    KZR_VERIFY(trial_size <= kMaxTrialSize, "A reserved signature may be at most %llu bytes, not %llu.",
               static_cast<unsigned long long>(kMaxTrialSize), static_cast<unsigned long long>(trial_size));
}

const char* DummySignatureHandler::GetName() const { return "Dummy"; }

void DummySignatureHandler::AppendData(const UInt8*, UInt64) {}

bool DummySignatureHandler::Reset() { return true; }

// Serves both the trial and the final signature. With a trial size of 1000 the room is 1064 bytes,
// or 2128 hex digits: 2000 come from these zeros and 128 from the padding in SignDoc.
std::vector<UInt8> DummySignatureHandler::CreateSignature() {
    return std::vector<UInt8>(static_cast<std::size_t>(m_trial_size), 0);
}

}  // namespace kzr::SDF
