#pragma once
// A stand-in for the scp program, put first on PATH: it records every call's
// arguments and copies "user@host:PATH" from a local directory standing for
// the head node, or fails with a prepared message.

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class ScpStandIn {
public:
    /// `remoteRoot` is prefixed to remote paths ("" copies this machine's own files).
    explicit ScpStandIn(std::string remoteRoot = "");
    ScpStandIn(const ScpStandIn&) = delete;
    ScpStandIn& operator=(const ScpStandIn&) = delete;
    ~ScpStandIn();

    /// The directory holding the script, for Run::path_prepend.
    const std::string& dir() const { return dir_; }
    /// Makes copies of remote files with this base name ("*": every copy) fail, printing `output`.
    void failOn(const std::string& baseName, const std::string& output) const;
    /// Makes copies of remote files with this base name write `written` to
    /// their destination and then fail, printing `output`.
    void failPartWay(const std::string& baseName, const std::string& written, const std::string& output) const;
    /// Scripts the calls in order, one step each: "copy" (as usual),
    /// "fail <output>", or "hang" (writes part of the copy, then waits).
    void plan(const std::vector<std::string>& steps) const;
    /// The pid of the call that hangs, once it hangs; 0 before.
    pid_t hungPid() const;
    /// The arguments of every call so far, in order.
    std::vector<std::vector<std::string>> calls() const;

private:
    std::string dir_;
};

}  // namespace e2e
