/*
 * Answers the head node's requests from data held in memory. handle takes the lock, carries out
 * the jobs that are due and routes by path: lists are answered on the spot, single objects go to
 * resource, and paths below "veltro" go to veltro. The helpers behind handle take no lock and rely
 * on the one it holds. Parsing an image and exporting are jobs: startJob records the request,
 * settle does the work later, and taskStatus reports the result. reset, replaceData and configure
 * change the same state and lock for themselves.
 */
#include "head_node.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fmt/format.h>

#include "archive.h"
#include "json.h"
#include "tarball.h"

namespace sim {
namespace {

// Sent for "info" and also written into the export, so both show the same text.
const char* const headNodeInfo =
    R"({"AvailabilityZone":"us-east-1a","CloudProvider":"aws","ManagementServerVersion":"2.4.1",)"
    R"("Manifest":{"tesselVersion":"1.8.0","KeltoVersion":"0.9.3","KeltoVersionPrefix":"0.9",)"
    R"("PellorVersion":"3.2.0"},"PrivateIpAddress":"10.0.0.10","Region":"us-east-1"})";

const char* const certificateValidity = "2025-01-01T00:00:00Z - 2026-01-01T00:00:00Z";

/// Profile states in which the head node refuses an unforced replacement.
bool isBusy(std::string status) {
    // The status is the function's own copy, so it can be lowered in place. tolower needs the
    // unsigned char, as a negative value other than EOF is undefined.
    std::transform(status.begin(), status.end(), status.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::string_view word : {"busy", "draining", "updating", "provisioning", "deleting", "in-use"}) {
        if (status == word) return true;
    }
    return false;
}

// Text that is not an object, an absent key and a value that is not a string all give "", so
// callers have just one case to test.
std::string textMember(const std::string& object, std::string_view key) {
    auto m = json::members(object);
    if (!m) return "";
    const auto* raw = json::find(*m, key);
    if (!raw) return "";
    return json::asText(*raw).value_or("");
}

std::string base64(std::string_view in) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < in.size(); i += 3) {
        // Three bytes fill 24 bits, which are read back as four groups of 6. A lone "M" (0x4D)
        // gives groups 19 and 16, hence "TQ==". Without the unsigned cast, bytes above 0x7F would
        // be sign-extended and spoil the higher groups.
        std::uint32_t n = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
        if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < in.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

/// A PEM-shaped text naming the common name; not a usable certificate.
std::string certificatePem(std::string_view commonName) {
    std::string inner = base64(fmt::format("vesk-sim client certificate CN={} valid {}", commonName, certificateValidity));
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    // Lines hold 64 characters; substr shortens the last one by itself.
    for (std::size_t i = 0; i < inner.size(); i += 64) pem += inner.substr(i, 64) + "\n";
    return pem + "-----END CERTIFICATE-----\n";
}

std::string certificateJson(std::string_view commonName, std::string_view content) {
    return "{\"CommonName\":" + json::quote(commonName) + ",\"Validity\":" + json::quote(certificateValidity) +
           ",\"Content\":" + json::quote(content) + "}";
}

Reply notFound(std::string_view what) { return Reply::error(404, fmt::format("{} not found", what)); }
Reply methodNotAllowed() { return Reply::error(405, "method not allowed"); }

}  // namespace

// data_ is copied from startup_, not from the parameter that was just moved from, so the class
// must declare startup_ before data_. The copy shares the stored objects, which makes keeping both
// cheap.
HeadNode::HeadNode(Data startup, Config config)
    : startup_(std::move(startup)), startupConfig_(config), data_(startup_), config_(config) {}

// The lock covers the whole request, so a check and the change that follows it cannot be split by
// another request.
Reply HeadNode::handle(std::string_view method, const Target& target, const std::string& body) {
    std::lock_guard lock(mu_);
    // Comes before routing, so this request already sees the image of a parse job that has just
    // fallen due.
    settleJobs();
    // The path must have at least one segment, as subspan(1) of an empty span is undefined.
    Segments rest = Segments(target.segments).subspan(1);  // after "v1"
    if (rest.empty()) return notFound("path");
    const std::string& first = rest[0];
    // Nodes are absent because they are reached through "veltro" as "vm" and "vms".
    struct {
        std::string_view single;
        Collection* c;
    } kinds[] = {{"env", &data_.envs}, {"profile", &data_.profiles}, {"image", &data_.images}};
    for (auto& k : kinds) {
        // The plural form takes no further segment: "envs/prod" passes both tests by and ends as
        // not found.
        if (first == k.c->kind().plural && rest.size() == 1) {
            return method == "GET" ? Reply::shared(200, k.c->list()) : methodNotAllowed();
        }
        if (first == k.single) return resource(*k.c, method, rest, target, body);
    }
    if (first == "veltro") return veltro(method, rest.subspan(1), target, body);
    return notFound("path");
}

// Without a name in the path, PUT and POST take it from the body; GET and DELETE need it as the
// second segment.
Reply HeadNode::resource(Collection& c, std::string_view method, Segments rest, const Target& t,
                         const std::string& body) {
    if (rest.size() == 1) {
        if (method == "PUT") return update(c, t, body);
        // Images cannot be posted; a parse job adds them.
        if (method != "POST" || &c == &data_.images) return methodNotAllowed();
        auto item = makeItem(c.kind(), body, true);
        if (!item) return Reply::error(400, item.error());
        // Copied first, because the item is moved into add and the 409 message still needs the
        // name.
        std::string name = item->name;
        if (!c.add(std::move(*item))) return Reply::error(409, fmt::format("{} already exists", name));
        return Reply::text(201, body);
    }
    if (rest.size() != 2) return notFound("path");
    const std::string& name = rest[1];
    if (method == "GET") {
        const Item* item = c.find(name);
        return item ? Reply::text(200, item->json) : notFound(name);
    }
    if (method == "DELETE") return c.remove(name) ? Reply::ok() : notFound(name);
    return methodNotAllowed();
}

// A body may match by id under a new name. With the samples, EnvName "prod2" and Id "env-0001"
// replace "prod", which is then no longer found by its old name.
Reply HeadNode::update(Collection& c, const Target& t, const std::string& body) {
    auto item = makeItem(c.kind(), body, true);
    if (!item) return Reply::error(400, item.error());
    const Item* existing = c.findFor(*item);
    if (!existing) return notFound(item->name);
    // Only the exact text "true" forces the replacement. The status tested is that of the stored
    // profile, not the one in the body.
    if (&c == &data_.profiles && t.param("force") != "true") {
        std::string status = textMember(existing->json, "Status");
        if (isBusy(status)) {
            return Reply::error(405, fmt::format("profile {} is {}; replace it with force=true", existing->name, status));
        }
    }
    // Must come after the last use of existing, since replacing drops the object it points to. The
    // lookup is the same as in findFor, so it finds the same object.
    c.replace(std::move(*item));
    return Reply::text(200, body);
}

Reply HeadNode::veltro(std::string_view method, Segments rest, const Target& t, const std::string& body) {
    if (rest.empty()) return notFound("path");
    const std::string& what = rest[0];
    // The answer is passed as a function so that it runs only after the method has been accepted;
    // a GET on "parse" therefore starts no job.
    auto only = [&](std::string_view allowed, auto answer) -> Reply {
        return method == allowed ? answer() : methodNotAllowed();
    };
    if (rest.size() == 1) {
        if (what == "info") return only("GET", [] { return Reply::text(200, headNodeInfo); });
        if (what == "vms") return only("GET", [&] { return Reply::shared(200, data_.nodes.list()); });
        if (what == "vm") return only("POST", [&] { return addNode(body); });
        if (what == "parse") return only("POST", [&] { return startJob(JobType::parse, body); });
        if (what == "export") return only("POST", [&] { return startJob(JobType::exportData, body); });
        return notFound("path");
    }
    if (rest.size() != 2) return notFound("path");
    const std::string& name = rest[1];
    if (what == "certificate" && name == "client") {
        return only("GET", [&] {
            auto cn = t.param("commonName");
            if (!cn) return Reply::error(400, "commonName is required");
            // Content is encoded twice: the lines inside the PEM text are base64, and the whole
            // text, markers included, is encoded again.
            return Reply::text(200, certificateJson(*cn, base64(certificatePem(*cn))));
        });
    }
    if (what == "certificate" && name == "client-ca") {
        return only("GET", [] { return Reply::text(200, certificateJson("Quarl Client CA", "")); });
    }
    if (what == "vm") {
        // Handled ahead of only, which admits a single method and would answer DELETE with 405.
        if (method == "DELETE") return data_.nodes.remove(name) ? Reply::ok() : notFound(name);
        return only("GET", [&] {
            const Item* node = data_.nodes.find(name);
            if (!node) return notFound(name);
            // The short list row is the default; the full object is sent only for
            // detailedInfo=true.
            return Reply::text(200, t.param("detailedInfo") == "true" ? node->json : node->listRow());
        });
    }
    if (what == "task") return only("GET", [&] { return taskStatus(name); });
    if (what == "download") {
        return only("GET", [&] {
            if (name != "lsf" && name != "slurm") return notFound(name);
            return Reply{200, "application/gzip", tarballBody(name, config_.tarballSize)};
        });
    }
    return notFound("path");
}

// Builds the stored node from a NodeSpec, so members of the body other than the name, the pool and
// the two VM numbers are dropped. The answer is the list row, not the body.
Reply HeadNode::addNode(const std::string& body) {
    auto m = json::members(body);
    if (!m) return Reply::error(400, m.error());
    NodeSpec spec;
    if (const auto* raw = json::find(*m, "NodeName")) spec.name = json::asText(*raw).value_or("");
    if (spec.name.empty()) return Reply::error(400, "NodeName must be a non-empty string");
    if (data_.nodes.find(spec.name)) return Reply::error(409, fmt::format("{} already exists", spec.name));
    if (const auto* raw = json::find(*m, "PoolName")) spec.pool = json::asText(*raw).value_or("");
    if (const auto* vm = json::find(*m, "VM")) {
        auto v = json::members(*vm);
        if (!v) return Reply::error(400, "VM: " + v.error());
        // nodeJson inserts these texts unquoted, so only values that asInt accepts are copied.
        // "CPUs":"four" is passed over and leaves the default 0.
        for (auto [key, out] : {std::pair{"CPUs", &spec.cpus}, std::pair{"MaxMemory", &spec.maxMemory}}) {
            const auto* raw = json::find(*v, key);
            if (raw && json::asInt(*raw)) *out = *raw;
        }
    }
    spec.launchTime = nowRfc3339();
    // Taken after the checks above, so a refused request uses up no serial.
    spec.serial = nodeSerial_++;
    auto item = makeItem(nodeKind, nodeJson(spec), true);
    if (!item) return Reply::error(500, item.error());
    // Read before the item is moved into the collection.
    std::string row = item->listRow();
    // The result can be ignored: the name was found to be free above, under the same lock.
    data_.nodes.add(std::move(*item));
    return Reply::text(201, row);
}

Reply HeadNode::startJob(JobType type, const std::string& body) {
    // Only the shape of the body is checked here. A parse request without ImageName still gets 202
    // and a job id, and the error appears when taskStatus is asked after the job has run.
    if (auto m = json::members(body); !m) return Reply::error(400, m.error());
    // Capped at a year, so a huge setting cannot overflow the clock into the past.
    auto runFor = std::chrono::milliseconds(std::min<std::int64_t>(config_.jobMs, 365LL * 24 * 3600 * 1000));
    const Job& job = jobs_.start(type, body, runFor);
    return Reply::text(202, "{\"JobId\":" + json::quote(job.id) + "}");
}

// Answers 202 until the job has been settled, then 200, or the job's own error code and message if
// it failed.
Reply HeadNode::taskStatus(std::string_view id) {
    Job* job = jobs_.find(id);
    if (!job) return notFound(fmt::format("job {}", id));
    std::string idText = json::quote(job->id);
    if (!job->settled) return Reply::text(202, "{\"JobId\":" + idText + ",\"Status\":\"running\"}");
    if (job->outcome != 200) return Reply::error(job->outcome, job->failure);
    return Reply::text(200, "{\"JobId\":" + idText + ",\"Status\":\"done\"}");
}

// Jobs are carried out on the thread of the first request handled after they fall due, not at the
// moment their time is up.
void HeadNode::settleJobs() {
    for (Job* job : jobs_.due(Clock::now())) settle(*job);
}

void HeadNode::settle(Job& job) {
    auto done = job.type == JobType::parse ? runParse(job) : runExport(job);
    // Set for failures as well, so that taskStatus stops reporting the job as running.
    job.settled = true;
    if (!done) {
        job.outcome = 400;
        job.failure = done.error();
    }
}

std::expected<void, std::string> HeadNode::runParse(const Job& job) {
    std::string name = textMember(job.request, "ImageName");
    std::string amiId = textMember(job.request, "ImageId");
    if (name.empty() || amiId.empty()) return std::unexpected("ImageName and ImageId are required");
    // Tested when the job runs, not when it is started: two jobs for one name are both accepted,
    // and the second to run fails.
    if (data_.images.find(name)) return std::unexpected(fmt::format("image {} already exists", name));
    std::string image = "{\"Architecture\":\"x86_64\"";
    // An absent or empty description leaves the member out altogether.
    if (auto d = textMember(job.request, "Description"); !d.empty()) image += ",\"Description\":" + json::quote(d);
    // The id is derived from the job's, so images from different jobs do not share one as long as
    // the job ids differ.
    image += ",\"Id\":" + json::quote("img-" + job.id) + ",\"ImageId\":" + json::quote(amiId) +
             ",\"ImageName\":" + json::quote(name);
    std::string type = textMember(job.request, "ImageType");
    image += ",\"ImageType\":" + json::quote(type.empty() ? "linux" : type) + ",\"Platform\":\"linux\",\"VolumeSize\":20}";
    auto item = makeItem(imageKind, image, true);
    if (!item) return std::unexpected(item.error());
    data_.images.add(std::move(*item));
    return {};
}

// Runs under the lock that handle holds, so the lists in the archive belong to one state of the
// data, and other requests wait while the file is written.
std::expected<void, std::string> HeadNode::runExport(const Job& job) {
    std::string path = textMember(job.request, "ExportPath");
    if (path.empty()) return std::unexpected("ExportPath is required");
    bool logs = false;
    if (auto m = json::members(job.request)) {
        // An absent or non-boolean IncludeLogs counts as false and does not fail the job.
        if (const auto* raw = json::find(*m, "IncludeLogs")) logs = json::asBool(*raw).value_or(false);
    }
    std::vector<ArchiveFile> files = {
        {"veltro-export/head-node-info.json", headNodeInfo},
        {"veltro-export/environments.json", *data_.envs.list()},
        {"veltro-export/profiles.json", *data_.profiles.list()},
        {"veltro-export/images.json", *data_.images.list()},
        {"veltro-export/nodes.json", *data_.nodes.list()},
    };
    if (logs) {
        files.push_back({"veltro-export/logs/head-node.log",
                         fmt::format("{} export job {} started\n{} export job {} finished\n", nowRfc3339(), job.id,
                                     nowRfc3339(), job.id)});
    }
    std::string archive = tgz(files, std::time(nullptr));
    // An existing file at the path is overwritten, and a missing directory is not created but
    // reported as an error.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return std::unexpected(fmt::format("cannot write {}: {}", path, std::strerror(errno)));
    bool ok = std::fwrite(archive.data(), 1, archive.size(), f) == archive.size();
    // fclose stands first so that it runs even after a short write. Its result counts too, because
    // buffered bytes may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) return std::unexpected(fmt::format("cannot write {}", path));
    return {};
}

// Copies the start-up state, so it can be used again for the next reset. Earlier job ids are
// forgotten and answer 404, while nodeSerial_ runs on, so nodes added later get fresh serials.
void HeadNode::reset() {
    std::lock_guard lock(mu_);
    data_ = startup_;
    config_ = startupConfig_;
    jobs_.clear();
}

// The new items are complete before assign is called, so an unknown kind or a bad element leaves
// the old data in place.
std::expected<void, std::string> HeadNode::replaceData(std::string_view kind, std::string_view body) {
    auto elements = json::elements(body);
    if (!elements) return std::unexpected(elements.error());
    std::lock_guard lock(mu_);
    Collection* c = data_.byName(kind);
    if (!c) return std::unexpected(fmt::format("unknown kind {}", kind));
    std::vector<Item> items;
    items.reserve(elements->size());
    for (auto& e : *elements) {
        // Not strict: elements without a name, or that are not objects, are stored and show up in
        // the list.
        auto item = makeItem(c->kind(), std::move(e), false);
        if (!item) return std::unexpected(item.error());
        items.push_back(std::move(*item));
    }
    c->assign(std::move(items));
    return {};
}

std::expected<void, std::string> HeadNode::configure(std::string_view body) {
    auto m = json::members(body);
    if (!m) return std::unexpected(m.error());
    // Changes are collected in a copy, so a bad value or an unknown key leaves the settings
    // untouched even if earlier keys were fine. A new job_ms applies to jobs started afterwards,
    // as startJob has already passed the old value on for the others.
    Config next;
    {
        std::lock_guard lock(mu_);
        next = config_;
    }
    for (const auto& [key, raw] : *m) {
        auto v = json::asInt(raw);
        if (!v || *v < 0) return std::unexpected(key + " must be a non-negative integer");
        if (key == "job_ms") {
            next.jobMs = *v;
        } else if (key == "tarball_size") {
            next.tarballSize = static_cast<std::uint64_t>(*v);
        } else {
            return std::unexpected("unknown key " + key);
        }
    }
    std::lock_guard lock(mu_);
    config_ = next;
    return {};
}

}  // namespace sim
