#pragma once
#include <string>

namespace quarl {

/// Where the head node is and which certificate files authenticate us.
/// An empty PemPath means plain HTTP without certificates.
struct Server {
    std::string PemPath;   ///< client certificate and key, PEM, one file
    std::string CertPath;  ///< CA certificates, PEM
    std::string BaseURL;   ///< "https://host" or "http://host:port", no trailing "/"
    std::string Address;   ///< host without port; the remote host of scp copies
};

}  // namespace quarl
