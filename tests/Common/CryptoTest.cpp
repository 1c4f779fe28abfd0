/*
 * Checks MD5 and RC4 against known digests and key streams, then tests properties that such
 * vectors miss: block edges, lengths beyond 32 bits, buffers that overlap, split calls and key
 * lengths. Bytes are compared as lower-case hex text, so a failure shows both values in readable
 * form. ComputeMD5 does its work in one call. RC4 keeps its place in an RC4State: RC4SetKey must
 * come first, and each RC4Crypt goes on where the last one stopped.
 */
#include "Common/Crypto/MD5.h"
#include "Common/Crypto/RC4.h"

#include <sys/mman.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Exception.h"

namespace kzr {
namespace {

// Gives two digits per byte, high half first, and keeps leading zeros: 0x0a becomes "0a".
std::string CryptoTestHex(const UInt8* bytes, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[bytes[i] >> 4];
        s += kDigits[bytes[i] & 15];
    }
    return s;
}

// The reverse of CryptoTestHex. An odd digit at the end is dropped, because the loop needs a full
// pair, and a pair that does not start with a hex digit makes std::stoi throw.
std::vector<UInt8> FromHex(const std::string& hex) {
    std::vector<UInt8> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(UInt8(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string MD5Hex(const void* data, UInt32 length) {
    UInt8 digest[kMD5DigestSize];
    // digest is a true array here, so the sizeof on the next line yields its full size and not
    // that of a pointer.
    ComputeMD5(data, length, digest);
    return CryptoTestHex(digest, sizeof digest);
}

// --- MD5 ---

struct MD5Case {
    const char* text;
    const char* digest;
};

// Puts quotes around the text so that the empty message can be seen in a failure report.
void PrintTo(const MD5Case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class MD5Rfc1321 : public ::testing::TestWithParam<MD5Case> {};

// The std::string is built from a C string, so its size leaves out the terminating null, which
// must not enter the digest.
TEST_P(MD5Rfc1321, TestSuiteDigest) {
    const std::string text = GetParam().text;
    EXPECT_EQ(MD5Hex(text.data(), UInt32(text.size())), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(
    TestSuite, MD5Rfc1321,
    ::testing::Values(
        MD5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
        MD5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
        MD5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        MD5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        MD5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        MD5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "d174ab98d277d9f5a5611c2c9f419d9f"},
        MD5Case{"1234567890123456789012345678901234567890123456789012345678901234567890123456"
                "7890",
                "57edf4a22be3c955ac49da2e2107b67a"}));

// Holds just a length, since the input bytes are computed from their index by the test.
struct MD5LengthCase {
    UInt32 length;
    const char* digest;
};

void PrintTo(const MD5LengthCase& c, std::ostream* os) { *os << c.length << " bytes"; }

class MD5Padding : public ::testing::TestWithParam<MD5LengthCase> {};

// Around 56 bytes the length field stops fitting into the last block; around
// 64 a whole block is taken from the input before the tail.
TEST_P(MD5Padding, DigestOfPatternBytes) {
    std::vector<UInt8> data(GetParam().length);
    // The cast wraps at 256: index 36 gives 255 and index 37 gives 262 - 256 = 6. As 7 is odd, the
    // pattern repeats only after 256 bytes, so neighbouring 64-byte blocks differ and mixing them
    // up changes the digest.
    for (size_t i = 0; i < data.size(); ++i) data[i] = UInt8(i * 7 + 3);
    EXPECT_EQ(MD5Hex(data.data(), GetParam().length), GetParam().digest);
}

// Padding takes at least one byte plus eight for the length. 55 + 9 = 64 still fits into one
// block, while 56 + 9 = 65 needs a second; 119 and 120 are the same edge one block later.
INSTANTIATE_TEST_SUITE_P(BlockEdges, MD5Padding,
                         ::testing::Values(MD5LengthCase{55, "52c0e574e1198de5fe3f8f11440dcb1b"},
                                           MD5LengthCase{56, "46c9907fc908ee68b1e7b8e71286a518"},
                                           MD5LengthCase{57, "1c805dd236c35cab25fcb1bc73802c51"},
                                           MD5LengthCase{63, "a62f6d59e837867693f042f5b8f5a236"},
                                           MD5LengthCase{64, "7160b8fb5e9e4023d549c3971fbaeead"},
                                           MD5LengthCase{65, "70bd662e7aefbda85a0f7244167b7897"},
                                           MD5LengthCase{119, "e84905d4214f4d1ca56c2cdcc152b143"},
                                           MD5LengthCase{120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
                                           MD5LengthCase{128, "10b2da1a82f16d99a81a7203fe9f02cb"},
                                           MD5LengthCase{1000, "10046f077f2082ac19676b8079f1cb1a"}));

// A million bytes are exactly 15625 blocks of 64, so the final block holds nothing but padding.
TEST(MD5, MillionLetters) {
    const std::string text(1000000, 'a');
    EXPECT_EQ(MD5Hex(text.data(), UInt32(text.size())), "7707d6ae4e027c70eea2a935c2296f21");
}

// The leading 'x' shifts the message by one byte, so that it starts at an odd offset in the
// buffer. The digest must equal that of "message digest" in the table above.
TEST(MD5, UnalignedInputAndOutputOverInput) {
    const std::string text = "xmessage digest";
    std::vector<UInt8> buf(text.begin(), text.end());
    EXPECT_EQ(MD5Hex(buf.data() + 1, UInt32(buf.size() - 1)), "f96b697d7cb7938d525a2f31aaf161d0");

    // The digest may be written over the bytes it is computed from.
    std::vector<UInt8> in_place = FromHex("6d65737361676520646967657374");  // "message digest"
    // The message has 14 bytes but the digest written over it has 16, so the buffer needs two
    // more. The length passed below stays 14, which keeps them out of the digest.
    in_place.resize(in_place.size() + 2);
    ComputeMD5(in_place.data(), 14, in_place.data());
    EXPECT_EQ(CryptoTestHex(in_place.data(), 16), "f96b697d7cb7938d525a2f31aaf161d0");
}

// From 512 MiB on, the length in bits no longer fits into 32 bits; a digest
// that kept only the low word would differ. The zero pages cost no memory.
TEST(MD5, BitCountBeyondThirtyTwoBits) {
    // 2^29 + 1 bytes are 2^32 + 8 bits. The low 32 bits alone would say 8, the bit count of a
    // single byte.
    const size_t length = (size_t(1) << 29) + 1;
    // Anonymous pages read as zeros, and they are only read here, so PROT_READ is enough.
    void* zeros = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(zeros, MAP_FAILED);
    // The digest is kept as a string so that the mapping can be released before the comparison,
    // with either outcome.
    const std::string digest = MD5Hex(zeros, UInt32(length));
    munmap(zeros, length);
    EXPECT_EQ(digest, "ea3b62c6b93cb3625a1fd76777985f5a");
}

// --- RC4 ---

std::vector<UInt8> KeyStream(const std::vector<UInt8>& key, size_t count) {
    // RC4 combines the key stream with the data by exclusive or, so encrypting zeros gives the key
    // stream itself. Input and output are the same buffer.
    RC4State state;
    RC4SetKey(state, key.data(), Int32(key.size()));
    std::vector<UInt8> out(count, 0);
    RC4Crypt(state, out.data(), out.data(), out.size());
    RC4Release(state);
    return out;
}

// The key in hex, and six pieces of the key stream it must produce.
struct RC4Case {
    const char* key;
    const char* stream[6];  // 16 bytes at each offset of kRC4Offsets
};

// The index here matches the index in RC4Case::stream. The last piece ends at 4080 + 16 = 4096,
// the length the test generates, so a larger offset would need a longer stream.
constexpr size_t kRC4Offsets[6] = {0, 16, 240, 256, 1520, 4080};

void PrintTo(const RC4Case& c, std::ostream* os) { *os << "key " << c.key; }

class RC4Rfc6229 : public ::testing::TestWithParam<RC4Case> {};

// The stream is made in one run and then looked at in six places; the late pieces show that the
// state is still right after thousands of steps.
TEST_P(RC4Rfc6229, KeyStreamAtOffsets) {
    const std::vector<UInt8> ks = KeyStream(FromHex(GetParam().key), 4096);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(CryptoTestHex(ks.data() + kRC4Offsets[i], 16), GetParam().stream[i])
            << "offset " << kRC4Offsets[i];
    }
}

// The keys run from 5 to 32 bytes, and the last row goes back to 5 bytes with a key that is not a
// simple count.
INSTANTIATE_TEST_SUITE_P(
    Vectors, RC4Rfc6229,
    ::testing::Values(
        RC4Case{"0102030405",
                {"b2396305f03dc027ccc3524a0a1118a8", "6982944f18fc82d589c403a47a0d0919",
                 "28cb1132c96ce286421dcaadb8b69eae", "1cfcf62b03eddb641d77dfcf7f8d8c93",
                 "3294f744d8f9790507e70f62e5bbceea", "068326a2118416d21f9d04b2cd1ca050"}},
        RC4Case{"01020304050607",
                {"293f02d47f37c9b633f2af5285feb46b", "e620f1390d19bd84e2e0fd752031afc1",
                 "914f02531c9218810df60f67e338154c", "d0fdb583073ce85ab83917740ec011d5",
                 "d2aa902bd42d0d7cfd340cd45810529f", "f3172ceffc3b3d997c85ccd5af1a950c"}},
        RC4Case{"0102030405060708",
                {"97ab8a1bf0afb96132f2f67258da15a8", "8263efdb45c4a18684ef87e6b19e5b09",
                 "9636ebc9841926f4f7d1f362bddf6e18", "d0a990ff2c05fef5b90373c9ff4b870a",
                 "1fe8986713f07c3d9ae1c163ff8cf9d3", "d5fa5a3469d29aaaf83d23589db8c85b"}},
        RC4Case{"0102030405060708090a",
                {"ede3b04643e586cc907dc21851709902", "03516ba78f413beb223aa5d4d2df6711",
                 "3cfd6cb58ee0fdde640176ad0000044d", "48532b21fb6079c9114c0ffd9c04a1ad",
                 "bdae85924b3cb1d0a2e33a30c6d79599", "1f135ed14ce60a91369d2322bef25e3c"}},
        RC4Case{"0102030405060708090a0b0c0d0e0f10",
                {"9ac7cc9a609d1ef7b2932899cde41b97", "5248c4959014126a6e8a84f11d1a9e1c",
                 "065902e4b620f6cc36c8589f66432f2b", "d39d566bc6bce3010768151549f3873f",
                 "b40110c4190b5622a96116b0017ed297", "ff38265c1642c1abe8d3c2fe5e572bf8"}},
        RC4Case{"0102030405060708090a0b0c0d0e0f101112131415161718",
                {"0595e57fe5f0bb3c706edac8a4b2db11", "dfde31344a1af769c74f070aee9e2326",
                 "b06b9b1e195d13d8f4a7995c4553ac05", "6bd2378ec341c9a42f37ba79f88a32ff",
                 "96c248610aadedfeaf8978c03de8205a", "29a0b8aed54a132324c62e423f54b4c8"}},
        RC4Case{"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20",
                {"eaa6bd25880bf93d3f5d1e4ca2611d91", "cfa45c9f7e714b54bdfa80027cb14380",
                 "114ae344ded71b35f2e60febad727fd8", "02e1e7056b0f623900496422943e97b6",
                 "40f250b26d1f096a4afd4c340a588815", "a13a7c79c7e119b5ab0296ab28c300b9"}},
        RC4Case{"833222772a",
                {"80ad97bdc973df8a2e879e92a497efda", "20f060c2f2e5126501d3d4fea10d5fc0",
                 "faa148e99046181fec6b2085f3b20ed9", "f0daf5bab3d596839857846f73fbfe5a",
                 "adb89cea9a15fbe617295bd04b8ca05c", "6349d126a37afcba89794f9804914fdc"}}));

// Encryption and decryption are the same operation, so a second pass with an equal key stream must
// undo the first. The first pass works in place, the second from one buffer into another.
TEST(RC4, SecondPassWithSameKeyRestoresInput) {
    const std::vector<UInt8> key = FromHex("0102030405");
    std::vector<UInt8> data(3000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = UInt8(i * 31);
    const std::vector<UInt8> original = data;

    // Two states are needed because RC4Crypt moves its state forward: enc would go on with byte
    // 3001 of the key stream and not restore the data.
    RC4State enc, dec;
    RC4SetKey(enc, key.data(), 5);
    RC4SetKey(dec, key.data(), 5);
    RC4Crypt(enc, data.data(), data.data(), data.size());
    // Without this check a cipher that changes nothing would pass as well.
    EXPECT_NE(data, original);
    std::vector<UInt8> back(data.size());
    RC4Crypt(dec, data.data(), back.data(), back.size());
    EXPECT_EQ(back, original);
}

// Eight bytes in one call must equal 3 + 5 bytes in two, which holds only if the state carries the
// position from call to call.
TEST(RC4, SplitCallsContinueTheKeyStream) {
    const std::vector<UInt8> key = FromHex("0102030405060708");
    const UInt8 input[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    UInt8 whole[8], split[8];

    RC4State a, b;
    RC4SetKey(a, key.data(), 8);
    RC4Crypt(a, input, whole, 8);
    RC4SetKey(b, key.data(), 8);
    RC4Crypt(b, input, split, 3);
    RC4Crypt(b, input + 3, split + 3, 5);
    EXPECT_EQ(0, std::memcmp(whole, split, 8));
    // Equal output shows agreement so far; equal indices and an equal S mean that everything
    // produced later will agree too.
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(0, std::memcmp(a.S, b.S, 256));

    RC4Crypt(b, input, split, 0);  // nothing to do, nothing moves
    EXPECT_EQ(a.x, b.x);
}

// The key schedule takes 256 steps and uses one key byte in each, so in a key of 300 bytes the
// last 44 are never reached. The shortened key must therefore give the same stream.
TEST(RC4, OnlyFirst256KeyBytesCount) {
    std::vector<UInt8> key(300);
    for (size_t i = 0; i < key.size(); ++i) key[i] = UInt8(i * 13 + 1);
    std::vector<UInt8> first(key.begin(), key.begin() + 256);
    EXPECT_EQ(KeyStream(key, 64), KeyStream(first, 64));
}

// Reuses a state that has already produced output. If the indices were carried over from the first
// run, the second stream would not start as it does for a new state.
TEST(RC4, SetKeyResetsIndices) {
    const std::vector<UInt8> key = FromHex("0102030405");
    RC4State state;
    RC4SetKey(state, key.data(), 5);
    UInt8 junk[10] = {};
    // Moves the state 10 bytes along, so that there is something to reset.
    RC4Crypt(state, junk, junk, sizeof junk);
    RC4SetKey(state, key.data(), 5);
    EXPECT_EQ(state.x, 0);
    EXPECT_EQ(state.y, 0);
    UInt8 out[16] = {};
    RC4Crypt(state, out, out, 16);
    // The first 16 bytes listed for this key in the table above.
    EXPECT_EQ(CryptoTestHex(out, 16), "b2396305f03dc027ccc3524a0a1118a8");
}

// An empty key would make the schedule divide by zero.
TEST(RC4, EmptyKeyIsRefused) {
    // A valid pointer to a real byte, so that the refusal can come only from the length. The
    // length is signed, which is why a negative one is tried as well as zero.
    const UInt8 key[1] = {7};
    RC4State state;
    EXPECT_THROW(RC4SetKey(state, key, 0), Common::Exception);
    EXPECT_THROW(RC4SetKey(state, key, -4), Common::Exception);
}

}  // namespace
}  // namespace kzr
