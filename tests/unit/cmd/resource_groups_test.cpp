// The env, profile and image groups: what `vesk <group>` shows, which names
// the sub-commands in their registration order.
#include <gtest/gtest.h>

#include <sstream>

#include "cmd/root.h"
#include "fake_process.h"

using namespace vesk::cmd;

namespace {

// A group without a sub-command counts as a request for help: status 0, text on the output stream
// and nothing on the error stream. The order is not alphabetical and differs between groups, for
// example rm comes before add under profile, so moving a registration fails this test.
TEST(ResourceGroups, AGroupAloneShowsItsHelpWithTheSubCommandsInOrder) {
    struct Case {
        const char* group;
        // Ends with the blank line after the last command, so a sub-command appended to the list
        // is noticed too. Text after that line is not compared.
        std::string head;  // the help up to the end of the command list
    };
    const Case cases[] = {
        {"env",
         "Add, edit, remove, and list environments.\n\nUsage:\n  vesk env [command]\n\nAvailable Commands:\n"
         "  get         Get all environments in the Quarl\n"
         "  update      Update an environment in the Quarl\n"
         "  add         Add a new environment to Rivlo Quarl\n"
         "  rm          Remove an environment\n\n"},
        {"profile",
         "Profile (vesk profile) gets all profiles in the Quarl.\n"
         "Users are also able to get a profile by name (vesk profile get -n <prof-name>)\n\n"
         "Usage:\n  vesk profile [command]\n\nAvailable Commands:\n"
         "  get         Get all profiles in the Quarl\n"
         "  update      Update a profile\n"
         "  rm          Remove a profile\n"
         "  add         Add a new profile\n\n"},
        {"image",
         "Add, update, remove, and list images\n\nUsage:\n  vesk image [command]\n\nAvailable Commands:\n"
         "  get         Get all images in the Quarl\n"
         "  rm          Remove an image\n"
         "  update      Update an image name or description\n"
         "  add         Parse an AMI and add the image to the image library\n\n"},
    };
    for (const auto& c : cases) {
        // Made anew for each group, so the streams hold the output of one run.
        FakeProcess p;
        int status = Execute("", {c.group}, p.process);
        SCOPED_TRACE(c.group);
        EXPECT_EQ(status, 0);
        // Output shorter than the expected head gives a shorter string and a plain mismatch.
        EXPECT_EQ(p.out.str().substr(0, c.head.size()), c.head);
        EXPECT_EQ(p.err.str(), "");
    }
}

}  // namespace
