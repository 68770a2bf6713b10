// The environment, profile and image commands against the simulator: what
// each prints, how it ends, and exactly which requests the head node saw.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

constexpr const char* kTlsIp = "127.0.0.22";

// Small, fixed data sets, so every rendering below is known in full.
constexpr const char* kEnvs =
    R"([{"EnvName":"lab","Description":"Lab & test","Type":"slurm","Security":{"User":"rocky"},"Unknown":1}])";
constexpr const char* kProfiles =
    R"([{"ProfileName":"lab","Region":"us-east-1","Status":"ready","ModifiedTime":"2024-05-01T10:00:00.5+02:00"},)"
    R"({"ProfileName":"busy-one","Status":"busy"}])";
constexpr const char* kImages =
    R"([{"Architecture":"x86_64","Description":"Rocky 9","Id":"img-1","ImageId":"ami-1","ImageName":"rocky",)"
    R"("ImageType":"linux","Md5Sum":"abc","VolumeSize":20,"Extra":"not ours"}])";

// The body that every image update below starts from: the fetched record
// without the key the client does not know.
constexpr const char* kRockyBody =
    R"({"Architecture":"x86_64","Description":"Rocky 9","Id":"img-1","ImageId":"ami-1","ImageName":"rocky",)"
    R"("ImageType":"linux","Md5Sum":"abc","VolumeSize":20})";

/// One logged request as text: method and raw target, the headers other than
/// Host and Content-Length (sorted), an empty line, the body.
std::string shown(const Logged& r) {
    std::vector<std::string> headers;
    for (const auto& [name, value] : r.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower != "host" && lower != "content-length") headers.push_back(name + ": " + value);
    }
    std::sort(headers.begin(), headers.end());
    std::string out = r.method + " " + r.target + "\n";
    for (const auto& h : headers) out += h + "\n";
    return out + "\n" + r.body;
}

std::string get(const std::string& target) { return "GET " + target + "\nAccept: application/json\n\n"; }
std::string put(const std::string& target, const std::string& body) {
    return "PUT " + target + "\nContent-Type: application/json\n\n" + body;
}
std::string post(const std::string& target, const std::string& body) {
    return "POST " + target + "\nAccept: application/json\nContent-Type: application/json\n\n" + body;
}
std::string del(const std::string& target) { return "DELETE " + target + "\n\n"; }
std::string poll(const std::string& jobID) { return "GET /v1/veltro/task/" + jobID + "\n\n"; }

/// The job id that `vesk image add` printed after `label`.
std::string jobIDAfter(const std::string& out, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(label + "([0-9a-f-]+)\n"))) return "<no job id in output>";
    return m[1];
}

class ResourcesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { sim_ = std::make_unique<Sim>(Sim::start({.tls_ip = kTlsIp})); }
    static void TearDownTestSuite() { sim_.reset(); }

    void SetUp() override {
        sim().reset();
        sim().config(R"({"job_ms":0})");
        sim().putData("envs", kEnvs);
        sim().putData("profiles", kProfiles);
        sim().putData("images", kImages);
        sim().clearRequests();
    }

    Sim& sim() { return *sim_; }

    /// Runs vesk in plain HTTP against the simulator, as root unless `uid` is given.
    Outcome vesk(std::vector<std::string> args, std::optional<uid_t> uid = std::nullopt) {
        return e2e::vesk({.args = std::move(args),
                          .env = {{"QUARL_ADDRESS", "127.0.0.1"}, {"QUARL_PORT", std::to_string(sim().port())}},
                          .home = &home,
                          .uid = uid});
    }

    /// What every plain-HTTP action prints first.
    std::string warning() const {
        return "Warning, no pem file found in " + home.path() + "/.vesk/ nor /etc/ssl/certs/. Defaulting to http\n";
    }

    std::vector<std::string> seen() {
        std::vector<std::string> out;
        for (const auto& r : sim().requests()) out.push_back(shown(r));
        return out;
    }

    Home home;
    static inline std::unique_ptr<Sim> sim_;
};

