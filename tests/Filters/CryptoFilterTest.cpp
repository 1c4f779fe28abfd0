/*
 * Checks the RC4 and AES-CBC filters against references that share no code with them: published
 * RC4 key streams and OpenSSL's EVP cipher. Test data comes from a repeatable generator and passes
 * through a source that hands it out in windows of a chosen size, while the reading helpers take
 * it in small steps, whole windows or all at once. An AES stream is a 16-byte IV followed by
 * padded ciphertext; MakeAESDecryptFilter takes the IV from the stream, whereas the
 * AESDecryptFilter constructor is given it. Later tests pin down window sizes, damaged input,
 * iterators, refused arguments and the wiping of keys.
 */
#include "Filters/CryptoFilter.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/TestFilters.h"

namespace kzr::Filters {
namespace {

using testing::CatchReport;
using testing::ChunkSource;
using testing::ReadAll;

// Takes two digits at a time, so "0102030405" gives the five bytes 1 to 5. A single digit left at
// the end is ignored, and text that does not start with a hex digit makes stoi throw.
std::string FromHex(const char* text) {
    std::string out;
    for (std::size_t i = 0; text[i] && text[i + 1]; i += 2)
        out += static_cast<char>(std::stoi(std::string(text + i, 2), nullptr, 16));
    return out;
}

std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    // The bytes are taken as unsigned; with a signed char, values from 0x80 up would shift to a
    // negative index into the digits.
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// Only lends the string's own bytes: the string has to outlive whatever goes on reading through
// the pointer.
const UInt8* U8(const std::string& s) { return reinterpret_cast<const UInt8*>(s.data()); }

// A linear congruential generator, so the same seed gives the same bytes on each run and a shorter
// pattern is the start of a longer one. Several tests build expected data by calling it again. The
// top byte is used because the low bits of such a generator repeat after short periods.
std::string Pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    UInt32 x = seed * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// OpenSSL's own AES-CBC, the independent reference. With padding it pads
// (1..16 bytes of the pad length) exactly as the stream layout requires.
std::string EvpCbc(bool encrypt, const std::string& key, const std::string& iv, const std::string& in, bool pad) {
    // Any key that is not 16 bytes long is taken as AES-256, so callers must pass 16 or 32 bytes.
    const EVP_CIPHER* cipher = key.size() == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // Padding adds at most one block of 16 bytes, so 32 spare bytes are enough; the string is cut
    // to the real length at the end.
    std::string out(in.size() + 32, '\0');
    int n = 0, tail = 0;
    // A failure is returned as text, so the comparison in the calling test fails and shows which
    // step went wrong.
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, U8(key), U8(iv), encrypt ? 1 : 0) != 1) return "<init failed>";
    // Has to come after the init call that sets up the context and before the final one. With
    // padding off, the final call fails unless the input is a whole number of 16-byte blocks.
    EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0);
    auto* o = reinterpret_cast<unsigned char*>(&out[0]);
    if (EVP_CipherUpdate(ctx.get(), o, &n, U8(in), static_cast<int>(in.size())) != 1) return "<update failed>";
    if (EVP_CipherFinal_ex(ctx.get(), o + n, &tail) != 1) return "<final failed>";
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// Reads a filter in steps of `step` bytes (a reader that consumes less than
// the window), so window boundaries fall anywhere.
std::string ReadInSteps(Filter& f, UInt64 step) {
    // Size() of 0 marks the end of the data. The step must be at least 1: with 0 nothing would be
    // consumed and the loop would not end.
    std::string out;
    for (;;) {
        const UInt64 size = f.Size();
        if (size == 0) break;
        const UInt64 n = size < step ? size : step;
        out.append(reinterpret_cast<const char*>(f.Begin()), static_cast<std::size_t>(n));
        f.Consume(n);
    }
    return out;
}

// The sizes of the windows a filter delivers, in order.
std::vector<UInt64> WindowSizes(Filter& f) {
    // Takes each window whole, so the filter is drained afterwards; tests that also want the bytes
    // build a second filter.
    std::vector<UInt64> sizes;
    while (UInt64 n = f.Size()) {
        sizes.push_back(n);
        f.Consume(n);
    }
    return sizes;
}

