/*
 * Uses OpenSSL to describe PEM text held in memory and to test who issued a certificate. Both
 * inspections and the chain check start from readCertificates, which returns owned certificates in
 * file order; factsOf then copies names and dates into plain values that outlive them.
 * chainProblem splits the client text into a leaf and its helpers and passes them to
 * verifyAgainst. The functions that parse or verify clear OpenSSL's error queue before returning,
 * so a stale entry is not mistaken for a later failure.
 */
#include "quarl/certificate_facts.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace quarl {
namespace {

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct X509Free {
    void operator()(X509* c) const { X509_free(c); }
};
struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};
struct StoreCtxFree {
    void operator()(X509_STORE_CTX* c) const { X509_STORE_CTX_free(c); }
};
struct StackFree {
    // Frees the stack and drops one reference per element, so whoever pushes a certificate must
    // give the stack a reference of its own.
    void operator()(STACK_OF(X509) * s) const { sk_X509_pop_free(s, X509_free); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

using Bio = std::unique_ptr<BIO, BioFree>;
using Cert = std::unique_ptr<X509, X509Free>;

// The BIO reads straight from the string's memory without copying it, so `pem` must outlive the
// returned object.
Bio memoryBio(const std::string& pem) { return Bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()))); }

// Stands in for a pass-phrase prompt: notes that one was wanted and gives none.
int refusePassphrase(char*, int, int, void* asked) {
    if (asked) *static_cast<bool*>(asked) = true;
    return -1;
}

std::int64_t epochSeconds(const ASN1_TIME* t) {
    std::tm tm{};
    // An absent or unreadable time becomes 0, which callers cannot tell from 1970-01-01T00:00:00Z.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
    return static_cast<std::int64_t>(timegm(&tm));
}

// Reads until the PEM reader returns null. That happens at the end of the text but also at a
// damaged certificate, so those after it are not returned. Even a normal end leaves an error
// queued, which is cleared here.
std::vector<Cert> readCertificates(const std::string& pem) {
    std::vector<Cert> certs;
    Bio bio = memoryBio(pem);
    while (X509* c = PEM_read_bio_X509_AUX(bio.get(), nullptr, refusePassphrase, nullptr)) certs.emplace_back(c);
    ERR_clear_error();
    return certs;
}

}  // namespace

std::string oneLineName(const X509_NAME* name) {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253) < 0) return "";
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    // `data` points into the BIO's own memory, so the text is copied before the BIO is freed on
    // return.
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : "";
}

CertificateFacts factsOf(const X509* cert) {
    return CertificateFacts{oneLineName(X509_get_subject_name(cert)), oneLineName(X509_get_issuer_name(cert)),
                            epochSeconds(X509_get0_notBefore(cert)), epochSeconds(X509_get0_notAfter(cert))};
}

ClientFileFacts inspectClientFile(const std::string& pem) {
    ClientFileFacts facts;
    auto certs = readCertificates(pem);
    if (!certs.empty()) facts.certificate = factsOf(certs.front().get());
    for (const auto& c : certs) facts.issuers.push_back(oneLineName(X509_get_issuer_name(c.get())));
    bool encrypted = false;
    // A fresh BIO starts at the top again, so the key is found whether it stands before or after
    // the certificates.
    Bio keyBio = memoryBio(pem);
    std::unique_ptr<EVP_PKEY, KeyFree> key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, refusePassphrase, &encrypted));
    // The reason has to be taken before the queue is cleared, as it later separates a missing key
    // from an unreadable one.
    const unsigned long err = key ? 0 : ERR_peek_last_error();
    ERR_clear_error();
    if (!key) {
        const bool noKeyBlock = pem.find("PRIVATE KEY-----") == std::string::npos;
        // The callback's flag is tested first: an encrypted key also fails to load, and would
        // otherwise be reported as Unreadable.
        facts.key = encrypted ? KeyState::Encrypted
                    : noKeyBlock || ERR_GET_REASON(err) == PEM_R_NO_START_LINE ? KeyState::Missing
                                                                               : KeyState::Unreadable;
        return facts;
    }
    if (certs.empty()) {
        facts.key = KeyState::Matches;  // nothing to match against; the certificate's absence is the fault
        return facts;
    }
    // Only the first certificate is compared with the key, so a file that puts an issuer before
    // its own certificate gives Mismatch.
    facts.key = X509_check_private_key(certs.front().get(), key.get()) == 1 ? KeyState::Matches : KeyState::Mismatch;
    ERR_clear_error();
    return facts;
}

Result<std::vector<CertificateFacts>> inspectCaFile(const std::string& pem, const std::string& path) {
    auto certs = readCertificates(pem);
    if (certs.empty()) return fail("no PEM certificate in " + path);
    std::vector<CertificateFacts> facts;
    for (const auto& c : certs) facts.push_back(factsOf(c.get()));
    return facts;
}

std::optional<std::string> verifyAgainst(X509* leaf, STACK_OF(X509) * untrusted, const std::string& caPem,
                                         bool ignoreTime) {
    std::unique_ptr<X509_STORE, StoreFree> store(X509_STORE_new());
    // The store takes its own reference to each certificate, so the temporary vector may free its
    // own after the loop.
    for (auto& c : readCertificates(caPem)) X509_STORE_add_cert(store.get(), c.get());
    std::unique_ptr<X509_STORE_CTX, StoreCtxFree> ctx(X509_STORE_CTX_new());
    if (!store || !ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf, untrusted) != 1) {
        ERR_clear_error();
        return "the verifier could not be set up";
    }
    // Flags and purpose belong to this context and must be set after X509_STORE_CTX_init, which
    // resets them, and before the verification.
    if (ignoreTime) X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_NO_CHECK_TIME);
    // Only the issuer chain counts here, not the purpose the certificate was made for.
    X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_ANY);
    const int ok = X509_verify_cert(ctx.get());
    const int code = X509_STORE_CTX_get_error(ctx.get());
    ERR_clear_error();
    if (ok == 1) return std::nullopt;
    return std::string(X509_verify_cert_error_string(code));
}

std::optional<std::string> chainProblem(const std::string& clientPem, const std::string& caPem) {
    auto certs = readCertificates(clientPem);
    if (certs.empty()) return "no client certificate";
    std::unique_ptr<STACK_OF(X509), StackFree> chain(sk_X509_new_null());
    for (std::size_t i = 1; i < certs.size(); ++i) {
        // Both `certs` and `chain` release their certificates at the end; without the extra
        // reference each one would be freed twice.
        X509_up_ref(certs[i].get());
        sk_X509_push(chain.get(), certs[i].get());
    }
    return verifyAgainst(certs.front().get(), chain.get(), caPem, true);
}

}  // namespace quarl