// ---- reading ----

TEST_F(ResourcesTest, GetPrintsTheListOrOneObjectAsTabJsonOrYaml) {
    struct Case {
        std::vector<std::string> args;
        std::string target, out;
    };
    const Case cases[] = {
        {{"env", "get"}, "/v1/envs",
         "{\n\t\"Environments\": [\n\t\t{\n\t\t\t\"Description\": \"Lab \\u0026 test\",\n\t\t\t\"EnvName\": \"lab\",\n"
         "\t\t\t\"K8s\": {},\n\t\t\t\"Security\": {\n\t\t\t\t\"User\": \"rocky\"\n\t\t\t},\n\t\t\t\"Slurm\": {},\n"
         "\t\t\t\"Type\": \"slurm\"\n\t\t}\n\t]\n}\n"},
        {{"env", "get", "-n", "lab", "-y"}, "/v1/env/lab",
         "Description: Lab & test\nEnvName: lab\nSecurity:\n    User: rocky\nType: slurm\n\n"},
        {{"profile", "get", "-y"}, "/v1/profiles",
         "Profiles:\n    - ModifiedTime: 2024-05-01T10:00:00.5+02:00\n      ProfileName: lab\n      Region: us-east-1\n"
         "      Status: ready\n    - ProfileName: busy-one\n      Status: busy\n\n"},
        {{"profile", "get", "--name", "busy-one"}, "/v1/profile/busy-one",
         "{\n\t\"Pellor\": {},\n\t\"Controller\": {},\n\t\"ModifiedTime\": \"0001-01-01T00:00:00Z\",\n"
         "\t\"MeteringList\": {},\n\t\"ProfileName\": \"busy-one\",\n\t\"Status\": \"busy\",\n\t\"Worker\": {},\n"
         "\t\"Kelto\": {}\n}\n"},
        {{"image", "get", "-y"}, "/v1/images",
         "Images:\n    - Architecture: x86_64\n      Description: Rocky 9\n      Id: img-1\n      ImageId: ami-1\n"
         "      ImageName: rocky\n      ImageType: linux\n      Md5Sum: abc\n      VolumeSize: 20\n\n"},
        {{"image", "get", "-n", "rocky"}, "/v1/image/rocky",
         "{\n\t\"Architecture\": \"x86_64\",\n\t\"Description\": \"Rocky 9\",\n\t\"Id\": \"img-1\",\n"
         "\t\"ImageId\": \"ami-1\",\n\t\"ImageName\": \"rocky\",\n\t\"ImageType\": \"linux\",\n\t\"Md5Sum\": \"abc\",\n"
         "\t\"VolumeSize\": 20\n}\n"},
    };
    for (const auto& c : cases) {
        sim().clearRequests();
        Outcome o = vesk(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, warning() + c.out);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(seen(), std::vector<std::string>{get(c.target)});
    }
}

TEST_F(ResourcesTest, AnAnswerThatIsNotTheRecordIsReportedAsSuch) {
    struct Case {
        std::vector<std::string> args;
        std::string fault, prefix;
    };
    const Case cases[] = {
        {{"env", "get"}, R"({"method":"GET","path":"/v1/envs","status":200,"body":"{\"Environments\":{}}"})",
         "Failed to unmarshal environment json data: "},
        {{"env", "get", "-n", "lab"}, R"({"method":"GET","path":"/v1/env/lab","status":200,"body":"{} {}"})",
         "Failed to unmarshal environment json data: "},
        {{"profile", "get", "-n", "lab"}, R"({"method":"GET","path":"/v1/profile/lab","status":200,"body":"[{}]"})",
         "Failed to unmarshal profile json data: "},
        {{"image", "get"}, R"({"method":"GET","path":"/v1/images","status":200,"body":""})",
         "Failed to unmarshal image json data: "},
        {{"image", "update", "-n", "rocky", "-m", "x"},
         R"({"method":"GET","path":"/v1/image/rocky","status":200,"body":"{\"VolumeSize\":\"20\"}"})",
         "Failed to unmarshal current image json data: "},
    };
    for (const auto& c : cases) {
        sim().reset();
        sim().fault(c.fault);
        Outcome o = vesk(c.args);
        SCOPED_TRACE(c.fault);
        EXPECT_EQ(o.status, 1);
        ASSERT_TRUE(o.out.starts_with(warning() + c.prefix)) << o.out;
        std::string reason = o.out.substr(warning().size() + c.prefix.size());
        EXPECT_TRUE(reason.size() > 1 && reason.find('\n') == reason.size() - 1) << reason;
        EXPECT_EQ(sim().requests().size(), 1u);  // an update that cannot decode sends nothing back
    }
}

