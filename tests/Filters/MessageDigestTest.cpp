/*
 * Checks the digest wrapper against published answers for each algorithm in a table, then its
 * error reports, then loading and unloading the OpenSSL providers that supply the algorithms. A
 * wrapper is used in a fixed order, InitDigest, any number of UpdateDigest calls, then
 * FinalizeAndGetDigest, and can be started again with InitDigest. The table drives the
 * parameterized Digests tests; the provider test comes last and changes state shared by the whole
 * process, so it has to leave ordinary digests working.
 */
#include "Filters/EVPMessageDigestAlgorithmWrapper.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include "Filters/FilterTestUtil.h"
#include "Filters/OpenSSLProviders.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;

// Writes two lowercase digits per byte, high half first, so 10 becomes 0a. The case and the
// leading zero matter because results are compared with the vectors as text.
std::string Hex(const std::vector<UInt8>& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (UInt8 c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// These 56 bytes, 448 bits, do not fit one 64-byte block together with the padding byte and the
// 8-byte length (56 + 1 + 8 = 65), so SHA-1, SHA-256 and RIPEMD-160 have to process a second block
// made by padding.
const char kMsg448[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// Expected digests are lowercase hex. The name serves three purposes: it is fetched from OpenSSL,
// compared with the wrapper's own name for the algorithm, and used as a test name, so it may hold
// only characters that GoogleTest allows there.
struct DigestVector {
    DigestAlgorithm algorithm;
    const char* name;
    const char* empty;    // ""
    const char* abc;      // "abc"
    const char* msg448;   // kMsg448
    const char* million;  // one million 'a'
};

// FIPS 180-2 appendices and the SHA example files of NIST; RIPEMD-160 from its
// authors' test list.
const DigestVector kVectors[] = {
    {e_sha1, "SHA1", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {e_sha256, "SHA256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {e_sha384, "SHA384",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
     "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b",
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {e_sha512, "SHA512",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445",
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e4eadb217ad8cc09b"},
    {e_ripemd160, "RIPEMD160", "9c1185a5c5e9fc54612808977ee8f548b2258d31", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc",
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b", "52783243c1697bdbe16d37f97f68f08325dc1528"},
};

class Digests : public ::testing::TestWithParam<DigestVector> {
protected:
    // Skipping here keeps the test body from running, so an algorithm the installed library does
    // not offer is reported as skipped and not as failed.
    void SetUp() override {
        // RIPEMD-160 lives in the default provider only from OpenSSL 3.0.7 on.
        EVP_MD* md = EVP_MD_fetch(nullptr, GetParam().name, nullptr);
        if (!md) GTEST_SKIP() << GetParam().name << " is not offered by the loaded providers";
        // The fetch returned a reference that the caller owns. The fetched digest only answers
        // whether the algorithm exists; the test itself goes through the wrapper.
        EVP_MD_free(md);
    }
};

TEST_P(Digests, KnownAnswers) {
    const DigestVector& v = GetParam();
    // One wrapper serves all four messages, which also checks that InitDigest leaves nothing
    // behind from the previous digest.
    EVPMessageDigestAlgorithmWrapper w(v.algorithm);
    EXPECT_EQ(w.GetDigestAlgorithm(), v.algorithm);
    EXPECT_STREQ(GetDigestAlgorithmOpenSSLName(v.algorithm), v.name);

    w.InitDigest();
    EXPECT_EQ(Hex(w.FinalizeAndGetDigest()), v.empty) << "no data at all";

    w.InitDigest();
    w.UpdateDigest("a", 1);
    // An empty update between the pieces must not change the result.
    w.UpdateDigest("", 0);
    w.UpdateDigest("bc", 2);
    EXPECT_EQ(Hex(w.FinalizeAndGetDigest()), v.abc) << "abc in pieces";

    w.InitDigest();
    // The array size includes the terminating zero, which is not part of the message.
    w.UpdateDigest(kMsg448, sizeof kMsg448 - 1);
    EXPECT_EQ(Hex(w.FinalizeAndGetDigest()), v.msg448);

    const std::string thousand(1000, 'a');
    w.InitDigest();
    // 1000 is no multiple of the 64 or 128-byte blocks of these algorithms, so updates keep ending
    // inside a block and the remainder has to be carried over to the next one.
    for (int i = 0; i < 1000; ++i) w.UpdateDigest(thousand.data(), thousand.size());
    EXPECT_EQ(Hex(w.FinalizeAndGetDigest()), v.million) << "one million 'a' in 1000 updates";
}

INSTANTIATE_TEST_SUITE_P(Vectors, Digests, ::testing::ValuesIn(kVectors),
                         [](const ::testing::TestParamInfo<DigestVector>& i) { return std::string(i.param.name); });

// Construction alone does not start a digest, so finalizing must be reported and not return a
// value. The condition is the source text of the failing check, so it has to change together with
// that line in the wrapper.
TEST(MessageDigest, FinalizeWithoutInitIsReported) {
    EVPMessageDigestAlgorithmWrapper w(e_sha256);
    const auto r = CatchReport([&] { w.FinalizeAndGetDigest(); });
    EXPECT_EQ(r.message, "Could not finalize digest.");
    EXPECT_EQ(r.function, "FinalizeAndGetDigest");
    EXPECT_EQ(r.file, "EVPMessageDigestAlgorithmWrapper.cpp");
    EXPECT_EQ(r.condition,
              "EVP_DigestFinal_ex(m_mdctx.get(), static_cast<unsigned char*>(&md_value[0]), &md_len) == 1");
}

TEST(MessageDigest, UnknownAlgorithmIsReported) {
    for (Int32 value : {5, -1, 100}) {
        const auto r = CatchReport([&] { GetDigestAlgorithmOpenSSLName(static_cast<DigestAlgorithm>(value)); });
        EXPECT_EQ(r.message, "unrecognized digest algorithm") << value;
        EXPECT_EQ(r.condition, "false");
        EXPECT_EQ(r.function, "GetDigestAlgorithmOpenSSLName");
        // The wrapper refuses the value when it is constructed, before any digest is started.
        EXPECT_TRUE(CatchReport([&] { EVPMessageDigestAlgorithmWrapper w(static_cast<DigestAlgorithm>(value)); }).thrown);
    }
}

TEST(OpenSSLProviders, LoadAndUnloadLeaveDigestsWorking) {
    // Something has fetched before (as at toolkit start-up, the default
    // provider is active); loading and unloading must balance.
    EVPMessageDigestAlgorithmWrapper before(e_sha256);
    before.InitDigest();

    // A failed load ends the test here, since the checks that follow need the legacy provider.
    ASSERT_TRUE(load_legacy_and_default_provider());
    EXPECT_TRUE(OSSL_PROVIDER_available(nullptr, "legacy"));
    EXPECT_TRUE(OSSL_PROVIDER_available(nullptr, "default"));
    EXPECT_TRUE(load_legacy_and_default_provider()) << "a second load keeps what is loaded";
    // Unlike the table tests, this one does not skip when RIPEMD-160 is unavailable: with the
    // legacy provider loaded it has to be offered.
    EVPMessageDigestAlgorithmWrapper w(e_ripemd160);
    w.InitDigest();
    w.UpdateDigest("abc", 3);
    EXPECT_EQ(Hex(w.FinalizeAndGetDigest()), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");

    UnloadOpenSSLProviders();
    // The second load above must not require a second unload: legacy is gone after these calls,
    // and the extra one has to be harmless.
    UnloadOpenSSLProviders();  // nothing left to unload
    EXPECT_FALSE(OSSL_PROVIDER_available(nullptr, "legacy"));
    // A new wrapper has to find its algorithm again after the unload. This would fail if unloading
    // had taken away the default provider that was active before the load.
    EVPMessageDigestAlgorithmWrapper after(e_sha256);
    after.InitDigest();
    after.UpdateDigest("abc", 3);
    EXPECT_EQ(Hex(after.FinalizeAndGetDigest()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace kzr::Filters
