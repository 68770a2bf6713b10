// SSH private keys read without their pass phrase: protected or not, and the
// fingerprint that ssh-keygen -l (and so ssh-add -l) shows for them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "quarl/ssh_key.h"

namespace {

namespace fs = std::filesystem;

std::string outputOf(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    std::array<char, 256> buf;
    while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    ::pclose(p);
    return out;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct KeyCase {
    const char* type;
    const char* passphrase;
};

class SshKeyFile : public testing::TestWithParam<KeyCase> {};

TEST_P(SshKeyFile, TellsAPassPhraseAndTheAgentsFingerprint) {
    if (::system("command -v ssh-keygen >/dev/null 2>&1") != 0) GTEST_SKIP() << "ssh-keygen is not installed";
    const auto& c = GetParam();
    char dir[] = "/tmp/vesk-sshkey-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string key = std::string(dir) + "/key";
    ASSERT_EQ(::system(("ssh-keygen -q -t " + std::string(c.type) + " -N '" + c.passphrase + "' -C t -f " + key).c_str()), 0);
    auto facts = quarl::inspectSshKey(readAll(key));
    EXPECT_TRUE(facts.recognised);
    EXPECT_EQ(facts.encrypted, std::string(c.passphrase) != "");
    // ssh-keygen -l on the public half: "256 SHA256:... t (ED25519)".
    const std::string listed = outputOf("ssh-keygen -l -f " + key + ".pub");
    ASSERT_TRUE(facts.fingerprint);
    EXPECT_NE(listed.find(*facts.fingerprint + " "), std::string::npos) << listed << " vs " << *facts.fingerprint;
    EXPECT_EQ(quarl::publicKeyFingerprint(readAll(key + ".pub")), facts.fingerprint);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Keys, SshKeyFile,
                         testing::Values(KeyCase{"ed25519", ""}, KeyCase{"ed25519", "pass phrase"},
                                         KeyCase{"rsa", "secret"}, KeyCase{"ecdsa", ""}),
                         [](const auto& info) {
                             return std::string(info.param.type) + (*info.param.passphrase ? "WithPassPhrase" : "Plain");
                         });

TEST(SshKeyFile, PemKeysTellTheirEncryptionFromTheirHeaders) {
    const std::string encrypted =
        "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,00\n\nAAAA\n-----END RSA PRIVATE KEY-----\n";
    EXPECT_TRUE(quarl::inspectSshKey(encrypted).encrypted);
    EXPECT_TRUE(quarl::inspectSshKey("-----BEGIN ENCRYPTED PRIVATE KEY-----\nAAAA\n-----END ENCRYPTED PRIVATE KEY-----\n").encrypted);
    EXPECT_FALSE(quarl::inspectSshKey("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n").encrypted);
    EXPECT_FALSE(quarl::inspectSshKey("ssh-ed25519 AAAA public half").recognised);
    // A damaged body is no key, and nothing is read past its end.
    EXPECT_FALSE(quarl::inspectSshKey("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\n-----END OPENSSH PRIVATE KEY-----\n").recognised);
}

}  // namespace
