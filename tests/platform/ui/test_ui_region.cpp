/*
 * Builds paths on a window's device context, turns them into regions and tests single points
 * against them. The order is fixed: BeginPath, the figures, EndPath, then PathToRegion, after
 * which the context can be released while the region lives on. A region is freed with
 * DeleteObject, unless SetWindowRgn has taken it over. The other tests read pixels through a
 * memory context and check the window mask that a region produces.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <string>
#include <vector>

#include "ui/Forms.h"
#include "ui/Graphics.h"
#include "ui/WinUser.h"

namespace {
// One rectangle figure of a path, as the window's outline builds one per run of a picture's
// pixels (tests/app tests that routine on pictures).
void Figure(HDC dc, int left, int top, int right, int bottom)
{
    // Draws three sides; CloseFigure adds the top edge back to the start. Coordinates are pixel
    // borders, so right and bottom are left out: 1, 1, 3, 2 covers columns 1 and 2 of row 1.
    MoveToEx(dc, left, top, nullptr);
    LineTo(dc, left, bottom);
    LineTo(dc, right, bottom);
    LineTo(dc, right, top);
    CloseFigure(dc);
}

// A vertical run of pixels: column X, rows Top to Bottom - 1.
struct TRun
{
    int X;
    int Top;
    int Bottom;
};

// Runs of one pixel's width, each its own figure: the region is their union, also where runs
// share a whole edge or touch only at a corner.
TEST(PathToRegion, JoinsFiguresThatShareAnEdgeOrACorner)
{
    const std::vector<std::vector<TRun>> pictures = {
        {{1, 1, 4}, {2, 1, 2}, {2, 3, 4}, {3, 1, 4}}, // a hole in the middle column
        {{0, 0, 4}, {1, 0, 4}, {2, 0, 4}},            // one block, three figures
        {{0, 1, 2}, {1, 2, 3}, {2, 3, 5}, {3, 4, 5}}, // diagonal steps, corners touching
        {{0, 3, 4}, {1, 0, 4}, {2, 3, 4}},            // runs that start on the last row
    };
    for (size_t p = 0; p < pictures.size(); ++p) {
        const auto& runs = pictures[p];
        TForm form(nullptr);
        HDC dc = GetWindowDC(form.Handle());
        BeginPath(dc);
        for (const TRun& run : runs)
            Figure(dc, run.X, run.Top, run.X + 1, run.Bottom);
        EndPath(dc);
        HRGN region = PathToRegion(dc);
        ReleaseDC(form.Handle(), dc);
        ASSERT_NE(region, nullptr) << "picture " << p;
        // The runs lie within columns 0 to 3 and rows 0 to 4, so the scan also looks past every
        // side and finds a region that spills over.
        for (int x = -1; x <= 5; ++x)
            for (int y = -1; y <= 6; ++y) {
                // Worked out from the runs alone, as the union to expect. In the first picture
                // column 2 has rows 1 and 3 but not 2, so (2,2) must be outside.
                bool inside = false;
                for (const TRun& run : runs)
                    inside = inside || (x == run.X && y >= run.Top && y < run.Bottom);
                EXPECT_EQ(PtInRegion(region, x, y) != 0, inside)
                    << "picture " << p << " at " << x << "," << y;
            }
        DeleteObject(region);
    }
}

TEST(PathToRegion, GivesNoRegionWithoutAFigure)
{
    TForm form(nullptr);
    HDC dc = GetWindowDC(form.Handle());
    BeginPath(dc);
    EndPath(dc);
    EXPECT_EQ(PathToRegion(dc), nullptr);
    // No new path was ended since the last call, so there is again nothing to convert.
    EXPECT_EQ(PathToRegion(dc), nullptr) << "no path ended";
    ReleaseDC(form.Handle(), dc);
}

TEST(PathToRegion, FillsOverlappingFiguresAlternately)
{
    TForm form(nullptr);
    HDC dc = GetWindowDC(form.Handle());
    BeginPath(dc);
    // Two 4 by 4 squares, over columns 0 to 3 and 2 to 5. Columns 2 and 3 are covered twice and so
    // fall out, unlike the runs above, which never overlap.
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
    // Two separate blocks remain, columns 0 to 1 and 4 to 5, so the region is complex although its
    // box spans 0 to 6.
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
    // The slanted side runs where x + y = 20. (15,15) adds up to 30, so it is outside the triangle
    // but inside its bounding box, which a region made of the box alone would get wrong.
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
    // The colour comes back as the number that was set, so SetPixels and GetPixel must agree on
    // the byte order.
    EXPECT_EQ(GetPixel(dc, 1, 0), 0x123456u);
    // The bitmap is 2 wide and 1 high, so this and the next two reads each miss it by one pixel.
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
    HDC dc = GetWindowDC(form.Handle());
    BeginPath(dc);
    Figure(dc, 1, 1, 3, 2);
    EndPath(dc);
    HRGN region = PathToRegion(dc);
    ReleaseDC(form.Handle(), dc);
    // The window owns the region from here on, so the test does not delete it.
    ASSERT_NE(SetWindowRgn(form.Handle(), region, true), 0);
    // QRegion takes a width and height, so borders 1 to 3 and 1 to 2 become 2 by 1.
    EXPECT_EQ(form.Widget()->mask(), QRegion(1, 1, 2, 1));
    // A null region takes the shape away, which Qt reports as an empty mask.
    SetWindowRgn(form.Handle(), nullptr, true);
    EXPECT_TRUE(form.Widget()->mask().isEmpty());
    EXPECT_EQ(SetWindowRgn(nullptr, nullptr, true), 0);
}
} // namespace
