#pragma once
// The integration tarballs: generated on the fly to any size, so a gigabyte
// streams without being held in memory. The content is the line
// "<kind> tarball from vesk-sim\n" repeated and cut to the size.

#include <memory>
#include <string>

#include "reply.h"

namespace sim {

std::shared_ptr<const Body> tarballBody(const std::string& kind, std::uint64_t size);

}  // namespace sim
