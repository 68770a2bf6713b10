/*
 * Edits one line of text held as code points, so positions, the limit and deletions count code
 * points rather than bytes or cells. Update passes a key to handleKey, which moves pos_ or changes
 * value_ through insert and erase; fit then picks the slice from offset_ to offsetRight_ that View
 * draws. Each change of text or cursor has to be followed by fit, because View takes that slice as
 * it finds it. Width is public, so a new width takes effect at the next fit.
 */
#include "tui/text_input.h"

#include <algorithm>

#include "tui/text.h"

namespace tui {
namespace {

bool isSpace(char32_t r) { return r == ' ' || r == '\t' || r == 0x3000 || r == 0xA0; }

// A one-line text takes no line ends, tabs or other control characters.
std::u32string sanitize(std::u32string_view runes) {
    std::u32string out;
    for (std::size_t i = 0; i < runes.size(); ++i) {
        char32_t r = runes[i];
        // The pair becomes one space, not two: the \r is passed over and the \n after it gives the
        // space, so "a\r\nb" turns into "a b".
        if (r == '\r' && i + 1 < runes.size() && runes[i + 1] == '\n') continue;
        if (r == '\n' || r == '\r' || r == '\t') out += U' ';
        else if (r >= 0x20 && r != 0x7F) out += r;
    }
    return out;
}

int cells(std::u32string_view runes) {
    int w = 0;
    for (char32_t r : runes) w += RuneWidth(r);
    return w;
}

}  // namespace

void TextInput::Focus() { cursor_.Focus(); }
void TextInput::Blur() { cursor_.Blur(); }

std::string TextInput::Value() const { return FromRunes(value_); }

void TextInput::SetValue(const std::string& text) {
    std::u32string runes = sanitize(ToRunes(text));
    // Cutting comes before the check, so Validate sees the very text that would be stored; a
    // refusal leaves the old text and cursor in place.
    if (CharLimit > 0 && runes.size() > static_cast<std::size_t>(CharLimit)) runes.resize(CharLimit);
    if (Validate) {
        err_ = Validate(FromRunes(runes));
        if (err_) return;
    }
    value_ = std::move(runes);
    pos_ = value_.size();
    fit();
}

void TextInput::SetPosition(int pos) {
    pos_ = static_cast<std::size_t>(std::clamp(pos, 0, static_cast<int>(value_.size())));
    fit();
}

Cmd TextInput::Update(const Msg& msg) {
    if (!Focused()) {
        cursor_.Update(msg);  // only lets a pending blink lapse
        return {};
    }
    std::size_t oldPos = pos_;
    // The position alone can't tell whether a key did something: deleting forward changes the text
    // and leaves pos_ where it was.
    std::u32string oldValue = value_;
    if (const auto* key = msg.As<KeyMsg>()) handleKey(*key);
    fit();
    Cmd blink = cursor_.Update(msg);
    Cmd restart = (pos_ != oldPos || value_ != oldValue) ? cursor_.Reset() : cursor_.Start();
    return Batch({blink, restart});
}

bool TextInput::handleKey(const KeyMsg& key) {
    const TextInputKeyMap& k = KeyMap;
    // The first match wins and typed text comes last, so a printable key bound in KeyMap acts
    // instead of being inserted.
    if (k.DeleteWordBackward.Matches(key)) {
        std::size_t start = wordStartBefore(pos_);
        erase(start, pos_);
    } else if (k.DeleteWordForward.Matches(key)) {
        erase(pos_, wordEndAfter(pos_));
    } else if (k.DeleteAfterCursor.Matches(key)) {
        erase(pos_, value_.size());
    } else if (k.DeleteBeforeCursor.Matches(key)) {
        erase(0, pos_);
    } else if (k.DeleteCharacterBackward.Matches(key)) {
        if (pos_ > 0) erase(pos_ - 1, pos_);
    } else if (k.DeleteCharacterForward.Matches(key)) {
        if (pos_ < value_.size()) erase(pos_, pos_ + 1);
    } else if (k.WordBackward.Matches(key)) {
        pos_ = wordStartBefore(pos_);
    } else if (k.WordForward.Matches(key)) {
        pos_ = wordEndAfter(pos_);
    } else if (k.CharacterBackward.Matches(key)) {
        if (pos_ > 0) --pos_;
    } else if (k.CharacterForward.Matches(key)) {
        if (pos_ < value_.size()) ++pos_;
    } else if (k.LineStart.Matches(key)) {
        pos_ = 0;
    } else if (k.LineEnd.Matches(key)) {
        pos_ = value_.size();
    } else if ((key.type == KeyType::Runes || key.type == KeyType::Space) && (!key.alt || key.paste)) {
        // Alt with a character isn't typed text, but a paste is taken whether or not alt is set.
        insert(ToRunes(key.text));
    } else {
        return false;
    }
    return true;
}

void TextInput::insert(std::u32string runes) {
    runes = sanitize(runes);
    if (runes.empty()) return;
    // The limit is applied first: a paste is cut to the room left.
    if (CharLimit > 0) {
        std::size_t limit = static_cast<std::size_t>(CharLimit);
        // Returning here also keeps the subtraction below from wrapping around when CharLimit was
        // lowered under the present length. With a limit of 10 and 8 held, a paste of 5 is cut to
        // 2.
        if (value_.size() >= limit) return;
        if (runes.size() > limit - value_.size()) runes.resize(limit - value_.size());
    }
    std::u32string next = value_.substr(0, pos_) + runes + value_.substr(pos_);
    if (Validate) {
        err_ = Validate(FromRunes(next));
        if (err_) return;
    }
    value_ = std::move(next);
    pos_ += runes.size();
}

// Deletions are never checked, so any text can be emptied.
void TextInput::erase(std::size_t from, std::size_t to) {
    if (from >= to) return;
    value_.erase(from, to - from);
    // The cursor lands where the gap closed, which suits deletions on either side of it.
    pos_ = from;
}

// Skips spaces first, then the word: from the end of "foo bar  " it passes two spaces and stops at
// 4, before the b.
std::size_t TextInput::wordStartBefore(std::size_t pos) const {
    while (pos > 0 && isSpace(value_[pos - 1])) --pos;
    while (pos > 0 && !isSpace(value_[pos - 1])) --pos;
    return pos;
}

std::size_t TextInput::wordEndAfter(std::size_t pos) const {
    while (pos < value_.size() && isSpace(value_[pos])) ++pos;
    while (pos < value_.size() && !isSpace(value_[pos])) ++pos;
    return pos;
}

// Chooses the runes shown so that the cursor stays inside the visible width.
void TextInput::fit() {
    const std::size_t n = value_.size();
    // The extra cell is for a cursor standing after the last rune: at Width 10, nine cells fit
    // without scrolling and ten do not.
    if (Width <= 0 || cells(value_) + 1 <= Width) {
        offset_ = 0;
        offsetRight_ = n;
        return;
    }
    auto grow = [&](std::size_t from, int& used) {
        std::size_t right = from;
        used = 0;
        while (right < n && used + RuneWidth(value_[right]) <= Width) used += RuneWidth(value_[right++]);
        return right;
    };
    offset_ = std::min({offset_, pos_, n});
    int used = 0;
    std::size_t right = grow(offset_, used);
    bool cursorShown = pos_ < right || (pos_ == n && right == n && used < Width);
    if (!cursorShown) {
        // Scroll right until the cursor's cell is the last one shown.
        int w = pos_ < n ? RuneWidth(value_[pos_]) : 1;
        // With Width 5 and the cursor after "abcdefgh", w starts at 1 and four runes are added, so
        // left is 4 and "efgh" is shown with the cursor's blank cell.
        std::size_t left = pos_;
        while (left > 0 && w + RuneWidth(value_[left - 1]) <= Width) w += RuneWidth(value_[--left]);
        offset_ = left;
        right = grow(offset_, used);
    } else if (right == n) {
        // Text was removed at the end: bring in text from the left again.
        int room = Width - used - (pos_ == n ? 1 : 0);
        while (offset_ > 0 && RuneWidth(value_[offset_ - 1]) <= room) room -= RuneWidth(value_[--offset_]);
    }
    offsetRight_ = right;
}

Canvas TextInput::View() const {
    std::vector<Canvas> out{PromptStyle.Render(Prompt)};
    if (value_.empty() && !Placeholder.empty()) {
        out.push_back(placeholderView());
        return JoinHorizontal(Position::Top, out);
    }

    std::u32string_view shown = std::u32string_view(value_).substr(offset_, offsetRight_ - offset_);
    std::size_t at = std::min(pos_ - std::min(pos_, offset_), shown.size());
    out.push_back(TextStyle.Render(FromRunes(shown.substr(0, at))));
    if (Focused()) {
        if (at < shown.size()) {
            out.push_back(cursor_.View(FromRunes(shown.substr(at, 1)), TextStyle));
            out.push_back(TextStyle.Render(FromRunes(shown.substr(at + 1))));
        } else {
            out.push_back(cursor_.View(" ", TextStyle));
        }
    } else {
        out.push_back(TextStyle.Render(FromRunes(shown.substr(at))));
    }
    Canvas line = JoinHorizontal(Position::Top, out);
    // The prompt is left out of the count, so the row ends up as the prompt's width plus Width.
    const int used = line.Width() - out.front().Width();
    return Width > 0 && used < Width ? line.Resized(line.Width() + Width - used, 1) : line;
}

Canvas TextInput::placeholderView() const {
    std::u32string runes = ToRunes(Placeholder);
    if (Width > 0) {
        int w = 0;
        std::size_t n = 0;
        while (n < runes.size() && w + RuneWidth(runes[n]) <= Width) w += RuneWidth(runes[n++]);
        runes.resize(n);
    }
    Canvas out = Focused() && !runes.empty()
                     ? JoinHorizontal(Position::Top, {cursor_.View(FromRunes(runes.substr(0, 1)), PlaceholderStyle),
                                                      PlaceholderStyle.Render(FromRunes(runes.substr(1)))})
                     : PlaceholderStyle.Render(FromRunes(runes));
    return Width > 0 && out.Width() < Width ? out.Resized(Width, 1) : out;
}

}  // namespace tui