// ---- failures and refusals ----

TEST_F(ResourcesTest, RefusedRequestsPrintTheCommandsOwnTextAndEndWithStatusOne) {
    home.writeFile("lab.json", R"({"EnvName":"lab"})");
    home.writeFile("prof.json", R"({"ProfileName":"lab"})");
    struct Case {
        std::vector<std::string> args;
        std::string fault;  // empty: the simulator refuses by itself
        std::string out;
    };
    const Case cases[] = {
        {{"env", "get", "-n", "nope"}, "", "Failed to get environments: received error status code: 404\n"},
        {{"env", "add", "-p", "lab.json"}, "", "Failed to add new environment: received error status code: 409\n"},
        {{"env", "update", "-p", "lab.json"}, R"({"method":"PUT","path":"/v1/env","status":500})",
         "Failed to update environment: received error status code: 500\n"},
        {{"env", "rm", "-n", "nope"}, "", "Failed to remove environment: received error status code: 404\n"},
        {{"profile", "get"}, R"({"method":"GET","path":"/v1/profiles","status":500,"body":"{}"})",
         "Failed to get profile(s): received error status code: 500\n"},
        {{"profile", "add", "-p", "prof.json"}, "", "Failed to add new profile: received error status code: 409\n"},
        {{"profile", "update", "-p", "prof.json"}, R"({"method":"PUT","path":"/v1/profile","status":500})",
         "failed to update profile: received error status code: 500\n"},
        {{"profile", "rm", "-n", "nope"}, "", "Failed to remove profile: received error status code: 404\n"},
        {{"image", "get", "-n", "nope"}, "", "Failed to get image(s): received error status code: 404\n"},
        {{"image", "rm", "-n", "nope"}, "", "Failed to remove image nope: received error status code: 404\n"},
        {{"image", "update", "-n", "nope", "-m", "x"}, "",
         "Failed to get current configuration for nope: received error status code: 404\n"},
        {{"image", "update", "-n", "rocky", "-m", "x"}, R"({"method":"PUT","path":"/v1/image","status":500})",
         "Failed to update image: received error status code: 500\n"},
        {{"image", "add", "-n", "alma", "-i", "ami-2"}, R"({"method":"POST","path":"/v1/veltro/parse","status":500})",
         "Parsing image alma\nFailed to submit parse job to the Quarl head node: received error status code: 500\n"},
    };
    for (const auto& c : cases) {
        sim().reset();
        sim().putData("envs", kEnvs);
        sim().putData("profiles", kProfiles);
        sim().putData("images", kImages);
        if (!c.fault.empty()) sim().fault(c.fault);
        Outcome o = vesk(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, warning() + c.out);
        EXPECT_EQ(o.err, "");
    }
}

