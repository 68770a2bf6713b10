#include "e2e/scp_stand_in.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "e2e/harness.h"

namespace e2e {
namespace fs = std::filesystem;

namespace {

// Arguments are logged one per line with "--" closing each call; a file
// fail-<base name> (or fail-all) beside the script makes that copy fail and
// print the file's content; with a file partial-<base name> beside it, the
// copy first writes that file's content to the destination, as a transfer
// cut short does. A file step-<N> scripts the N-th call: "fail <output>"
// fails with that output, "hang" writes part of the copy, notes its pid
// in "hung" and waits.
constexpr const char* kScript = R"(#!/bin/sh
here=$(dirname "$0")
{ for a in "$@"; do printf '%s\n' "$a"; done; echo --; } >>"$here/calls"
remote=${3#*:}
base=$(basename "$remote")
call=$(grep -c '^--$' "$here/calls")
if [ -e "$here/step-$call" ]; then
  read -r what rest <"$here/step-$call"
  case $what in
    fail) printf '%s\n' "$rest"; exit 1 ;;
    hang) printf 'part of a copy' >"$4"; echo $$ >"$here/hung"; exec sleep 60 ;;
  esac
fi
for f in "$here/fail-$base" "$here/fail-all"; do
  if [ -e "$f" ]; then
    if [ -e "$here/partial-$base" ]; then cat "$here/partial-$base" >"$4"; fi
    cat "$f"; exit 1
  fi
done
cp "$(cat "$here/root")$remote" "$4"
)";

}  // namespace

ScpStandIn::ScpStandIn(std::string remoteRoot) {
    std::string pattern = (fs::temp_directory_path() / "vesk-scp.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    fs::permissions(dir_, fs::perms(0755));
    writeFile(dir_ + "/scp", kScript);
    fs::permissions(dir_ + "/scp", fs::perms(0755));
    writeFile(dir_ + "/root", remoteRoot);
    writeFile(dir_ + "/calls", "");
    fs::permissions(dir_ + "/calls", fs::perms(0666));
}

ScpStandIn::~ScpStandIn() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

void ScpStandIn::failOn(const std::string& baseName, const std::string& output) const {
    writeFile(dir_ + "/fail-" + (baseName == "*" ? std::string("all") : baseName), output);
}

void ScpStandIn::failPartWay(const std::string& baseName, const std::string& written, const std::string& output) const {
    writeFile(dir_ + "/partial-" + baseName, written);
    failOn(baseName, output);
}

void ScpStandIn::plan(const std::vector<std::string>& steps) const {
    for (std::size_t i = 0; i < steps.size(); ++i) writeFile(dir_ + "/step-" + std::to_string(i + 1), steps[i] + "\n");
}

pid_t ScpStandIn::hungPid() const {
    try {
        return std::stoi(readFile(dir_ + "/hung"));
    } catch (...) {
        return 0;
    }
}

std::vector<std::vector<std::string>> ScpStandIn::calls() const {
    std::vector<std::vector<std::string>> calls(1);
    std::istringstream in(readFile(dir_ + "/calls"));
    for (std::string line; std::getline(in, line);) {
        if (line == "--") {
            calls.emplace_back();
        } else {
            calls.back().push_back(line);
        }
    }
    calls.pop_back();
    return calls;
}

}  // namespace e2e
