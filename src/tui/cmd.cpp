/*
 * Builds commands as plain values and gives them effect later. The factory functions fill in only
 * the fields their kind uses, and nothing runs until `make`, `runWork` or `RunImmediate` is
 * called. `RunImmediate` flattens a command tree through `collect`, which calls Send functions on
 * the spot but hands ticks and works back unrun. `Replies` wraps a worker's answer with its
 * identity on the way out and checks that identity in `Take`.
 */
#include "tui/cmd.h"

#include <exception>

namespace tui {
namespace {

// Batches are walked depth first, so messages, ticks and works each keep the order in which they
// were listed, however deeply nested. A quit does not stop the walk: later commands are still
// collected.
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
        case Cmd::Kind::Work:
            out.works.push_back(cmd);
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

Cmd Work(Cmd::Make work) {
    return Work("", [work = std::move(work)](std::stop_token) { return work(); });
}

Cmd Work(std::string kind, Cmd::Stoppable work, Cmd::Failed failed) {
    Cmd c;
    c.kind_ = Cmd::Kind::Work;
    c.workKind_ = std::move(kind);
    c.work_ = std::move(work);
    c.failed_ = std::move(failed);
    return c;
}

Msg Cmd::make() const {
    // Runs the work on the calling thread with an empty stop token, on which a stop can never be
    // requested.
    if (kind_ == Kind::Work) return runWork({});
    return make_ ? make_() : Msg();
}

Msg Cmd::runWork(std::stop_token stop) const {
    std::string what;
    try {
        return work_ ? work_(std::move(stop)) : Msg();
    } catch (const std::exception& e) {
        // Copied because the exception object may be gone once its handler ends.
        what = e.what();
    } catch (...) {
        what = "unknown failure";
    }
    return failed_ ? failed_(std::move(what)) : Msg(WorkFailedMsg{std::move(what)});
}

Cmd Replies::Work(Cmd::Make work) const {
    // Weak, so work still running does not keep a dropped identity alive.
    std::weak_ptr<const int> to = id_;
    return tui::Work(
        "", [to, work = std::move(work)](std::stop_token) { return Msg(ReplyMsg{to, work()}); },
        [to](std::string what) { return Msg(ReplyMsg{to, WorkFailedMsg{std::move(what)}}); });
}

const Msg* Replies::Take(const Msg& msg) const {
    const auto* reply = msg.As<ReplyMsg>();
    if (reply == nullptr) return nullptr;
    // An expired identity cannot be ours: ours is alive while we hold it.
    if (reply->to.owner_before(id_) || id_.owner_before(reply->to)) return nullptr;
    return &reply->msg;
}

Cmd Batch(std::vector<Cmd> cmds) {
    std::erase_if(cmds, [](const Cmd& c) { return !c; });
    if (cmds.empty()) return {};
    // A lone command is returned unwrapped, keeping its own kind.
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