TEST_F(ResourcesTest, MissingOptionsAreReportedBeforeAnyRequest) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"env", "update"}, "Must specify the path to the updated environment json file.\n"},
        {{"env", "update", "-p", ""}, "Must specify the path to the updated environment json file.\n"},
        {{"env", "add"}, "Must specify the path to the new environment json file.\n"},
        {{"env", "rm", "extra-word"}, "Must specify name of the environment to remove.\n"},
        {{"profile", "update", "-f"}, "Must specify path to the updated profile json file.\n"},
        {{"profile", "add"}, "Must specify path to the new profile json file.\n"},
        {{"profile", "rm", "-n", ""}, "Must specify profile name to remove.\n"},
        {{"image", "rm"}, "Must specify name of image to remove.\n"},
        {{"image", "update", "-m", "new", "-d", "text"}, "Must specify name of the image to update..\n"},
        {{"image", "add", "-n", "alma"}, "Must specify both new image name and image ID to be parsed."},
        {{"image", "add", "-i", "ami-2", "-w=false"}, "Must specify both new image name and image ID to be parsed."},
        {{"image", "add", "-n", "", "-i", "ami-2"}, "Must specify both new image name and image ID to be parsed."},
    };
    for (const auto& c : cases) {
        Outcome o = vesk(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, c.out);
        EXPECT_EQ(o.err, "");
    }
    EXPECT_TRUE(sim().requests().empty());
}

// ---- input files ----

TEST_F(ResourcesTest, InputFilesAreSentReencodedAsCompactJson) {
    struct Case {
        std::vector<std::string> args;
        std::string file, content, fault, request, out;
    };
    const Case cases[] = {
        {{"env", "add", "-p", "new.yaml"}, "new.yaml",
         "EnvName: new\nDescription: a <b> & c\nPools:\n    - PoolName: cpu\n      VM:\n          CPUs: 2\n"
         "Security:\n    User: rocky\nunknown: 1\n",
         "",
         post("/v1/env",
              R"({"Description":"a \u003cb\u003e \u0026 c","EnvName":"new","K8s":{},"Pools":[{"PoolName":"cpu",)"
              R"("VM":{"CPUs":2,"EnableWO":false,"ImageName":"","MaxMemory":0,"MinMemory":0,"PrefixCount":0,)"
              R"("UserData":"","VolumeSize":0}}],"Security":{"User":"rocky"},"Slurm":{}})"),
         "Environment added successfully\n"},
        // JSON keys match without regard to letter case ...
        {{"env", "update", "-p", "lab.json"}, "lab.json", "\n  {\"envname\": \"lab\", \"TYPE\": \"k8s\"}\n", "",
         put("/v1/env", R"({"EnvName":"lab","K8s":{},"Security":{},"Slurm":{},"Type":"k8s"})"),
         "Environment lab updated successfully\n"},
        // ... YAML keys only exactly, so this file names no environment.
        {{"env", "update", "-p", "lab.yaml"}, "lab.yaml", "envname: lab\nType: k8s\n",
         R"({"method":"PUT","path":"/v1/env","status":200})",
         put("/v1/env", R"({"K8s":{},"Security":{},"Slurm":{},"Type":"k8s"})"), "Environment  updated successfully\n"},
        {{"profile", "add", "-p", "new.yaml"}, "new.yaml", "ProfileName: new\nEnableIO: true\nWorker:\n    ImageId: ami-3\n",
         "",
         post("/v1/profile",
              R"({"Pellor":{},"Controller":{},"EnableIO":true,"ModifiedTime":"0001-01-01T00:00:00Z",)"
              R"("MeteringList":{},"ProfileName":"new","Worker":{"ImageId":"ami-3"},"Kelto":{}})"),
         "New profile added successfully\n"},
        {{"profile", "update", "-p", "lab.json"}, "lab.json",
         R"({"profilename":"lab","modifiedtime":"2024-06-01T08:00:00.25-05:00","Status":"ready"})", "",
         put("/v1/profile",
             R"({"Pellor":{},"Controller":{},"ModifiedTime":"2024-06-01T08:00:00.25-05:00","MeteringList":{},)"
             R"("ProfileName":"lab","Status":"ready","Worker":{},"Kelto":{}})"),
         "Profile updated successfully\n"},
    };
    for (const auto& c : cases) {
        sim().reset();
        sim().putData("envs", kEnvs);
        sim().putData("profiles", kProfiles);
        if (!c.fault.empty()) sim().fault(c.fault);
        home.writeFile(c.file, c.content);
        Outcome o = vesk(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, warning() + c.out);
        EXPECT_EQ(seen(), std::vector<std::string>{c.request});
    }
}

