/*
 * Checks the crypt handlers' keys, strings and streams against data made here with plain OpenSSL
 * calls, so that a handler is not merely compared with itself. SaltedKey and AesString build on
 * the digest and CBC helpers to give the object key and the "IV, then blocks" layout that the
 * handlers must read. The string tests pass such data through the in-place calls, and the stream
 * test drains a decrypting filter over it. The other tests cover object keys, the pass-through
 * handler and the permission questions a crypt handler hands to its owner.
 */
#include "SDF/CryptHandlers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/FlexVector.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "SDF/ObjParser.h"
#include "SDF/StdSecurityHandler.h"

namespace kzr::SDF {
namespace {

using Bytes = std::vector<UInt8>;

Bytes Md5(const Bytes& data) {
    // An MD5 digest is 16 bytes, so the size is fixed beforehand and the length reported in n is
    // not needed.
    Bytes out(16);
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &n, EVP_md5(), nullptr);
    return out;
}

// AES-CBC without padding, by OpenSSL directly.
Bytes CbcEncrypt(const Bytes& key, const Bytes& iv, const Bytes& plain) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The key length picks the cipher: 32 bytes give AES-256, any other length AES-128, which
    // reads 16 key bytes. The IV must hold 16 bytes in both cases.
    EVP_EncryptInit_ex(ctx, key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc(), nullptr, key.data(),
                       iv.data());
    // With padding off the input must be a multiple of 16 bytes, and the caller supplies the pad.
    // That lets the tests encrypt blocks whose last byte is no valid pad length, such as 0 or 17.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(plain.size() + 16);
    int n = 0, m = 0;
    EVP_EncryptUpdate(ctx, out.data(), &n, plain.data(), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    // The buffer had one spare block. For 16 bytes of input it holds 32, n becomes 16 and m stays
    // 0, so it is cut back to 16.
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

Bytes CbcDecrypt(const Bytes& key, const Bytes& iv, const Bytes& cipher) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc(), nullptr, key.data(),
                       iv.data());
    // Padding stays in the result, so EncryptionLayout can compare the pad bytes themselves. With
    // padding on, OpenSSL would strip them.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(cipher.size() + 16);
    int n = 0, m = 0;
    EVP_DecryptUpdate(ctx, out.data(), &n, cipher.data(), static_cast<int>(cipher.size()));
    EVP_DecryptFinal_ex(ctx, out.data() + n, &m);
    EVP_CIPHER_CTX_free(ctx);
    out.resize(static_cast<std::size_t>(n + m));
    return out;
}

ByteBuffer ToBuffer(const Bytes& b) {
    ByteBuffer out;
    out.AppendBytes(b.data(), static_cast<UInt32>(b.size()));
    return out;
}

Bytes FromBuffer(const ByteBuffer& b) { return Bytes(b.data(), b.data() + b.size()); }

// IV followed by the CBC encryption of the blocks.
Bytes AesString(const Bytes& key, const Bytes& plain) {
    // A fixed IV makes the data repeatable. It goes in front unencrypted, since decryption needs
    // it before the first block.
    const Bytes iv = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    Bytes out = iv;
    const Bytes cipher = CbcEncrypt(key, iv, plain);
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

// Handlers under test must be given this same key, because SaltedKey starts from it.
const Bytes kFileKey16 = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
                          0x98, 0xA9, 0xBA, 0xCB, 0xDC, 0xED, 0xFE, 0x0F};

// The bytes run 1, 4, 7 up to 94. AESV3 uses this key as it is for all objects, so no counterpart
// to SaltedKey is needed.
Bytes FileKey32() {
    Bytes k(32);
    for (int i = 0; i < 32; ++i) k[static_cast<std::size_t>(i)] = static_cast<UInt8>(3 * i + 1);
    return k;
}

