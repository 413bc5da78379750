// The time display on a grabbed picture of the control: its text, the text rectangle and
// alignment, the bevels, and what each property change redraws.
#include "midi/cmpTimeDisplay.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

// The control's background in these tests: a pixel of this colour shows that no bevel is visible
// there.
constexpr TColor Green = 4305995;
// Painted into single pixels by hand. If it survives a property change, that place was not
// redrawn; if it is gone, it was.
constexpr TColor Marker = 0x123456;
// System colours are resolved to plain RGB values first, because they are compared with colours
// read back from the canvas.
const TColor Shadow = ColorToRGB(clBtnShadow);
const TColor Highlight = ColorToRGB(clBtnHighlight);

// A time in milliseconds with the text and the four parts it must split into; CS counts hundredths
// of a second.
struct TTextCase
{
    std::int32_t Time;
    const char* Text;
    int Hours, Mins, Secs, CS;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TTextCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const TTextCase& c, std::ostream* os)
{
    *os << c.Time << " ms";
}

class TimeDisplayText : public ::testing::TestWithParam<TTextCase>
{
};

TEST_P(TimeDisplayText, SplitsTheTimeAndPadsTheHoursWithABlank)
{
    TTimeDisplay display(nullptr);
    display.SetTime(GetParam().Time);
    EXPECT_EQ(display.TimeText(), GetParam().Text);
    EXPECT_EQ(display.Hours(), GetParam().Hours);
    EXPECT_EQ(display.Mins(), GetParam().Mins);
    EXPECT_EQ(display.Secs(), GetParam().Secs);
    EXPECT_EQ(display.CS(), GetParam().CS);
}

// 3723450 ms is 1 h (3600000) + 2 min (120000) + 3 s (3000) + 450 ms, and 450 / 10 gives 45
// hundredths. One-digit hours get a leading blank, while 100 hours make the text one character
// longer instead of being cut.
INSTANTIATE_TEST_SUITE_P(Times, TimeDisplayText,
                         ::testing::Values(TTextCase{0, " 0:00:00.00", 0, 0, 0, 0},
                                           TTextCase{5, " 0:00:00.00", 0, 0, 0,
                                                     0}, // hundredths truncate
                                           TTextCase{59999, " 0:00:59.99", 0, 0, 59, 99},
                                           TTextCase{60000, " 0:01:00.00", 0, 1, 0, 0},
                                           TTextCase{3723450, " 1:02:03.45", 1, 2, 3, 45},
                                           TTextCase{36000000, "10:00:00.00", 10, 0, 0, 0},
                                           TTextCase{360000000, "100:00:00.00", 100, 0, 0, 0}));

// The control after a paint, and what its text alone would look like at x.
class TimeDisplayPicture : public ::testing::Test
{
protected:
    // Size, colour and font come first and the paint last, so that the canvas holds a finished
    // picture when this returns. Bevels and alignment set before the call are part of that
    // picture.
    void Make(int width, int height)
    {
        Display.SetBounds(0, 0, width, height);
        Display.SetColor(Green);
        Display.Font->SetColor(clBlack);
        Display.Repaint();
    }

    // A deep copy, so a picture kept by a test does not change with later drawing.
    QImage Picture() const { return Display.Canvas->Target()->copy(); }

    // The control's text rectangle as DrawTime must leave it: filled, the text at (x, 1).
    QImage ExpectedText(int x) const
    {
        // Drawn with the same canvas classes and the control's own font, so the glyphs can be
        // compared pixel by pixel on any machine, whatever font is installed.
        TBitmap bitmap;
        bitmap.SetSize(Display.Width(), Display.Height());
        bitmap.Canvas->Brush->Color = Green;
        bitmap.Canvas->FillRect(Rect(0, 0, Display.Width(), Display.Height()));
        bitmap.Canvas->Font->Assign(Display.Font);
        bitmap.Canvas->TextOut(x, 1, Display.TimeText());
        // QImage's comparison also takes the pixel format into account, so both sides need the
        // same one.
        return bitmap.Image().convertToFormat(QImage::Format_RGB32);
    }

    // Whether the text rectangle of the picture shows the text at x.
    bool TextAt(int x) const
    {
        // The comparison is limited to the text rectangle, which keeps bevels around it out of the
        // result.
        const TRect r = Display.TextRect();
        const QRect area(r.Left, r.Top, r.Width(), r.Height());
        return Picture().copy(area) == ExpectedText(x).copy(area);
    }

    int TextWidth() const
    {
        // Measured on a separate bitmap, so the expected x of right-aligned and centred text does
        // not come from the control's own calculation.
        TBitmap bitmap;
        bitmap.Canvas->Font->Assign(Display.Font);
        return bitmap.Canvas->TextWidth(Display.TimeText());
    }

