// The printable renderings: JsonString, YamlString and String on the main
// records, their failure texts, the plain form, and the certificate summary.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarl/codec.h"
#include "quarl/records.h"
#include "quarl/render.h"

namespace quarl {
namespace {

// Compares renderings with exact expected text, using small records that are set by hand or parsed
// from a JSON literal. Parsing goes through decoded, whose check is non-fatal, so a bad literal is
// reported and the test still runs on whatever record came out. The last argument of String picks
// the layout, tab-indented JSON for false and YAML for true. String folds a writer's failure into
// its text, whereas JsonString and YamlString hand back a result that holds either text or an
// error.
template <class T>
T decoded(std::string_view json) {
    T out;
    Status s = readJsonExact(json, out);
    EXPECT_TRUE(s) << s.error().text();
    return out;
}

// JSON keeps empty nested records as {}, while YAML drops them, which leaves a bare {} for the
// whole record. The YAML text ends in a newline and the JSON text does not.
TEST(Render, EnvironmentFromEmptyObject) {
    const auto e = decoded<Environment>("{}");
    EXPECT_EQ(String(e, false), "{\n\t\"K8s\": {},\n\t\"Security\": {},\n\t\"Slurm\": {}\n}");
    EXPECT_EQ(String(e, true), "{}\n");
    EXPECT_EQ(*JsonString(e, false), R"({"K8s":{},"Security":{},"Slurm":{}})");
    EXPECT_EQ(*YamlString(e), "{}\n");
}

TEST(Render, EnvironmentsNullMissingAndEmpty) {
    // A missing key and an explicit null both leave the list unset. JSON keeps that apart from a
    // list set to no elements, null against [], but YAML writes [] for both.
    for (const char* json : {"{}", R"({"Environments":null})"}) {
        const auto list = decoded<Environments>(json);
        EXPECT_EQ(String(list, false), "{\n\t\"Environments\": null\n}") << json;
        EXPECT_EQ(String(list, true), "Environments: []\n") << json;
    }
    const auto empty = decoded<Environments>(R"({"Environments":[]})");
    EXPECT_EQ(String(empty, false), "{\n\t\"Environments\": []\n}");
    EXPECT_EQ(String(empty, true), "Environments: []\n");
}

TEST(Render, ProfileWithUnsetTimeAndEmptyNestedRecords) {
    const Profile p;
    EXPECT_EQ(*JsonString(p, false),
              R"({"Pellor":{},"Controller":{},"ModifiedTime":"0001-01-01T00:00:00Z","MeteringList":{},"Worker":{},"Kelto":{}})");
    EXPECT_EQ(String(p, true), "{}\n");

    Profile named = p;
    named.ProfileName = "gpu";
    EXPECT_EQ(String(named, true), "ProfileName: gpu\n");
}

TEST(Render, AmpersandIsEscapedInJsonOnly) {
    Image i;
    i.Description = "R&D <lab>";
    i.Name = "img";
    EXPECT_EQ(String(i, false), "{\n\t\"Description\": \"R\\u0026D \\u003clab\\u003e\",\n\t\"ImageName\": \"img\"\n}");
    EXPECT_EQ(String(i, true), "Description: R&D <lab>\nImageName: img\n");
}

TEST(Render, UnknownKeysNeverReappear) {
    // Key order follows the record, not the input: Region is read first and written last. Unknown
    // keys are dropped at both levels, Secret on the record and Other inside Manifest.
    const auto info = decoded<HeadNodeInfo>(
        R"({"Region":"eu","Secret":"x","Manifest":{"tesselVersion":"1.2.3","Other":1},"PrivateIpAddress":"10.0.0.1"})");
    EXPECT_EQ(*JsonString(info, false),
              R"({"Manifest":{"tesselVersion":"1.2.3"},"PrivateIpAddress":"10.0.0.1","Region":"eu"})");
    EXPECT_EQ(String(info, true), "Manifest:\n    tesselVersion: 1.2.3\nPrivateIpAddress: 10.0.0.1\nRegion: eu\n");
}

TEST(Render, ImagesAndProfilesLists) {
    const auto images = decoded<Images>(R"({"Images":[{"ImageName":"a","Md5Sum":"d41d","VolumeSize":8},{}]})");
    EXPECT_EQ(String(images, true), "Images:\n    - ImageName: a\n      Md5Sum: d41d\n      VolumeSize: 8\n    - {}\n");
    const auto profiles = decoded<Profiles>(R"({"Profiles":[{"ProfileName":"p","Kelto":{"MTU":9001}}]})");
    EXPECT_EQ(String(profiles, false),
              "{\n\t\"Profiles\": [\n\t\t{\n\t\t\t\"Pellor\": {},\n\t\t\t\"Controller\": {},\n"
              "\t\t\t\"ModifiedTime\": \"0001-01-01T00:00:00Z\",\n\t\t\t\"MeteringList\": {},\n"
              "\t\t\t\"ProfileName\": \"p\",\n\t\t\t\"Worker\": {},\n\t\t\t\"Kelto\": {\n\t\t\t\t\"MTU\": 9001\n"
              "\t\t\t}\n\t\t}\n\t]\n}");
}

TEST(Render, WriterFailureTexts) {
    Profile p;
    // One past the last year that can be written, so both writers fail.
    p.ModifiedTime.year = 10000;
    const std::string reason = R"("ModifiedTime": year 10000 is outside the range 0 to 9999)";
    EXPECT_EQ(JsonString(p, true).error().text(), reason);
    EXPECT_EQ(YamlString(p).error().text(), reason);
    EXPECT_EQ(String(p, false), "Failed to marshal profile data: " + reason);
    EXPECT_EQ(String(p, true), "Failed to marshal profile data: " + reason);
    Profiles list;
    list.Profiles = Vector<Profile>{p};
    // The list's message starts in lower case, unlike that of a single profile, and the reason
    // names the field without its place in the list.
    EXPECT_EQ(String(list, false), "failed to marshal profile data: " + reason);
}

TEST(Render, CertificateSummary) {
    CommonCertificate c{"client", "2025-01-01", ""};
    EXPECT_EQ(String(c), "Common certificate details:\n\tName: client\n\tValidity: 2025-01-01\n");
    // Setting Content switches to the longer layout with unindented lines. The content's own
    // newline is kept and another follows, hence the blank line at the end.
    c.Content = "-----BEGIN CERTIFICATE-----\n";
    EXPECT_EQ(String(c),
              "Common certificate details:\nCommon Name: client\nValidity: 2025-01-01\nContent:\n"
              "-----BEGIN CERTIFICATE-----\n\n");
}

TEST(Render, PlainForm) {
    NodeDetailedInfo n;
    n.NodeName = "n1";
    // 3723500000000 ns is 3723.5 s, that is 3600 + 120 + 3.5, hence 1h2m3.5s.
    n.Controller.LaunchTime = Duration{3723500000000};
    n.VM.CPUs = 4;
    EXPECT_EQ(writePlain(n), "{n1   {     1h2m3.5s} { 0s 0 4  }}");
    NodeList list;
    EXPECT_EQ(writePlain(list), "{[]}");
    list.VMs = Vector<NodeSimpleInfo>{{"a", "p", "t"}, {"b", "", ""}};
    EXPECT_EQ(writePlain(list), "{[{a p t} {b  }]}");
    Profile p;
    p.Worker.InstanceTypes = Vector<std::string>{"m5", "c5"};
    EXPECT_EQ(writePlain(p),
              "{{ 0  [] []}  { []  []  0}  false   0  0001-01-01 00:00:00 +0000 UTC {  }   false   "
              "{ [] [m5 c5]  [] [] } {false false false 0 0 } }");
}

}  // namespace
}  // namespace quarl
