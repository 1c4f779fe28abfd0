/*
 * Signs a precomputed digest with GenerateCMSImpl and lets OpenSSL judge the resulting detached
 * CMS structure. The keys and certificates are made in memory, the digest of kContent goes in, and
 * the returned DER is parsed and verified against the content, which has to be supplied
 * separately. The tests also look at the signed attributes, the order of the embedded certificates
 * and the reports of failed calls. A last test repeats the verification with the openssl command,
 * if it is installed.
 */
#include "Filters/SignDigestImpl.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "Filters/EVPMessageDigestAlgorithmWrapper.h"
#include "Filters/FilterTestUtil.h"
#include "Support/Command.h"
#include "Support/Missing.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;

// One deleter with an overload per OpenSSL type, so that Owned works for each of them and the
// matching free function is picked at compile time.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(X509_STORE* p) const { X509_STORE_free(p); }
    // Frees the certificates along with the list, so a list held this way must own its elements.
    // The chain test pushes duplicates for this reason.
    void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

// A fresh key and a self-signed certificate for it; nothing is stored on disk.
struct Credentials {
    // Private half of the pair whose public half is in cert. GenerateCMSImpl refuses a key and
    // certificate that do not belong together.
    Owned<EVP_PKEY> key;
    Owned<X509> cert;
};

// The steps build up the certificate and sign it last, because the signature covers the fields set
// before it.
Credentials MakeCredentials(const char* common_name, bool rsa = false) {
    Credentials c;
    c.key.reset(rsa ? EVP_RSA_gen(2048) : EVP_EC_gen("P-256"));
    c.cert.reset(X509_new());
    X509* x = c.cert.get();
    X509_set_version(x, X509_VERSION_3);
    // The serial is the same in every certificate made here, so the common name is what tells
    // their issuer and serial pairs apart.
    ASN1_INTEGER_set(X509_get_serialNumber(x), 4242);
    // Validity starts an hour in the past, so a certificate used at once is already valid even if
    // the clock is slightly off. It ends 30 days ahead.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600L * 24 * 30);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
    // Issuer equal to subject makes the certificate self-signed, so it can be its own trust anchor
    // in Verifies.
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, c.key.get());
    X509_sign(x, c.key.get(), EVP_sha256());
    return c;
}

// GenerateCMSImpl receives only this digest and never the content, so the algorithm used here has
// to be the one passed to it.
std::vector<UInt8> Digest(DigestAlgorithm algorithm, const std::string& content) {
    EVPMessageDigestAlgorithmWrapper w(algorithm);
    w.InitDigest();
    w.UpdateDigest(content.data(), content.size());
    return w.FinalizeAndGetDigest();
}

std::string Der(const AlignedBuffer<16>& buffer) {
    // The whole capacity is taken as the DER length, so the buffer must be exactly as long as the
    // signature. ParseCms would report any slack as trailing bytes.
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetCapacity());
}

Owned<CMS_ContentInfo> ParseCms(const std::string& der) {
    // A separate pointer, because d2i_CMS_ContentInfo moves it past the bytes it has consumed; the
    // check below compares it with the end of the input.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    Owned<CMS_ContentInfo> cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
    EXPECT_EQ(p, reinterpret_cast<const unsigned char*>(der.data()) + der.size()) << "trailing bytes";
    return cms;
}

// OpenSSL's CMS verification of the detached signature over `content`,
// trusting the signer's certificate.
bool Verifies(CMS_ContentInfo* cms, X509* trusted, const std::string& content) {
    Owned<X509_STORE> store(X509_STORE_new());
    // The store takes its own reference, so the caller still owns the certificate.
    X509_STORE_add_cert(store.get(), trusted);
    Owned<BIO> data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
    // CMS_verify returns 1 only on success. The content is passed in because a detached signature
    // does not carry it.
    return CMS_verify(cms, nullptr, store.get(), data.get(), nullptr, CMS_BINARY) == 1;
}

