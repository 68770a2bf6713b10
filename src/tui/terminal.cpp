#include "tui/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>
#include <ncursesw/curses.h>

#include <fmt/format.h>

#include "tui/key_decoder.h"
#include "tui/canvas.h"
#include "tui/text.h"

namespace tui {
namespace {

// Codes given to the bracketed-paste markers, far above the curses key codes.
constexpr int kPasteStart = 0x7F00;
constexpr int kPasteEnd = 0x7F01;

// What the signal handlers need, set up before they are installed. Only
// async-signal-safe calls touch it from a handler.
struct termios gSavedTermios;
bool gHaveTermios = false;
char gRestore[512];
std::size_t gRestoreLen = 0;
int gWakeFd = -1;
volatile sig_atomic_t gResized = 0;
bool gActive = false;

// Signals after which the terminal is given back before the process ends:
// every signal whose default action ends the process (the real-time ones
// are added when the handlers go in), and crashes. A signal that the caller
// ignores stays ignored; a crash cannot be ignored.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,   SIGUSR2, SIGALRM, SIGPIPE,
                               SIGPOLL, SIGVTALRM, SIGPROF, SIGPWR,  SIGSTKFLT, SIGXCPU, SIGXFSZ};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

void restoreTerminalFromSignal() {
    if (gHaveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
    if (gRestoreLen > 0) {
        ssize_t ignored = write(STDOUT_FILENO, gRestore, gRestoreLen);
        (void)ignored;
    }
}

extern "C" void onEndSignal(int sig) {
    restoreTerminalFromSignal();
    // SA_RESETHAND put the default action back: end the way the signal asks.
    raise(sig);
}

extern "C" void onResize(int) {
    int saved = errno;
    gResized = 1;
    if (gWakeFd >= 0) {
        ssize_t ignored = write(gWakeFd, "r", 1);
        (void)ignored;
    }
    errno = saved;
}

// A terminfo string without its padding marks ("$<5>").
std::string capability(const char* name) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
    std::string out;
    for (const char* p = s; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = std::strchr(p, '>');
            if (end != nullptr) {
                p = end;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

// Turns off every mouse reporting mode curses may have asked for: presses,
// drags, all motion, and the extended coordinates.
constexpr char kMouseOff[] = "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l";

void prepareRestoreBytes(bool mouse) {
    std::string bytes = std::string(mouse ? kMouseOff : "") + "\x1b[?2004l" + capability("sgr0") + capability("cnorm") + capability("rmkx") +
                        capability("rmcup");
    gRestoreLen = std::min(bytes.size(), sizeof gRestore);
    std::memcpy(gRestore, bytes.data(), gRestoreLen);
}

std::map<int, KeyMsg> keyCodes() {
    std::map<int, KeyMsg> codes;
    auto add = [&](int code, KeyType type, bool alt = false) {
        KeyMsg key = KeyMsg::Type(type);
        key.alt = alt;
        codes[code] = key;
    };
    add(KEY_UP, KeyType::Up);
    add(KEY_DOWN, KeyType::Down);
    add(KEY_LEFT, KeyType::Left);
    add(KEY_RIGHT, KeyType::Right);
    add(KEY_HOME, KeyType::Home);
    add(KEY_END, KeyType::End);
    add(KEY_PPAGE, KeyType::PgUp);
    add(KEY_NPAGE, KeyType::PgDown);
    add(KEY_BTAB, KeyType::ShiftTab);
    add(KEY_BACKSPACE, KeyType::Backspace);
    add(KEY_DC, KeyType::Delete);
    add(KEY_IC, KeyType::Insert);
    add(KEY_ENTER, KeyType::Enter);
    for (int f = 1; f <= 12; ++f) add(KEY_F(f), static_cast<KeyType>(static_cast<int>(KeyType::F1) + f - 1));
    // Modified cursor keys that the terminal description names: 5 is ctrl, 3 is alt.
    struct Extended {
        const char* cap;
        KeyType type;
        bool alt;
    };
    static constexpr Extended kExtended[] = {
        {"kUP5", KeyType::CtrlUp, false},     {"kDN5", KeyType::CtrlDown, false}, {"kLFT5", KeyType::CtrlLeft, false},
        {"kRIT5", KeyType::CtrlRight, false}, {"kHOM5", KeyType::CtrlHome, false}, {"kEND5", KeyType::CtrlEnd, false},
        {"kDC5", KeyType::CtrlDelete, false}, {"kUP3", KeyType::Up, true},         {"kDN3", KeyType::Down, true},
        {"kLFT3", KeyType::Left, true},       {"kRIT3", KeyType::Right, true},     {"kDC3", KeyType::Delete, true},
        {"kHOM3", KeyType::Home, true},       {"kEND3", KeyType::End, true},
    };
    for (const auto& e : kExtended) {
        std::string seq = capability(e.cap);
        if (seq.empty()) continue;
        int code = key_defined(seq.c_str());
        if (code > 0) add(code, e.type, e.alt);
    }
    return codes;
}

bool isUtf8Locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

attr_t attributes(const CellStyle& s) {
    attr_t a = A_NORMAL;
    if (s.attrs & kBold) a |= A_BOLD;
    if (s.attrs & kFaint) a |= A_DIM;
    if (s.attrs & kItalic) a |= A_ITALIC;
    if (s.attrs & kUnderline) a |= A_UNDERLINE;
    if (s.attrs & kBlink) a |= A_BLINK;
    if (s.attrs & kReverse) a |= A_REVERSE;
    return a;
}

// Shows `cell` at (`y`, `x`): its character and the marks combined with it.
// A cell that the terminal would not show in its columns (a character the
// locale does not know or measures otherwise, more marks than a cell holds)
// shows the replacement character in each of its columns instead, so that
// the row stays in place and the gap is seen.
void drawCell(int y, int x, const Cell& cell, attr_t attrs, int pair) {
    wchar_t wide[CCHARW_MAX + 1] = {};
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < cell.text.size() && n < CCHARW_MAX;)
        wide[n++] = static_cast<wchar_t>(DecodeRune(cell.text, pos));
    cchar_t shown;
    // (Adding the bottom right cell reports an error though it is drawn: the cursor cannot move on.)
    if (wcwidth(wide[0]) == cell.width && setcchar(&shown, wide, attrs, 0, &pair) == OK) {
        mvwadd_wch(stdscr, y, x, &shown);
        return;
    }
    const wchar_t replacement[2] = {L'\uFFFD', L'\0'};
    for (int i = 0; i < cell.width; ++i)
        if (setcchar(&shown, replacement, attrs, 0, &pair) == OK) mvwadd_wch(stdscr, y, x + i, &shown);
}

}  // namespace

struct Terminal::State {
    SCREEN* screen = nullptr;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::string savedLocale;
    KeyDecoder decoder{{}, kPasteStart, kPasteEnd};
    std::map<std::pair<int, int>, int> pairs;
    int nextPair = 1;
    struct sigaction oldResize {};
    std::map<int, struct sigaction> oldHandlers;
    bool mouse = false;
};

namespace {

void installSignalHandlers(Terminal::State& state) {
    auto install = [&](int sig) {
        struct sigaction act {};
        act.sa_handler = onEndSignal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &act, &state.oldHandlers[sig]);
    };
    auto installUnlessIgnored = [&](int sig) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) install(sig);
    };
    for (int sig : kEndSignals) installUnlessIgnored(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) installUnlessIgnored(sig);
    for (int sig : kCrashSignals) install(sig);
}

}  // namespace

