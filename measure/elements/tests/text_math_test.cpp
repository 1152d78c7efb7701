// Word wrapping of the text element and the cells of text and clip-art.
#include "measure/elements/DTTextMath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A font of fixed 10-pixel characters, 12 rows high, drawing into a line
// buffer of the box's width; it records every flushed line.
struct FixedFont : DTTextSink {
    int boxWidth;
    std::wstring line;
    struct Line {
        int y;
        int used;
        std::wstring text;
    };
    std::vector<Line> lines;

    explicit FixedFont(int width) : boxWidth(width) {}

    void Measure(const wchar_t*, int count, int* w, int* h) override
    {
        *w = 10 * count;
        *h = 12;
    }
    int Draw(const wchar_t* text, int count, int x) override
    {
        int placed = 0;
        while (placed < count && x + 10 * (placed + 1) <= boxWidth)
            ++placed;
        line.append(text, static_cast<size_t>(placed));
        return placed;
    }
    void Flush(int y, int used) override
    {
        lines.push_back(Line{y, used, line});
        line.clear();
    }
};

TEST(TextWrap, WordsWrapAtTheBoxWidth)
{
    struct Case {
        const wchar_t* text;
        int width;
        std::vector<std::wstring> lines;
        std::vector<int> used;
    } cases[] = {
        // Room for the first word with its space, not for both.
        {L"ab cd", 35, {L"ab ", L"cd"}, {30, 20}},
        {L"ab cd", 50, {L"ab cd"}, {50}},
        // A word wider than the box is cut and goes on on the next line.
        {L"abcdefg", 30, {L"abc", L"def", L"g"}, {30, 30, 10}},
        // A line feed does not by itself start a new line.
        {L"a\nb", 100, {L"a\nb"}, {30}},
        {L"", 100, {L""}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width);
        FixedFont font(c.width);
        DTWrapText(c.text, c.width, font);
        ASSERT_EQ(font.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(font.lines[i].text, c.lines[i]);
            EXPECT_EQ(font.lines[i].used, c.used[i]);
            EXPECT_EQ(font.lines[i].y, static_cast<int>(12 * i));
        }
    }
    EXPECT_EQ(DTNextWordLength(L"ab cd"), 3);
    EXPECT_EQ(DTNextWordLength(L"ab\ncd"), 3);
    EXPECT_EQ(DTNextWordLength(L"abcd"), 4);
    EXPECT_EQ(DTNextWordLength(L""), 0);
}

TEST(TextWrap, NarrowerThanOneCharacterEnds)
{
    FixedFont font(5);
    DTWrapText(L"abc def", 5, font);
    EXPECT_LE(font.lines.size(), 2u);
}

TEST(TextWrap, LinesAreCentredAndCutAtTheBox)
{
    struct Case {
        int boxW, boxH, rows, y, used;
        bool copied;
        DTLineCopy want;
    } cases[] = {
        {100, 50, 13, 0, 40, true, {30, 13, 40}},
        {100, 50, 13, 45, 40, true, {30, 5, 40}},   // the box ends after 5 rows
        {100, 50, 13, 50, 40, false, {}},           // below the box
        {100, 50, 13, 0, 120, true, {0, 13, 100}},  // never wider than the box
        {100, 50, 13, 0, 0, false, {}},
    };
    for (const Case& c : cases) {
        DTLineCopy got{};
        EXPECT_EQ(DTLineCopyPlace(c.boxW, c.boxH, c.rows, c.y, c.used, &got), c.copied);
        if (c.copied) {
            EXPECT_EQ(got.offset, c.want.offset);
            EXPECT_EQ(got.rows, c.want.rows);
            EXPECT_EQ(got.columns, c.want.columns);
        }
    }
}

TEST(SurfaceCells, TextCellsFollowTheSurface)
{
    const std::vector<DTSurfaceCell> cells = DTTextCells(600, 300, 10, 20);
    ASSERT_EQ(cells.size(), 6u);
    EXPECT_EQ(cells[2].source.left, 512);
    EXPECT_EQ(cells[2].source.right, 600);
    EXPECT_EQ(cells[2].target.left, 522);
    EXPECT_EQ(cells[2].target.right, 610);
    EXPECT_FLOAT_EQ(cells[2].u, 88.0f / 256);
    EXPECT_FLOAT_EQ(cells[0].v, 1.0f);
    EXPECT_EQ(cells[3].source.top, 256);
    EXPECT_EQ(cells[3].target.bottom, 320);
    EXPECT_FLOAT_EQ(cells[3].v, 44.0f / 256);
    EXPECT_TRUE(DTTextCells(0, 10, 0, 0).empty());
}

TEST(SurfaceCells, ClipartCellsStretchAndEndOnTheBounds)
{
    // 300 x 200 at its own size: 256 x 200 and 44 x 200.
    std::vector<DTSurfaceCell> cells = DTClipartCells(300, 200, DTRect{0, 0, 300, 200}, 1, 1);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].target.right, 256);
    EXPECT_FLOAT_EQ(cells[0].u, 1.0f);
    EXPECT_FLOAT_EQ(cells[0].v, 200.0f / 256);
    EXPECT_EQ(cells[1].source.right, 300);
    EXPECT_FLOAT_EQ(cells[1].u, 44.0f / 256);
    // Stretched to twice the width: the first cell is 512 wide.
    cells = DTClipartCells(300, 200, DTRect{100, 50, 700, 250}, 2, 1);
    EXPECT_EQ(cells[0].target.left, 100);
    EXPECT_EQ(cells[0].target.right, 612);
    EXPECT_EQ(cells[1].target.left, 612);
    EXPECT_EQ(cells[1].target.right, 700);
    EXPECT_EQ(cells[1].target.bottom, 250);
}

TEST(SurfaceCells, ClipartStretchTakesTheHandlesBoundingBox)
{
    DTRect b{};
    float sx = 1, sy = 1;
    // Dragging a corner past the other never mirrors.
    ASSERT_TRUE(DTClipartStretch({{700.5f, 250}, {100, 50}}, 300, 200, &b, &sx, &sy));
    EXPECT_EQ(b.left, 100);
    EXPECT_EQ(b.right, 700);
    EXPECT_FLOAT_EQ(sx, 600.5f / 300);
    EXPECT_FLOAT_EQ(sy, 1.0f);
    // An extent below one pixel counts as one.
    ASSERT_TRUE(DTClipartStretch({{5, 5}, {5, 5}}, 300, 200, &b, &sx, &sy));
    EXPECT_FLOAT_EQ(sx, 1.0f / 300);
    EXPECT_FALSE(DTClipartStretch({}, 300, 200, &b, &sx, &sy));
    EXPECT_EQ(b.right, 0);

    DTPointF a{}, c{};
    DTCentredBox(100, 50, 41, 20, &a, &c);
    EXPECT_FLOAT_EQ(a.x, 79.5f);
    EXPECT_FLOAT_EQ(a.y, 40);
    EXPECT_FLOAT_EQ(c.x, 120.5f);
    EXPECT_FLOAT_EQ(c.y, 60);
}

}  // namespace