std::unique_ptr<ChunkSource> Source(const std::string& data, UInt64 window) {
    return std::make_unique<ChunkSource>(data, window);
}

// ---------------------------------------------------------------- RC4

struct RC4Vector {
    const char* key;
    // Each offset plus 16 must stay within the 4096 bytes the test generates; the largest, 4080,
    // ends exactly there.
    UInt64 offsets[3];
    const char* stream[3];  // 16 key-stream bytes at each offset (RFC 6229)
};

const RC4Vector kRC4Vectors[] = {
    {"0102030405", {0, 1520, 4080},
     {"b2396305f03dc027ccc3524a0a1118a8", "3294f744d8f9790507e70f62e5bbceea", "068326a2118416d21f9d04b2cd1ca050"}},
    {"0102030405060708090a0b0c0d0e0f10", {16, 256, 4080},
     {"5248c4959014126a6e8a84f11d1a9e1c", "d39d566bc6bce3010768151549f3873f", "ff38265c1642c1abe8d3c2fe5e572bf8"}},
    {"833222772a", {0, 240, 1520},
     {"80ad97bdc973df8a2e879e92a497efda", "faa148e99046181fec6b2085f3b20ed9", "adb89cea9a15fbe617295bd04b8ca05c"}},
};

TEST(CryptoFilter, KeyStreamMatchesRfc6229AtAnyChunking) {
    for (const RC4Vector& v : kRC4Vectors) {
        const std::string key = FromHex(v.key);
        for (UInt64 window : {1u, 7u, 1023u, 1100u}) {
            // RC4 XORs its key stream onto the data, so a source of zero bytes brings out the key
            // stream itself.
            CryptoFilter filter(Source(std::string(4096, '\0'), window), U8(key), static_cast<Int32>(key.size()));
            const std::string stream = ReadInSteps(filter, 333);
            // Stops the test on a short stream, as substr below would throw for an offset past the
            // end.
            ASSERT_EQ(stream.size(), 4096u);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(Hex(stream.substr(v.offsets[i], 16)), v.stream[i])
                    << "key " << v.key << " offset " << v.offsets[i] << " window " << window;
        }
    }
}

// XOR with the same key stream twice cancels out, so the same filter class encrypts and decrypts.
// The second filter owns the first and pulls the data through it.
TEST(CryptoFilter, SecondPassWithSameKeyRestoresData) {
    const std::string key = "secret key", data = Pattern(5000);
    auto once = std::make_unique<CryptoFilter>(Source(data, 999), U8(key), 10);
    CryptoFilter twice(std::move(once), U8(key), 10);
    EXPECT_EQ(ReadAll(twice), data);
}

TEST(CryptoFilter, IteratorContinuesFromTheReadersPosition) {
    const std::string key = FromHex("0102030405"), data = Pattern(3000);
    std::string encrypted;
    {
        CryptoFilter enc(Source(data, 4096), U8(key), 5);
        encrypted = ReadAll(enc);
    }
    CryptoFilter filter(std::make_unique<ExtBufInputFilter>(U8(encrypted), encrypted.size()), U8(key), 5);
    std::string head;
    for (int i = 0; i < 1500; ++i) {  // leaves part of the second window unread
        head += static_cast<char>(*filter.Begin());
        filter.Consume(1);
    }
    // The iterator must take over the RC4 state and the unread rest of the window as well as the
    // source position. Both are then read to the end, the iterator first, which shows that reading
    // it does not move the original filter.
    FilterPtr it = filter.CreateInputIterator();
    EXPECT_EQ(it->Count(), 1500u);
    EXPECT_EQ(head + ReadAll(*it), data);
    EXPECT_EQ(head + ReadAll(filter), data);
}

TEST(CryptoFilter, StreamLengthReachesTheSource) {
    const std::string key = "k", data = Pattern(100);
    CryptoFilter filter(std::make_unique<ExtBufInputFilter>(U8(data), data.size()), U8(key), 1);
    // The source holds 100 bytes and only 10 arrive, so the limit set on the outer filter has
    // taken effect below it.
    filter.SetStreamLength(10);
    EXPECT_EQ(ReadAll(filter).size(), 10u);
}

// ---------------------------------------------------------------- AES against OpenSSL

