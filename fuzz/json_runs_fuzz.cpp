// Decoding a long list in runs against decoding it whole, on arbitrary
// bytes. The first byte picks the record type and the run length; the rest is
// the answer. Both must give the same records or the same error text, and
// the runs must never read bytes they have said they are done with: those
// are overwritten here as soon as they are handed back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "quarl/codec.h"
#include "quarl/records.h"

namespace {

template <class T>
void compare(std::string_view input, std::size_t run) {
    T whole{};
    const quarl::Status expected = quarl::readJsonFirst(input, whole);

    std::string buffer(input);
    buffer.append(64, '\0');  // the parser's padding
    T inRuns{};
    const quarl::Status got = quarl::readJsonFirstInRuns(
        std::span<char>(buffer.data(), input.size()), buffer.size(), inRuns,
        [&buffer](std::size_t consumed) { std::memset(buffer.data(), '#', consumed); },
        {.from = 0, .run = run});

    if (expected.has_value() != got.has_value()) {
        std::fprintf(stderr, "whole: %s\nin runs: %s\n", expected ? "decoded" : expected.error().text().c_str(),
                     got ? "decoded" : got.error().text().c_str());
        std::abort();
    }
    if (!expected && expected.error().text() != got.error().text()) {
        std::fprintf(stderr, "whole: %s\nin runs: %s\n", expected.error().text().c_str(), got.error().text().c_str());
        std::abort();
    }
    if (expected && !(whole == inRuns)) {
        std::fprintf(stderr, "the records differ\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t selector = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t run = 1 + (selector >> 1);
    if (selector & 1) compare<quarl::Environments>(input, run);
    else compare<quarl::NodeList>(input, run);
    return 0;
}
