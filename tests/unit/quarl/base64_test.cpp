#include "quarl/base64.h"

#include <gtest/gtest.h>

namespace quarl {
namespace {

struct Case {
    std::string input;
    std::string bytes;
    long faultAt;  ///< -1: no fault
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class Base64Decode : public testing::TestWithParam<Case> {};

TEST_P(Base64Decode, KeepsCompleteGroupsAndNamesTheFault) {
    const Case& c = GetParam();
    auto got = decodeBase64(c.input);
    EXPECT_EQ(got.bytes, c.bytes);
    if (c.faultAt < 0) {
        EXPECT_FALSE(got.error) << got.error->text();
    } else {
        ASSERT_TRUE(got.error);
        EXPECT_EQ(got.error->text(), "illegal base64 data at input byte " + std::to_string(c.faultAt));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Valid, Base64Decode,
    testing::Values(Case{"", "", -1}, Case{"Zg==", "f", -1}, Case{"Zm8=", "fo", -1}, Case{"Zm9v", "foo", -1},
                    Case{"Zm9vYmFy", "foobar", -1}, Case{"/+8=", "\xff\xef", -1},
                    // line breaks are skipped anywhere, padding included
                    Case{"Zm9v\nYmFy\r\n", "foobar", -1}, Case{"Zm\n8=", "fo", -1}, Case{"Zg=\r\n=\n", "f", -1},
                    Case{"\n\n", "", -1}));

INSTANTIATE_TEST_SUITE_P(
    Faults, Base64Decode,
    testing::Values(Case{"Zm9v*mFy", "foo", 4},      // bad character at a group start
                    Case{"Zm9vYm*y", "foo", 6},      // in mid-group: the partial group is dropped
                    Case{"Zm9v YmFy", "foo", 4},     // blanks are not skipped
                    Case{"Zm9vYm", "foo", 4},        // unpadded end
                    Case{"Zm9vY", "foo", 4},         // a single trailing character
                    Case{"Zg=", "", 3},              // padding cut short
                    Case{"Zg=x", "", 3},             // "=" not followed by "="
                    Case{"Z===", "", 1},             // padding after one character
                    Case{"=", "", 0},                // padding alone
                    Case{"Zg==Zm9v", "f", 4},        // text after padding: the padded group is kept
                    Case{"Zm8=\n=", "fo", 5}));      // extra padding

}  // namespace
}  // namespace quarl
