#include "quarl/resources.h"

#include "quarl/http.h"
#include "quarl/json_headers.h"

namespace quarl {
namespace {

std::string resourceUrl(const Server& server, const std::string& type, const std::string& name) {
    std::string url = server.BaseURL + "/v1/" + type;
    if (!name.empty()) url += "/" + escapePathSegment(name);
    return url;
}

// Sends a request whose body is read whole. `bodyPrefix` words a failure
// while reading the body (empty: passed on unchanged).
Result<std::string> fetch(const Server& server, const std::string& url, const char* bodyPrefix) {
    auto client = getClient(server);
    if (!client) return fail(client.error());
    std::string body;
    Request req{"GET", url, {kAcceptJson}, nullptr, BodyUse::Read, [&body](std::string_view piece) -> Status {
                    body.append(piece);
                    return {};
                }};
    auto answer = client->send(req);
    if (!answer) {
        if (answer.error().where == SendFailure::Body && *bodyPrefix)
            return fail(Error::wrap(bodyPrefix, std::move(answer.error().error)));
        return fail(prefixedSendError(std::move(answer.error())));
    }
    if (answer->status >= 400) return fail(statusError(answer->status));
    return body;
}

}  // namespace

Result<std::string> GetResource(const Server& server, const std::string& resourceType,
                                const std::string& resourceName) {
    return fetch(server, resourceUrl(server, resourceType, resourceName), "");
}

Result<std::string> GetResourceWithParam(const Server& server, const std::string& resourceType,
                                         const std::string& resourceName, const std::string& paramName,
                                         const std::string& paramValue) {
    std::string url = resourceUrl(server, resourceType, resourceName) + "?" + paramName + "=" +
                      escapeQueryValue(paramValue);
    return fetch(server, url, "failed to read response body: ");
}

Status UpdateResource(const Server& server, const std::string& resourceType, const std::string& value,
                      bool force) {
    std::string url = server.BaseURL + "/v1/" + resourceType + (force ? "?force=true" : "");
    return sendUnread(server, Request{.method = "PUT", .url = url, .headers = {kContentJson}, .body = &value});
}

Status AddResource(const Server& server, const std::string& resourceType, const std::string& value) {
    return sendUnread(server,
                      Request{.method = "POST",
                              .url = server.BaseURL + "/v1/" + resourceType,
                              .headers = {kAcceptJson, kContentJson},
                              .body = &value});
}

Status RemoveResource(const Server& server, const std::string& resourceType, const std::string& resourceName) {
    std::string url = server.BaseURL + "/v1/" + resourceType + "/" + escapePathSegment(resourceName);
    return sendUnread(server, Request{.method = "DELETE", .url = url});
}

}  // namespace quarl
