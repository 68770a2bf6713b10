/*
 * Turns a stream of characters and key codes into key messages, keeping state between calls
 * because an Esc or a paste can't be judged from one event. Feed looks for the start of a paste,
 * then collects a paste in progress, then handles key codes, and last passes characters through
 * DecodeChar and emit. It may hold back an Esc, so the caller has to call Flush when no input is
 * waiting, or a lone Esc would stay unsent until more input comes.
 */
#include "tui/key_decoder.h"

#include "tui/text.h"

namespace tui {

KeyMsg DecodeChar(char32_t c) {
    switch (c) {
        case 0x00: return KeyMsg::Type(KeyType::CtrlAt);
        case 0x08: return KeyMsg::Type(KeyType::CtrlH);
        case 0x09: return KeyMsg::Type(KeyType::Tab);
        case 0x0A: return KeyMsg::Type(KeyType::CtrlJ);
        case 0x0D: return KeyMsg::Type(KeyType::Enter);
        case 0x1B: return KeyMsg::Type(KeyType::Esc);
        case 0x1C: return KeyMsg::Type(KeyType::CtrlBackslash);
        case 0x1D: return KeyMsg::Type(KeyType::CtrlCloseBracket);
        case 0x1E: return KeyMsg::Type(KeyType::CtrlCaret);
        case 0x1F: return KeyMsg::Type(KeyType::CtrlUnderscore);
        case 0x20: return KeyMsg::Type(KeyType::Space);
        case 0x7F: return KeyMsg::Type(KeyType::Backspace);
        default: break;
    }
    if (c < 0x20) {
        // ctrl+a..ctrl+z in order, without ctrl+h, ctrl+i and ctrl+m handled above.
        static constexpr KeyType kCtrl[] = {
            KeyType::CtrlA, KeyType::CtrlB, KeyType::CtrlC, KeyType::CtrlD, KeyType::CtrlE, KeyType::CtrlF,
            KeyType::CtrlG, KeyType::CtrlH, KeyType::Tab,   KeyType::CtrlJ, KeyType::CtrlK, KeyType::CtrlL,
            KeyType::Enter, KeyType::CtrlN, KeyType::CtrlO, KeyType::CtrlP, KeyType::CtrlQ, KeyType::CtrlR,
            KeyType::CtrlS, KeyType::CtrlT, KeyType::CtrlU, KeyType::CtrlV, KeyType::CtrlW, KeyType::CtrlX,
            KeyType::CtrlY, KeyType::CtrlZ,
        };
        // Here c is 1 to 26, since 0 and 0x1B to 0x1F have returned above; 0x03 reads kCtrl[2],
        // which is CtrlC.
        return KeyMsg::Type(kCtrl[c - 1]);
    }
    std::string text;
    AppendRune(text, c);
    return KeyMsg::Runes(std::move(text));
}

KeyDecoder::KeyDecoder(std::map<int, KeyMsg> keyCodes, int pasteStart, int pasteEnd)
    : keyCodes_(std::move(keyCodes)), pasteStart_(pasteStart), pasteEnd_(pasteEnd) {}

void KeyDecoder::emit(KeyMsg key, std::vector<KeyMsg>& out) {
    if (escPending_) {
        escPending_ = false;
        if (key.type == KeyType::Esc) {
            // Esc, Esc, x gives a plain Esc followed by alt+x: only the later Esc can belong to
            // the x.
            out.push_back(KeyMsg::Type(KeyType::Esc));
            escPending_ = true;  // the second Esc may still lead a key
            return;
        }
        key.alt = true;
    }
    out.push_back(std::move(key));
}

void KeyDecoder::Feed(const InputEvent& event, std::vector<KeyMsg>& out) {
    if (event.isKeyCode && event.code == pasteStart_) {
        // An Esc held from before the paste has to go out first to keep the keys in order.
        Flush(out);
        pasting_ = true;
        pasted_.clear();
        return;
    }
    if (pasting_) {
        if (event.isKeyCode && event.code == pasteEnd_) {
            pasting_ = false;
            KeyMsg paste = KeyMsg::Runes(std::move(pasted_));
            paste.paste = true;
            pasted_.clear();
            out.push_back(std::move(paste));
        } else if (!event.isKeyCode) {
            // Characters are taken as they are, so a tab or an Esc inside a paste is text and
            // triggers no key; key codes other than Enter are dropped.
            AppendRune(pasted_, static_cast<char32_t>(event.code));
        } else if (auto it = keyCodes_.find(event.code); it != keyCodes_.end() && it->second.type == KeyType::Enter) {
            pasted_ += '\n';
        }
        return;
    }
    if (event.isKeyCode) {
        // Terminals send alt with cursor and function keys as sequences of
        // their own, so an Esc just before such a key was pressed by itself.
        Flush(out);
        auto it = keyCodes_.find(event.code);
        if (it != keyCodes_.end()) out.push_back(it->second);
        return;
    }
    char32_t c = static_cast<char32_t>(event.code);
    // A second Esc in a row skips this and reaches emit, which sends the first one.
    if (c == 0x1B && !escPending_) {
        escPending_ = true;
        return;
    }
    emit(DecodeChar(c), out);
}

void KeyDecoder::Flush(std::vector<KeyMsg>& out) {
    if (!escPending_) return;
    escPending_ = false;
    out.push_back(KeyMsg::Type(KeyType::Esc));
}

}  // namespace tui
