/*
 * Extracts the subject and the expiry from the first certificate of a PEM text, with the name
 * formatted by oneLineName. Failures become error texts naming `path`, and OpenSSL's error queue
 * is cleared on the way.
 */
#include "quarl/certificate_summary.h"

#include "quarl/certificate_facts.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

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

// An encrypted key further down the file must not make OpenSSL ask for a pass phrase.
int noPassphrase(char*, int, int, void*) { return -1; }

}  // namespace

Result<CertificateSummary> summarizeCertificate(const std::string& pem, const std::string& path) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    std::unique_ptr<X509, X509Free> cert(
        bio ? PEM_read_bio_X509(bio.get(), nullptr, noPassphrase, nullptr) : nullptr);
    // Cleared before the null check so that a failed read leaves nothing queued for later OpenSSL
    // calls.
    ERR_clear_error();
    if (!cert) return fail("no certificate found in " + path);
    std::tm end{};
    if (ASN1_TIME_to_tm(X509_get0_notAfter(cert.get()), &end) != 1) {
        ERR_clear_error();
        return fail("unreadable end of validity in " + path);
    }
    // The certificate's time is in UTC, so timegm is used; mktime would shift it by the local
    // zone.
    return CertificateSummary{oneLineName(X509_get_subject_name(cert.get())), static_cast<std::int64_t>(timegm(&end))};
}

}  // namespace quarl