TEST_F(ResourcesTest, AnInputFileThatCannotBeReadOrDecodedSendsNothing) {
    home.writeFile("broken.yaml", "Pools: [unclosed\n");
    home.writeFile("broken.json", "{\"EnvName\": ");
    home.writeFile("list.json", "  [{\"ProfileName\":\"lab\"}]");
    home.writeFile("kinds.json", R"({"ProfileName":"lab","MaxControllers":"3"})");
    struct Case {
        std::vector<std::string> args;
        std::string prefix;
    };
    const std::string unmarshal = "failed to unmarshal data: line ";
    const Case cases[] = {
        {{"env", "add", "-p", "broken.yaml"}, "Failed to read environment input file: " + unmarshal},
        {{"env", "update", "-p", "broken.json"}, "Failed to read input file: " + unmarshal},
        {{"profile", "add", "-p", "list.json"}, "Failed to read input file: " + unmarshal},
        {{"profile", "update", "-f", "-p", "kinds.json"}, "Failed to read input file: " + unmarshal},
    };
    for (const auto& c : cases) {
        Outcome o = vesk(c.args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(o.status, 1);
        ASSERT_TRUE(o.out.starts_with(warning() + c.prefix)) << o.out;
        EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2) << o.out;
        EXPECT_TRUE(o.out.ends_with("\n"));
    }
    Outcome missing = vesk({"profile", "add", "-p", "no-such.yaml"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, warning() + "Failed to read input file: open no-such.yaml: No such file or directory\n");
    EXPECT_TRUE(sim().requests().empty());
}

// ---- removal ----

TEST_F(ResourcesTest, RemoveSendsADeleteOfTheNamedObject) {
    struct Case {
        std::vector<std::string> args;
        std::string target, out;
    };
    const Case cases[] = {
        {{"env", "rm", "-n", "lab"}, "/v1/env/lab", "Removed environment lab successfully\n"},
        {{"profile", "rm", "--name", "lab"}, "/v1/profile/lab", "Removed profile lab successfully!\n"},
        {{"image", "rm", "-n", "rocky"}, "/v1/image/rocky", "Removed image rocky successfully\n"},
    };
    for (const auto& c : cases) {
        sim().clearRequests();
        Outcome o = vesk(c.args);
        SCOPED_TRACE(c.target);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, warning() + c.out);
        EXPECT_EQ(seen(), std::vector<std::string>{del(c.target)});
        EXPECT_EQ(sim().http("GET", c.target).status, 404);
    }
}

// ---- profile update: the busy state, forcing and who may force ----

TEST_F(ResourcesTest, ProfileUpdateExplainsARefusalInItsPresentStateWithOrWithoutForce) {
    home.writeFile("busy.json", R"({"ProfileName":"busy-one","Status":"ready"})");
    const std::string body =
        R"({"Pellor":{},"Controller":{},"ModifiedTime":"0001-01-01T00:00:00Z","MeteringList":{},)"
        R"("ProfileName":"busy-one","Status":"ready","Worker":{},"Kelto":{}})";
    const std::string refused =
        "Unable to update profile in its current state. Use the \"-f\" flag to force update. "
        "Note, this will drain the entire profile!\n";
    struct Case {
        std::vector<std::string> args;
        std::string fault, target, out;
        int status;
    };
    const Case cases[] = {
        {{"profile", "update", "-p", "busy.json"}, "", "/v1/profile", refused, 1},
        {{"profile", "update", "-p", "busy.json", "-f"}, "", "/v1/profile?force=true",
         "Profile updated successfully\n", 0},
        {{"profile", "update", "--force", "-p", "busy.json"}, R"({"method":"PUT","path":"/v1/profile","status":405})",
         "/v1/profile?force=true", refused, 1},
    };
    for (const auto& c : cases) {
        sim().reset();
        sim().putData("profiles", kProfiles);
        if (!c.fault.empty()) sim().fault(c.fault);
        Outcome o = vesk(c.args);
        SCOPED_TRACE(c.target + (c.fault.empty() ? "" : " with a 405 fault"));
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, warning() + c.out);
        EXPECT_EQ(seen(), std::vector<std::string>{put(c.target, body)});
    }
}