const std::size_t kLengths[] = {0, 1, 15, 16, 17, 991, 992, 993, 1007, 1008, 1009, 1024, 1504, 2047, 5000};
// Window sizes below, at and above one AES block of 16 bytes, and around 1008 and 1024, the sizes
// in which the filters themselves deliver full buffers.
const UInt64 kWindows[] = {1, 5, 16, 17, 255, 1008, 1023, 1024, 1100};

class AESAgainstOpenSSL : public ::testing::TestWithParam<std::size_t> {
protected:
    // The parameter is the key length in bytes, 16 or 32.
    std::string Key() const { return Pattern(GetParam(), 7); }
};

TEST_P(AESAgainstOpenSSL, DecryptsWhatOpenSSLEncrypts) {
    const std::string key = Key(), iv = Pattern(16, 3);
    for (std::size_t length : kLengths) {
        const std::string data = Pattern(length, static_cast<unsigned>(length));
        // The IV goes in front in the clear, which is where MakeAESDecryptFilter looks for it.
        // OpenSSL adds the padding, so the filter must both decrypt and remove it.
        const std::string stream = iv + EvpCbc(true, key, iv, data, true);
        for (UInt64 window : kWindows) {
            FilterPtr filter = MakeAESDecryptFilter(Source(stream, window), U8(key), static_cast<UInt32>(key.size()));
            // The step lies between 1 and 7, for example 3 for a window of 1024, so reads end
            // inside blocks as well as on their borders.
            EXPECT_EQ(ReadInSteps(*filter, window % 7 + 1), data) << "length " << length << " window " << window;
        }
    }
}

TEST_P(AESAgainstOpenSSL, OpenSSLDecryptsWhatTheFilterEncrypts) {
    const std::string key = Key();
    for (std::size_t length : kLengths) {
        const std::string data = Pattern(length, static_cast<unsigned>(length) + 1);
        for (UInt64 window : kWindows) {
            AESEncryptFilter filter(Source(data, window), U8(key), static_cast<UInt32>(key.size()));
            const std::string stream = ReadInSteps(filter, window % 5 + 1);
            // One IV block plus the data filled up to the next whole block. 15 bytes give 32; 16
            // bytes give 48, because data that ends on a block border still gets a full block of
            // padding.
            ASSERT_EQ(stream.size(), 16 + (length / 16 + 1) * 16) << "length " << length;
            // The filter chooses its own IV, so it is read back from the first 16 bytes of the
            // output before OpenSSL can decrypt the rest.
            EXPECT_EQ(EvpCbc(false, key, stream.substr(0, 16), stream.substr(16), true), data)
                << "length " << length << " window " << window;
        }
    }
}

TEST_P(AESAgainstOpenSSL, RoundTripThroughBothFilters) {
    const std::string key = Key();
    for (UInt64 length : {0u, 1u, 1000u, 3333u}) {
        const std::string data = Pattern(length, 9);
        auto enc = std::make_unique<AESEncryptFilter>(Source(data, 37), U8(key), static_cast<UInt32>(key.size()));
        // The decrypter pulls straight from the encrypter, so its input arrives in whatever
        // windows that one produces, and the encrypter in turn reads pieces of 37 bytes that never
        // line up with blocks.
        FilterPtr dec = MakeAESDecryptFilter(std::move(enc), U8(key), static_cast<UInt32>(key.size()));
        EXPECT_EQ(ReadAll(*dec), data) << "length " << length;
    }
}

TEST_P(AESAgainstOpenSSL, EveryIVIsFresh) {
    const std::string key = Key();
    AESEncryptFilter a(Source("same", 16), U8(key), static_cast<UInt32>(key.size()));
    AESEncryptFilter b(Source("same", 16), U8(key), static_cast<UInt32>(key.size()));
    // Key and data are the same, so only the IV can make the two streams differ.
    EXPECT_NE(ReadAll(a), ReadAll(b));
}

// The generator turns bytes into bits for the test names: 16 becomes AES128 and 32 becomes AES256.
INSTANTIATE_TEST_SUITE_P(KeySizes, AESAgainstOpenSSL, ::testing::Values(16u, 32u),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                             return "AES" + std::to_string(i.param * 8);
                         });

// ---------------------------------------------------------------- framing

