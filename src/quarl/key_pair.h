#pragma once
#include <string>

#include "quarl/error.h"

namespace quarl {

/// Checks that the PEM text holds a certificate and a private key that belongs
/// to it, as the client file of a mutual-TLS connection must. `path` only
/// serves the error text.
Status checkKeyPair(const std::string& pem, const std::string& path);

}  // namespace quarl
