// Links and runs against the static libcurl as the client uses it: global
// set-up, a handle limited to HTTP and HTTPS, and clean-up.
#include <curl/curl.h>

int main() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return 1;
    CURL* h = curl_easy_init();
    if (h == nullptr) return 2;
    const bool limited = curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
                         curl_easy_setopt(h, CURLOPT_SOCKS5_AUTH, static_cast<long>(CURLAUTH_BASIC)) == CURLE_OK;
    curl_easy_cleanup(h);
    curl_global_cleanup();
    return limited ? 0 : 3;
}
