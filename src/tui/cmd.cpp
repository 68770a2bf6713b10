#include "tui/cmd.h"

namespace tui {
namespace {

void collect(const Cmd& cmd, Immediate& out) {
    switch (cmd.kind()) {
        case Cmd::Kind::None:
            break;
        case Cmd::Kind::Quit:
            out.quit = true;
            break;
        case Cmd::Kind::Send:
            out.messages.push_back(cmd.make());
            break;
        case Cmd::Kind::Tick:
            out.ticks.push_back(cmd);
            break;
        case Cmd::Kind::Batch:
            for (const auto& c : cmd.commands()) collect(c, out);
            break;
    }
}

}  // namespace

const std::vector<Cmd>& Cmd::commands() const {
    static const std::vector<Cmd> none;
    return batch_ ? *batch_ : none;
}

Cmd Quit() {
    Cmd c;
    c.kind_ = Cmd::Kind::Quit;
    return c;
}

Cmd Send(Cmd::Make make) {
    Cmd c;
    c.kind_ = Cmd::Kind::Send;
    c.make_ = std::move(make);
    return c;
}

Cmd Tick(std::chrono::milliseconds after, Cmd::Make make) {
    Cmd c;
    c.kind_ = Cmd::Kind::Tick;
    c.delay_ = after;
    c.make_ = std::move(make);
    return c;
}

Cmd Batch(std::vector<Cmd> cmds) {
    std::erase_if(cmds, [](const Cmd& c) { return !c; });
    if (cmds.empty()) return {};
    if (cmds.size() == 1) return std::move(cmds.front());
    Cmd c;
    c.kind_ = Cmd::Kind::Batch;
    c.batch_ = std::make_shared<const std::vector<Cmd>>(std::move(cmds));
    return c;
}

Immediate RunImmediate(const Cmd& cmd) {
    Immediate out;
    collect(cmd, out);
    return out;
}

}  // namespace tui