std::string CertDer(X509* cert) {
    unsigned char* der = nullptr;
    // With a null output pointer i2d_X509 allocates the buffer itself, which is why it is released
    // with OPENSSL_free after the copy.
    const int n = i2d_X509(cert, &der);
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return out;
}

std::string HashOf(const EVP_MD* md, const std::string& bytes) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &n, md, nullptr);
    return std::string(reinterpret_cast<char*>(out), n);
}

// The DER of a signed attribute's value (a SEQUENCE), empty when absent.
std::string SignedAttribute(CMS_ContentInfo* cms, int nid) {
    // Looks at the first signer only. The get0 call lends its result, so nothing is freed here.
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
    // A start position of -1 searches from the first attribute, and a negative result means there
    // is none.
    const int at = CMS_signed_get_attr_by_NID(si, nid, -1);
    if (at < 0) return "";
    ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(CMS_signed_get_attr(si, at), 0);
    // Returns a marker text, so that an attribute of the wrong type can be told from an absent
    // one.
    if (!value || value->type != V_ASN1_SEQUENCE) return "<not a sequence>";
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value->value.sequence)),
                       static_cast<std::size_t>(ASN1_STRING_length(value->value.sequence)));
}

std::vector<int> SignedAttributeNids(CMS_ContentInfo* cms) {
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
    std::vector<int> nids;
    for (int i = 0; i < CMS_signed_get_attr_count(si); ++i)
        nids.push_back(OBJ_obj2nid(X509_ATTRIBUTE_get0_object(CMS_signed_get_attr(si, i))));
    return nids;
}

const std::string kContent = "%PDF-1.7 the signed byte ranges of a document\n";

