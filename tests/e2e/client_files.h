#pragma once
// Client files made by a test from the test CA, for validity dates and keys
// that the fixed PKI does not hold.

#include <string>

namespace e2e {

/// A client file (certificate, then key) from the test CA of pkiDir(), valid
/// from `startDays` to `endDays` days from now; the key is encrypted with
/// the pass phrase "secret" when `encryptKey`.
std::string clientFile(long startDays, long endDays, bool encryptKey = false);

}  // namespace e2e
