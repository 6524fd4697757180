#pragma once

#include "gpu/core/error.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace velgrane::service {

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A fresh P-256 key and a certificate signed by itself for 127.0.0.1, valid for a day. No
// client trusts it, which is what the TLS mode is for.
struct SelfSignedCertificate {
    std::unique_ptr<X509, X509Deleter> certificate;
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key;
    std::string pem;
};

Expected<SelfSignedCertificate> make_self_signed_certificate();

} // namespace velgrane::service
