#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>

#include "cmd/groups.h"
#include "cmd/options.h"
#include "cmd/root.h"
#include "quarl/base64.h"
#include "quarl/codec.h"
#include "quarl/records.h"
#include "quarl/render.h"
#include "quarl/resources.h"

namespace vesk::cmd {
namespace {

std::string certNameFlag;

int generateCert(Invocation& inv) {
    setBaseAddress(inv.out);
    auto body = quarl::GetResourceWithParam(server, "veltro/certificate", "client", "commonName", certNameFlag);
    if (!body) {
        fmt::print(inv.out, "Failed to get cert: {}\n", body.error().text());
        return 1;
    }
    quarl::CommonCertificate cert;
    if (auto st = quarl::readJsonExact(*body, cert); !st) {
        fmt::print(inv.out, "Failed to unmarshal result: {}\n", st.error().text());
        return 1;
    }
    // A damaged content is reported, and what decoded before the fault is shown.
    auto decoded = quarl::decodeBase64(cert.Content);
    if (decoded.error) fmt::print(inv.out, "Failed to base64 decode content: {}\n", decoded.error->text());
    cert.Content = std::move(decoded.bytes);
    inv.out << quarl::String(cert) << "\n";
    return 0;
}

int getCa(Invocation& inv) {
    setBaseAddress(inv.out);
    auto body = quarl::GetResource(server, "veltro/certificate", "client-ca");
    if (!body) {
        fmt::print(inv.out, "Failed to get cert: {}\n", body.error().text());
        return 1;
    }
    quarl::CommonCertificate cert;
    if (auto st = quarl::readJsonExact(*body, cert); !st) {
        fmt::print(inv.out, "Failed to unmarshal certificate json data: {}\n", st.error().text());
        return 1;
    }
    inv.out << quarl::String(cert) << "\n";
    return 0;
}

}  // namespace

Command certCommand() {
    Command generateCmd{
        .word = "generate",
        .short_help = "Generate a new common certificate",
        .options = listOf(required(textOption("name", 'n', &certNameFlag, "Certificate name"))),
        .pre_run = requireText(certNameFlag, "Must specify a name for the new common certificate.\n"),
        .action = generateCert,
    };
    Command getCaCmd{
        .word = "get-ca",
        .short_help = "Retrieve the name and validity of the CA",
        .action = getCa,
    };
    return Command{
        .word = "cert",
        .short_help = "Get and upload certificates",
        .children = listOf(std::move(generateCmd), std::move(getCaCmd)),
    };
}

}  // namespace vesk::cmd