TEST_F(ResourcesTest, OnlyTheSuperuserMayForceAProfileUpdate) {
    // The file does not exist: the refusal comes before it would be read.
    Outcome forced = vesk({"profile", "update", "-p", "absent.json", "-f"}, 65534);
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(forced.out, warning() + "must be superuser to force profile update\n");
    EXPECT_TRUE(sim().requests().empty());

    // Without --force the user id is not looked at.
    home.writeFile("lab.json", R"({"ProfileName":"lab"})");
    Outcome plain = vesk({"profile", "update", "-p", "lab.json"}, 65534);
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, warning() + "Profile updated successfully\n");
    EXPECT_EQ(sim().requests().size(), 1u);
}

// ---- image update ----

TEST_F(ResourcesTest, ImageUpdateSendsTheFetchedRecordWithOnlyTheNamedChanges) {
    struct Case {
        std::vector<std::string> args;
        std::string body, out;
    };
    const std::string rocky = kRockyBody;
    auto with = [&](const std::string& from, const std::string& to) {
        std::string b = rocky;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    const Case cases[] = {
        {{"-m", "rocky-9.3"}, with(R"("ImageName":"rocky")", R"("ImageName":"rocky-9.3")"),
         "Image rocky-9.3 updated successfully\n"},
        {{"-d", ""}, with(R"("Description":"Rocky 9",)", ""), "Image rocky updated successfully\n"},
        {{"--desc", "New <and> & improved"},
         with(R"("Description":"Rocky 9")", R"("Description":"New \u003cand\u003e \u0026 improved")"),
         "Image rocky updated successfully\n"},
        {{"-m", "", "-d", "Rocky 9.4"}, with(R"("Rocky 9")", R"("Rocky 9.4")"), "Image rocky updated successfully\n"},
        {{}, rocky, "Image rocky updated successfully\n"},
    };
    for (const auto& c : cases) {
        sim().reset();
        sim().putData("images", kImages);
        std::vector<std::string> args{"image", "update", "-n", "rocky"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome o = vesk(args);
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.out, warning() + c.out);
        EXPECT_EQ(seen(), (std::vector<std::string>{get("/v1/image/rocky"), put("/v1/image", c.body)}));
    }
}

// ---- image add: the parse job ----

TEST_F(ResourcesTest, ImageAddSubmitsTheParseJobAndWaitsForIt) {
    const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn&<>\n-----END OPENSSH PRIVATE KEY-----\n";
    Outcome o = vesk({"image", "add", "-n", "alma", "-i", "ami-9", "-d", "Alma 9", "-t", "qcow2", "-b", "#!/bin/sh\necho hi",
                      "-u", "rocky", "-k", key});
    std::string id = jobIDAfter(o.out, "Image parse job ID: ");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, warning() + "Parsing image alma\nImage parse job ID: " + id + "\nWaiting for job ID " + id +
                         "\nSuccessfully added image alma\n");
    EXPECT_EQ(seen(), (std::vector<std::string>{
                          post("/v1/veltro/parse",
                               R"({"Description":"Alma 9","ImageId":"ami-9","ImageName":"alma","ImageType":"qcow2",)"
                               R"("UserData":"#!/bin/sh\necho hi","User":"rocky","UserKeyPem":"-----BEGIN OPENSSH )"
                               R"(PRIVATE KEY-----\nb3Blbn\u0026\u003c\u003e\n-----END OPENSSH PRIVATE KEY-----\n"})"),
                          poll(id)}));
    EXPECT_EQ(sim().http("GET", "/v1/image/alma").status, 200);
}

