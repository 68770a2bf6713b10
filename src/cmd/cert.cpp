/*
 * Defines the "cert" command group, whose two actions fetch a certificate record from the server
 * and print it. Both follow the same path: request the resource, parse the JSON body into a
 * CommonCertificate, render it to ctx.out. A failed request or parse is reported on that same
 * stream and ends with status 1. certCommand binds the actions to their words and options for the
 * command table.
 */
#include <fmt/format.h>
#include <fmt/ostream.h>

#include <ostream>

#include "cmd/groups.h"
#include "cmd/root.h"
#include "quarl/base64.h"
#include "quarl/codec.h"
#include "quarl/records.h"
#include "quarl/render.h"
#include "quarl/resources.h"

namespace vesk::cmd {
namespace {

struct GenerateOptions {
    std::string certNameFlag;
};

int generateCert(RunContext& ctx, const GenerateOptions& o) {
    auto body = quarl::GetResourceWithParam(ctx.server, "veltro/certificate", "client", "commonName", o.certNameFlag);
    if (!body) {
        fmt::print(ctx.out, "Failed to get cert: {}\n", body.error().text());
        return 1;
    }
    quarl::CommonCertificate cert;
    if (auto st = quarl::readJsonExact(*body, cert); !st) {
        fmt::print(ctx.out, "Failed to unmarshal result: {}\n", st.error().text());
        return 1;
    }
    // A damaged content is reported, and what decoded before the fault is shown.
    auto decoded = quarl::decodeBase64(cert.Content);
    // A decoding fault does not end the run: the message comes first, then the certificate, and
    // the status is still 0.
    if (decoded.error) fmt::print(ctx.out, "Failed to base64 decode content: {}\n", decoded.error->text());
    // Replaces the encoded text in place, so the rendering below works on the decoded bytes; getCa
    // renders Content as it was received.
    cert.Content = std::move(decoded.bytes);
    ctx.out << quarl::String(cert) << "\n";
    return 0;
}

int getCa(RunContext& ctx, const NoOptions&) {
    auto body = quarl::GetResource(ctx.server, "veltro/certificate", "client-ca");
    if (!body) {
        fmt::print(ctx.out, "Failed to get cert: {}\n", body.error().text());
        return 1;
    }
    quarl::CommonCertificate cert;
    if (auto st = quarl::readJsonExact(*body, cert); !st) {
        fmt::print(ctx.out, "Failed to unmarshal certificate json data: {}\n", st.error().text());
        return 1;
    }
    ctx.out << quarl::String(cert) << "\n";
    return 0;
}

}  // namespace

Command certCommand() {
    // The pre-run step comes before the required-option check, so leaving out -n prints its
    // message, not the parser's. It also catches an empty name given explicitly, which counts as
    // given. Both commands keep Spec's needsServer default of true, so the server is resolved
    // before their actions use ctx.server.
    Command generateCmd = command(Spec<GenerateOptions>{
        .word = "generate",
        .shortHelp = "Generate a new common certificate",
        .examples = "vesk cert generate -n alice",
        .options = {text("name", 'n', &GenerateOptions::certNameFlag, "Certificate name").required()},
        .preRun = requireText(&GenerateOptions::certNameFlag, "Must specify a name for the new common certificate.\n"),
        .action = generateCert,
    });
    Command getCaCmd = command(Spec<NoOptions>{
        .word = "get-ca",
        .shortHelp = "Retrieve the name and validity of the CA",
        .examples = "vesk cert get-ca",
        .action = getCa,
    });
    return group("cert", "Get and upload certificates", "", "vesk cert get-ca\nvesk cert generate -n alice",
                 listOf(std::move(generateCmd), std::move(getCaCmd)));
}

}  // namespace vesk::cmd