struct EncryptLayout {
    // The window sizes of a row must add up to 16 for the IV plus data plus pad. For 993 bytes
    // that is 1008 + 16 = 1024 = 16 + 993 + 15.
    std::size_t data;
    std::vector<UInt64> windows;
    UInt8 pad;
};

TEST(AESEncryptFilter, BufferLayout) {
    const std::string key = Pattern(16);
    const EncryptLayout cases[] = {
        {0, {32}, 16},            // IV and a whole block of padding
        {992, {1024}, 16},        // IV, 992 data bytes, 16 padding bytes in one buffer
        {993, {1008, 16}, 15},    // the last data byte goes alone with 15 padding bytes
        {2000, {1008, 1024}, 16}, // 992 + 1008 bytes; the padding block fills the second buffer
        {2001, {1008, 1008, 16}, 15},
    };
    for (const EncryptLayout& c : cases) {
        const std::string data = Pattern(c.data);
        AESEncryptFilter sizes(Source(data, 4096), U8(key), 16);
        EXPECT_EQ(WindowSizes(sizes), c.windows) << c.data << " bytes";
        AESEncryptFilter filter(Source(data, 4096), U8(key), 16);
        const std::string stream = ReadAll(filter);
        // OpenSSL is told not to remove padding, so the pad bytes stay visible and can be checked
        // for count and value.
        const std::string plain = EvpCbc(false, key, stream.substr(0, 16), stream.substr(16), false);
        EXPECT_EQ(plain, data + std::string(c.pad, static_cast<char>(c.pad))) << c.data << " bytes";
        EXPECT_EQ(filter.Size(), 0u) << "a finished filter stays finished";
    }
}

// Decryption of damaged or unusual streams. Every stream is the IV followed
// by `body`; the rows say what the reader gets and in which windows.
struct DecryptCase {
    const char* what;
    std::string body;
    std::string expected;
    std::vector<UInt64> windows;
};

std::vector<DecryptCase> DecryptCases(const std::string& key, const std::string& iv) {
    // Padding is off, so each plaintext must be a multiple of 16 bytes and its last byte is
    // exactly what the row chose as pad length.
    auto enc = [&](const std::string& plain) { return EvpCbc(true, key, iv, plain, false); };
    const std::string block16(16, '\x10');
    // The last byte asks for 4 bytes to be removed: 1504 - 4 leaves 1500, delivered as 1008 and
    // 492.
    const std::string data1504 = Pattern(1500) + std::string(4, '\x04');
    // The last byte is 17, more than the 16 that padding may have. The 1008 bytes already handed
    // out stay delivered and the remaining 496 are dropped.
    const std::string bad1504 = Pattern(1503) + '\x11';
    // The zero is added as a char; as a string literal it would end at once and add nothing,
    // leaving 47 bytes and no whole block.
    const std::string zero_end = Pattern(47) + '\0';
    const std::string aligned_1024 = Pattern(1024);
    // 1024 decryptable bytes, then a tail of 20 that is not a whole block,
    // ending in 3: the held-back plaintext block is delivered with 17 raw bytes.
    const std::string tail20 = Pattern(19, 5) + '\x03';
    // The first window is 1008 of the 1024 decrypted bytes. The held 16 bytes and the raw tail, 20
    // less the 3 its last byte names, make the second window of 33.
    const std::string cut_stream = enc(aligned_1024) + tail20;
    return {
        {"one block of padding only", enc(block16), "", {}},
        {"1504 bytes: held-back block moves to the front", enc(data1504), Pattern(1500), {1008, 492}},
        {"pad 17: last buffer dropped, first delivered", enc(bad1504), bad1504.substr(0, 1008), {1008}},
        {"pad 0 removes nothing", enc(zero_end), zero_end, {48}},
        {"nothing after the IV", "", "", {}},
        {"5 raw bytes ending in 2 stay as read", std::string("\x90\x91\x92\x93\x02", 5), "\x90\x91\x92", {3}},
        {"5 raw bytes ending in 200: dropped", std::string("\x90\x91\x92\x93\xc8", 5), "", {}},
        {"33 raw bytes ending in 16 stay as read", Pattern(32) + '\x10', Pattern(32).substr(0, 17), {17}},
        {"cut tail after a full buffer", cut_stream, aligned_1024.substr(0, 1008) + aligned_1024.substr(1008) + tail20.substr(0, 17),
         {1008, 33}},
    };
}

