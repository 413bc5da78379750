#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "ui/Forms.h"
#include "ui/Graphics.h"
#include "ui/WinUser.h"

namespace {
// A picture drawn as text: '.' is the outside colour (white), anything else is inside.
void Draw(TBitmap& bitmap, const std::vector<std::string>& rows)
{
    bitmap.SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            bitmap.Canvas->SetPixels(x, y, rows[y][x] == '.' ? clWhite : clNavy);
}

// The outline as the window's creation builds it: one figure per vertical run of pixels that
// differ from the outside colour.
HRGN Outline(TBitmap& bitmap, HWND wnd)
{
    HDC windowDC = GetWindowDC(wnd);
    HDC memoryDC = CreateCompatibleDC(windowDC);
    SelectObject(memoryDC, bitmap.Handle());
    const COLORREF outside = GetPixel(memoryDC, 0, 0);
    BeginPath(windowDC);
    for (int x = 0; x < bitmap.Width(); ++x) {
        bool open = false;
        int y0 = 0;
        for (int y = 0; y < bitmap.Height(); ++y) {
            const bool inside = GetPixel(memoryDC, x, y) != outside;
            int bottom = -1;
            if (inside && !open) {
                open = true;
                y0 = y;
            }
            if (open && !inside)
                bottom = y;
            else if (open && y == bitmap.Height() - 1)
                bottom = bitmap.Height();
            if (bottom >= 0) {
                MoveToEx(windowDC, x, y0, nullptr);
                LineTo(windowDC, x, bottom);
                LineTo(windowDC, x + 1, bottom);
                LineTo(windowDC, x + 1, y0);
                CloseFigure(windowDC);
                open = false;
            }
        }
    }
    EndPath(windowDC);
    HRGN region = PathToRegion(windowDC);
    ReleaseDC(wnd, windowDC);
    DeleteDC(memoryDC);
    return region;
}

struct TOutlineCase
{
    const char* Name;
    std::vector<std::string> Rows;
};

class OutlineOfPicture : public ::testing::TestWithParam<TOutlineCase>
{
protected:
    TForm Form{nullptr};
};

TEST_P(OutlineOfPicture, HoldsExactlyThePixelsThatDifferFromTheOutside)
{
    TBitmap bitmap;
    Draw(bitmap, GetParam().Rows);
    HRGN region = Outline(bitmap, Form.Handle());
    ASSERT_NE(region, nullptr);
    for (int y = -1; y <= bitmap.Height(); ++y)
        for (int x = -1; x <= bitmap.Width(); ++x) {
            const bool inside = x >= 0 && y >= 0 && x < bitmap.Width() && y < bitmap.Height() &&
                                GetParam().Rows[y][x] != '.';
            EXPECT_EQ(PtInRegion(region, x, y) != 0, inside) << "at " << x << "," << y;
        }
    DeleteObject(region);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Pictures, OutlineOfPicture,
    ::testing::Values(
        TOutlineCase{"HoleInside", {".....",
                                    ".###.",
                                    ".#.#.",  // the hole has the outside colour exactly
                                    ".###.",
                                    "....."}},
        TOutlineCase{"RunsReachTheBottomRow", {"...#",
                                               ".#.#",
                                               ".#.#",
                                               "##.#"}},  // a run that starts on the last row
        TOutlineCase{"NoOutsidePixelButTheCorner", {".##",
                                                    "###",
                                                    "###"}},
        TOutlineCase{"DiagonalSteps", {"......",
                                       ".#....",
                                       "..#...",
                                       "...##.",
                                       "....##"}}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

TEST(PathToRegion, GivesNoRegionWithoutAFigure)
{
    TForm form(nullptr);
    HDC dc = GetWindowDC(form.Handle());
    BeginPath(dc);
    EndPath(dc);
    EXPECT_EQ(PathToRegion(dc), nullptr);
    EXPECT_EQ(PathToRegion(dc), nullptr) << "no path ended";
    ReleaseDC(form.Handle(), dc);

    TBitmap white;
    Draw(white, {"...", "..."});
    EXPECT_EQ(Outline(white, form.Handle()), nullptr);
}

TEST(PathToRegion, FillsOverlappingFiguresAlternately)
{
    TForm form(nullptr);
    HDC dc = GetWindowDC(form.Handle());
    BeginPath(dc);
    for (int x : {0, 2}) {
        MoveToEx(dc, x, 0, nullptr);
        LineTo(dc, x + 4, 0);
        LineTo(dc, x + 4, 4);
        LineTo(dc, x, 4);
        CloseFigure(dc);
    }
    EndPath(dc);
    HRGN region = PathToRegion(dc);
    ReleaseDC(form.Handle(), dc);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(PtInRegion(region, 1, 1));
    EXPECT_FALSE(PtInRegion(region, 2, 1)) << "covered twice";
    EXPECT_FALSE(PtInRegion(region, 3, 3));
    EXPECT_TRUE(PtInRegion(region, 5, 3));
    EXPECT_FALSE(PtInRegion(region, 6, 3));
    RECT box;
    EXPECT_EQ(GetRgnBox(region, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 6);
    EXPECT_EQ(box.bottom, 4);
    DeleteObject(region);
}

TEST(PathToRegion, TakesFiguresThatAreNoRectangles)
{
    TForm form(nullptr);
    HDC dc = GetWindowDC(form.Handle());
    BeginPath(dc);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 20, 0);
    LineTo(dc, 0, 20);
    CloseFigure(dc);
    EndPath(dc);
    HRGN region = PathToRegion(dc);
    ReleaseDC(form.Handle(), dc);
    ASSERT_NE(region, nullptr);
    EXPECT_TRUE(PtInRegion(region, 2, 2));
    EXPECT_FALSE(PtInRegion(region, 15, 15));
    DeleteObject(region);
}

TEST(GetPixel, ReadsTheSelectedBitmapAndNothingElse)
{
    TBitmap bitmap;
    bitmap.SetSize(2, 1);
    bitmap.Canvas->SetPixels(1, 0, 0x123456);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID) << "no bitmap selected";
    SelectObject(dc, bitmap.Handle());
    EXPECT_EQ(GetPixel(dc, 1, 0), 0x123456u);
    EXPECT_EQ(GetPixel(dc, 2, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
    EXPECT_EQ(GetPixel(dc, 0, 1), CLR_INVALID);
    EXPECT_EQ(DeleteObject(bitmap.Handle()), 0) << "the bitmap belongs to its TBitmap";
    DeleteDC(dc);
}

TEST(SetWindowRgn, ShapesTheWindowWithTheRegion)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 10, 10);
    TBitmap bitmap;
    Draw(bitmap, {"....", ".##.", "...."});
    HRGN region = Outline(bitmap, form.Handle());
    ASSERT_NE(SetWindowRgn(form.Handle(), region, true), 0);
    EXPECT_EQ(form.Widget()->mask(), QRegion(1, 1, 2, 1));
    SetWindowRgn(form.Handle(), nullptr, true);
    EXPECT_TRUE(form.Widget()->mask().isEmpty());
    EXPECT_EQ(SetWindowRgn(nullptr, nullptr, true), 0);
}
} // namespace
