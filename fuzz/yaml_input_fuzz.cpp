// Input files: the choice between JSON and YAML, and the YAML reader on
// arbitrary documents for environments and profiles (the records read from
// files). The first byte picks the record; the rest is the file. A value read
// from YAML must write as YAML that reads back to the same value. Values are
// compared through their JSON form read back once, since both writers put
// U+FFFD in place of bytes that are not UTF-8 (which neither reader lets in).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "quarl/codec.h"
#include "quarl/input_file.h"
#include "quarl/records.h"

namespace {

/// The value's compact JSON after one trip through the JSON reader, which
/// turns the writer's \ufffd escapes into the character itself.
template <class T>
std::string canonical(const T& value) {
    auto json = quarl::writeJson(value, quarl::JsonStyle::Compact);
    if (!json) std::abort();  // writeYaml succeeded, so every time is writable
    T read{};
    if (auto st = quarl::readJsonExact(*json, read); !st) {
        std::fprintf(stderr, "written JSON does not read back: %s\n%s\n", st.error().text().c_str(), json->c_str());
        std::abort();
    }
    return *quarl::writeJson(read, quarl::JsonStyle::Compact);
}

template <class T>
void check(std::string_view file) {
    T value{};
    const bool json = quarl::isJSON(file);
    quarl::Status decoded = json ? quarl::readJsonExact(file, value) : quarl::readYaml(file, value);
    if (!decoded) {
        if (decoded.error().text().empty()) std::abort();  // every failure must say why
        return;
    }
    auto yaml = quarl::writeYaml(value);
    if (!yaml) return;  // a time outside the writable years
    // Aliases let a small file stand for more text than an input file may
    // hold; written out in full, such a value cannot be read back as a file.
    if (yaml->size() > (std::size_t{1} << 20)) return;
    T again{};
    if (auto st = quarl::readYaml(*yaml, again); !st) {
        std::fprintf(stderr, "written YAML does not read back: %s\n%s\n", st.error().text().c_str(), yaml->c_str());
        std::abort();
    }
    const std::string before = canonical(value), after = canonical(again);
    if (before != after) {
        std::fprintf(stderr, "YAML round trip changed the value:\n%s\n%s\n---\n%s\n", yaml->c_str(), before.c_str(),
                     after.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) check<quarl::Profile>(file);
    else check<quarl::Environment>(file);
    return 0;
}
