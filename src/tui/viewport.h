#pragma once
// A scrolling area over lines of text. Drawing touches only the lines in
// view, so its cost does not grow with the content.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tui/canvas.h"
#include "tui/cmd.h"
#include "tui/key_binding.h"

namespace tui {

struct ViewportKeyMap {
    KeyBinding PageDown{{"pgdown", " ", "f"}, "f/pgdn", "page down"};
    KeyBinding PageUp{{"pgup", "b"}, "b/pgup", "page up"};
    KeyBinding HalfPageDown{{"d", "ctrl+d"}, "d", "½ page down"};
    KeyBinding HalfPageUp{{"u", "ctrl+u"}, "u", "½ page up"};
    KeyBinding Down{{"down", "j"}, "↓/j", "down"};
    KeyBinding Up{{"up", "k"}, "↑/k", "up"};
};

class Viewport {
public:
    int Width = 0;   ///< cells; 0 leaves lines unwrapped and unpadded
    int Height = 0;  ///< rows
    ViewportKeyMap KeyMap;

    /// Replaces the content with `text` split at line ends; the offset is kept within bounds.
    void SetContent(std::string_view text);
    /// Replaces the content with `lines`, shared rather than copied.
    void SetLines(std::shared_ptr<const std::vector<std::string>> lines);

    /// Scrolls on the scroll keys.
    Cmd Update(const Msg& msg);
    /// Exactly `Height` rows of `Width` cells (of the widest row when
    /// `Width` is 0): content lines from the offset, wider ones wrapped at
    /// word boundaries, rows past the bottom left out.
    Canvas View() const;
    /// The same rows drawn into `area` from its top left corner, cut to it.
    void Draw(const Region& area) const;

    int YOffset() const { return yOffset_; }
    void SetYOffset(int offset);
    int TotalLines() const { return lines_ ? static_cast<int>(lines_->size()) : 0; }
    int MaxYOffset() const;
    bool AtTop() const { return yOffset_ <= 0; }
    bool AtBottom() const { return yOffset_ >= MaxYOffset(); }
    /// How far down the content is scrolled, 0 to 1; 1 when it all fits.
    double ScrollPercent() const;

    void LineDown(int n) { SetYOffset(yOffset_ + n); }
    void LineUp(int n) { SetYOffset(yOffset_ - n); }
    void GotoTop() { SetYOffset(0); }
    void GotoBottom() { SetYOffset(MaxYOffset()); }

private:
    std::vector<std::string> rows() const;

    std::shared_ptr<const std::vector<std::string>> lines_;
    int yOffset_ = 0;
};

/// `line` broken into rows of at most `width` cells at spaces, words wider
/// than a row cut; at most `maxRows` rows are made.
std::vector<std::string> WrapLine(std::string_view line, int width, int maxRows);

}  // namespace tui
