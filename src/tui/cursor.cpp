/*
 * Blinks a cursor through a chain of one-shot ticks, each handled tick toggling it and issuing the
 * next. The id and tag in each tick let `Update` ignore those of other cursors and those replaced
 * by a later `next`.
 */
#include "tui/cursor.h"

#include <atomic>

namespace tui {
namespace {

int nextId() {
    static std::atomic<int> last{0};
    return ++last;
}

}  // namespace

Cmd Blink() {
    return Send([] { return Msg(InitialBlinkMsg{}); });
}

Cursor::Cursor() : id_(nextId()) {}

Cmd Cursor::Update(const Msg& msg) {
    if (const auto* blink = msg.As<BlinkMsg>()) {
        if (blink->id != id_ || blink->tag != tag_) return {};
        // Cleared before the checks, so a chain that ends here can be begun again by `Start`.
        pending_ = false;
        if (!focus_ || mode_ != CursorMode::Blink) return {};
        off_ = !off_;
        return next();
    }
    if (msg.Is<InitialBlinkMsg>()) return Start();
    return {};
}

void Cursor::Focus() {
    if (focus_) return;
    focus_ = true;
    off_ = false;
}

void Cursor::Blur() {
    focus_ = false;
    off_ = false;
}

void Cursor::SetMode(CursorMode mode) {
    mode_ = mode;
    off_ = false;
}

Cmd Cursor::Reset() {
    off_ = false;
    if (!focus_ || mode_ != CursorMode::Blink) return {};
    return next();
}

Cmd Cursor::Start() {
    // A pending tick already carries the chain on, even after a blur and a quick refocus.
    if (!focus_ || mode_ != CursorMode::Blink || pending_) return {};
    return next();
}

Cmd Cursor::next() {
    // The new tag makes any tick still under way stale, so `Reset` never leaves two chains
    // running.
    ++tag_;
    pending_ = true;
    BlinkMsg msg{id_, tag_};
    return Tick(kBlinkInterval, [msg] { return Msg(msg); });
}

Canvas Cursor::View(std::string_view ch, const Style& plain) const {
    if (!Visible()) return plain.Render(ch);
    return Canvas::FromText(ch, CellStyle{{}, {}, kReverse});
}

}  // namespace tui