TEST(AESDecryptFilter, DamagedAndEdgeStreams) {
    for (std::size_t key_size : {16u, 32u}) {
        const std::string key = Pattern(key_size, 11), iv = Pattern(16, 12);
        for (const DecryptCase& c : DecryptCases(key, iv)) {
            for (UInt64 window : {1u, 16u, 1100u}) {
                FilterPtr f = MakeAESDecryptFilter(Source(iv + c.body, window), U8(key), static_cast<UInt32>(key_size));
                EXPECT_EQ(Hex(ReadAll(*f)), Hex(c.expected)) << c.what << ", window " << window;
                // Reading f has used it up, so the window sizes need a second filter over the same
                // bytes.
                FilterPtr g = MakeAESDecryptFilter(Source(iv + c.body, window), U8(key), static_cast<UInt32>(key_size));
                EXPECT_EQ(WindowSizes(*g), c.windows) << c.what << ", window " << window;
                EXPECT_EQ(g->Size(), 0u) << c.what;
            }
        }
    }
}

TEST(AESDecryptFilter, SourceShorterThanTheIVGivesNothing) {
    const std::string key = Pattern(16);
    for (std::size_t n : {0u, 1u, 10u, 15u, 16u}) {
        // The source gives 3 bytes at a time, so a longer IV has to be gathered from several
        // windows. With 16 bytes the IV is complete but nothing follows it, which also gives no
        // data.
        FilterPtr f = MakeAESDecryptFilter(Source(Pattern(n), 3), U8(key), 16);
        EXPECT_EQ(ReadAll(*f), "") << n << " bytes";
    }
}

TEST(AESDecryptFilter, IteratorCarriesChainAndHeldBlock) {
    const std::string key = Pattern(32), iv = Pattern(16, 2), data = Pattern(3500);
    const std::string stream = iv + EvpCbc(true, key, iv, data, true);
    // The positions cover an untouched filter, both sides of the first window border at 1008, the
    // middle of a window and the end of the data.
    for (std::size_t read_first : {0u, 1u, 1007u, 1008u, 1500u, 3500u}) {
        auto source = std::make_unique<ExtBufInputFilter>(U8(stream), stream.size());
        FilterPtr f = MakeAESDecryptFilter(std::move(source), U8(key), 32);
        const std::string head = ReadAll(*f, read_first);
        // CBC needs the previous ciphertext block to decrypt the next one, and the last plaintext
        // block is held back because it may be padding. The iterator has to carry both, or the
        // bytes after its starting point would come out wrong or be missing.
        FilterPtr it = f->CreateInputIterator();
        EXPECT_EQ(it->Count(), read_first);
        EXPECT_EQ(head + ReadAll(*it), data) << "after " << read_first;
        EXPECT_EQ(head + ReadAll(*f), data) << "after " << read_first;
    }
}

// ---------------------------------------------------------------- interface

TEST(CryptFilters, NamesAndFrameworkDefaults) {
    const std::string key = Pattern(16);
    const UInt8 iv[16] = {};
    CryptoFilter rc4(Source("", 1), U8(key), 16);
    AESEncryptFilter enc(Source("", 1), U8(key), 16);
    AESDecryptFilter dec(Source("", 1), U8(key), 16, iv);
    Filter* filters[] = {&rc4, &enc, &dec};
    const char* names[] = {"CryptoFilter", "AESEncryptFilter", "AESDecryptFilter"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(filters[i]->GetName(), names[i]);
        EXPECT_STREQ(filters[i]->GetDecodeName(), names[i]);
        EXPECT_TRUE(filters[i]->IsInputFilter());
        EXPECT_FALSE(filters[i]->CanSwitchReadMode());
        EXPECT_EQ(CatchReport([&] { filters[i]->SetReadMode(true); }).message, "Not supported call");
    }
    // The encrypting filter is the one of the three asked for an iterator here, and it must refuse
    // with a message that names it.
    const auto refused = CatchReport([&] { enc.CreateInputIterator(); });
    EXPECT_EQ(refused.message, "CreateInputIterator() is not supported by this filter (\"AESEncryptFilter\")");
}

