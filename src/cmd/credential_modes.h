#pragma once
// One-line warnings about certificate files that others may read or change,
// as ssh gives for its keys. They warn and refuse nothing.

#include <ostream>

#include "quarl/server.h"

namespace vesk::cmd {

/// Writes one line to `err` for each of: a per-user client file (it holds
/// the private key) that its group or others may read; a CA file, or the
/// directory holding the pair, that its group or others may write. The
/// system-wide client file is there for every user to read: only writing
/// counts there.
void warnLooseCredentials(const quarl::Server& server, std::ostream& err);

}  // namespace vesk::cmd
