// Failures of the node requests that happen before anything is sent: which
// ones carry the "failed to create request: " prefix and which pass the
// cause on unchanged.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "quarl/http.h"
#include "quarl/nodes.h"

namespace {

using Call = std::function<quarl::Status(const quarl::Server&)>;

struct NodeCall {
    const char* name;
    Call call;
    bool prefixesCreationFailure;
};

const NodeCall kCalls[] = {
    {"GetNodes", [](const quarl::Server& s) -> quarl::Status {
         if (auto r = quarl::GetNodes(s); !r) return quarl::fail(r.error());
         return {};
     }, false},
    {"GetDetailedNodeInfo", [](const quarl::Server& s) -> quarl::Status {
         if (auto r = quarl::GetDetailedNodeInfo(s, "n1"); !r) return quarl::fail(r.error());
         return {};
     }, false},
    {"NewNode", [](const quarl::Server& s) {
         quarl::NewVM vm;
         vm.NodeName = "n1";
         return quarl::NewNode(s, vm);
     }, true},
    {"RemoveNode", [](const quarl::Server& s) { return quarl::RemoveNode(s, "n1"); }, true},
};

TEST(NodeRequests, CreationFailureIsPrefixedOnlyByTheWritingRequests) {
    const quarl::Server badPort{"", "", "http://127.0.0.1:notaport", "127.0.0.1"};
    const std::string prefix = "failed to create request: ";
    for (const NodeCall& c : kCalls) {
        auto st = c.call(badPort);
        ASSERT_FALSE(st) << c.name;
        const std::string& text = st.error().text();
        EXPECT_EQ(text.starts_with(prefix), c.prefixesCreationFailure) << c.name << ": " << text;
        EXPECT_NE(text.find("notaport"), std::string::npos) << c.name << ": " << text;
    }
}

TEST(NodeRequests, ClientFileFailureIsPassedOnUnchanged) {
    const quarl::Server missing{"/nonexistent/client.pem", "/nonexistent/ca.crt", "https://127.0.0.1", "127.0.0.1"};
    auto client = quarl::getClient(missing.PemPath, missing.CertPath);
    ASSERT_FALSE(client);
    for (const NodeCall& c : kCalls) {
        auto st = c.call(missing);
        ASSERT_FALSE(st) << c.name;
        EXPECT_EQ(st.error().text(), client.error().text()) << c.name;
    }
}

}  // namespace