struct SignCase {
    DigestAlgorithm algorithm;
    // Passed to GenerateCMSImpl, while the two fields below describe what the result must then
    // contain.
    bool ess;
    int ess_nid;             // NID_undef: no ESS attribute
    // Used for a lookup only when ess_nid is set, so the plain cases leave it empty.
    const char* cert_hash;   // digest the ESS attribute carries
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the parameter in place
// of its raw bytes.
void PrintTo(const SignCase& c, std::ostream* os) {
    *os << GetDigestAlgorithmOpenSSLName(c.algorithm) << (c.ess ? " with ESS" : "");
}

class CMSSignature : public ::testing::TestWithParam<SignCase> {};

TEST_P(CMSSignature, VerifiesWithOpenSSLAndCarriesTheRightAttributes) {
    const SignCase& c = GetParam();
    // Each digest algorithm runs with an EC and an RSA key, since the key type changes how the
    // signature is made.
    for (bool rsa : {false, true}) {
        const Credentials signer = MakeCredentials("Signer", rsa);
        const std::vector<UInt8> digest = Digest(c.algorithm, kContent);
        std::unique_ptr<AlignedBuffer<16>> sig = GenerateCMSImpl(
            digest.data(), static_cast<UInt32>(digest.size()), signer.key.get(), signer.cert.get(), nullptr, c.ess,
            c.algorithm);
        ASSERT_TRUE(sig);
        const std::string der = Der(*sig);
        Owned<CMS_ContentInfo> cms = ParseCms(der);
        ASSERT_TRUE(cms);
        EXPECT_TRUE(CMS_is_detached(cms.get()));
        EXPECT_TRUE(Verifies(cms.get(), signer.cert.get(), kContent)) << "rsa " << rsa;
        // The same structure must fail on longer content, because the digest in its signed
        // attributes no longer matches.
        EXPECT_FALSE(Verifies(cms.get(), signer.cert.get(), kContent + "tampered"));

        // DER sorts the attribute set, so compare as sets.
        std::vector<int> expected = {NID_pkcs9_contentType, NID_pkcs9_messageDigest};
        // The ESS attribute may appear only when asked for; in a plain case its presence would
        // make the two lists differ.
        if (c.ess_nid != NID_undef) expected.push_back(c.ess_nid);
        std::vector<int> nids = SignedAttributeNids(cms.get());
        std::sort(expected.begin(), expected.end());
        std::sort(nids.begin(), nids.end());
        EXPECT_EQ(nids, expected);
        if (c.ess_nid != NID_undef) {
            const std::string ess = SignedAttribute(cms.get(), c.ess_nid);
            const std::string hash = HashOf(EVP_get_digestbyname(c.cert_hash), CertDer(signer.cert.get()));
            // Searches for the raw hash bytes anywhere in the attribute, so the test does not
            // depend on the layout around them.
            EXPECT_NE(ess.find(hash), std::string::npos) << "the attribute holds the " << c.cert_hash
                                                          << " hash of the signer's certificate";
        }
        // The get1 call returns a list with its own references, which has to be freed together
        // with its elements.
        STACK_OF(X509)* certs = CMS_get1_certs(cms.get());
        EXPECT_EQ(sk_X509_num(certs), 1) << "only the signer's certificate";
        sk_X509_pop_free(certs, X509_free);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Algorithms, CMSSignature,
    ::testing::Values(SignCase{e_sha1, true, NID_id_smime_aa_signingCertificate, "SHA1"},
                      SignCase{e_sha256, true, NID_id_smime_aa_signingCertificateV2, "SHA256"},
                      SignCase{e_sha512, true, NID_id_smime_aa_signingCertificateV2, "SHA512"},
                      SignCase{e_sha256, false, NID_undef, ""}, SignCase{e_sha384, false, NID_undef, ""}),
    [](const ::testing::TestParamInfo<SignCase>& i) {
        // Parameterized test names must be unique and consist of letters, digits and underscores.
        // SHA-256 occurs with and without ESS, and the suffix keeps the two apart.
        return std::string(GetDigestAlgorithmOpenSSLName(i.param.algorithm)) + (i.param.ess ? "_ESS" : "_Plain");
    });

TEST(CMSSignatureChain, FurtherCertificatesFollowTheSignersInOrder) {
    const Credentials signer = MakeCredentials("Signer"), ca1 = MakeCredentials("CA one"), ca2 = MakeCredentials("CA two");
    Owned<STACK_OF(X509)> chain(sk_X509_new_null());
    // Pushing does not take a reference, and the list frees its elements at the end. Without the
    // copy ca1 and the list would both free the same certificate.
    sk_X509_push(chain.get(), X509_dup(ca1.cert.get()));
    sk_X509_push(chain.get(), X509_dup(ca2.cert.get()));
    const std::vector<UInt8> digest = Digest(e_sha256, kContent);
    auto sig = GenerateCMSImpl(digest.data(), UInt32(digest.size()), signer.key.get(), signer.cert.get(),
                               chain.get(), true, e_sha256);
    Owned<CMS_ContentInfo> cms = ParseCms(Der(*sig));
    ASSERT_TRUE(cms);
    // Only the signer's certificate is trusted. It was not issued by the two CA certificates,
    // which are merely carried along.
    EXPECT_TRUE(Verifies(cms.get(), signer.cert.get(), kContent));
    STACK_OF(X509)* certs = CMS_get1_certs(cms.get());
    ASSERT_EQ(sk_X509_num(certs), 3);
    // The signer's certificate comes first although it is not in the chain list, then the list in
    // the order it was pushed.
    EXPECT_EQ(X509_cmp(sk_X509_value(certs, 0), signer.cert.get()), 0);
    EXPECT_EQ(X509_cmp(sk_X509_value(certs, 1), ca1.cert.get()), 0);
    EXPECT_EQ(X509_cmp(sk_X509_value(certs, 2), ca2.cert.get()), 0);
    sk_X509_pop_free(certs, X509_free);

    // An empty list is the same as none.
    Owned<STACK_OF(X509)> empty(sk_X509_new_null());
    auto plain = GenerateCMSImpl(digest.data(), UInt32(digest.size()), signer.key.get(), signer.cert.get(),
                                 empty.get(), false, e_sha256);
    Owned<CMS_ContentInfo> one = ParseCms(Der(*plain));
    certs = CMS_get1_certs(one.get());
    EXPECT_EQ(sk_X509_num(certs), 1);
    sk_X509_pop_free(certs, X509_free);
}

TEST(CMSSignatureFailures, ReportsNameTheStep) {
    const Credentials signer = MakeCredentials("Signer"), other = MakeCredentials("Other");
    const std::vector<UInt8> digest = Digest(e_sha256, kContent);
    // Pairs the key of one set of credentials with the certificate of the other.
    const auto mismatch = CatchReport([&] {
        GenerateCMSImpl(digest.data(), UInt32(digest.size()), other.key.get(), signer.cert.get(), nullptr, true,
                        e_sha256);
    });
    EXPECT_EQ(mismatch.message, "Private key does not match certificate.");
    // The text of the condition is compared literally, so rewording that check in GenerateCMSImpl
    // breaks this test.
    EXPECT_EQ(mismatch.condition, "1 == X509_check_private_key(x509, pkey)");
    EXPECT_EQ(mismatch.function, "GenerateCMSImpl");
    EXPECT_EQ(mismatch.file, "SignDigestImpl.cpp");

    const auto unknown = CatchReport([&] {
        GenerateCMSImpl(digest.data(), UInt32(digest.size()), signer.key.get(), signer.cert.get(), nullptr, true,
                        static_cast<DigestAlgorithm>(5));
    });
    EXPECT_EQ(unknown.message, "unrecognized digest algorithm");
    // The report names the helper that threw, not GenerateCMSImpl, through which it was reached.
    EXPECT_EQ(unknown.function, "GetDigestAlgorithmOpenSSLName");

    // 65 bytes is one more than the 64 of SHA-512, the longest digest among the cases above.
    std::vector<UInt8> oversized(65, 1);
    const auto too_long = CatchReport([&] {
        GenerateCMSImpl(oversized.data(), UInt32(oversized.size()), signer.key.get(), signer.cert.get(), nullptr,
                        false, e_sha256);
    });
    EXPECT_EQ(too_long.message, "Error adding digest attribute to signature.");
}

// The command-line verifier, when installed, as a second opinion.
TEST(CMSSignatureCli, OpenSSLCommandVerifies) {
    if (!support::HaveTool("openssl")) KZR_SKIP_MISSING("openssl");
    const Credentials signer = MakeCredentials("Signer");
    const std::vector<UInt8> digest = Digest(e_sha256, kContent);
    auto sig = GenerateCMSImpl(digest.data(), UInt32(digest.size()), signer.key.get(), signer.cert.get(), nullptr,
                               true, e_sha256);
    testing::ScratchDir folder;
    const std::string sig_path = folder.Write("sig.der", Der(*sig));
    const std::string data_path = folder.Write("data.bin", kContent);
    const std::string cert_path = folder.File("cert.pem");
    {
        // The inner block matters: the BIO is freed at its end, which closes the file, so the
        // certificate is complete on disk before the command reads it.
        Owned<BIO> out(BIO_new_file(cert_path.c_str(), "w"));
        ASSERT_TRUE(out);
        PEM_write_bio_X509(out.get(), signer.cert.get());
    }
    // The arguments are reused for both runs; only the contents of data.bin change in between. The
    // self-signed certificate serves as the CA file, and the verified content that the command
    // would print is discarded.
    const std::vector<std::string> verify = {"openssl", "cms",      "-verify",  "-binary", "-inform",
                                             "DER",     "-in",      sig_path,   "-content", data_path,
                                             "-CAfile", cert_path, "-out",     "/dev/null"};
    const support::CommandResult good = support::RunCommand(verify);
    EXPECT_EQ(good.status, 0) << good.output;
    folder.Write("data.bin", kContent + "x");
    const support::CommandResult changed = support::RunCommand(verify);
    // A command that never started could also give a non-zero status, so this makes sure the
    // refusal came from openssl itself.
    EXPECT_TRUE(changed.ran);
    EXPECT_NE(changed.status, 0) << "a changed document must not verify";
}

}  // namespace
}  // namespace kzr::Filters
