// The Debian package made with CPack from the build tree: the files it holds,
// the dependencies found from the shared libraries, and its description.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "e2e/harness.h"

namespace e2e {
namespace {

// `command -v` succeeds only if the shell can resolve the name. The name goes into the command
// unquoted, so pass a plain program name.
bool onPath(const std::string& program) {
    return runProgram("sh", {.args = {"-c", "command -v " + program}}).status == 0;
}

TEST(Package, HoldsTheProgramManualAndCompletions) {
    // A machine without the Debian tools skips the test instead of failing it.
    if (!onPath("dpkg-deb") || !onPath("dpkg-shlibdeps")) GTEST_SKIP() << "dpkg-deb or dpkg-shlibdeps is missing";
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X's.
    char dirTemplate[] = "/tmp/vesk-package-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;

    // -B puts the results in the new directory, so a package found there comes from this run and
    // not from an earlier build.
    Outcome made = runProgram(VESK_CPACK, {.args = {"--config", std::string(VESK_BUILD_DIR) + "/CPackConfig.cmake",
                                                    "-B", dir},
                                           .cwd = dir, .timeout_s = 300});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    std::string deb;
    // Found by its extension, so the test does not depend on the version or architecture in the
    // file name.
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".deb") deb = entry.path();
    ASSERT_FALSE(deb.empty()) << made.out;

    Outcome contents = runProgram("dpkg-deb", {.args = {"--contents", deb}});
    ASSERT_EQ(contents.status, 0) << contents.err;
    // Each path is matched with the newline after it, so a longer name that merely starts the
    // same, such as ./usr/bin/vesk-sim, does not count as ./usr/bin/vesk.
    for (const char* path : {"./usr/bin/vesk", "./usr/share/man/man1/vesk.1.gz",
                             "./usr/share/bash-completion/completions/vesk", "./usr/share/zsh/vendor-completions/_vesk",
                             "./usr/share/fish/vendor_completions.d/vesk.fish", "./usr/share/doc/vesk/copyright",
                             "./usr/share/doc/vesk/changelog.gz"})
        EXPECT_NE(contents.out.find(std::string(path) + "\n"), std::string::npos) << path << "\n" << contents.out;
    EXPECT_EQ(contents.out.find("vesk-sim"), std::string::npos) << "the simulator stays out";

    // Every library is linked shared, so each one is a dependency.
    Outcome depends = runProgram("dpkg-deb", {.args = {"--field", deb, "Depends"}});
    ASSERT_EQ(depends.status, 0) << depends.err;
    // Matched as part of the field, so version bounds and suffixed package names such as
    // libssl3t64 pass as well.
    for (const char* library : {"libc6", "libjq1", "libyaml-cpp", "libncursesw6", "libcurl4", "libssl3"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;

    // With more than one field asked for, dpkg-deb puts the field's name before each value; the
    // single Depends above comes without it.
    Outcome fields = runProgram("dpkg-deb", {.args = {"--field", deb, "Recommends", "Description"}});
    ASSERT_EQ(fields.status, 0) << fields.err;
    // The leading space on the later lines is the control format's mark for a continued field.
    EXPECT_EQ(fields.out,
              "Recommends: openssh-client, bash-completion\n"
              "Description: client and terminal UI for the Quarl head node\n"
              " vesk manages the environments, node profiles, images and nodes of a\n"
              " Brenmoor Management Server (the Quarl head node) from the command line,\n"
              " runs its long jobs, downloads its integration tarballs and fetches the\n"
              " client certificates for mutual TLS. Started without a sub-command it opens\n"
              " a full-screen terminal UI for the node operations.\n");

    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace e2e
