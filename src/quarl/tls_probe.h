#pragma once
// A TLS handshake on an open connection, bounded in time, that reports what
// it found instead of refusing: the protocol and cipher, the server's
// certificate, whether it verifies against a CA file and names the host.
// And a question to tell a plain HTTP server on a TLS port from a broken one.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "quarl/certificate_facts.h"
#include "quarl/error.h"
#include "quarl/net_probe.h"

namespace quarl {

class ClientIdentity;

struct TlsFacts {
    std::string protocol;  ///< "TLSv1.3"
    std::string cipher;    ///< "TLS_AES_256_GCM_SHA384"
    std::optional<CertificateFacts> server;  ///< none when the server sent no certificate
    /// Why the server's chain does not verify against the CA file; nothing when it does.
    std::optional<std::string> verifyProblem;
    bool hostMatches = false;  ///< the certificate names `host` (a DNS name or an IP address)
    /// The issuers whose client certificates the server asked for (RFC 2253
    /// names); empty when it named none.
    std::vector<std::string> acceptedIssuers{};
    std::chrono::milliseconds took{};
};

/// Performs the client side of a handshake on `socket` for `host` (sent as
/// the server name unless it is an IP address), presenting `identity` when
/// given. The server's certificate is checked against the certificates of
/// `caPem` after the handshake, so that a server that would be refused is
/// still described. Gives up after `timeout`.
Result<TlsFacts> probeTls(Socket socket, const std::string& host, const std::string& caPem,
                          const ClientIdentity* identity, std::chrono::milliseconds timeout);

/// Whether what answers on `socket` is a plain HTTP server: it sends a HEAD
/// request and reads the start of the answer, within `timeout`.
bool answersPlainHttp(Socket socket, const std::string& host, std::chrono::milliseconds timeout);

}  // namespace quarl
