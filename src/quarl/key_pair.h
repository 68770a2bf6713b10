#pragma once
// The client side of a mutual-TLS connection: the certificate chain and the
// private key of the client file, parsed once and handed to each connection.

#include <memory>
#include <string>
#include <vector>

#include <openssl/types.h>

#include "quarl/error.h"

namespace quarl {

class ClientIdentity {
public:
    /// Parses the PEM text of a client file: its certificates (the first is the
    /// client's own, any others its chain) and its private key, which must
    /// belong to the first certificate. `path` only serves the error text.
    static Result<std::shared_ptr<const ClientIdentity>> parse(const std::string& pem, const std::string& path);

    /// Makes connections from `ctx` present this identity; false when OpenSSL refuses it.
    bool presentIn(SSL_CTX* ctx) const;

    ClientIdentity(const ClientIdentity&) = delete;
    ClientIdentity& operator=(const ClientIdentity&) = delete;
    ~ClientIdentity();

private:
    ClientIdentity() = default;
    std::vector<X509*> certificates_;  // owned; the first is the client's own
    EVP_PKEY* key_ = nullptr;          // owned
};

/// Checks that the PEM text of a CA file holds at least one certificate, so
/// that a file of anything else is reported by its path and not by the TLS
/// library as an unnamed blob. `path` only serves the error text.
Status checkCaCertificates(const std::string& pem, const std::string& path);

}  // namespace quarl
