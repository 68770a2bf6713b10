#pragma once
// The headers of a request that sends or expects JSON.

#include <string>
#include <utility>

namespace quarl {

inline const std::pair<std::string, std::string> kAcceptJson{"Accept", "application/json"};
inline const std::pair<std::string, std::string> kContentJson{"Content-Type", "application/json"};

}  // namespace quarl
