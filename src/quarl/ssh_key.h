#pragma once
// What an SSH private key file tells without its pass phrase: whether it is
// protected by one, and the fingerprint of its public half, as ssh-add -l
// lists it ("SHA256:" and unpadded base64 of the public key blob's digest).

#include <optional>
#include <string>

namespace quarl {

struct SshKeyFacts {
    bool recognised = false;  ///< an OpenSSH or PEM private key
    bool encrypted = false;
    std::optional<std::string> fingerprint;  ///< when the file shows its public half unencrypted
};

/// Reads the text of a private key file. Never asks for a pass phrase.
SshKeyFacts inspectSshKey(const std::string& text);

/// The fingerprint of a public key line ("ssh-ed25519 AAAA... comment"); nothing when it does not parse.
std::optional<std::string> publicKeyFingerprint(const std::string& line);

}  // namespace quarl
