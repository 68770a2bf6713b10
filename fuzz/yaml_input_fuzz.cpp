// Input files: the choice between JSON and YAML, and the YAML reader on
// arbitrary documents for environments and profiles (the records read from
// files). The first byte picks the record; the rest is the file. A value read
// from YAML must write as YAML that reads back to a value writing the same text.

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

template <class T>
void check(std::string_view file) {
    T value{};
    const bool json = quarl::isJSON(file);
    quarl::Status decoded = json ? quarl::readJsonExact(file, value) : quarl::readYaml(file, value);
    if (!decoded) {
        if (decoded.error().text().empty()) std::abort();  // every failure must say why
        return;
    }
    auto first = quarl::writeYaml(value);
    if (!first) return;  // a time outside the writable years
    T again{};
    if (auto st = quarl::readYaml(*first, again); !st) {
        std::fprintf(stderr, "written YAML does not read back: %s\n%s\n", st.error().text().c_str(), first->c_str());
        std::abort();
    }
    auto second = quarl::writeYaml(again);
    if (!second || *second != *first) {
        std::fprintf(stderr, "YAML round trip changed the value:\n%s\n---\n%s\n", first->c_str(),
                     second ? second->c_str() : second.error().text().c_str());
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