TEST_F(ResourcesTest, ImageAddWithoutWaitingPrintsTheJobAndEnds) {
    sim().config(R"({"job_ms":60000})");
    Outcome o = vesk({"image", "add", "--name", "alma", "--id", "ami-9", "-w=false"});
    std::string id = jobIDAfter(o.out, "parse job to the Quarl head node: ");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, warning() + "Parsing image alma\nSuccessfully submitted image parse job to the Quarl head node: " +
                         id + "\n");
    EXPECT_EQ(seen(), std::vector<std::string>{post(
                          "/v1/veltro/parse",
                          R"({"Description":"","ImageId":"ami-9","ImageName":"alma","ImageType":"",)"
                          R"("UserData":"","User":"","UserKeyPem":""})")});
    EXPECT_EQ(sim().http("GET", "/v1/veltro/task/" + id).status, 202);  // still running on the head node
}

TEST_F(ResourcesTest, ImageAddReportsAJobThatFails) {
    // The head node refuses to parse into a name that the library already has.
    Outcome o = vesk({"image", "add", "-n", "rocky", "-i", "ami-9"});
    std::string id = jobIDAfter(o.out, "Image parse job ID: ");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, warning() + "Parsing image rocky\nImage parse job ID: " + id + "\nWaiting for job ID " + id +
                         "\nError while waiting for job to complete: invalid request supplied\n");
}

// ---- mutual TLS ----

class ResourcesOverTlsTest : public ResourcesTest {
protected:
    void SetUp() override {
        ResourcesTest::SetUp();
        home.installCerts(pkiDir() + "/client.pem", pkiDir() + "/ca.crt");
    }
    Outcome vesk(std::vector<std::string> args) {
        return e2e::vesk({.args = std::move(args), .env = {{"QUARL_ADDRESS", kTlsIp}}, .home = &home});
    }
};

TEST_F(ResourcesOverTlsTest, CommandsWorkTheSameOverMutualTls) {
    home.writeFile("busy.json", "ProfileName: busy-one\n");
    Outcome env = vesk({"env", "get", "-n", "lab", "-y"});
    EXPECT_EQ(env.status, 0);
    EXPECT_EQ(env.out, "Description: Lab & test\nEnvName: lab\nSecurity:\n    User: rocky\nType: slurm\n\n");

    Outcome forced = vesk({"profile", "update", "-f", "-p", "busy.json"});
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.out, "Profile updated successfully\n");

    Outcome refused = vesk({"image", "rm", "-n", "nope"});
    EXPECT_EQ(refused.out, "Failed to remove image nope: received error status code: 404\n");

    Outcome added = vesk({"image", "add", "-n", "alma", "-i", "ami-9"});
    std::string id = jobIDAfter(added.out, "Image parse job ID: ");
    EXPECT_EQ(added.status, 0);
    EXPECT_EQ(added.out, "Parsing image alma\nImage parse job ID: " + id + "\nWaiting for job ID " + id +
                             "\nSuccessfully added image alma\n");

    EXPECT_EQ(seen(), (std::vector<std::string>{
                          get("/v1/env/lab"),
                          put("/v1/profile?force=true",
                              R"({"Pellor":{},"Controller":{},"ModifiedTime":"0001-01-01T00:00:00Z",)"
                              R"("MeteringList":{},"ProfileName":"busy-one","Worker":{},"Kelto":{}})"),
                          del("/v1/image/nope"),
                          post("/v1/veltro/parse", R"({"Description":"","ImageId":"ami-9","ImageName":"alma",)"
                                                   R"("ImageType":"","UserData":"","User":"","UserKeyPem":""})"),
                          poll(id),
                      }));
}

}  // namespace
}  // namespace e2e
