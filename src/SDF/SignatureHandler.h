#pragma once
// Signature handlers: one per way of signing a document. The signature
// manager (SDF/SignatureManager.h) owns the registered handlers and drives
// them around a save: Reset, AppendData over the signed bytes, then
// CreateSignature; the signature's bytes go into the reserved /Contents.
//
// StdSignatureHandler builds a detached CMS signature with a key and
// certificate (Filters/SignerCredentials.h), honouring the digest and
// format constraints of the field's seed value dictionary. The
// DummySignatureHandler signs nothing: it only reserves room, so that the
// saved file can be signed outside the toolkit and patched in later
// (SDFDoc::SaveCustomSignature). Failures are kzr::Common::Exception
// reports from "SDF/StdSignatureHandler".
#include <memory>
#include <string>
#include <vector>

#include "Common/Types.h"
#include "SDF/SDFLimits.h"
#include "Filters/EVPMessageDigestAlgorithmWrapper.h"
#include "Filters/SignerCredentials.h"

namespace kzr {
class UString;
}  // namespace kzr

namespace kzr::SDF {

class Obj;

class SignatureHandler {
public:
    virtual ~SignatureHandler();
    // A short name for messages.
    virtual const char* GetName() const = 0;
    // Adds bytes to the digest of the signature being made.
    virtual void AppendData(const UInt8* data, UInt64 size) = 0;
    // Starts over; false when the handler cannot.
    virtual bool Reset() = 0;
    // The signature over everything appended since the last Reset.
    virtual std::vector<UInt8> CreateSignature() = 0;
};

class VerifyingSignatureHandler : public SignatureHandler {
public:
    // False for a handler that can only verify.
    virtual bool CanSign() const = 0;
};

class StdSignatureHandler : public VerifyingSignatureHandler {
public:
    // A signing handler over the credentials (taken over).
    explicit StdSignatureHandler(Filters::SignerCredentials credentials);
    ~StdSignatureHandler() override;

    const char* GetName() const override;
    bool CanSign() const override { return !m_verify_only; }
    bool Reset() override;
    // Without seed values: SHA-256, PKCS#7 form.
    void AppendData(const UInt8* data, UInt64 size) override;
    std::vector<UInt8> CreateSignature() override;

    // The digest the seed values ask for (null: none): the first of
    // /DigestMethod that is SHA1, SHA256, SHA384 or SHA512, else SHA-256;
    // fails when none is offered and /Ff requires the constraint.
    Filters::EVPMessageDigestAlgorithmWrapper& GetSigningDigestAlgorithm(Obj* seed_values);
    void AppendData(const UInt8* data, UInt64 size, Obj* seed_values);
    // Finishes the digest and builds the CMS over it.
    std::vector<UInt8> CreateSignature(Obj* seed_values);
    // True when /SubFilter asks for ETSI.CAdES.detached before
    // adbe.pkcs7.detached; fails when neither is offered and /Ff requires
    // the constraint.
    bool IsPAdESSigningMode(Obj* seed_values) const;

    // The value of the last finished digest.
    const std::vector<UInt8>& GetLastDigest() const { return m_last_digest; }

protected:
    // A handler that can only verify: signing with it fails.
    struct VerifyOnlyTag {};
    explicit StdSignatureHandler(VerifyOnlyTag);

    bool m_verify_only = false;

private:
    bool m_digest_started = false;
    // Indexed by Filters::DigestAlgorithm, SHA-1 to SHA-512; made on first use.
    std::unique_ptr<Filters::EVPMessageDigestAlgorithmWrapper> m_digests[4];
    std::vector<UInt8> m_last_digest;
    Filters::SignerCredentials m_credentials;
};

// A signing handler over a PEM private key (encrypted with the password,
// or clear) and a PEM certificate file.
std::unique_ptr<StdSignatureHandler> MakeStdSignatureHandler(const UString& key_path, const UString& cert_path,
                                                             const std::string& password);
// A signing handler over a PKCS#12 file.
std::unique_ptr<StdSignatureHandler> MakeStdSignatureHandlerFromPKCS12(const UString& p12_path,
                                                                       const std::string& password);

// Reserves room for a signature made elsewhere: its trial signature is
// `trial_size` zero bytes, so the save reserves trial_size + 64 bytes in
// /Contents (written as hex digits, all "0"). The manager removes it after
// the save.
class DummySignatureHandler : public SignatureHandler {
public:
    // The largest trial size accepted.
    static constexpr UInt64 kMaxTrialSize = kMaxSignatureTrialBytes;

    // Fails for a size above kMaxTrialSize.
    explicit DummySignatureHandler(UInt64 trial_size);
    const char* GetName() const override;
    void AppendData(const UInt8* data, UInt64 size) override;
    bool Reset() override;
    std::vector<UInt8> CreateSignature() override;

private:
    UInt64 m_trial_size;
};

}  // namespace kzr::SDF
