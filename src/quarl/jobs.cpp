/*
 * Starts jobs on the server, polls them until they end and saves tarballs to disk. Each request
 * gets its own client from getClient, and a send that fails becomes the returned error. The id
 * that AddResourceWithTaskID takes from the answer is what WaitForTaskID expects; that loop asks
 * GetTaskStatus for a bare status and decides what it means. Download streams its body into a
 * staged file and commits it only after the status and length checks have passed.
 */
#include "quarl/jobs.h"

#include <chrono>
#include <ostream>
#include <thread>

#include "quarl/codec.h"
#include "quarl/http.h"
#include "quarl/json_headers.h"
#include "quarl/records.h"
#include "quarl/staged_file.h"
#include "quarl/visible.h"

namespace quarl {
namespace {

constexpr int kMaxFailedPolls = 5;
constexpr std::chrono::seconds kPollPause{1};

}  // namespace

Result<std::string> AddResourceWithTaskID(const Server& server, const std::string& resourceType,
                                          const std::string& value) {
    auto client = getClient(server);
    if (!client) return fail(client.error());
    std::string body;
    Request req{.method = "POST",
                .url = server.BaseURL + "/v1/" + resourceType,
                .headers = {kAcceptJson, kContentJson},
                .body = &value,
                .sink = [&body](std::string_view piece) -> Status {
                    body.append(piece);
                    return {};
                },
                .redirect_is_failure = true};
    auto answer = client->send(req);
    if (!answer) return fail(prefixedSendError(std::move(answer.error())));
    // send succeeds even for a refused request, so the status has to be checked before the body is
    // decoded; at 400 or more the body was left unread and is empty here.
    if (answer->status >= 400) return fail(statusError(answer->status));
    // A redirection's body is no ticket: decoding it would start a wait for nothing.
    if (isRedirect(answer->status)) return fail(redirectError(*answer));
    JobTicket ticket;
    if (auto st = readJsonFirst(body, ticket); !st) return fail(st.error());
    return ticket.JobId;
}

std::pair<long, Status> GetTaskStatus(const Server& server, const std::string& jobID) {
    // Fills the status slot when no answer came. A server can also answer 400, so callers must
    // test the Status first, as WaitForTaskID does.
    constexpr long kMeaningless = 400;
    auto client = getClient(server);
    if (!client) return {kMeaningless, fail(client.error())};
    Request req{.method = "GET",
                .url = server.BaseURL + "/v1/veltro/task/" + escapePathSegment(jobID),
                .use = BodyUse::Discard};
    auto answer = client->send(req);
    if (!answer) return {kMeaningless, fail(prefixedSendError(std::move(answer.error())))};
    return {answer->status, {}};
}

Status WaitForTaskID(const Server& server, const std::string& jobID, std::ostream& out) {
    // An empty id would poll the task collection itself, for ever.
    if (jobID.empty()) return fail("the server named no job ID to wait for");
    // Counts failed polls over the whole wait: a poll that gets an answer does not reset it.
    int failures = 0;
    std::string collected;
    for (;;) {
        // Tested before the next poll, so a fifth failure still sleeps once and then returns all
        // five error texts, joined by newlines.
        if (failures >= kMaxFailedPolls) return fail(collected);
        out << "Waiting for job ID " << visible(jobID) << "\n" << std::flush;
        auto [status, st] = GetTaskStatus(server, jobID);
        if (!st) {
            if (!collected.empty()) collected += "\n";
            collected += st.error().text();
            ++failures;
        } else if (status == 200) {
            return {};
        } else if (status == 400) {
            return fail("invalid request supplied");
        } else if (status == 404) {
            return fail("job ID " + visible(jobID) + " not found");
        }
        // Reached after a failed poll and after any other status: 202 or 500, for instance, leaves
        // the failure count alone and is polled again.
        std::this_thread::sleep_for(kPollPause);
    }
}

Status Download(const Server& server, const std::string& fileName, const DownloadProgress& progress) {
    auto client = getClient(server);
    if (!client) return fail(client.error());
    const std::string target = fileName + ".tgz";
    // The file is created only once a body is on its way, so a refused
    // request touches nothing; it replaces <name>.tgz only when complete.
    StagedFile file(target);
    std::uint64_t written = 0;
    // Stays empty when the server names no length (-1), so progress can tell an unknown total from
    // a total of 0.
    std::optional<std::uint64_t> announced;
    Request req{.method = "GET",
                .url = server.BaseURL + "/v1/veltro/download/" + escapePathSegment(fileName),
                .sink = [&](std::string_view piece) -> Status {
                    // Writing comes first, so progress counts only bytes the file has accepted. A
                    // write error returned here stops the transfer and comes back through send
                    // with its text unchanged.
                    if (auto st = file.write(piece); !st) return st;
                    written += piece.size();
                    if (progress) progress(written, announced);
                    return {};
                },
                .expect = [&announced](long long length) {
                    if (length >= 0) announced = static_cast<std::uint64_t>(length);
                },
                // Streamed to disk, so a tarball of any size is fine.
                .max_body = 0,
                .redirect_is_failure = true};
    auto answer = client->send(req);
    if (!answer) return fail(prefixedSendError(std::move(answer.error())));
    if (answer->status >= 400) return fail(statusError(answer->status));
    if (isRedirect(answer->status)) return fail(redirectError(*answer));
    // No body is no tarball: an empty answer must not replace the file there.
    if (answer->received == 0)
        return fail("GET " + req.url + ": the answer with status " + std::to_string(answer->status) +
                    " has no body, so there is no tarball to save");
    // Catches a body cut short: 900 bytes received of 1000 announced fails here, before commit.
    // Without an announced length there is nothing to compare.
    if (answer->content_length >= 0 && answer->received != answer->content_length)
        return fail("unexpected end of body: received " + std::to_string(answer->received) + " of " +
                    std::to_string(answer->content_length) + " bytes");
    return file.commit();
}

}  // namespace quarl