    TColor Pixel(int x, int y) const { return Display.Canvas->Pixels(x, y); }

    TTimeDisplay Display{nullptr};
};

TEST_F(TimeDisplayPicture, NewControlIs100By20AndShowsZero)
{
    TTimeDisplay display(nullptr);
    EXPECT_EQ(display.Width(), 100);
    EXPECT_EQ(display.Height(), 20);
    EXPECT_EQ(display.Time(), 0);
    EXPECT_EQ(display.BevelInner(), bvNone);
    EXPECT_EQ(display.BevelOuter(), bvNone);
    EXPECT_EQ(display.BorderStyle(), bsNone);
    EXPECT_EQ(display.Alignment(), taLeftJustify);
    // The rectangle is still empty on a control that has been neither sized nor painted.
    EXPECT_EQ(display.TextRect(), TRect{});
    Make(100, 20);
    EXPECT_EQ(Display.TextRect(), Rect(0, 0, 100, 20));
    EXPECT_TRUE(TextAt(1));
}

TEST_F(TimeDisplayPicture, LoweredOuterBevelOn73By17InsetsTheTextByOne)
{
    Display.SetBevelOuter(bvLowered);
    Make(73, 17);
    // The last two numbers are the size less twice the inset: 73 - 2 = 71 and 17 - 2 = 15. The
    // text then starts one pixel right of the left edge, at 1 + 1 = 2.
    EXPECT_EQ(Display.TextRect(), Rect(1, 1, 71, 15));
    EXPECT_TRUE(TextAt(2));
    // Left and top edge in the shadow colour, the top one up to x = W - 1.
    EXPECT_EQ(Pixel(0, 16), Shadow);
    EXPECT_EQ(Pixel(0, 8), Shadow);
    EXPECT_EQ(Pixel(0, 0), Shadow);
    EXPECT_EQ(Pixel(72, 0), Shadow);
    // Right and bottom edge in the highlight colour.
    EXPECT_EQ(Pixel(72, 1), Highlight);
    EXPECT_EQ(Pixel(72, 16), Highlight);
    EXPECT_EQ(Pixel(1, 16), Highlight);
    // Nothing on the second ring.
    EXPECT_EQ(Pixel(1, 15), Green);
    EXPECT_EQ(Pixel(71, 15), Green);
}

TEST_F(TimeDisplayPicture, RaisedInnerBevelAloneIsDrawnOnTheSecondRing)
{
    Display.SetBevelInner(bvRaised);
    Make(100, 20);
    // An inner bevel alone already insets by two, the same as both bevels together: 100 - 4 = 96
    // and 20 - 4 = 16.
    EXPECT_EQ(Display.TextRect(), Rect(2, 2, 96, 16));
    EXPECT_EQ(Pixel(0, 0), Green) << "no outer bevel";
    EXPECT_EQ(Pixel(99, 19), Green);
    EXPECT_EQ(Pixel(1, 18), Highlight);
    EXPECT_EQ(Pixel(98, 1), Highlight);
    EXPECT_EQ(Pixel(98, 2), Shadow);
    EXPECT_EQ(Pixel(2, 18), Shadow);
    // The text cell starts at y 1 whatever the inset, so it covers the top edge under it.
    EXPECT_EQ(Pixel(1, 1), Highlight);
    EXPECT_EQ(Pixel(4, 1), Green);
}

TEST_F(TimeDisplayPicture, BothBevelsInsetTheTextRectangleByTwo)
{
    Display.SetBevelOuter(bvRaised);
    Display.SetBevelInner(bvLowered);
    Make(120, 24);
    EXPECT_EQ(Display.TextRect(), Rect(2, 2, 116, 20));
    EXPECT_TRUE(TextAt(3));
    EXPECT_EQ(Pixel(0, 0), Highlight);
    EXPECT_EQ(Pixel(1, 1), Shadow);
    EXPECT_EQ(Pixel(119, 23), Shadow);
    EXPECT_EQ(Pixel(118, 22), Highlight);
}

TEST_F(TimeDisplayPicture, SpaceBevelsDrawNothingButStillInset)
{
    // The inset depends on a bevel being set, not on its being visible: 80 - 2 = 78 and 20 - 2 =
    // 18.
    Display.SetBevelOuter(bvSpace);
    Make(80, 20);
    EXPECT_EQ(Display.TextRect(), Rect(1, 1, 78, 18));
    EXPECT_EQ(Pixel(0, 0), Green);
    EXPECT_EQ(Pixel(79, 19), Green);
}

