#pragma once
// Declarations of the OpenSSL types that our signature and digest interfaces
// pass around, so that their users need not include OpenSSL's headers. Each
// line repeats OpenSSL's own typedef, which C++ allows more than once.
struct evp_md_st;
struct evp_md_ctx_st;
struct evp_pkey_st;
struct x509_st;
struct stack_st_X509;
struct pkcs7_signer_info_st;
struct ESS_signing_cert;
struct ESS_signing_cert_v2_st;

typedef struct evp_md_st EVP_MD;
typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;
typedef struct pkcs7_signer_info_st PKCS7_SIGNER_INFO;
typedef struct ESS_signing_cert ESS_SIGNING_CERT;
typedef struct ESS_signing_cert_v2_st ESS_SIGNING_CERT_V2;
