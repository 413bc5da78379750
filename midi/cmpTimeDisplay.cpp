/*
 * Splits a millisecond count into hours, minutes, seconds and hundredths and paints them as text
 * inside optional bevels. SetTime computes the parts and calls DrawTime directly, while the
 * setters for bevels, border and alignment repaint the whole control. Paint prepares pen, font and
 * brush, draws the bevels, fixes FTextRect and ends in DrawTime, so a direct DrawTime works with
 * the rectangle and colours that the last Paint left. The rest describes the properties and
 * translates enum values to and from their names.
 */
#include "midi/cmpTimeDisplay.h"

#include <mutex>

#include "rtl/SysUtils.h"

TTimeDisplay::TTimeDisplay(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetWidth(100);
    SetHeight(20);
}

void TTimeDisplay::SetTime(std::int32_t Value)
{
    if (Value == FTime)
        return;
    FTime = Value;
    // Integer division truncates towards zero, so a negative time splits into negative parts.
    FCS = (Value % 1000) / 10;
    // 3725670 ms gives 67 hundredths and s = 3725, then 62 minutes and 5 seconds, and at last 1
    // hour and 2 minutes.
    const std::int32_t s = Value / 1000;
    FMins = s / 60;
    FSecs = s % 60;
    // FMins still holds the total minutes here; the hours must be taken before the next line cuts
    // it to 0 to 59.
    FHours = FMins / 60;
    FMins = FMins % 60;
    DrawTime();
}

// The inner bevel also decides the text margin, which only Paint works out, so redrawing the text
// alone would not do.
void TTimeDisplay::SetBevelInner(TBevelCut Value)
{
    if (Value == FBevelInner)
        return;
    FBevelInner = Value;
    Repaint();
}

void TTimeDisplay::SetBevelOuter(TBevelCut Value)
{
    if (Value == FBevelOuter)
        return;
    FBevelOuter = Value;
    Repaint();
}

void TTimeDisplay::SetBorderStyle(TBorderStyle Value)
{
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    Repaint();
}

void TTimeDisplay::SetAlignment(TAlignment Value)
{
    if (Value == FAlignment)
        return;
    FAlignment = Value;
    Repaint();
}

std::string TTimeDisplay::TimeText() const
{
    // The precision .2 is what puts the zeros in; the hours have only a width, so 3725670 ms reads
    // " 1:02:05.67". From 100 hours on the text simply grows wider.
    return Format("%02d:%02.2d:%02.2d.%02.2d", {FHours, FMins, FSecs, FCS});
}

void TTimeDisplay::DrawTime()
{
    const std::string text = TimeText();
    // The width is needed for right and centre only. With a rectangle from 2 to 96 and text 60
    // wide, x is 3 at the left, 35 at the right and 19 in the centre.
    const int w = Canvas->TextWidth(text);
    int x = FTextRect.Left + 1;
    if (FAlignment == taRightJustify)
        x = FTextRect.Right - w - 1;
    else if (FAlignment == taCenter)
        x = FTextRect.Left + (FTextRect.Right - FTextRect.Left - w) / 2;
    // Wipes the previous text with the brush that Paint set; without it a new time would be
    // written over the old one.
    Canvas->FillRect(FTextRect);
    Canvas->TextOut(x, 1, text);
}

// Width and Height are distances to the last pixel, not pixel counts, so Paint passes w - 1 for a
// control w wide.
void TTimeDisplay::DrawBevel(int X, int Y, int Width, int Height, TBevelCut Cut)
{
    TColor first;
    TColor second;
    switch (Cut) {
    case bvLowered:
        first = clBtnShadow;
        second = clBtnHighlight;
        break;
    case bvRaised:
        first = clBtnHighlight;
        second = clBtnShadow;
        break;
    // bvNone and bvSpace draw nothing, yet bvSpace still takes up its margin in Paint.
    default:
        return;
    }
    Canvas->Pen->Color = first;
    Canvas->MoveTo(X, Y + Height);
    Canvas->LineTo(X, Y);
    // A line stops short of its end point, hence the + 1 to reach the corner. The second colour
    // starts one pixel lower and ends before X, so both end corners keep the first colour.
    Canvas->LineTo(X + Width + 1, Y);
    Canvas->Pen->Color = second;
    Canvas->MoveTo(X + Width, Y + 1);
    Canvas->LineTo(X + Width, Y + Height);
    Canvas->LineTo(X, Y + Height);
}