std::expected<std::unique_ptr<Terminal>, std::string> Terminal::Open(TerminalOptions options) {
    if (gActive) return std::unexpected("the terminal is already in use");
    if (!options.inIsTerminal) return std::unexpected("standard input is not a terminal");
    if (!options.outIsTerminal) return std::unexpected("standard output is not a terminal");

    std::unique_ptr<Terminal> term(new Terminal());
    auto state = std::make_unique<State>();
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return std::unexpected(fmt::format("pipe: {}", std::strerror(errno)));
    state->wakeRead = fds[0];
    state->wakeWrite = fds[1];

    const char* locale = std::setlocale(LC_ALL, nullptr);
    state->savedLocale = locale != nullptr ? locale : "C";
    std::setlocale(LC_ALL, "");
    if (!isUtf8Locale()) std::setlocale(LC_CTYPE, "C.UTF-8");

    gHaveTermios = tcgetattr(STDIN_FILENO, &gSavedTermios) == 0;

    // Our handlers go in first so that curses, which only takes signals left
    // at their default, leaves them to us.
    installSignalHandlers(*state);
    struct sigaction resize {};
    resize.sa_handler = onResize;
    sigemptyset(&resize.sa_mask);
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &state->oldResize);
    gWakeFd = state->wakeWrite;
    gResized = 0;

    set_escdelay(25);
    state->screen = newterm(options.term ? options.term->c_str() : nullptr, stdout, stdin);
    if (state->screen == nullptr) {
        for (auto& [sig, old] : state->oldHandlers) sigaction(sig, &old, nullptr);
        sigaction(SIGWINCH, &state->oldResize, nullptr);
        gWakeFd = -1;
        gHaveTermios = false;
        close(state->wakeRead);
        close(state->wakeWrite);
        std::setlocale(LC_ALL, state->savedLocale.c_str());
        return std::unexpected(fmt::format("cannot use terminal type \"{}\"", options.term.value_or("")));
    }
    gActive = true;
    set_term(state->screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    leaveok(stdscr, TRUE);
    curs_set(0);
    set_escdelay(25);
    define_key("\x1b[200~", kPasteStart);
    define_key("\x1b[201~", kPasteEnd);
    // Terminals that ignore the keypad mode send the cursor keys in their
    // other common form; take those too where the description has no use for them.
    static constexpr std::pair<const char*, int> kOtherForms[] = {
        {"\x1b[A", KEY_UP},   {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
        {"\x1b[H", KEY_HOME}, {"\x1b[F", KEY_END},  {"\x1bOA", KEY_UP},    {"\x1bOB", KEY_DOWN},
        {"\x1bOC", KEY_RIGHT}, {"\x1bOD", KEY_LEFT}, {"\x1bOH", KEY_HOME},  {"\x1bOF", KEY_END},
    };
    for (auto [seq, code] : kOtherForms)
        if (key_defined(seq) == 0) define_key(seq, code);
    state->decoder = KeyDecoder(keyCodes(), kPasteStart, kPasteEnd);

    const char* noColor = options.noColor ? options.noColor->c_str() : nullptr;
    bool colorsWanted = noColor == nullptr || *noColor == '\0';
    if (colorsWanted && has_colors()) {
        start_color();
        use_default_colors();
    }
    term->profile_ = ProfileFor(colorsWanted && has_colors() ? COLORS : 0, noColor);

    if (options.mouse) {
        // Presses only, each reported at once rather than held back to be
        // told apart from a double click.
        mousemask(BUTTON1_PRESSED | BUTTON2_PRESSED | BUTTON3_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr);
        mouseinterval(0);
        state->mouse = true;
    }
    prepareRestoreBytes(options.mouse);

    ssize_t ignored = write(STDOUT_FILENO, "\x1b[?2004h", 8);
    (void)ignored;
    term->state_ = std::move(state);
    return term;
}

Terminal::~Terminal() {
    if (!state_) return;
    if (state_->mouse) mousemask(0, nullptr);
    endwin();
    if (state_->mouse) {
        // Whatever curses did, the shell must not get mouse reports.
        ssize_t ignored = write(STDOUT_FILENO, kMouseOff, sizeof kMouseOff - 1);
        (void)ignored;
    }
    ssize_t ignored = write(STDOUT_FILENO, "\x1b[?2004l", 8);
    (void)ignored;
    delscreen(state_->screen);
    if (gHaveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
    for (auto& [sig, old] : state_->oldHandlers) sigaction(sig, &old, nullptr);
    sigaction(SIGWINCH, &state_->oldResize, nullptr);
    gWakeFd = -1;
    gRestoreLen = 0;
    gHaveTermios = false;
    close(state_->wakeRead);
    close(state_->wakeWrite);
    std::setlocale(LC_ALL, state_->savedLocale.c_str());
    gActive = false;
}

WindowSizeMsg Terminal::Size() const {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    return {cols, rows};
}

void Terminal::Wait(std::optional<std::chrono::milliseconds> timeout) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {state_->wakeRead, POLLIN, 0}};
    int ms = timeout ? static_cast<int>(std::max<long long>(timeout->count(), 0)) : -1;
    if (gResized) ms = 0;
    if (poll(fds, 2, ms) > 0) noteHangUp(fds[0].revents);  // EINTR just means: look again
    // Empty the wake-up pipe, so that a wake-up is seen once. A resize is not
    // lost: its flag stays set until TakeResize.
    char buf[64];
    while (read(state_->wakeRead, buf, sizeof buf) > 0) {
    }
}

