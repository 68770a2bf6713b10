#include "ui/remove_node.h"

namespace ui {

RemoveNodeModel NewRemoveNodeModel(const quarl::Server& server, BackendPtr backend) {
    RemoveNodeModel m(server, backend);
    auto nodes = backend->GetNodes(server);
    if (!nodes) {
        m.choices = {"Failed to retreive node information: " + nodes.error().text()};
        m.fetchFailed = true;
    } else if (*nodes) {
        for (const auto& node : **nodes) m.choices.push_back(node.NodeName);
    }
    return m;
}

tui::Cmd RemoveNodeModel::Update(const tui::Msg& msg) {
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
        case tui::KeyType::Enter:
            // With no node listed there is nothing to remove; the failure line is no node name.
            if (count == 0 || fetchFailed) break;
            (void)backend->RemoveNode(server, choices[static_cast<std::size_t>(cursor)]);
            *this = NewRemoveNodeModel(server, backend);
            break;
        default:
            break;
    }
    return {};
}

std::string RemoveNodeModel::View() const {
    std::string out = "Select node to remove\n\n";
    for (std::size_t i = 0; i < choices.size(); ++i) {
        out += static_cast<int>(i) == cursor ? "(•) " : "( ) ";
        out += choices[i];
        out += "\n";
    }
    out += "\n(press ESC to return to main menu)\n";
    return out;
}

}  // namespace ui