TEST_F(TimeDisplayPicture, RightAndCentredTextFollowTheTextRectangle)
{
    Make(100, 20);
    const int w = TextWidth();
    Display.SetAlignment(taRightJustify);
    EXPECT_TRUE(TextAt(100 - w - 1));
    Display.SetAlignment(taCenter);
    EXPECT_TRUE(TextAt((100 - w) / 2));
}

TEST_F(TimeDisplayPicture, CentredTextWiderThanTheRectangleStartsLeftOfIt)
{
    Display.SetAlignment(taCenter);
    Make(21, 20);
    const int w = TextWidth();
    // The width depends on the font, so the premise is checked first. With a width of 60, for
    // example, x would be -39 / 2 = -19, not -20.
    ASSERT_GT(w, 21);
    const int x = (21 - w) / 2; // truncated towards zero
    EXPECT_LT(x, 0);
    EXPECT_TRUE(TextAt(x));
}

TEST_F(TimeDisplayPicture, TimeRedrawsTheTextAtOnceAndLeavesTheBevelsAlone)
{
    Display.SetBevelOuter(bvLowered);
    Make(73, 17);
    // This pixel lies on the left bevel, outside the text rectangle, so only a repaint of the
    // whole control would remove the marker.
    Display.Canvas->SetPixels(0, 8, Marker);
    Display.SetTime(3723450);
    EXPECT_TRUE(TextAt(2)) << "drawn without a paint";
    EXPECT_EQ(Pixel(0, 8), Marker);
}

TEST_F(TimeDisplayPicture, SameTimeAgainDrawsNothing)
{
    Make(73, 17);
    Display.SetTime(1000);
    Display.Canvas->SetPixels(10, 5, Marker);
    Display.SetTime(1000);
    EXPECT_EQ(Pixel(10, 5), Marker);
    // A different time must wipe the marker. This proves that the pixel lies where the text is
    // redrawn, so its survival above means something.
    Display.SetTime(0);
    EXPECT_NE(Pixel(10, 5), Marker);
}

TEST_F(TimeDisplayPicture, LookPropertiesRepaintTheWholeControlOnlyWhenTheyChange)
{
    Make(73, 17);
    const auto marked = [this] { Display.Canvas->SetPixels(0, 0, Marker); };
    marked();
    Display.SetAlignment(taLeftJustify);
    Display.SetBevelInner(bvNone);
    Display.SetBevelOuter(bvNone);
    Display.SetBorderStyle(bsNone);
    EXPECT_EQ(Pixel(0, 0), Marker) << "equal values";

    marked();
    Display.SetAlignment(taCenter);
    EXPECT_EQ(Pixel(0, 0), Green);
    marked();
    Display.SetBevelInner(bvLowered);
    EXPECT_EQ(Pixel(0, 0), Green);
    marked();
    // The corner belongs to the outer ring, so it stayed green under the inner bevel and turns to
    // the highlight colour only now.
    Display.SetBevelOuter(bvRaised);
    EXPECT_EQ(Pixel(0, 0), Highlight);
}

TEST_F(TimeDisplayPicture, BorderStyleRepaintsAndChangesNothingVisible)
{
    Display.SetBevelOuter(bvLowered);
    Make(73, 17);
    const QImage before = Picture();
    // One comparison covers both claims: the marker on the top bevel must be gone, and the rest
    // must look as before.
    Display.Canvas->SetPixels(30, 0, Marker);
    Display.SetBorderStyle(bsSingle);
    EXPECT_EQ(Display.BorderStyle(), bsSingle);
    EXPECT_EQ(Picture(), before);
}

TEST(TimeDisplayStreaming, DescriptionStoresTheLookAndTimeAlwaysAndNotTheParts)
{
    RegisterTimeDisplayClass();
    TTimeDisplay display(nullptr);
    display.SetName("TimeDisplay");
    const std::string text = WriteComponentRes(&display);
    // These values are written even though they equal those of a new control.
    for (const char* line : {"Time = 0", "BevelInner = bvNone", "BevelOuter = bvNone",
                             "BorderStyle = bsNone", "Alignment = taLeftJustify"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    for (const char* part : {"Hours", "Mins", "Secs", "CS ="})
        EXPECT_EQ(text.find(part), std::string::npos) << part;

    TTimeDisplay read(nullptr);
    ReadComponentRes("object TimeDisplay: TTimeDisplay\n"
                     "  Time = 61000\n  BevelOuter = bvLowered\n  Alignment = taCenter\nend\n",
                     &read);
    EXPECT_EQ(read.Time(), 61000);
    EXPECT_EQ(read.BevelOuter(), bvLowered);
    EXPECT_EQ(read.Alignment(), taCenter);
}

} // namespace
