// The OpenSSL providers load on the toolkit's first cipher, digest or
// signature, not at start-up; and the converter's input digest runs without
// them.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/provider.h>

#include "Common/PlatformInfo.h"
#include "Filters/EVPMessageDigestAlgorithmWrapper.h"
#include "Filters/OpenSSLProviders.h"
#include "Filters/SHA256Hasher.h"
#include "Filters/SignerCredentials.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr::Filters {
namespace {

using support::RunCommand;

// Run alone by the test Filters.openssl_first_use, as the first OpenSSL work
// of its process; in a suite run something may have loaded them before.
TEST(OpenSSLFirstUse, LegacyPKCS12ReadsInAFreshProcess) {
    KZR_REQUIRE_TOOL("openssl");
    if (OSSL_PROVIDER_available(nullptr, "legacy")) GTEST_SKIP() << "the providers were loaded earlier in this process";
    // The command-line tool runs in its own process: this one stays untouched.
    support::ScratchDir dir;
    const std::string key = dir.File("key.pem"), cert = dir.File("cert.pem"), p12 = dir.File("legacy.p12");
    auto made = RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                            "/CN=First Use", "-keyout", key, "-out", cert});
    ASSERT_EQ(made.status, 0) << made.output;
    // RC2-40 and 3DES: the certificate bag needs the legacy provider.
    made = RunCommand({"openssl", "pkcs12", "-export", "-legacy", "-inkey", key, "-in", cert, "-out", p12, "-passout",
                       "pass:pw"});
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_FALSE(OSSL_PROVIDER_available(nullptr, "legacy"));

    SignerCredentials credentials = SignerCredentials::FromPKCS12(p12, "pw");
    EXPECT_NE(credentials.Key(), nullptr);
    EXPECT_NE(credentials.Certificate(), nullptr);
    EXPECT_TRUE(OSSL_PROVIDER_available(nullptr, "legacy"));
    EXPECT_TRUE(OSSL_PROVIDER_available(nullptr, "default"));
}

std::vector<UInt8> Reference(const std::string& data, std::size_t piece) {
    EVPMessageDigestAlgorithmWrapper w(e_sha256);
    w.InitDigest();
    for (std::size_t at = 0; at < data.size(); at += piece)
        w.UpdateDigest(data.data() + at, std::min(piece, data.size() - at));
    return w.FinalizeAndGetDigest();
}

struct SimdLimit {
    explicit SimdLimit(int limit) { Common::SetSimdLevelLimit(limit); }
    ~SimdLimit() { Common::SetSimdLevelLimit(-1); }
};

// Lengths around the 64-byte block and its 56-byte padding limit, handed in
// one piece and in pieces that straddle blocks; with the processor's SHA
// instructions where it has them, and with the plain rounds.
TEST(SHA256Hasher, SameDigestAsTheEVPWrapper) {
    std::string data(100003, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    for (const int limit : {-1, 0}) {
        const SimdLimit capped(limit);
        if (limit == 0) EXPECT_FALSE(SHA256Hasher::IsFast());
        for (std::size_t length : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65536, 100003}) {
            const std::string part = data.substr(0, length);
            for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{65},
                                      std::size_t{4096 + 3}, std::max<std::size_t>(part.size(), 1)}) {
                SHA256Hasher h;
                for (std::size_t at = 0; at < part.size(); at += piece)
                    h.Update(part.data() + at, std::min(piece, part.size() - at));
                h.Update(part.data(), 0);
                const std::array<UInt8, 32> got = h.Finish();
                EXPECT_EQ(std::vector<UInt8>(got.begin(), got.end()), Reference(part, piece))
                    << "length " << length << ", pieces of " << piece << ", vector limit " << limit;
            }
        }
    }
}

TEST(SHA256Hasher, FinishStartsAgainEmpty) {
    SHA256Hasher h;
    h.Update("abc", 3);
    const std::array<UInt8, 32> abc = h.Finish();
    EXPECT_EQ(abc[0], 0xba);
    EXPECT_EQ(abc[31], 0xad);
    const std::array<UInt8, 32> empty = h.Finish();
    EXPECT_EQ(empty[0], 0xe3) << "the digest of no bytes";
    EXPECT_EQ(empty[31], 0x55);
    h.Update("abc", 3);
    EXPECT_EQ(h.Finish(), abc);
}

}  // namespace
}  // namespace kzr::Filters