TEST(CryptFilters, AESKeyLengthIsChecked) {
    const std::string key = Pattern(32);
    const UInt8 iv[16] = {};
    // 24 bytes would be a valid AES key, but these filters take only 16 or 32. 33 is more than the
    // key string holds, so the length must be refused before the key is read.
    for (UInt32 bad : {0u, 5u, 15u, 24u, 33u}) {
        EXPECT_TRUE(CatchReport([&] { AESEncryptFilter f(Source("", 1), U8(key), bad); }).thrown) << bad;
        EXPECT_TRUE(CatchReport([&] { AESDecryptFilter f(Source("", 1), U8(key), bad, iv); }).thrown) << bad;
    }
    // RC4 takes keys of many lengths, but an empty one has no bytes to mix into the permutation
    // and must be refused.
    EXPECT_TRUE(CatchReport([&] { CryptoFilter f(Source("", 1), U8(key), 0); }).thrown);
}

// The filters are built in storage the test owns, so the bytes they leave
// behind can be inspected after destruction.
template <class F, class... Args>
bool KeyLeftInStorage(const std::string& key, Args&&... args) {
    // The storage stays in scope after the destructor has run, and alignas gives it the alignment
    // that placing an F there requires.
    alignas(F) unsigned char storage[sizeof(F)];
    F* f = new (storage) F(std::forward<Args>(args)...);
    const std::string before(reinterpret_cast<char*>(storage), sizeof storage);
    // Without this, a filter that kept its key elsewhere, behind a pointer for instance, would
    // pass the check below without having wiped anything.
    EXPECT_NE(before.find(key), std::string::npos) << "the probe would not see the key";
    // Called by hand because the object was made by placement new; the storage itself is an
    // ordinary local array and must not be deleted. An optimizer may drop writes to an object that
    // is about to end, so the bytes are examined and not the destructor's code.
    f->~F();
    const std::string after(reinterpret_cast<char*>(storage), sizeof storage);
    return after.find(key) != std::string::npos;
}

TEST(CryptFilters, KeysAreWipedOnDestruction) {
    const std::string key = Pattern(32, 99);
    const UInt8 iv[16] = {};
    EXPECT_FALSE(KeyLeftInStorage<AESEncryptFilter>(key, Source("", 1), U8(key), 32u));
    EXPECT_FALSE(KeyLeftInStorage<AESDecryptFilter>(key, Source("", 1), U8(key), 32u, iv));
    // RC4 keeps no key, only the permutation it makes from it; look for that.
    RC4State state;
    // Nothing is read from the filter below, so its permutation is still the one the key setup
    // made. Each byte of key stream swaps entries, and after a read this search would no longer
    // match.
    RC4SetKey(state, U8(key), 32);
    const std::string permutation(reinterpret_cast<const char*>(state.S), sizeof state.S);
    alignas(CryptoFilter) unsigned char storage[sizeof(CryptoFilter)];
    auto* rc4 = new (storage) CryptoFilter(Source("", 1), U8(key), 32);
    ASSERT_NE(std::string(reinterpret_cast<char*>(storage), sizeof storage).find(permutation), std::string::npos);
    rc4->~CryptoFilter();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(storage), sizeof storage).find(permutation), std::string::npos);
}

TEST(CryptFilters, ADestroyedDecrypterLeavesNoKeyInTheThreadCipherCache) {
    const std::string key = Pattern(16, 7), iv = Pattern(16, 8);
    const std::string cipher = EvpCbc(true, key, iv, Pattern(100, 3), true);
    // The test expands the key itself, to have a schedule with which to ask the cache.
    AESDecryptContext schedule;
    AESDecryptKey128(U8(key), schedule);
    {
        // The stream here is ciphertext alone; the IV goes to the constructor and is not expected
        // in front of the data.
        AESDecryptFilter filter(Source(cipher, 7), U8(key), 16u, U8(iv));
        EXPECT_EQ(ReadAll(filter), Pattern(100, 3));
        // While the filter lives its key must be found in the cache. This gives the check after
        // the block its meaning: the entry was there and went with the filter.
        EXPECT_TRUE(AESKeyIsCached(schedule));
    }
    EXPECT_FALSE(AESKeyIsCached(schedule));
}

}  // namespace
}  // namespace kzr::Filters
