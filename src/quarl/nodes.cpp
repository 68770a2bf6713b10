#include "quarl/nodes.h"

#include <simdjson.h>

#include <string>
#include <string_view>
#include <utility>

#include "quarl/codec.h"
#include "quarl/http.h"
#include "quarl/json_headers.h"
#include "quarl/mapped_buffer.h"

namespace quarl {
namespace {

// An announced length up to this is reserved at once; a larger claim grows
// the buffer as bytes arrive, so a lying header costs nothing.
constexpr long long kLargestReservation = 1LL << 30;

std::string nodeUrl(const Server& server, const std::string& nodeName) {
    return server.BaseURL + "/v1/veltro/vm/" + escapePathSegment(nodeName);
}

/// An answer's body gathered whole, followed by the zeroed padding that the
/// JSON parser reads past the end, so it is decoded where it lies. It has a
/// mapping of its own, freed as soon as the answer is decoded.
class PaddedBody {
public:
    /// Room for an announced length; when it cannot be had, append grows
    /// the buffer as the bytes really arrive.
    void reserve(std::size_t bytes) noexcept { bytes_.reserve(bytes + simdjson::SIMDJSON_PADDING); }

    Status append(std::string_view piece) noexcept {
        if (bytes_.append(piece)) return {};
        return tooLarge();
    }

    /// The body; the padding after it reads as zero.
    Result<std::string_view> padded() noexcept {
        if (!bytes_.reserve(bytes_.size() + simdjson::SIMDJSON_PADDING)) return tooLarge();
        return std::string_view(bytes_.data(), bytes_.size());
    }
    std::size_t readable() const { return bytes_.capacity(); }

private:
    std::unexpected<Error> tooLarge() const noexcept {
        return fail("cannot hold a response body of more than " + std::to_string(bytes_.size()) + " bytes");
    }

    MappedBuffer bytes_;
};

// GETs `url` and decodes the first JSON value of the answer into `out`. Every
// failure, a request that cannot be created included, is passed on unchanged.
template <class T>
Status fetchJson(const Server& server, const std::string& url, T& out) {
    auto client = getClient(server);
    if (!client) return fail(client.error());
    PaddedBody body;
    Request req{.method = "GET",
                .url = url,
                .headers = {kAcceptJson},
                .sink = [&](std::string_view piece) { return body.append(piece); },
                .expect = [&](long long length) {
                    if (length > 0 && length <= kLargestReservation) body.reserve(static_cast<std::size_t>(length));
                }};
    auto answer = client->send(req);
    if (!answer) return fail(std::move(answer.error().error));
    if (answer->status >= 400) return fail(statusError(answer->status));
    auto bytes = body.padded();
    if (!bytes) return fail(bytes.error());
    return readJsonFirstInPlace(*bytes, body.readable(), out);
}

}  // namespace

Result<List<NodeSimpleInfo>> GetNodes(const Server& server) {
    NodeList list;
    if (auto st = fetchJson(server, server.BaseURL + "/v1/veltro/vms", list); !st) return fail(st.error());
    return std::move(list.VMs);
}

Result<NodeDetailedInfo> GetDetailedNodeInfo(const Server& server, const std::string& nodeName) {
    NodeDetailedInfo info;
    if (auto st = fetchJson(server, nodeUrl(server, nodeName) + "?detailedInfo=true", info); !st)
        return fail(st.error());
    return info;
}

Status NewNode(const Server& server, const NewVM& vm) {
    auto body = writeJson(vm, JsonStyle::Compact);
    if (!body) return fail("failed to marshal new node request data " + body.error().text());
    return sendUnread(server, Request{.method = "POST",
                                      .url = server.BaseURL + "/v1/veltro/vm",
                                      .headers = {kAcceptJson, kContentJson},
                                      .body = &*body});
}

Status RemoveNode(const Server& server, const std::string& nodeName) {
    return sendUnread(server, Request{.method = "DELETE", .url = nodeUrl(server, nodeName)});
}

}  // namespace quarl
