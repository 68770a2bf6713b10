#pragma once
// Reading environments and profiles from input files that hold JSON or YAML.

#include <string>
#include <string_view>

#include "quarl/error.h"
#include "quarl/records.h"

namespace quarl {

/// True when the file is to be read as JSON: after trimming Unicode white
/// space it is not empty and begins with "{" or "[". Otherwise it is YAML.
bool isJSON(std::string_view data);

/// Fills `out` from the JSON or YAML file at `path`. A read failure is passed
/// on as it is; a decoding failure becomes "failed to unmarshal data: " and
/// the decoder's text, the decoder's error kept as the cause.
Status ReadEnvFile(const std::string& path, Environment& out);
Status ReadProfileFile(const std::string& path, Profile& out);

}  // namespace quarl
