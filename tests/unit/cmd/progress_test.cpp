// The download progress line: its text for sizes, rates and percentages, and
// how the drawer throttles and clears it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>

#include "cmd/progress.h"

using namespace vesk::cmd;

namespace {

TEST(ProgressText, ShowsSizesRateAndPercent) {
    constexpr std::uint64_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
    struct Case {
        std::uint64_t received;
        std::optional<std::uint64_t> total;
        double rate;
        std::string text;
    } cases[] = {
        {0, std::nullopt, 0, "  0 B  0 B/s"},
        {0, 1000, 0, "  0 B / 1000 B  0 B/s  0%"},
        {1023, std::nullopt, 1023, "  1023 B  1023 B/s"},
        {1024, std::nullopt, 1536, "  1.0 KiB  1.5 KiB/s"},
        {12 * MiB + 300 * KiB, GiB, 45.6 * MiB, "  12.3 MiB / 1.0 GiB  45.6 MiB/s  1%"},
        {GiB / 2, GiB, 0, "  512.0 MiB / 1.0 GiB  0 B/s  50%"},
        {GiB - 1, GiB, 2 * GiB, "  1.0 GiB / 1.0 GiB  2.0 GiB/s  99%"},  // not complete: never shown as 100%
        {GiB, GiB, 100 * MiB, "  1.0 GiB / 1.0 GiB  100.0 MiB/s  100%"},
        {MiB - 1, std::nullopt, 0, "  1.0 MiB  0 B/s"},  // rounds up into the next unit, not "1024.0 KiB"
        {3 * GiB + GiB / 4, 4 * GiB, 0, "  3.2 GiB / 4.0 GiB  0 B/s  81%"},
        {0, 0, 0, "  0 B / 0 B  0 B/s  100%"},         // an empty body is complete
        {2000, 1000, 0, "  2.0 KiB / 1000 B  0 B/s  100%"},  // more than announced: capped
    };
    for (const auto& c : cases)
        EXPECT_EQ(progressText(c.received, c.total, c.rate), c.text) << c.received;
}

// The drawer writes into a stream standing in for the terminal.
struct Drawn {
    std::ostringstream stream;
    std::string drain() { return std::exchange(stream, std::ostringstream()).str(); }
};

TEST(ProgressLine, DrawsAtMostTenTimesASecondAndClearsAtTheEnd) {
    Drawn drawn;
    {
        ProgressLine line(drawn.stream);
        line.update(1024, 4096);
        std::string first = drawn.drain();
        EXPECT_TRUE(first.starts_with("\r\x1b[K  1.0 KiB / 4.0 KiB  ")) << first;
        EXPECT_TRUE(first.ends_with("  25%")) << first;
        line.update(2048, 4096);
        EXPECT_EQ(drawn.drain(), "") << "a second drawing within 100 ms is skipped";
        usleep(120 * 1000);
        line.update(3072, 4096);
        EXPECT_TRUE(drawn.drain().ends_with("  75%"));
    }
    EXPECT_EQ(drawn.drain(), "\r\x1b[K");
}

TEST(ProgressLine, LeavesNothingWhenNothingWasDrawn) {
    Drawn drawn;
    { ProgressLine line(drawn.stream); }
    EXPECT_EQ(drawn.drain(), "");
}

// A terminal that takes nothing more: every write fails.
struct Refusing : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST(ProgressLine, AFailedDrawingLeavesTheStreamForTheCommandsOwnMessages) {
    Refusing refusing;
    std::ostream stream(&refusing);
    {
        ProgressLine line(stream);
        line.update(1, 2);
    }
    EXPECT_TRUE(stream.good());
}

}  // namespace
