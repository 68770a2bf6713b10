/*
 * Fetches text on a worker thread and shows it in a scrolling area once both the text and a window
 * size have arrived, in either order. The two factory functions differ only in the fetch function
 * they pass. `Init` runs that function, `Update` takes its answer, and `fill` moves the text into
 * the area. A failed request is not a separate state: its message becomes the content.
 */
#include "ui/view_model.h"

#include <algorithm>

#include <fmt/format.h>

#include "quarl/codec.h"
#include "tui/style.h"
#include "tui/text.h"

namespace ui {
namespace {

const tui::Style& titleStyle() {
    static const tui::Style style = [] {
        tui::Border border = tui::RoundedBorder();
        // The right edge gets a tee so that the hyphen line appears to grow out of the box.
        border.Right = "├";
        return tui::Style().SetBorder(border).Padding(0, 1);
    }();
    return style;
}

const tui::Style& infoStyle() {
    static const tui::Style style = [] {
        tui::Border border = tui::RoundedBorder();
        border.Left = "┤";
        // Starts from the title's style to keep its padding, and replaces the border so that the
        // tee is on the left.
        return titleStyle().SetBorder(border);
    }();
    return style;
}

/// The profile list as this view reads it: "Profiles" is always written.
struct ProfileList {
    quarl::List<quarl::Profile> Profs;

    static constexpr auto fields() {
        using namespace quarl::schema;
        return table(field<&ProfileList::Profs>("Profiles", always));
    }
};

// The fetched content, worked out on the worker thread.
struct Fetched {
    std::string text;
};

// Runs on the worker thread, so it works from its arguments alone and touches no view state.
std::string nodeContent(const quarl::Server& server, const Backend& backend) {
    auto nodes = backend.GetNodes(server);
    if (!nodes) return "Failed to retrieve node information: " + tui::Printable(nodes.error().text());
    return quarl::writeJson(*nodes, quarl::JsonStyle::FourSpaces).value_or("");
}

std::string profileContent(const quarl::Server& server, const Backend& backend) {
    auto body = backend.GetResource(server, "profiles", "");
    if (!body) return "Failed to retrieve profile information: " + tui::Printable(body.error().text());
    // What cannot be decoded is left out silently: the view shows what was read.
    ProfileList profiles;
    (void)quarl::readJsonExact(*body, profiles);
    return quarl::writeJson(profiles, quarl::JsonStyle::FourSpaces).value_or("");
}

}  // namespace

ViewModel NewNodeView(const quarl::Server& server, BackendPtr backend) {
    return ViewModel(server, std::move(backend), nodeContent);
}

ViewModel NewProfileView(const quarl::Server& server, BackendPtr backend) {
    return ViewModel(server, std::move(backend), profileContent);
}

tui::Cmd ViewModel::Init() const {
    // Captures copies instead of `this`, so the work does not depend on the view still being there
    // or staying in place.
    return replies.Work([server = server, backend = backend, fetch = fetch] {
        return tui::Msg(Fetched{fetch(server, *backend)});
    });
}

// Called after either arrival and does nothing until both have happened. It then acts once, so
// later resizes do not throw the reader back to the top.
void ViewModel::fill() {
    if (ready || !loaded || !sized) return;
    viewport.SetContent(content);
    viewport.GotoTop();
    ready = true;
}

tui::Cmd ViewModel::Update(const tui::Msg& msg) {
    if (const tui::Msg* answer = replies.Take(msg)) {
        if (const auto* fetched = answer->As<Fetched>(); fetched != nullptr && !loaded) {
            content = fetched->text;
            loaded = true;
            fill();
        }
        return {};
    }
    if (const auto* size = msg.As<tui::WindowSizeMsg>()) {
        // Both boxes are measured instead of assuming a height. At six rows together, a 24-row
        // window leaves 18 for the area, and one lower than the frame leaves 0.
        int frame = headerView().Height() + footerView().Height();
        viewport.Width = size->Width;
        viewport.Height = std::max(size->Height - frame, 0);
        // The old offset may lie too far down for the new height, so it is set again after the
        // resize.
        if (ready) viewport.SetYOffset(viewport.YOffset());
        sized = true;
        fill();
    }
    return viewport.Update(msg);
}

tui::Canvas ViewModel::View() const {
    if (!ready) return tui::Canvas::FromText("\nFetching node info...");
    return tui::JoinVertical(tui::Position::Left, {headerView(), viewport.View(), tui::Canvas(0, 1)});
}

tui::Canvas ViewModel::headerView() const {
    tui::Canvas title = titleStyle().Render("Rivlo Nodes");
    std::string line = tui::Repeat("-", std::max(0, viewport.Width - title.Width()));
    return tui::JoinHorizontal(tui::Position::Center, {title, tui::Canvas::FromText(line)});
}

tui::Canvas ViewModel::footerView() const {
    // The number is padded to three places, so the box keeps its width from 0% to 100% and the
    // hyphen line does not jump while scrolling.
    tui::Canvas info = infoStyle().Render(fmt::format("{:3.0f}%", viewport.ScrollPercent() * 100));
    std::string line = tui::Repeat("-", std::max(0, viewport.Width - info.Width()));
    return tui::JoinHorizontal(tui::Position::Center, {tui::Canvas::FromText(line), info});
}

}  // namespace ui