void TTimeDisplay::Paint()
{
    const int w = ClientWidth();
    const int h = ClientHeight();
    Canvas->Pen->Width = 1;
    Canvas->Font->Assign(Font);
    Canvas->Brush->Color = Color();
    // The margin is 2 with an inner bevel, 1 with only an outer one and 0 with neither.
    const int a = FBevelInner != bvNone ? 2 : FBevelOuter != bvNone ? 1 : 0;
    DrawBevel(0, 0, w - 1, h - 1, FBevelOuter);
    // The inner bevel keeps to the second ring of pixels, also without an outer one.
    DrawBevel(1, 1, w - 3, h - 3, FBevelInner);
    FTextRect = Rect(a, a, w - 2 * a, h - 2 * a);
    DrawTime();
}

namespace {
TBevelCut BevelOf(const TValue& v)
{
    return v.AsEnum<TBevelCut>({{"bvNone", bvNone},
                                {"bvLowered", bvLowered},
                                {"bvRaised", bvRaised},
                                {"bvSpace", bvSpace}});
}

const char* BevelName(TBevelCut Cut)
{
    static const char* const names[] = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
    // Indexed by the enum value, so the names must stay in the order in which TBevelCut declares
    // its values.
    return names[Cut];
}

void DescribeTimeDisplay()
{
    RegisterUiClasses();
    DescribeClass<TTimeDisplay, TCustomControl>("TTimeDisplay")
        .Property(
            "Time",
            [](TTimeDisplay& o, const TValue& v) {
                o.SetTime(static_cast<std::int32_t>(v.AsInteger()));
            },
            [](TTimeDisplay& o) { return TValue::FromInteger(o.Time()); })
        .Property(
            "BevelInner", [](TTimeDisplay& o, const TValue& v) { o.SetBevelInner(BevelOf(v)); },
            [](TTimeDisplay& o) { return TValue::FromIdent(BevelName(o.BevelInner())); })
        .Property(
            "BevelOuter", [](TTimeDisplay& o, const TValue& v) { o.SetBevelOuter(BevelOf(v)); },
            [](TTimeDisplay& o) { return TValue::FromIdent(BevelName(o.BevelOuter())); })
        .Property(
            "BorderStyle",
            [](TTimeDisplay& o, const TValue& v) {
                o.SetBorderStyle(
                    v.AsEnum<TBorderStyle>({{"bsNone", bsNone}, {"bsSingle", bsSingle}}));
            },
            [](TTimeDisplay& o) {
                return TValue::FromIdent(o.BorderStyle() == bsSingle ? "bsSingle" : "bsNone");
            })
        .Property(
            "Alignment",
            [](TTimeDisplay& o, const TValue& v) {
                o.SetAlignment(v.AsEnum<TAlignment>({{"taLeftJustify", taLeftJustify},
                                                     {"taRightJustify", taRightJustify},
                                                     {"taCenter", taCenter}}));
            },
            [](TTimeDisplay& o) {
                // The same rule as in BevelName: the order must follow TAlignment.
                static const char* const names[] = {"taLeftJustify", "taRightJustify", "taCenter"};
                return TValue::FromIdent(names[o.Alignment()]);
            });
    RegisterClass<TTimeDisplay>();
}
} // namespace

void RegisterTimeDisplayClass()
{
    // Repeated calls describe the class once; if the description throws, the flag stays unset and
    // the next call tries again.
    static std::once_flag once;
    std::call_once(once, DescribeTimeDisplay);
}