// A terminal that hung up (its other side closed, or the line was hung up)
// reports POLLHUP or POLLERR; one whose input has ended reports input that
// is not there. Either way no key will ever come, and reading again would
// only spin.
void Terminal::noteHangUp(short revents) {
    if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) closed_ = true;
    int waiting = 0;
    if ((revents & POLLIN) != 0 && ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting == 0) closed_ = true;
}

void Terminal::Wake() const {
    ssize_t ignored = write(state_->wakeWrite, "w", 1);  // a full pipe already wakes the loop
    (void)ignored;
}

std::optional<MouseMsg> DecodeMouse(int x, int y, std::uint64_t buttons) {
    static constexpr std::pair<mmask_t, MouseAction> kPresses[] = {
        {BUTTON1_PRESSED, MouseAction::Left},    {BUTTON2_PRESSED, MouseAction::Middle},
        {BUTTON3_PRESSED, MouseAction::Right},   {BUTTON4_PRESSED, MouseAction::WheelUp},
        {BUTTON5_PRESSED, MouseAction::WheelDown},
    };
    if (x < 0 || y < 0) return std::nullopt;
    for (auto [mask, action] : kPresses)
        if ((buttons & mask) != 0) return MouseMsg{action, x, y};
    return std::nullopt;
}

std::vector<Msg> Terminal::ReadInput() {
    std::vector<Msg> input;
    std::vector<KeyMsg> keys;
    auto takeKeys = [&] {
        for (KeyMsg& key : keys) input.emplace_back(std::move(key));
        keys.clear();
    };
    wint_t ch = 0;
    for (;;) {
        int status = wget_wch(stdscr, &ch);
        if (status == ERR) break;
        if (status == KEY_CODE_YES && ch == KEY_RESIZE) continue;  // resizes come through our own handler
        if (status == KEY_CODE_YES && ch == KEY_MOUSE) {
            // The keys before it go first, a held-back Esc as a key of its own.
            state_->decoder.Flush(keys);
            takeKeys();
            MEVENT event{};
            if (state_->mouse && getmouse(&event) == OK)
                if (auto mouse = DecodeMouse(event.x, event.y, event.bstate)) input.emplace_back(*mouse);
            continue;
        }
        state_->decoder.Feed({status == KEY_CODE_YES, static_cast<int>(ch)}, keys);
    }
    state_->decoder.Flush(keys);
    takeKeys();
    return input;
}

