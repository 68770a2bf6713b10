#include "quarl/nodes.h"

#include <utility>

#include "quarl/body_buffer.h"
#include "quarl/codec.h"
#include "quarl/http.h"
#include "quarl/json_headers.h"

namespace quarl {
namespace {

// Announced lengths up to this are reserved at once; a larger claim grows
// the buffer as bytes arrive, so a lying header costs nothing.
constexpr long long kLargestReservation = 1LL << 30;

std::string nodeUrl(const Server& server, const std::string& nodeName) {
    return server.BaseURL + "/v1/veltro/vm/" + escapePathSegment(nodeName);
}

// GETs `url` and decodes the first JSON value of the answer into `out`. Every
// failure, a request that cannot be created included, is passed on unchanged.
template <class T>
Status fetchJson(const Server& server, const std::string& url, T& out) {
    auto client = getClient(server);
    if (!client) return fail(client.error());
    // The list answer can run to megabytes: it is gathered once, in a buffer
    // sized from the announced length, and decoded where it lies, a run of
    // elements at a time as it arrives; the bytes behind the last run are
    // dropped as it goes, and only the records outlive the call.
    BodyBuffer body;
    codec::RunDecoder runs(codec::topType<T>(), &out);
    Request req{.method = "GET",
                .url = url,
                .headers = {kAcceptJson},
                .sink = [&](std::string_view piece) -> Status {
                    if (auto st = body.append(piece); !st) return st;
                    body.dropFront(runs.feed(body.bytes(), body.readable()));
                    return {};
                },
                .expect = [&](long long length) {
                    runs.expect(length);
                    // A reservation that fails is left to append, which fails
                    // with the same words if the bytes really arrive.
                    if (length > 0 && length <= kLargestReservation) (void)body.reserve(static_cast<std::size_t>(length));
                }};
    auto answer = client->send(req);
    if (!answer) return fail(std::move(answer.error().error));
    if (answer->status >= 400) return fail(statusError(answer->status));
    return runs.finish(body.bytes(), body.readable());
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
