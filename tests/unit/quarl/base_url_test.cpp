// A server address is a host with an optional port; anything that would carry
// credentials, a path, a query or a fragment into the request is refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quarl/http.h"

namespace quarl {
namespace {

TEST(BaseUrl, OnlyAHostWithAnOptionalPortPasses) {
    for (const char* ok : {"http://localhost:5000", "https://head.example", "http://10.0.0.7:8080", "http://[::1]:5000",
                           "https://[fe80::1]", "http://h:", "http://h:abc", "http://bad host:1"}) {
        EXPECT_EQ(baseUrlProblem(ok), std::nullopt) << ok;
    }
    const std::pair<const char*, const char*> refused[] = {
        {"http://127.0.0.1@evil.com:80", "127.0.0.1@evil.com:80"},
        {"https://user:pass@head", "user:pass@head"},
        {"http://h:1/evil?x=", "h:1/evil?x="},
        {"http://h:1?x", "h:1?x"},
        {"http://h#frag:5000", "h#frag:5000"},
        {"https://h/", "h/"},
    };
    for (const auto& [url, authority] : refused) {
        auto problem = baseUrlProblem(url);
        ASSERT_TRUE(problem) << url;
        EXPECT_EQ(*problem, "the server address \"" + std::string(authority) + "\" is not a host with an optional port");
    }
}

}  // namespace
}  // namespace quarl
