/*
 * Makes a short-lived TLS identity in memory: a key, a certificate signed with that same key, and
 * the certificate's PEM text. The order of the steps matters, since the signature covers the
 * fields and extensions set before it and the PEM text is taken from the signed certificate. A
 * failing OpenSSL step ends the work with an error that names the step, and the smart pointers
 * free what was already made.
 */
#include "tools/service/certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace velgrane::service {
namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct BignumDeleter {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
struct ExtensionDeleter {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};

std::unexpected<Error> openssl_failure(const char* step)
{
    char text[256] = {};
    // Takes the oldest entry from this thread's OpenSSL error queue.
    ERR_error_string_n(ERR_get_error(), text, sizeof text);
    return unexpected_error(400, std::string("The TLS certificate could not be made (") + step + "): " + text);
}

bool add_extension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is passed as both issuer and subject because it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    // X509_add_ext stores a copy, so the extension made here is still freed on return; -1 appends
    // it after the others.
    return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

} // namespace

Expected<SelfSignedCertificate> make_self_signed_certificate()
{
    SelfSignedCertificate result;
    result.key.reset(EVP_EC_gen("P-256"));
    if (!result.key) {
        return openssl_failure("key");
    }
    result.certificate.reset(X509_new());
    X509* cert = result.certificate.get();
    if (!cert) {
        return openssl_failure("certificate");
    }
    const std::unique_ptr<BIGNUM, BignumDeleter> serial(BN_new());
    // At most 63 random bits keep the serial number non-negative and within eight bytes.
    if (!serial || BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1
        || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert))) {
        return openssl_failure("serial number");
    }
    X509_NAME* name = X509_get_subject_name(cert);
    // Version value 2 means X.509 v3, which extensions require. The validity starts a minute in
    // the past to tolerate a client clock that runs slightly behind. The name belongs to the
    // certificate and is edited in place, so the CN must be added before the name is copied as
    // issuer.
    if (X509_set_version(cert, 2) != 1 || !X509_gmtime_adj(X509_getm_notBefore(cert), -60)
        || !X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 60 * 60) || X509_set_pubkey(cert, result.key.get()) != 1
        || X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0)
            != 1
        || X509_set_issuer_name(cert, name) != 1) {
        return openssl_failure("fields");
    }
    if (!add_extension(cert, NID_subject_alt_name, "IP:127.0.0.1")
        || !add_extension(cert, NID_basic_constraints, "critical,CA:TRUE")) {
        return openssl_failure("extensions");
    }
    // X509_sign returns the signature's size, so success is any positive value, not just 1.
    if (X509_sign(cert, result.key.get(), EVP_sha256()) <= 0) {
        return openssl_failure("signature");
    }
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        return openssl_failure("PEM text");
    }
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied out before the BIO is
    // freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    result.pem.assign(data, static_cast<std::size_t>(length));
    return result;
}

} // namespace velgrane::service
