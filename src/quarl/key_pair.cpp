#include "quarl/key_pair.h"
#include "quarl/openssl_ptr.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace quarl {
namespace {

/// Stands in for OpenSSL's prompt: an encrypted key is never asked a pass
/// phrase for on the terminal (that would stop every request and every job
/// poll); it is noted and refused.
int refusePassphrase(char*, int, int, void* asked) {
    *static_cast<bool*>(asked) = true;
    return -1;
}

}  // namespace

Status checkCaCertificates(const std::string& pem, const std::string& path) {
    auto bio = ossl::memoryBio(pem);
    bool encrypted = false;
    // The _AUX reader also takes "TRUSTED CERTIFICATE" blocks, as the TLS library does for a CA file.
    X509* first = PEM_read_bio_X509_AUX(bio.get(), nullptr, refusePassphrase, &encrypted);
    const unsigned long err = first ? 0 : ERR_peek_last_error();
    X509_free(first);
    ERR_clear_error();
    if (first) return {};
    // OpenSSL's reason when a certificate block was there but broken; "no
    // start line" only says that there was none.
    const char* reason = ERR_GET_REASON(err) == PEM_R_NO_START_LINE ? nullptr : ERR_reason_error_string(err);
    return fail("tls: failed to find any certificate in CA file " + path + ": " +
                (reason ? std::string(reason) : std::string("the file holds no PEM certificate")));
}

ClientIdentity::~ClientIdentity() {
    for (X509* c : certificates_) X509_free(c);
    EVP_PKEY_free(key_);
}

Result<std::shared_ptr<const ClientIdentity>> ClientIdentity::parse(const std::string& pem, const std::string& path) {
    std::shared_ptr<ClientIdentity> id(new ClientIdentity());
    auto certBio = ossl::memoryBio(pem);
    bool encrypted = false;
    while (X509* c = PEM_read_bio_X509(certBio.get(), nullptr, refusePassphrase, &encrypted))
        id->certificates_.push_back(c);
    auto keyBio = ossl::memoryBio(pem);
    id->key_ = PEM_read_bio_PrivateKey(keyBio.get(), nullptr, refusePassphrase, &encrypted);
    ERR_clear_error();
    if (id->certificates_.empty()) return fail("tls: failed to find any certificate in client file " + path);
    if (!id->key_ && encrypted)
        return fail("tls: failed to find a private key in client file " + path +
                    ": the key is encrypted, and no pass phrase is asked for");
    if (!id->key_) return fail("tls: failed to find a private key in client file " + path);
    if (X509_check_private_key(id->certificates_.front(), id->key_) != 1) {
        ERR_clear_error();
        return fail("tls: private key does not match public key in client file " + path);
    }
    return std::shared_ptr<const ClientIdentity>(std::move(id));
}

bool ClientIdentity::presentIn(SSL_CTX* ctx) const {
    if (SSL_CTX_use_certificate(ctx, certificates_.front()) != 1) return false;
    for (std::size_t i = 1; i < certificates_.size(); ++i)
        if (SSL_CTX_add1_chain_cert(ctx, certificates_[i]) != 1) return false;
    return SSL_CTX_use_PrivateKey(ctx, key_) == 1;
}

}  // namespace quarl
