#include "tui/canvas.h"

#include <gtest/gtest.h>

namespace tui {
namespace {

constexpr CellStyle kPlain{};
constexpr CellStyle kBoldStyle{{}, {}, kBold};
constexpr CellStyle kReversed{{}, {}, kReverse};

TEST(Canvas, TextFromOutsideIsWrittenAsEscapesAndNeverReachesTheTerminal) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"escape sequence", "red\x1b[31mnode", "red\\u001b[31mnode"},
        {"line ends and tab", "a\nb\r\tc", "a\\nb\\r\\tc"},
        {"C1 control", "a\xc2\x9b" "b", "a\\u009bb"},
        {"bidi override", "abc\u202edef", "abc\\u202edef"},
        {"isolate and mark", "\u2066x\u200f", "\\u2066x\\u200f"},
        {"zero width joiner", "a\u200db", "a\\u200db"},
        {"bad byte", "a\xff", "a\\xff"},
        {"lone combining mark", "\u0301a", "\\u0301a"},
        {"noncharacter", "a\uFFFF\uFDD0", "a\\uffff\\ufdd0"},
    };
    for (const Case& c : cases) {
        Canvas canvas(30, 1);
        int used = canvas.Put(0, 0, c.text);
        EXPECT_EQ(canvas.TrimmedText(), c.shown) << c.name;
        EXPECT_EQ(used, static_cast<int>(c.shown.size())) << c.name;
        for (int col = 0; col < canvas.Width(); ++col)
            for (char ch : canvas.At(0, col).text)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) << c.name << " at " << col;
    }
}

TEST(Canvas, CombiningMarksStayWithTheirCharacter) {
    Canvas canvas(4, 1);
    EXPECT_EQ(canvas.Put(0, 0, "e\u0301x"), 2);
    EXPECT_EQ(canvas.At(0, 0).text, "e\u0301");
    EXPECT_EQ(canvas.At(0, 1).text, "x");
    EXPECT_EQ(canvas.PlainText(), "e\u0301x  ");
}

TEST(Canvas, WideCharactersTakeTwoCellsAndAreNeverCutInHalf) {
    Canvas canvas(5, 1);
    EXPECT_EQ(canvas.Put(0, 0, "ab漢字"), 4);  // the second one does not fit whole
    EXPECT_EQ(canvas.At(0, 2).text, "漢");
    EXPECT_EQ(canvas.At(0, 2).width, 2);
    EXPECT_TRUE(canvas.At(0, 3).continuation());
    EXPECT_EQ(canvas.PlainText(), "ab漢 ");

    // At the right edge: the column stays blank.
    Canvas edge(3, 1);
    EXPECT_EQ(edge.Put(0, 2, "字"), 0);
    EXPECT_EQ(edge.PlainText(), "   ");

    // Writing over either half of a wide character blanks the other half.
    Canvas over(4, 1);
    over.Put(0, 0, "漢字");
    over.Put(0, 1, "x");
    EXPECT_EQ(over.PlainText(), " x字");
    over.Put(0, 2, "y");
    EXPECT_EQ(over.PlainText(), " xy ");
    for (int col = 0; col < 4; ++col) EXPECT_FALSE(over.At(0, col).continuation()) << col;
}

TEST(Canvas, RegionsClipWhatIsDrawnIntoThem) {
    Canvas canvas(8, 3);
    Region inner = canvas.Sub(1, 2, 1, 4);
    EXPECT_EQ(inner.Width(), 4);
    EXPECT_EQ(inner.Put(0, 0, "abcdefgh"), 4);
    EXPECT_EQ(inner.Put(0, -2, "12345"), 3);  // starts left of the region: its first cells are cut
    EXPECT_EQ(inner.Put(5, 0, "below"), 0);
    inner.Sub(0, 3, 5, 5).Put(0, 0, "zz");
    EXPECT_EQ(canvas.PlainText(), "        \n  345z  \n        ");

    // A region larger than its canvas is cut to it.
    Region big = canvas.Sub(2, 6, 10, 10);
    EXPECT_EQ(big.Width(), 2);
    EXPECT_EQ(big.Height(), 1);
}

TEST(Canvas, PutCutEndsALongTextWithTheTail) {
    struct Case {
        std::string text;
        int width;
        std::string shown;
        int used;
    };
    const Case cases[] = {
        {"short", 8, "short   ", 5},
        {"exactly8", 8, "exactly8", 8},
        {"much too long", 8, "much to…", 8},
        {"ab漢字cd", 5, "ab漢…   ", 5},
        {"abc漢字", 5, "abc…    ", 4},  // the wide character would be cut: the tail comes earlier
    };
    for (const Case& c : cases) {
        Canvas canvas(8, 1);
        EXPECT_EQ(canvas.Area().PutCut(0, 0, c.text, c.width), c.used) << c.text;
        EXPECT_EQ(canvas.PlainText(), c.shown) << c.text;
    }
}

TEST(Canvas, StylesAreKeptPerCellAndReadAsRuns) {
    Canvas canvas(10, 2);
    int at = canvas.Put(0, 0, "ab", kBoldStyle);
    at += canvas.Put(0, at, "字", kReversed);
    canvas.Put(0, at, "c");
    canvas.Sub(1, 0, 1, 10).Fill(kReversed);
    canvas.Area().Layer(1, 2, 1, 3, kBoldStyle);

    EXPECT_EQ(canvas.StyleAt(0, 1), kBoldStyle);
    EXPECT_EQ(canvas.StyleAt(0, 3), kReversed);  // both halves of the wide character
    EXPECT_EQ(canvas.Runs(0), (std::vector<StyledRun>{{"ab", kBoldStyle}, {"字", kReversed}, {"c     ", kPlain}}));
    const CellStyle both{{}, {}, kReverse | kBold};
    EXPECT_EQ(canvas.Runs(1),
              (std::vector<StyledRun>{{"  ", kReversed}, {"   ", both}, {"     ", kReversed}}));

    // A layer's colours win where it has them; the cell keeps its own elsewhere.
    const CellStyle red{Color::Index(1), {}, 0};
    const CellStyle onBlue{{}, Color::Index(4), kFaint};
    EXPECT_EQ(Layered(red, onBlue), (CellStyle{Color::Index(1), Color::Index(4), kFaint}));
}

TEST(Canvas, FromTextResizedAndBlocks) {
    Canvas text = Canvas::FromText("one\n\nthree\x1b");
    EXPECT_EQ(text.Width(), 11);
    EXPECT_EQ(text.Height(), 3);
    EXPECT_EQ(text.TrimmedText(), "one\n\nthree\\u001b");
    EXPECT_EQ(text.UsedWidth(0), 3);
    EXPECT_EQ(text.UsedWidth(1), 0);

    Canvas wide = Canvas::FromText("a字");
    EXPECT_EQ(wide.Resized(2, 2).PlainText(), "a \n  ");  // the cut wide character goes
    EXPECT_EQ(wide.Resized(4, 1).PlainText(), "a字 ");

    Canvas target(6, 2);
    target.Fill(kReversed);
    target.Area().Draw(1, 3, Canvas::FromText("xyz"));
    EXPECT_EQ(target.PlainText(), "      \n   xyz");
    EXPECT_EQ(target.StyleAt(1, 3), kPlain);  // a block is copied with its styles
    EXPECT_EQ(target.StyleAt(1, 2), kReversed);
}

}  // namespace
}  // namespace tui
