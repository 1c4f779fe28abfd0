/*
 * Checks the AES block and CBC calls against published vectors, then their refusals, their use
 * from several threads and the key cache. Hex turns the vector text into bytes, EncryptContext and
 * DecryptContext choose a key schedule by key length, and the tests pass those contexts to the
 * calls. A return of 0 means success and 1 a refusal. The CBC calls write the next chaining value
 * back into the iv buffer, so a test that changes direction has to load the IV again first.
 */
#include "Filters/AES.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kzr::Filters {
namespace {

// Spaces are dropped first, so the vectors can be written in 16-byte groups, and the remaining
// digits are read in pairs: "6bc1 be" gives 6b, c1, be. An odd last digit is ignored, and
// std::stoi throws on a pair such as "zz".
std::vector<UInt8> Hex(const char* text) {
    std::string digits;
    for (const char* p = text; *p; ++p)
        if (*p != ' ') digits += *p;
    std::vector<UInt8> out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<UInt8>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// The key must be 16 or 32 bytes long: every length other than 16 goes to the 256-bit schedule.
AESEncryptContext EncryptContext(const std::vector<UInt8>& key) {
    AESEncryptContext c;
    if (key.size() == 16)
        AESEncryptKey128(key.data(), c);
    else
        AESEncryptKey256(key.data(), c);
    return c;
}

AESDecryptContext DecryptContext(const std::vector<UInt8>& key) {
    AESDecryptContext c;
    if (key.size() == 16)
        AESDecryptKey128(key.data(), c);
    else
        AESDecryptKey256(key.data(), c);
    return c;
}

// Holds pointers to string literals, so copies made for the test parameters stay valid.
struct CbcVector {
    // Becomes part of the test name, so it must be unique and use only letters, digits and
    // underscores.
    const char* what;
    const char* key;
    const char* iv;
    // Plain and cipher must have the same length, a multiple of 16 bytes once decoded, because the
    // tests index both with one offset.
    const char* plain;
    const char* cipher;
};

// NIST SP 800-38A F.2.1/F.2.2 and F.2.5/F.2.6 (four blocks each), and
// FIPS-197 appendix C.1/C.3 as one block with a zero IV.
const CbcVector kVectors[] = {
    {"SP800_38A_CBC_AES128", "2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51 "
     "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710",
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2 "
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"SP800_38A_CBC_AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "000102030405060708090a0b0c0d0e0f",
     "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51 "
     "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710",
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d "
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
    {"FIPS197_C1_AES128", "000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000",
     "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"FIPS197_C3_AES256", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00000000000000000000000000000000", "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
};

class AESVectors : public ::testing::TestWithParam<CbcVector> {};

TEST_P(AESVectors, CbcEncryptAndDecryptInOneCallAndInPlace) {
    const CbcVector& v = GetParam();
    const auto key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
    const AESEncryptContext ec = EncryptContext(key);
    const AESDecryptContext dc = DecryptContext(key);
    // info is 16 times the round count: 10 rounds for a 16-byte key give 160, 14 rounds for a
    // 32-byte key give 224.
    EXPECT_EQ(ec.info, key.size() == 16 ? 160u : 224u);
    EXPECT_EQ(dc.info, ec.info);
    const Int32 n = static_cast<Int32>(plain.size());

    auto iv = Hex(v.iv);
    std::vector<UInt8> out(plain.size());
    ASSERT_EQ(AESCbcEncrypt(plain.data(), out.data(), n, iv.data(), ec), 0);
    EXPECT_EQ(out, cipher);
    EXPECT_EQ(std::vector<UInt8>(iv), std::vector<UInt8>(cipher.end() - 16, cipher.end()));  // chains on

    // Encryption left the last cipher block in iv. Starting the decryption from that would spoil
    // the first plain block.
    iv = Hex(v.iv);
    // Decrypting in place overwrites each cipher block, although the next block still needs it for
    // chaining, so the call has to keep a copy before it writes.
    std::vector<UInt8> buf = cipher;
    ASSERT_EQ(AESCbcDecrypt(buf.data(), buf.data(), n, iv.data(), dc), 0);
    EXPECT_EQ(buf, plain);
    // In this direction too the chaining value is the last cipher block, not the last plain one.
    // It is taken from cipher because buf now holds plain text.
    EXPECT_EQ(std::vector<UInt8>(iv), std::vector<UInt8>(cipher.end() - 16, cipher.end()));
}

TEST_P(AESVectors, CbcBlockByBlockMatchesOneCall) {
    const CbcVector& v = GetParam();
    const auto key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
    const AESEncryptContext ec = EncryptContext(key);
    const AESDecryptContext dc = DecryptContext(key);
    auto iv = Hex(v.iv);
    std::vector<UInt8> buf = plain;
    // iv is deliberately not reloaded between calls: each one continues from the value the
    // previous one left. A four-block vector goes through at offsets 0, 16, 32 and 48.
    for (std::size_t at = 0; at < buf.size(); at += 16)
        ASSERT_EQ(AESCbcEncrypt(&buf[at], &buf[at], 16, iv.data(), ec), 0);
    EXPECT_EQ(buf, cipher);
    iv = Hex(v.iv);
    for (std::size_t at = 0; at < buf.size(); at += 16)
        ASSERT_EQ(AESCbcDecrypt(&buf[at], &buf[at], 16, iv.data(), dc), 0);
    EXPECT_EQ(buf, plain);
}

TEST_P(AESVectors, SingleBlocksAreTheCbcBlocksWithTheChainingXoredIn) {
    const CbcVector& v = GetParam();
    const auto key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
    const AESEncryptContext ec = EncryptContext(key);
    const AESDecryptContext dc = DecryptContext(key);
    auto chain = Hex(v.iv);
    for (std::size_t at = 0; at < plain.size(); at += 16) {
        UInt8 block[16], back[16];
        // CBC mixes the chaining value in before encryption. In the first SP 800-38A block, 6b c1
        // be with IV bytes 00 01 02 becomes 6b c0 bc. With a zero IV the block is the plain text
        // itself.
        for (int i = 0; i < 16; ++i) block[i] = plain[at + i] ^ chain[i];
        ASSERT_EQ(AESEncryptBlock(block, block, ec), 0);
        EXPECT_EQ(0, std::memcmp(block, &cipher[at], 16)) << at;
        ASSERT_EQ(AESDecryptBlock(&cipher[at], back, dc), 0);
        // Decryption undoes the steps in reverse order, so here the chaining value is XORed in
        // after the block call.
        for (int i = 0; i < 16; ++i) back[i] ^= chain[i];
        EXPECT_EQ(0, std::memcmp(back, &plain[at], 16)) << at;
        // Both directions chain on the cipher block, so one chain buffer serves both, and it may
        // change only after the XOR above has used it.
        std::memcpy(chain.data(), &cipher[at], 16);
    }
}

// Three parameterised tests run over four vectors, which gives twelve tests, each named after its
// vector.
INSTANTIATE_TEST_SUITE_P(AES, AESVectors, ::testing::ValuesIn(kVectors),
                         [](const ::testing::TestParamInfo<CbcVector>& i) { return std::string(i.param.what); });

TEST(AES, CbcRefusesPartialBlocksAndTouchesNothing) {
    const AESEncryptContext ec = EncryptContext(Hex(kVectors[0].key));
    const AESDecryptContext dc = DecryptContext(Hex(kVectors[0].key));
    // 15 and 17 lie on either side of one block. -16 is a multiple of 16, so a test of the
    // remainder alone would let it through.
    for (Int32 length : {15, 17, -16, -1}) {
        UInt8 in[32] = {1, 2, 3}, out[32] = {}, iv[16] = {9};
        const UInt8 iv_before = iv[0];
        EXPECT_EQ(AESCbcEncrypt(in, out, length, iv, ec), 1) << length;
        EXPECT_EQ(AESCbcDecrypt(in, out, length, iv, dc), 1) << length;
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(iv[0], iv_before);
    }
    // Zero length is a valid request for no blocks: it returns 0, and the markers 7 and 9 show
    // that output and IV stay as they were.
    UInt8 in[16] = {1}, out[16] = {7}, iv[16] = {9};
    EXPECT_EQ(AESCbcEncrypt(in, out, 0, iv, ec), 0);
    EXPECT_EQ(AESCbcDecrypt(in, out, 0, iv, dc), 0);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(iv[0], 9);
}

TEST(AES, ContextsWithoutAValidRoundCountAreRefused) {
    AESEncryptContext ec = EncryptContext(Hex(kVectors[0].key));
    AESDecryptContext dc = DecryptContext(Hex(kVectors[0].key));
    UInt8 block[16] = {}, iv[16] = {};
    // At 16 per round, 128 and 176 would mean 8 and 11 rounds. The last value has a valid 160 in
    // its low byte plus a higher bit, so it is refused only if the whole word is compared.
    for (UInt32 info : {0u, 128u, 176u, 160u | 0x100u}) {
        // The key bytes stay valid, which leaves info as the only reason for a refusal.
        ec.info = dc.info = info;
        EXPECT_EQ(AESEncryptBlock(block, block, ec), 1) << info;
        EXPECT_EQ(AESDecryptBlock(block, block, dc), 1) << info;
        EXPECT_EQ(AESCbcEncrypt(block, block, 16, iv, ec), 1) << info;
        EXPECT_EQ(AESCbcDecrypt(block, block, 16, iv, dc), 1) << info;
    }
    // No key schedule makes 12 rounds, but the block operations take such a
    // context: FIPS-197 C.2, with the key written into the context by hand.
    const auto key192 = Hex("000102030405060708090a0b0c0d0e0f1011121314151617");
    std::memcpy(ec.key, key192.data(), 24);
    // The decrypt context takes the same 24 key bytes as the encrypt context, in the same order,
    // with no round keys prepared here.
    std::memcpy(dc.key, key192.data(), 24);
    ec.info = dc.info = 192;
    const auto plain = Hex("00112233445566778899aabbccddeeff");
    const auto cipher = Hex("dda97ca4864cdfe06eaf70a0ec0d7191");
    UInt8 out[16];
    ASSERT_EQ(AESEncryptBlock(plain.data(), out, ec), 0);
    EXPECT_EQ(0, std::memcmp(out, cipher.data(), 16));
    ASSERT_EQ(AESDecryptBlock(cipher.data(), out, dc), 0);
    EXPECT_EQ(0, std::memcmp(out, plain.data(), 16));
    EXPECT_EQ(AESInit(), 0);
}

// Alternating keys and directions on several threads: each call must use its
// own context's key, whatever ran before on the thread.
TEST(AES, InterleavedKeysAndThreadsGiveTheVectors) {
    auto run = [](int rounds, bool* ok) {
        *ok = true;
        // Results are gathered with &= so that a later success can't hide an earlier failure.
        // Within each check && runs the call before buf is compared.
        for (int r = 0; r < rounds; ++r) {
            for (const CbcVector& v : kVectors) {
                // The vectors alternate between 16-byte and 32-byte keys, so consecutive ones
                // change both the key and the round count.
                const auto key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
                auto iv = Hex(v.iv);
                std::vector<UInt8> buf = plain;
                *ok &= AESCbcEncrypt(buf.data(), buf.data(), static_cast<Int32>(buf.size()), iv.data(),
                                     EncryptContext(key)) == 0 &&
                       buf == cipher;
                iv = Hex(v.iv);
                *ok &= AESCbcDecrypt(buf.data(), buf.data(), static_cast<Int32>(buf.size()), iv.data(),
                                     DecryptContext(key)) == 0 &&
                       buf == plain;
            }
        }
    };
    bool results[4];
    std::vector<std::thread> threads;
    // r refers to the array element, so each thread gets the address of its own bool and no lock
    // is needed.
    for (bool& r : results) threads.emplace_back(run, 50, &r);
    // Joining comes before the results are read, otherwise the main thread would race with the
    // writers.
    for (auto& t : threads) t.join();
    for (bool r : results) EXPECT_TRUE(r);
}

TEST(AES, AForgottenKeyLeavesTheThreadCacheAndStillWorksAfterwards) {
    const AESEncryptContext ec = EncryptContext(Hex(kVectors[0].key));
    const AESDecryptContext dc = DecryptContext(Hex(kVectors[0].key));
    UInt8 block[16] = {1, 2, 3}, out[16], back[16];
    // One call in each direction comes before the cache is queried, so both contexts have been
    // used by then.
    ASSERT_EQ(AESEncryptBlock(block, out, ec), 0);
    ASSERT_EQ(AESDecryptBlock(out, back, dc), 0);
    EXPECT_TRUE(AESKeyIsCached(ec));
    EXPECT_TRUE(AESKeyIsCached(dc));
    AESForgetKey(dc);  // same key bytes: both directions go
    EXPECT_FALSE(AESKeyIsCached(ec));
    EXPECT_FALSE(AESKeyIsCached(dc));
    UInt8 again[16];
    // The context still carries its key, so encryption after the forget must give the same block
    // as before.
    ASSERT_EQ(AESEncryptBlock(block, again, ec), 0);
    EXPECT_EQ(std::memcmp(again, out, 16), 0);
}

}  // namespace
}  // namespace kzr::Filters
