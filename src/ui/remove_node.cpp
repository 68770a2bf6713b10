#include "ui/remove_node.h"

#include <algorithm>

#include "tui/text.h"

namespace ui {
namespace {

// The node list as the chooser shows it, worked out on the worker thread.
struct NodeNames {
    std::vector<std::string> names;
    bool failed = false;
};

NodeNames fetchNames(const quarl::Server& server, const Backend& backend) {
    NodeNames out;
    auto nodes = backend.GetNodes(server);
    if (!nodes) {
        out.names = {"Failed to retreive node information: " + nodes.error().text()};
        out.failed = true;
    } else if (*nodes) {
        for (const auto& node : **nodes) out.names.push_back(node.NodeName);
    }
    return out;
}

// Lines around the entries: the heading and an empty line above, an empty
// line and the way back below.
constexpr int kFrameLines = 4;

}  // namespace

RemoveNodeModel NewRemoveNodeModel(const quarl::Server& server, BackendPtr backend) {
    return RemoveNodeModel(server, std::move(backend));
}

tui::Cmd RemoveNodeModel::Init() const {
    return replies.Work([server = server, backend = backend] { return tui::Msg(fetchNames(server, *backend)); });
}

tui::Cmd RemoveNodeModel::Update(const tui::Msg& msg) {
    if (const tui::Msg* answer = replies.Take(msg)) {
        if (const auto* fetched = answer->As<NodeNames>()) {
            // A fresh list, as if the chooser were new: the first entry highlighted.
            choices = fetched->names;
            fetchFailed = fetched->failed;
            cursor = 0;
            top = 0;
            busy = false;
            removing.clear();
        }
        return {};
    }
    if (const auto* size = msg.As<tui::WindowSizeMsg>()) {
        height = size->Height;
        keepCursorShown();
        return {};
    }
    const auto* key = msg.As<tui::KeyMsg>();
    if (key == nullptr) return {};
    int count = static_cast<int>(choices.size());
    switch (key->type) {
        case tui::KeyType::Down:
            if (++cursor >= count) cursor = 0;
            break;
        case tui::KeyType::Up:
            if (--cursor < 0) cursor = count - 1;
            break;
        case tui::KeyType::Enter: {
            // With no node listed there is nothing to remove; the failure line is no node name.
            if (busy || count == 0 || fetchFailed) break;
            busy = true;
            removing = choices[static_cast<std::size_t>(cursor)];
            // The outcome is not shown: the list fetched after it tells.
            return replies.Work([server = server, backend = backend, name = removing] {
                (void)backend->RemoveNode(server, name);
                return tui::Msg(fetchNames(server, *backend));
            });
        }
        default:
            break;
    }
    keepCursorShown();
    return {};
}

void RemoveNodeModel::keepCursorShown() {
    if (height <= 0) return;
    int rows = std::max(height - kFrameLines, 1);
    if (cursor < top) top = cursor;
    if (cursor >= top + rows) top = cursor - rows + 1;
    top = std::clamp(top, 0, std::max(static_cast<int>(choices.size()) - rows, 0));
}

tui::Canvas RemoveNodeModel::View() const {
    std::string out = "Select node to remove\n\n";
    if (busy && removing.empty() && choices.empty()) out += "Fetching node info...\n";
    int count = static_cast<int>(choices.size());
    int rows = height > 0 ? std::max(height - kFrameLines - (busy ? 1 : 0), 1) : count;
    int first = std::min(top, std::max(count - rows, 0));
    if (cursor >= first + rows) first = cursor - rows + 1;
    for (int i = first; i < count && i < first + rows; ++i) {
        out += i == cursor ? "(•) " : "( ) ";
        out += tui::Printable(choices[static_cast<std::size_t>(i)]);
        out += "\n";
    }
    if (!removing.empty()) out += "Removing " + tui::Printable(removing) + "...\n";
    out += "\n(press ESC to return to main menu)\n";
    return tui::Canvas::FromText(out);
}

}  // namespace ui
