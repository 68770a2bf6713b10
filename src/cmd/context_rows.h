#pragma once
// The rows that `vesk context list` and `vesk context show` print.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/context_output.h"
#include "cmd/context_settings.h"

namespace vesk::cmd {

/// A client certificate is marked when it expires within this many days.
inline constexpr std::int64_t kExpiryWarningDays = 30;

/// One row per context: whether it is `current`, its name, the address its
/// file holds, its mode, and its client certificate's subject and the whole
/// days left until it expires, `now` being seconds since the epoch.
std::vector<Row> contextListRows(const Account& usr, const std::optional<std::string>& current, std::int64_t now);

/// Every setting the context resolves to and where it came from; the
/// context's own name came from `nameFrom`.
std::vector<Row> contextShowRows(const ContextSettings& settings, std::string_view nameFrom);

}  // namespace vesk::cmd
