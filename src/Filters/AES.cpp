/*
 * Encrypts and decrypts with AES through OpenSSL, one block at a time in ECB or whole runs of
 * blocks in CBC, without padding. A caller's context holds just the key bytes and an info word;
 * the keyed OpenSSL contexts live in a cache that Prepare fills and reuses. Setting a key
 * therefore touches no cipher, and the first block or CBC call does the keying. The cipher calls
 * return 0 on success and 1 on failure. When a key is no longer needed, AESForgetKey must run
 * while the context still holds it, because the cache is searched by key.
 */
#include "Filters/AES.h"

#include <cstring>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "Filters/OpenSSLProviders.h"

namespace kzr::Filters {

namespace {

// Rounds from a context's info word: 10, 12 or 14, else 0.
int Rounds(UInt32 info) {
    // Each accepted value is 16 times its round count, for example 160 for 10 rounds.
    switch (info) {
        case 160: return 10;
        case 192: return 12;
        case 224: return 14;
        default: return 0;
    }
}

// Gives 16, 24 or 32 bytes for 10, 12 or 14 rounds. Callers must rule out 0 rounds first, as that
// would give a negative size.
int KeyBytes(int rounds) { return 4 * (rounds - 6); }

// The values serve as the first index of the cipher table and of the slots.
enum Mode { kEcb = 0, kCbc = 1 };

// Fetched once for the process; the pointers stay valid until exit.
const EVP_CIPHER* Cipher(int rounds, Mode mode) {
    // Has to come before the table is built: the fetches run once, and one that fails leaves a
    // null pointer for the rest of the process.
    EnsureOpenSSLProviders();
    struct Table {
        const EVP_CIPHER* c[2][3];
        Table() {
            static const char* const kNames[2][3] = {{"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"},
                                                     {"AES-128-CBC", "AES-192-CBC", "AES-256-CBC"}};
            for (int m = 0; m < 2; ++m)
                for (int k = 0; k < 3; ++k) c[m][k] = EVP_CIPHER_fetch(nullptr, kNames[m][k], nullptr);
        }
    };
    static const Table table;
    // Rounds 10, 12 and 14 select columns 0, 1 and 2.
    return table.c[mode][(rounds - 10) / 2];
}

// One cipher context per thread, mode and direction, re-keyed only when the
// key changes: a CBC stream processed in many calls keys OpenSSL once.
struct Slot {
    EVP_CIPHER_CTX* ctx = nullptr;
    // 0 means that no key is loaded, even if ctx is already allocated.
    int rounds = 0;
    UInt8 key[32] = {};
    // Runs when the thread ends. Freeing a null context is allowed, and OPENSSL_cleanse is used
    // because the compiler may drop a plain memset of memory about to go away.
    ~Slot() {
        EVP_CIPHER_CTX_free(ctx);
        OPENSSL_cleanse(key, sizeof key);
    }
    // Drops the key and the schedule OpenSSL derived from it.
    void Wipe() {
        EVP_CIPHER_CTX_free(ctx);
        // Null keeps the destructor from freeing the context twice and makes the next Prepare
        // allocate a new one.
        ctx = nullptr;
        rounds = 0;
        OPENSSL_cleanse(key, sizeof key);
    }
};

struct SlotCache {
    Slot slots[2][2];  // [mode][encrypt]
};

// Being per thread, the slots need no lock, but a key can be wiped only by the thread that used
// it.
thread_local SlotCache t_slots;

// A context ready for `mode` with the key and (CBC) the IV, or null.
EVP_CIPHER_CTX* Prepare(const UInt8* key, int rounds, Mode mode, bool encrypt, const UInt8* iv) {
    const EVP_CIPHER* cipher = Cipher(rounds, mode);
    if (!cipher) return nullptr;
    Slot& slot = t_slots.slots[mode][encrypt ? 1 : 0];
    if (!slot.ctx) {
        slot.ctx = EVP_CIPHER_CTX_new();
        if (!slot.ctx) return nullptr;
    }
    const int key_bytes = KeyBytes(rounds);
    // The rounds are compared first, so a 16-byte key is not mistaken for the start of a 32-byte
    // one.
    const bool same_key = slot.rounds == rounds && std::memcmp(slot.key, key, key_bytes) == 0;
    int ok;
    // With the key unchanged, CBC only restarts from the new IV and keeps the key schedule. ECB
    // carries nothing from block to block and needs no call.
    if (same_key)
        ok = mode == kCbc ? EVP_CipherInit_ex2(slot.ctx, nullptr, nullptr, iv, encrypt ? 1 : 0, nullptr) : 1;
    else
        ok = EVP_CipherInit_ex2(slot.ctx, cipher, key, mode == kCbc ? iv : nullptr, encrypt ? 1 : 0, nullptr);
    // Padding is on by default in OpenSSL and would make the output length differ from the input
    // length.
    if (ok != 1 || EVP_CIPHER_CTX_set_padding(slot.ctx, 0) != 1) {
        slot.rounds = 0;
        return nullptr;
    }
    // The key is recorded only after the setup succeeded, so a failed one cannot pass for a cached
    // key.
    if (!same_key) {
        slot.rounds = rounds;
        std::memcpy(slot.key, key, key_bytes);
    }
    return slot.ctx;
}

// Makes the next Prepare key the context again after a failed update, whose state cannot be relied
// on.
void Forget(Mode mode, bool encrypt) { t_slots.slots[mode][encrypt ? 1 : 0].rounds = 0; }

int Block(const UInt8* input, UInt8* output, const UInt8* key, UInt32 info, bool encrypt) {
    const int rounds = Rounds(info);
    if (rounds == 0) return 1;
    EVP_CIPHER_CTX* ctx = Prepare(key, rounds, kEcb, encrypt, nullptr);
    if (!ctx) return 1;
    int written = 0;
    if (EVP_CipherUpdate(ctx, output, &written, input, 16) != 1 || written != 16) {
        Forget(kEcb, encrypt);
        return 1;
    }
    return 0;
}

int Cbc(const UInt8* input, UInt8* output, Int32 length, UInt8 iv[16], const UInt8* key, UInt32 info, bool encrypt) {
    const int rounds = Rounds(info);
    // The sign needs its own test, since -16 % 16 is also 0.
    if (rounds == 0 || length < 0 || length % 16 != 0) return 1;
    // Returns before the last block is located, which for no data would lie ahead of the buffer.
    // The IV stays as it is.
    if (length == 0) return 0;
    EVP_CIPHER_CTX* ctx = Prepare(key, rounds, kCbc, encrypt, iv);
    if (!ctx) return 1;
    // Decrypting in place overwrites the block that chains to the next call.
    UInt8 last_cipher[16];
    if (!encrypt) std::memcpy(last_cipher, input + length - 16, 16);
    int written = 0;
    if (EVP_CipherUpdate(ctx, output, &written, input, length) != 1 || written != length) {
        Forget(kCbc, encrypt);
        return 1;
    }
    // The last ciphertext block becomes the next IV, so 32 bytes followed by 16 give the same
    // result as 48 at once. After a failure the IV is unchanged.
    std::memcpy(iv, encrypt ? output + length - 16 : last_cipher, 16);
    return 0;
}

// Wipes (or, with wipe false, only counts) the slots holding the key.
int ForgetKey(const UInt8* key, UInt32 info, bool wipe) {
    const int rounds = Rounds(info);
    int found = 0;
    if (rounds == 0) return found;
    // Both modes and directions are searched, so an encryption context also finds the slots used
    // to decrypt with the same key.
    for (auto& by_mode : t_slots.slots)
        for (Slot& slot : by_mode)
            if (slot.rounds == rounds && CRYPTO_memcmp(slot.key, key, KeyBytes(rounds)) == 0) {
                ++found;
                if (wipe) slot.Wipe();
            }
    return found;
}

template <class Context>
void SetKey(const UInt8* key, int key_bytes, UInt32 info, Context& context) {
    // Clears the bytes a 16-byte key leaves unfilled. The key passed in must not be context.key
    // itself, which would be zeroed before the copy.
    std::memset(context.key, 0, sizeof context.key);
    std::memcpy(context.key, key, key_bytes);
    context.info = info;
}

}  // namespace

// There is nothing to prepare here, as the providers are loaded on the first use of a cipher.
int AESInit() { return 0; }

void AESEncryptKey128(const UInt8 key[16], AESEncryptContext& context) { SetKey(key, 16, 160, context); }
void AESEncryptKey256(const UInt8 key[32], AESEncryptContext& context) { SetKey(key, 32, 224, context); }
void AESDecryptKey128(const UInt8 key[16], AESDecryptContext& context) { SetKey(key, 16, 160, context); }
void AESDecryptKey256(const UInt8 key[32], AESDecryptContext& context) { SetKey(key, 32, 224, context); }

int AESEncryptBlock(const UInt8 input[16], UInt8 output[16], const AESEncryptContext& context) {
    return Block(input, output, context.key, context.info, true);
}

int AESDecryptBlock(const UInt8 input[16], UInt8 output[16], const AESDecryptContext& context) {
    return Block(input, output, context.key, context.info, false);
}

int AESCbcEncrypt(const UInt8* input, UInt8* output, Int32 length, UInt8 iv[16], const AESEncryptContext& context) {
    return Cbc(input, output, length, iv, context.key, context.info, true);
}

int AESCbcDecrypt(const UInt8* input, UInt8* output, Int32 length, UInt8 iv[16], const AESDecryptContext& context) {
    return Cbc(input, output, length, iv, context.key, context.info, false);
}

void AESForgetKey(const AESEncryptContext& context) { ForgetKey(context.key, context.info, true); }
void AESForgetKey(const AESDecryptContext& context) { ForgetKey(context.key, context.info, true); }
// Looks only at the calling thread's slots and changes nothing.
bool AESKeyIsCached(const AESEncryptContext& context) { return ForgetKey(context.key, context.info, false) > 0; }
bool AESKeyIsCached(const AESDecryptContext& context) { return ForgetKey(context.key, context.info, false) > 0; }

}  // namespace kzr::Filters
