// The program's calls into OpenSSL, each forwarded to the library opened on
// the first of them (see LazyForward.h): a document that needs no cipher,
// digest or signature never opens libcrypto. The other programs and the
// tests link OpenSSL as usual. The two secret-handling calls at the end are
// done here without the library.
#include <atomic>
#include <cstdarg>
#include <type_traits>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/opensslv.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/safestack.h>
#include <openssl/x509.h>

#include "Apps/LazyForward.h"

#define KZR_CRYPTO_STRING2(x) #x
#define KZR_CRYPTO_STRING(x) KZR_CRYPTO_STRING2(x)
// The library the program was built against.
KZR_LAZY_LIBRARY("libcrypto.so." KZR_CRYPTO_STRING(OPENSSL_SHLIB_VERSION))

KZR_FORWARD1(ASN1_STRING_free)
KZR_FORWARD0(ASN1_STRING_new)
KZR_FORWARD3(ASN1_STRING_set)
KZR_FORWARD1(BIO_free)
KZR_FORWARD2(BIO_new_file)
KZR_FORWARD3(CRYPTO_free)
KZR_FORWARD3(CRYPTO_malloc)
KZR_FORWARD0(ERR_clear_error)
KZR_FORWARD0(ERR_new)
KZR_FORWARD3(ERR_set_debug)
KZR_FORWARD1(ESS_SIGNING_CERT_V2_free)
KZR_FORWARD1(ESS_SIGNING_CERT_free)
KZR_FORWARD1(EVP_CIPHER_CTX_free)
KZR_FORWARD0(EVP_CIPHER_CTX_new)
KZR_FORWARD2(EVP_CIPHER_CTX_set_padding)
KZR_FORWARD3(EVP_CIPHER_fetch)
KZR_FORWARD6(EVP_CipherInit_ex2)
KZR_FORWARD5(EVP_CipherUpdate)
KZR_FORWARD6(EVP_Digest)
KZR_FORWARD3(EVP_DigestFinal_ex)
KZR_FORWARD3(EVP_DigestInit_ex)
KZR_FORWARD3(EVP_DigestUpdate)
KZR_FORWARD1(EVP_MD_CTX_free)
KZR_FORWARD0(EVP_MD_CTX_new)
KZR_FORWARD1(EVP_MD_get_type)
KZR_FORWARD1(EVP_PKEY_free)
KZR_FORWARD1(EVP_get_digestbyname)
KZR_FORWARD0(EVP_sha256)
KZR_FORWARD0(EVP_sha384)
KZR_FORWARD0(EVP_sha512)
KZR_FORWARD1(OBJ_nid2obj)
KZR_FORWARD0(OPENSSL_sk_new_null)
KZR_FORWARD1(OPENSSL_sk_num)
KZR_FORWARD2(OPENSSL_sk_pop_free)
KZR_FORWARD2(OPENSSL_sk_push)
KZR_FORWARD2(OPENSSL_sk_value)
KZR_FORWARD3(OSSL_ESS_signing_cert_new_init)
KZR_FORWARD4(OSSL_ESS_signing_cert_v2_new_init)
KZR_FORWARD2(OSSL_PROVIDER_load)
KZR_FORWARD1(OSSL_PROVIDER_unload)
KZR_FORWARD4(PEM_read_bio_PrivateKey)
KZR_FORWARD4(PEM_read_bio_X509)
KZR_FORWARD1(PKCS12_free)
KZR_FORWARD5(PKCS12_parse)
KZR_FORWARD1(PKCS7_SIGNER_INFO_sign)
KZR_FORWARD3(PKCS7_add1_attrib_digest)
KZR_FORWARD2(PKCS7_add_attrib_content_type)
KZR_FORWARD2(PKCS7_add_certificate)
KZR_FORWARD4(PKCS7_add_signature)
KZR_FORWARD4(PKCS7_add_signed_attribute)
KZR_FORWARD2(PKCS7_content_new)
KZR_FORWARD4(PKCS7_ctrl)
KZR_FORWARD1(PKCS7_free)
KZR_FORWARD0(PKCS7_new)
KZR_FORWARD2(PKCS7_set_type)
KZR_FORWARD2(RAND_bytes)
KZR_FORWARD2(X509_check_private_key)
KZR_FORWARD1(X509_free)
KZR_FORWARD2(d2i_PKCS12_bio)
KZR_FORWARD2(i2d_ESS_SIGNING_CERT)
KZR_FORWARD2(i2d_ESS_SIGNING_CERT_V2)
KZR_FORWARD2(i2d_PKCS7)

// The one variadic call: the error text's arguments go on as a list.
extern "C" void __wrap_ERR_set_error(int lib, int reason, const char* fmt, ...) {
    static std::atomic<void*> slot;
    va_list args;
    va_start(args, fmt);
    reinterpret_cast<decltype(&ERR_vset_error)>(Symbol(slot, "ERR_vset_error"))(lib, reason, fmt, args);
    va_end(args);
}
static_assert(std::is_same_v<decltype(&__wrap_ERR_set_error), decltype(&ERR_set_error)>, "ERR_set_error changed type");

// Wiping and comparing secrets need nothing of the library and are done here,
// so that a document encrypted with the toolkit's own RC4 never opens it (and
// a destructor's wipe never has to). Same results as OpenSSL's: the bytes are
// zero; 0 when the bytes are equal, in a time that depends only on the length.
extern "C" void __wrap_OPENSSL_cleanse(void* ptr, size_t len) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(ptr);
    for (size_t i = 0; i < len; ++i) p[i] = 0;
}
static_assert(std::is_same_v<decltype(&__wrap_OPENSSL_cleanse), decltype(&OPENSSL_cleanse)>, "OPENSSL_cleanse changed type");

extern "C" int __wrap_CRYPTO_memcmp(const void* in_a, const void* in_b, size_t len) {
    const volatile unsigned char* a = static_cast<const volatile unsigned char*>(in_a);
    const volatile unsigned char* b = static_cast<const volatile unsigned char*>(in_b);
    unsigned char differ = 0;
    for (size_t i = 0; i < len; ++i) differ |= a[i] ^ b[i];
    return differ;
}
static_assert(std::is_same_v<decltype(&__wrap_CRYPTO_memcmp), decltype(&CRYPTO_memcmp)>, "CRYPTO_memcmp changed type");
