/*
 * Loads an environment or a profile from disk: one shared template reads the whole file, lets the
 * first character that is not white space choose between the JSON and YAML decoders, and fills the
 * caller's record.
 */
#include "quarl/input_file.h"

#include "quarl/codec.h"
#include "quarl/codec_text.h"
#include "quarl/file.h"

namespace quarl {
namespace {

template <class T>
Status readInputFile(const std::string& path, T& out) {
    Result<std::string> data = readWholeFile(path);
    if (!data) return fail(data.error());
    Status decoded = isJSON(*data) ? readJsonExact(*data, out) : readYaml(*data, out);
    if (!decoded) return fail(Error::wrap("failed to unmarshal data: ", decoded.error()));
    return {};
}

}  // namespace

bool isJSON(std::string_view data) {
    std::size_t i = 0;
    while (i < data.size()) {
        const std::size_t n = utf8Length(data, i);
        // A length of 0 must end the loop, because i would otherwise never advance.
        if (n == 0 || !isUnicodeSpace(utf8Decode(data, i, n))) break;
        i += n;
    }
    return i < data.size() && (data[i] == '{' || data[i] == '[');
}

Status ReadEnvFile(const std::string& path, Environment& out) { return readInputFile(path, out); }
Status ReadProfileFile(const std::string& path, Profile& out) { return readInputFile(path, out); }

}  // namespace quarl
