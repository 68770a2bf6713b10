#include "quarl/ssh_key.h"

#include <openssl/evp.h>

#include <cstdint>
#include <string_view>

#include "quarl/base64.h"

namespace quarl {
namespace {

constexpr std::string_view kOpenSshBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kOpenSshEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};

// Reads the length-prefixed strings of the key format one after another.
struct Reader {
    std::string_view rest;
    std::optional<std::string_view> next() {
        if (rest.size() < 4) return std::nullopt;
        const auto* b = reinterpret_cast<const unsigned char*>(rest.data());
        const std::uint32_t n = (std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        if (rest.size() - 4 < n) return std::nullopt;
        std::string_view s = rest.substr(4, n);
        rest.remove_prefix(4 + n);
        return s;
    }
};

std::string withoutWhitespace(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') out += c;
    return out;
}

std::string fingerprintOf(std::string_view blob) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(blob.data(), blob.size(), digest, &size, EVP_sha256(), nullptr);
    std::string b64(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(size));
    b64.resize(static_cast<size_t>(n));
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return "SHA256:" + b64;
}

}  // namespace

SshKeyFacts inspectSshKey(const std::string& text) {
    SshKeyFacts facts;
    const auto begin = text.find(kOpenSshBegin);
    if (begin != std::string::npos) {
        const auto bodyStart = begin + kOpenSshBegin.size();
        const auto end = text.find(kOpenSshEnd, bodyStart);
        if (end == std::string::npos) return facts;
        const auto decoded = decodeBase64(withoutWhitespace(std::string_view(text).substr(bodyStart, end - bodyStart)));
        if (decoded.error) return facts;
        std::string_view body = decoded.bytes;
        if (!body.starts_with(kMagic)) return facts;
        Reader r{body.substr(kMagic.size())};
        auto cipher = r.next();
        auto kdf = r.next();
        auto kdfOptions = r.next();
        if (!cipher || !kdf || !kdfOptions || r.rest.size() < 4) return facts;
        r.rest.remove_prefix(4);  // the number of keys; the first one is the key
        auto publicBlob = r.next();
        if (!publicBlob) return facts;
        facts.recognised = true;
        facts.encrypted = *cipher != "none";
        facts.fingerprint = fingerprintOf(*publicBlob);
        return facts;
    }
    if (text.find("PRIVATE KEY-----") == std::string::npos) return facts;
    facts.recognised = true;
    facts.encrypted = text.find("Proc-Type: 4,ENCRYPTED") != std::string::npos ||
                      text.find("BEGIN ENCRYPTED PRIVATE KEY") != std::string::npos;
    return facts;
}

std::optional<std::string> publicKeyFingerprint(const std::string& line) {
    const auto first = line.find(' ');
    if (first == std::string::npos) return std::nullopt;
    auto second = line.find_first_of(" \n\r", first + 1);
    const auto decoded = decodeBase64(line.substr(first + 1, second == std::string::npos ? second : second - first - 1));
    if (decoded.error || decoded.bytes.empty()) return std::nullopt;
    return fingerprintOf(decoded.bytes);
}

}  // namespace quarl
