#pragma once
// Printable renderings of the main records: tab-indented JSON or YAML, and
// the certificate summary.

#include <string>

#include "quarl/error.h"
#include "quarl/records.h"

namespace quarl {

/// Compact JSON, or tab-indented when `indent`.
Result<std::string> JsonString(const Environment& v, bool indent);
Result<std::string> JsonString(const Environments& v, bool indent);
Result<std::string> JsonString(const Image& v, bool indent);
Result<std::string> JsonString(const Images& v, bool indent);
Result<std::string> JsonString(const Profile& v, bool indent);
Result<std::string> JsonString(const Profiles& v, bool indent);
Result<std::string> JsonString(const HeadNodeInfo& v, bool indent);

Result<std::string> YamlString(const Environment& v);
Result<std::string> YamlString(const Environments& v);
Result<std::string> YamlString(const Image& v);
Result<std::string> YamlString(const Images& v);
Result<std::string> YamlString(const Profile& v);
Result<std::string> YamlString(const Profiles& v);
Result<std::string> YamlString(const HeadNodeInfo& v);

/// YAML when `yaml`, else tab-indented JSON; the record's own failure text
/// (with the writer's error) when writing fails.
std::string String(const Environment& v, bool yaml);
std::string String(const Environments& v, bool yaml);
std::string String(const Image& v, bool yaml);
std::string String(const Images& v, bool yaml);
std::string String(const Profile& v, bool yaml);
std::string String(const Profiles& v, bool yaml);
std::string String(const HeadNodeInfo& v, bool yaml);

/// The certificate summary: the long form with the content when there is
/// any, else the short tab-indented form.
std::string String(const CommonCertificate& c);

}  // namespace quarl