// The salted object key computed independently.
Bytes SaltedKey(UInt32 obj, UInt16 gen) {
    Bytes block = kFileKey16;
    // The digest covers 25 bytes: the file key, three bytes of the object number and two of the
    // generation, both low byte first, then the salt. Object 7, generation 0 adds 07 00 00 00 00
    // before "sAlT".
    block.insert(block.end(), {static_cast<UInt8>(obj), static_cast<UInt8>(obj >> 8), static_cast<UInt8>(obj >> 16),
                               static_cast<UInt8>(gen), static_cast<UInt8>(gen >> 8), 's', 'A', 'l', 'T'});
    return Md5(block);
}

TEST(AESStrings, DecryptionByLengthAndLastByte) {
    AESV2CryptHandler v2;
    v2.SetKey(kFileKey16.data(), 16);
    AESV3CryptHandler v3(FileKey32().data(), 6);
    const Bytes key2 = SaltedKey(7, 0);

    struct Case {
        const char* what;
        bool v3;
        Bytes plain;  // one block; its last byte is the padding length
        Bytes expected;
    };
    // block3 is 13 letters and three bytes of value 3, so 13 bytes remain once the pad is removed.
    // In block0 and block17 the last byte lies outside 1 to 16 and cannot be a pad length.
    Bytes block16(16, 16), block0(16, 0), block17(16, 17), block3 = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',
                                                                     'i', 'j', 'k', 'l', 'm', 3, 3, 3};
    const std::vector<Case> cases = {
        {"AESV2, sixteen padding bytes: empty", false, block16, {}},
        {"AESV2, three padding bytes", false, block3, Bytes(block3.begin(), block3.begin() + 13)},
        {"AESV3, last byte 0: 16 bytes", true, block0, block0},
        {"AESV3, last byte 17: nothing removed", true, block17, block17},
        {"AESV3, three padding bytes", true, block3, Bytes(block3.begin(), block3.begin() + 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // key2 was derived for object 7, generation 0, so the AESV2 call below has to name the
        // same pair.
        ByteBuffer s = ToBuffer(AesString(c.v3 ? FileKey32() : key2, c.plain));
        if (c.v3)
            v3.DecryptStringInPlace(s, 7, 0);
        else
            v2.DecryptStringInPlace(s, 7, 0);
        EXPECT_EQ(FromBuffer(s), c.expected);
    }

    // AESV2 with an impossible pad keeps the IV and every decrypted byte.
    for (const Bytes& plain : {block0, block17}) {
        const Bytes enc = AesString(key2, plain);
        ByteBuffer s = ToBuffer(enc);
        v2.DecryptStringInPlace(s, 7, 0);
        // The expected result is 32 bytes, the IV and then the block. AESV3 differs here: in the
        // table above it drops the IV and returns just the 16 decrypted bytes.
        Bytes expected(enc.begin(), enc.begin() + 16);
        expected.insert(expected.end(), plain.begin(), plain.end());
        EXPECT_EQ(FromBuffer(s), expected);
    }

    // Impossible sizes stay as they are.
    for (std::size_t n : {0u, 15u, 16u, 31u, 40u, 47u}) {
        // Cipher text needs the IV and at least one block, so 32 bytes or more in steps of 16. The
        // first four sizes are too short; 40 and 47 end inside a block.
        Bytes raw(n);
        for (std::size_t i = 0; i < n; ++i) raw[i] = static_cast<UInt8>(i * 7);
        ByteBuffer a = ToBuffer(raw), b = ToBuffer(raw);
        v2.DecryptStringInPlace(a, 7, 0);
        v3.DecryptStringInPlace(b, 7, 0);
        EXPECT_EQ(FromBuffer(a), raw) << n;
        EXPECT_EQ(FromBuffer(b), raw) << n;
    }
}

TEST(AESStrings, EncryptionLayout) {
    AESV2CryptHandler v2;
    v2.SetKey(kFileKey16.data(), 16);
    for (const std::string& text : {std::string(), std::string("0123456789abcdef"), std::string("hello")}) {
        SCOPED_TRACE(text.size());
        ByteBuffer s;
        s.AppendBytes(text.data(), static_cast<UInt32>(text.size()));
        v2.EncryptStringInPlace(s, 4, 2);
        // The pad is 1 to 16 bytes, never 0: empty text gets 16, "hello" 11, and a full block
        // another whole block. The totals are 32, 32 and 48 bytes.
        const std::size_t pad = 16 - text.size() % 16;
        ASSERT_EQ(s.size(), 16 + text.size() + pad);
        const Bytes all = FromBuffer(s);
        // The IV is taken from the handler's own output, so the test makes no assumption about how
        // it was chosen.
        const Bytes plain = CbcDecrypt(SaltedKey(4, 2), Bytes(all.begin(), all.begin() + 16),
                                       Bytes(all.begin() + 16, all.end()));
        Bytes expected(text.begin(), text.end());
        expected.insert(expected.end(), pad, static_cast<UInt8>(pad));
        EXPECT_EQ(plain, expected);
        v2.DecryptStringInPlace(s, 4, 2);
        EXPECT_EQ(std::string(s.data(), s.data() + s.size()), text);
    }
}

TEST(CryptFilterKeys, ObjectKeysDifferByNumberAndGeneration) {
    V2CryptHandler rc4;
    rc4.SetKey(kFileKey16.data(), 16);
    UInt8 k70[16], k71[16], k70again[16];
    EXPECT_EQ(rc4.ObjectKey(7, 0, k70), 16);
    rc4.ObjectKey(7, 1, k71);
    rc4.ObjectKey(7, 0, k70again);
    EXPECT_NE(Bytes(k70, k70 + 16), Bytes(k71, k71 + 16));
    EXPECT_EQ(Bytes(k70, k70 + 16), Bytes(k70again, k70again + 16));
    Bytes block = kFileKey16;
    // Unlike the AES key there is no salt: object 7 as 07 00 00, generation 1 as 01 00.
    block.insert(block.end(), {7, 0, 0, 1, 0});
    EXPECT_EQ(Bytes(k71, k71 + 16), Md5(block));

    const std::string plain = "same bytes";
    ByteBuffer a, b;
    a.AppendBytes(plain.data(), 10);
    b.AppendBytes(plain.data(), 10);
    rc4.DecryptStringInPlace(a, 7, 0);
    rc4.DecryptStringInPlace(b, 7, 0);
    EXPECT_EQ(FromBuffer(a), FromBuffer(b));
    // RC4 XORs with a key stream, so applying it twice with one key cancels out and b is again
    // equal to a. For the same reason the encryption below undoes the first decryption.
    rc4.DecryptStringInPlace(b, 7, 1);
    rc4.DecryptStringInPlace(b, 7, 1);
    EXPECT_EQ(FromBuffer(a), FromBuffer(b));
    rc4.EncryptStringInPlace(a, 7, 0);
    EXPECT_EQ(std::string(a.data(), a.data() + a.size()), plain);

    AESV2CryptHandler aes;
    aes.SetKey(kFileKey16.data(), 16);
    UInt8 salted[16];
    aes.ObjectKey(12, 3, salted);
    EXPECT_EQ(Bytes(salted, salted + 16), SaltedKey(12, 3));
}

TEST(CryptFilterKeys, Revision4With40BitsAndV2GivesFiveByteKeys) {
    StdSecurityHandler owner({4, 4, 40}, "Standard");
    // The 64 hex digits give /O and /U 32 bytes each. /StmF names StdCF, whose method V2 is what
    // must lead to a V2CryptHandler for streams.
    const std::string text = "<< /R 4 /V 4 /Length 40 /P -4 /O <" + std::string(64, '1') + "> /U <" +
                             std::string(64, '2') + "> /CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF /StrF /StdCF >>";
    Filters::ExtBufInputFilter input(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    ObjParser parser(nullptr, &input);
    ASSERT_TRUE(parser.GetObj());
    // The parsed object is now owned here and must go back through ReleaseObj, hence the custom
    // deleter.
    std::unique_ptr<Obj, void (*)(Obj*)> dict(parser.TakeTopObj(), [](Obj* o) { ReleaseObj(o); });
    owner.Initialize(nullptr, dict.get(), nullptr);
    auto* v2 = dynamic_cast<V2CryptHandler*>(owner.GetStreamCryptHandler());
    ASSERT_NE(v2, nullptr);
    EXPECT_EQ(v2->GetOwningHandler(), &owner);
    EXPECT_EQ(v2->GetKeyBytes(), 5);
    EXPECT_EQ(v2->GetAlgorithmId(), 2);
    EXPECT_STREQ(v2->GetFilterName(), "Standard");
    UInt8 key[16];
    // 40 bits are 5 key bytes, and an object key is five bytes longer than the file key, up to 16:
    // here 10.
    EXPECT_EQ(v2->ObjectKey(1, 0, key), 10);
    EXPECT_FALSE(owner.StreamsUseAES());
}

std::string Drain(Filters::Filter& filter) {
    Filters::FilterReader reader(&filter);
    std::string out;
    // 100 is no multiple of 16, so reads end inside cipher blocks and the filter has to carry the
    // rest over.
    unsigned char chunk[100];
    while (UInt64 n = reader.Read(chunk, sizeof chunk)) out.append(reinterpret_cast<char*>(chunk), n);
    return out;
}

TEST(CryptFilterStreams, DecryptDataEncryptedIndependently) {
    std::string plain;
    for (int i = 0; i < 3000; ++i) plain.push_back(static_cast<char>('a' + i % 26));
    Bytes padded(plain.begin(), plain.end());
    padded.insert(padded.end(), 8, 8);  // 3000 % 16 == 8

    AESV2CryptHandler v2;
    v2.SetKey(kFileKey16.data(), 16);
    AESV3CryptHandler v3(FileKey32().data(), 6);
    for (bool use_v3 : {false, true}) {
        SCOPED_TRACE(use_v3 ? "AESV3" : "AESV2");
        const Bytes data = AesString(use_v3 ? FileKey32() : SaltedKey(21, 0), padded);
        auto source = std::make_unique<Filters::ExtBufInputFilter>(data.data(), data.size());
        // The cast gives both branches one type, so the filter is made through the base class
        // interface.
        SecurityHandler& h = use_v3 ? static_cast<SecurityHandler&>(v3) : v2;
        FilterPtr dec = h.MakeDecryptingFilter(std::move(source), 21, 0);
        EXPECT_EQ(Drain(*dec), plain);
    }
}

TEST(CryptFilterStreams, IdentityHandsBackTheSameFilter) {
    NoneCryptHandler none;
    auto source = std::make_unique<Filters::ExtBufInputFilter>(nullptr, 0);
    // The address is noted before the move empties source. Equality afterwards shows that no
    // wrapper was put around the filter.
    Filters::Filter* raw = source.get();
    FilterPtr same = none.MakeDecryptingFilter(std::move(source), 1, 0);
    EXPECT_EQ(same.get(), raw);
    same = none.MakeEncryptingFilter(std::move(same), 1, 0);
    EXPECT_EQ(same.get(), raw);
    EXPECT_TRUE(none.Authorize(SecurityHandler::e_doc_open));
    std::unique_ptr<SecurityHandler> copy = none.Duplicate();
    EXPECT_NE(dynamic_cast<NoneCryptHandler*>(copy.get()), nullptr);
}

TEST(CryptFilterStreams, PolicyQuestionsGoToTheOwner) {
    StdSecurityHandler owner({4, 4, 128}, "Standard");
    // -44 ends in the bits 1101 0100: the print bit (4) is set and the modify bit (8) is clear,
    // which gives the two answers expected below.
    owner.SetPermissionFlags(-44);
    AESV2CryptHandler crypt;
    crypt.Initialize(nullptr, nullptr, &owner);
    EXPECT_TRUE(crypt.GetPermission(SecurityHandler::e_print_doc));
    EXPECT_FALSE(crypt.GetPermission(SecurityHandler::e_change_doc));
    EXPECT_FALSE(crypt.AcquireAuthorizationData(SecurityHandler::e_doc_open));
    // Without Initialize there is no owner to ask, and the answer must be a refusal, not a crash.
    AESV2CryptHandler orphan;
    EXPECT_FALSE(orphan.Authorize(SecurityHandler::e_doc_open));
    EXPECT_FALSE(orphan.GetPermission(SecurityHandler::e_print_doc));
}

}  // namespace
}  // namespace kzr::SDF
