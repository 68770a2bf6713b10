#pragma once
// What a person wants to know about a client certificate at a glance: whose
// it is and when it stops working.

#include <cstdint>
#include <string>

#include "quarl/error.h"

namespace quarl {

struct CertificateSummary {
    std::string subject;    ///< the subject's name, one line (RFC 2253 form)
    std::int64_t notAfter;  ///< the end of validity, seconds since the epoch
};

/// Reads the first certificate of a PEM text (a client file holds the
/// certificate, its chain and the key). `path` only serves the error text.
Result<CertificateSummary> summarizeCertificate(const std::string& pem, const std::string& path);

}  // namespace quarl
