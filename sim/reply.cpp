/*
 * Builds error replies whose message is quoted into a JSON object.
 */
#include "reply.h"

#include "json.h"

namespace sim {

Reply Reply::error(int status, std::string_view message) { return text(status, json::errorBody(message)); }

}  // namespace sim
