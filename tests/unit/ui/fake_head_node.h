#pragma once
// A stand-in for the head node behind the screens: a node list that the
// screens fetch, add to and remove from, answers that can be made to fail,
// and a record of the calls made.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quarl/records.h"
#include "tui/cmd.h"
#include "ui/backend.h"

namespace ui::testing {

struct FakeHeadNode {
    quarl::List<quarl::NodeSimpleInfo> nodes = quarl::Vector<quarl::NodeSimpleInfo>{};
    std::optional<std::string> nodesError;
    std::string profilesBody = R"({"Profiles": []})";
    std::optional<std::string> profilesError;
    std::optional<std::string> newNodeError;
    std::optional<std::string> removeError;
    std::map<std::string, std::string> removeErrorFor;  ///< by node name

    int getNodesCalls = 0;
    int getProfilesCalls = 0;
    std::vector<quarl::NewVM> added;
    std::vector<std::string> removed;

    void setNodes(const std::vector<std::string>& names) {
        nodes = quarl::Vector<quarl::NodeSimpleInfo>{};
        for (const auto& n : names) nodes->push_back({n, "poolA", ""});
    }

    /// Answers through this object, which must outlive the screens using it.
    BackendPtr backend() {
        auto b = std::make_shared<Backend>();
        b->GetNodes = [this](const quarl::Server&) -> quarl::Result<quarl::List<quarl::NodeSimpleInfo>> {
            ++getNodesCalls;
            if (nodesError) return quarl::fail(*nodesError);
            return nodes;
        };
        b->GetResource = [this](const quarl::Server&, const std::string& type,
                                const std::string& name) -> quarl::Result<std::string> {
            if (type != "profiles" || !name.empty()) return quarl::fail("unexpected resource " + type);
            ++getProfilesCalls;
            if (profilesError) return quarl::fail(*profilesError);
            return profilesBody;
        };
        b->NewNode = [this](const quarl::Server&, const quarl::NewVM& vm) -> quarl::Status {
            added.push_back(vm);
            if (newNodeError) return quarl::fail(*newNodeError);
            return {};
        };
        b->RemoveNode = [this](const quarl::Server&, const std::string& name) -> quarl::Status {
            removed.push_back(name);
            if (removeError) return quarl::fail(*removeError);
            if (auto e = removeErrorFor.find(name); e != removeErrorFor.end()) return quarl::fail(e->second);
            if (nodes) std::erase_if(*nodes, [&](const quarl::NodeSimpleInfo& n) { return n.NodeName == name; });
            return {};
        };
        return b;
    }
};

/// `screen` after its Init's requests, run here, have answered.
template <class Screen>
Screen fetched(Screen screen) {
    for (const tui::Cmd& work : tui::RunImmediate(screen.Init()).works) screen.Update(work.make());
    return screen;
}

/// Gives `msg` to `screen` and then the answers of the requests it starts.
template <class Screen>
tui::Cmd answered(Screen& screen, const tui::Msg& msg) {
    tui::Cmd cmd = screen.Update(msg);
    for (const tui::Cmd& work : tui::RunImmediate(cmd).works) screen.Update(work.make());
    return cmd;
}

}  // namespace ui::testing
