#pragma once
// What can be told about certificate files without a connection: each
// certificate's names and validity, whether the client file's key is there,
// readable without a pass phrase and the certificate's own, and whether the
// client certificate was issued by a CA file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <openssl/x509.h>

#include "quarl/error.h"

namespace quarl {

struct CertificateFacts {
    std::string subject;  ///< one line, RFC 2253 form; as the certificate spells it (not escaped)
    std::string issuer;
    std::int64_t notBefore = 0;  ///< seconds since the epoch
    std::int64_t notAfter = 0;
};

/// A name on one line, RFC 2253 form.
std::string oneLineName(const X509_NAME* name);

/// The facts of one parsed certificate.
CertificateFacts factsOf(const X509* cert);

enum class KeyState { Missing, Encrypted, Unreadable, Mismatch, Matches };

struct ClientFileFacts {
    std::optional<CertificateFacts> certificate;  ///< the first certificate; none when the file holds none
    KeyState key = KeyState::Missing;
    /// The issuers of every certificate in the file (its own and its chain's).
    std::vector<std::string> issuers{};
};

/// Reads the PEM text of a client file. Never asks for a pass phrase.
ClientFileFacts inspectClientFile(const std::string& pem);

/// The certificates of a CA file's PEM text; an error when it holds none.
Result<std::vector<CertificateFacts>> inspectCaFile(const std::string& pem, const std::string& path);

/// Whether the client file's first certificate chains (with the file's
/// further certificates) to a certificate of the CA file, validity dates
/// aside. Nothing when it does, else the verifier's reason.
std::optional<std::string> chainProblem(const std::string& clientPem, const std::string& caPem);

/// The verifier's reason why the chain `leaf` + `untrusted` does not reach a
/// certificate of `caPem`, validity dates included unless `ignoreTime`.
/// Nothing when it does.
std::optional<std::string> verifyAgainst(X509* leaf, STACK_OF(X509) * untrusted, const std::string& caPem,
                                         bool ignoreTime);

}  // namespace quarl
