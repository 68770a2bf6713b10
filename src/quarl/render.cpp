#include "quarl/render.h"

#include <fmt/format.h>

#include "quarl/codec.h"
#include "quarl/visible.h"

namespace quarl {
namespace {

template <class T>
Result<std::string> json(const T& v, bool indent) {
    return writeJson(v, indent ? JsonStyle::Tabs : JsonStyle::Compact);
}

/// On failure the text is `failure`, the writer's error text and `end`.
template <class T>
std::string render(const T& v, bool yaml, std::string_view failure, std::string_view end = "") {
    Result<std::string> text = yaml ? writeYaml(v) : writeJson(v, JsonStyle::Tabs);
    if (!text) return fmt::format("{}{}{}", failure, text.error().text(), end);
    return std::move(*text);
}

}  // namespace

Result<std::string> JsonString(const Environment& v, bool indent) { return json(v, indent); }
Result<std::string> JsonString(const Environments& v, bool indent) { return json(v, indent); }
Result<std::string> JsonString(const Image& v, bool indent) { return json(v, indent); }
Result<std::string> JsonString(const Images& v, bool indent) { return json(v, indent); }
Result<std::string> JsonString(const Profile& v, bool indent) { return json(v, indent); }
Result<std::string> JsonString(const Profiles& v, bool indent) { return json(v, indent); }
Result<std::string> JsonString(const HeadNodeInfo& v, bool indent) { return json(v, indent); }

Result<std::string> YamlString(const Environment& v) { return writeYaml(v); }
Result<std::string> YamlString(const Environments& v) { return writeYaml(v); }
Result<std::string> YamlString(const Image& v) { return writeYaml(v); }
Result<std::string> YamlString(const Images& v) { return writeYaml(v); }
Result<std::string> YamlString(const Profile& v) { return writeYaml(v); }
Result<std::string> YamlString(const Profiles& v) { return writeYaml(v); }
Result<std::string> YamlString(const HeadNodeInfo& v) { return writeYaml(v); }

std::string String(const Environment& v, bool yaml) { return render(v, yaml, "failed to marshal environment data: "); }
std::string String(const Environments& v, bool yaml) { return render(v, yaml, "failed to marshal environment data: "); }
std::string String(const Image& v, bool yaml) { return render(v, yaml, "Failed to marshal image data: "); }
std::string String(const Images& v, bool yaml) { return render(v, yaml, "Failed to marshal image data: "); }
std::string String(const Profile& v, bool yaml) { return render(v, yaml, "Failed to marshal profile data: "); }
std::string String(const Profiles& v, bool yaml) { return render(v, yaml, "failed to marshal profile data: "); }
std::string String(const HeadNodeInfo& v, bool yaml) { return render(v, yaml, "Failed to marshal head node info: ", "\n"); }

std::string String(const CommonCertificate& c) {
    if (!c.Content.empty())
        return fmt::format("Common certificate details:\nCommon Name: {}\nValidity: {}\nContent:\n{}\n",
                           visible(c.CommonName), visible(c.Validity), visible(c.Content, true));
    return fmt::format("Common certificate details:\n\tName: {}\n\tValidity: {}\n", visible(c.CommonName),
                       visible(c.Validity));
}

}  // namespace quarl
