// The JSON record decoder on arbitrary bytes. The first byte picks the record
// type and whether trailing content is allowed (readJsonFirst) or refused
// (readJsonExact); the rest is the answer. A decoded value must write back as
// JSON that decodes to a value writing the same text again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "quarl/codec.h"
#include "record_types.h"

namespace {

template <class T>
void check(std::string_view input, bool exact) {
    T value{};
    quarl::Status decoded = exact ? quarl::readJsonExact(input, value) : quarl::readJsonFirst(input, value);
    if (!decoded) {
        if (decoded.error().text().empty()) std::abort();  // every failure must say why
        return;
    }
    auto first = quarl::writeJson(value, quarl::JsonStyle::Compact);
    if (!first) return;  // a time outside the writable years
    T again{};
    if (auto st = quarl::readJsonExact(*first, again); !st) {
        std::fprintf(stderr, "written JSON does not read back: %s\n%s\n", st.error().text().c_str(), first->c_str());
        std::abort();
    }
    auto second = quarl::writeJson(again, quarl::JsonStyle::Compact);
    if (!second || *second != *first) {
        std::fprintf(stderr, "JSON round trip changed the value:\n%s\n%s\n", first->c_str(),
                     second ? second->c_str() : second.error().text().c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t selector = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool exact = (selector & 0x80) != 0;
    fuzz::withRecord(selector & 0x7f, [&]<class T>(T) { check<T>(input, exact); });
    return 0;
}