std::optional<WindowSizeMsg> Terminal::TakeResize() {
    if (!gResized) return std::nullopt;
    gResized = 0;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        resizeterm(ws.ws_row, ws.ws_col);
        clearok(curscr, TRUE);
    }
    return Size();
}

void Terminal::Draw(const Canvas& view) {
    const WindowSizeMsg size = Size();
    auto colorNumber = [&](Color c) {
        c = Reduce(c, profile_);
        if (c.isDefault()) return -1;
        if (profile_ != ColorProfile::TrueColor) return static_cast<int>(c.value);
        // Direct-colour terminals take RGB as the colour number; the lowest eight are palette entries there.
        std::uint32_t rgb = c.kind == Color::Kind::RGB ? c.value : PaletteRGB(static_cast<int>(c.value));
        return static_cast<int>(std::max<std::uint32_t>(rgb, 8));
    };
    auto pairFor = [&](const CellStyle& s) {
        if (profile_ == ColorProfile::None) return 0;
        std::pair<int, int> key{colorNumber(s.fg), colorNumber(s.bg)};
        if (key == std::pair{-1, -1}) return 0;
        auto it = state_->pairs.find(key);
        if (it != state_->pairs.end()) return it->second;
        if (state_->nextPair >= COLOR_PAIRS) return 0;
        int pair = state_->nextPair++;
        init_extended_pair(pair, key.first, key.second);
        state_->pairs.emplace(key, pair);
        return pair;
    };

    werase(stdscr);
    const int rows = std::min(size.Height, view.Height());
    const int cols = std::min(size.Width, view.Width());
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            const Cell& cell = view.At(y, x);
            if (cell.continuation()) continue;
            if (x + cell.width > size.Width) break;
            drawCell(y, x, cell, attributes(cell.style), pairFor(cell.style));
        }
    }
    wnoutrefresh(stdscr);
    doupdate();
}

}  // namespace tui
