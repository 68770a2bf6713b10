// Decoding a long list in runs against decoding it whole, on arbitrary
// bytes. The first byte picks the record type, the run length and whether the
// answer arrives whole or in pieces; the rest is the answer. Both must give
// the same records or the same error text, and the runs must never read bytes
// they have said they are done with: those are dropped here at once.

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
void compare(std::string_view input, std::size_t run, std::size_t piece) {
    T whole{};
    const quarl::Status expected = quarl::readJsonFirst(input, whole);

    // Fed as if it arrived `piece` bytes at a time, with the length
    // announced; the bytes the decoder is done with are dropped at once.
    T inRuns{};
    quarl::codec::RunDecoder decoder(quarl::codec::topType<T>(), &inRuns, {.from = 0, .run = run});
    decoder.expect(static_cast<long long>(input.size()));
    constexpr std::size_t kPadding = 64;  // the parser's
    std::string buffer(kPadding, '\0');  // the bytes not yet dropped, then the padding
    std::size_t dropped = 0;
    auto give = [&](std::size_t upTo) {
        const std::size_t held = buffer.size() - kPadding;
        buffer.resize(held);
        buffer.append(input.substr(dropped + held, upTo - dropped - held));
        buffer.append(kPadding, '\0');
        return std::span<char>(buffer.data(), buffer.size() - kPadding);
    };
    for (std::size_t n = piece; n < input.size(); n += piece) {
        const std::span<char> bytes = give(n);
        const std::size_t done = decoder.feed(bytes, buffer.size());
        buffer.erase(0, done);
        dropped += done;
    }
    const std::span<char> bytes = give(input.size());
    const quarl::Status got = decoder.finish(bytes, buffer.size());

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
    const std::size_t run = 1 + (selector >> 2);
    const std::size_t piece = (selector & 2) != 0 ? 1 + run / 2 : input.size() + 1;
    if (selector & 1) compare<quarl::Environments>(input, run, piece);
    else compare<quarl::NodeList>(input, run, piece);
    return 0;
}
