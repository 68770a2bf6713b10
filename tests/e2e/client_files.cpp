/*
 * Makes a client certificate and key in memory: it reads the CA certificate and key from the PKI
 * directory, generates a fresh P-256 key, signs a certificate for it and returns both as PEM text.
 * The helpers keep the OpenSSL memory BIOs to themselves, so that the main function deals in owned
 * objects and strings. Nothing is written to disk; the caller decides where the text goes.
 */
#include "e2e/client_files.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "e2e/harness.h"

namespace e2e {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct X509Free {
    void operator()(X509* c) const { X509_free(c); }
};

// The BIO reads `text` in place, so the string must live until `read` is done. The caller owns the
// result.
template <class T, class Read>
T* readPem(const std::string& path, Read read) {
    const std::string text = readFile(path);
    BIO* bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    T* v = read(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return v;
}

std::string pemOf(const std::function<int(BIO*)>& write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    std::string out(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return out;
}

}  // namespace

std::string clientFile(long startDays, long endDays, bool encryptKey) {
    const std::string pki = pkiDir();
    std::unique_ptr<X509, X509Free> ca(readPem<X509>(pki + "/ca.crt", PEM_read_bio_X509));
    std::unique_ptr<EVP_PKEY, PkeyFree> caKey(readPem<EVP_PKEY>(pki + "/ca.key", PEM_read_bio_PrivateKey));
    std::unique_ptr<EVP_PKEY, PkeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, X509Free> cert(X509_new());
    // X.509 counts versions from zero: 2 means v3.
    X509_set_version(cert.get(), 2);
    static long serial = 0;
    // Keeps serials apart between test processes and within one: process 4321 gives 4321001, then
    // 4321002.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), static_cast<long>(::getpid()) * 1000 + ++serial);
    // Offsets are seconds from now and may be negative: -30 days is -2592000.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), startDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), endDays * 86400);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("doctor-client"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    X509_set_pubkey(cert.get(), key.get());
    // The signature covers every field set above, so signing comes last.
    X509_sign(cert.get(), caKey.get(), EVP_sha256());
    const std::string certPem = pemOf([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
    const std::string keyPem = pemOf([&](BIO* b) {
        return encryptKey ? PEM_write_bio_PKCS8PrivateKey(b, key.get(), EVP_aes_256_cbc(), "secret", 6, nullptr, nullptr)
                          : PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return certPem + keyPem;
}

}  // namespace e2e
