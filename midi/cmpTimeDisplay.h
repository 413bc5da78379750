#pragma once
// A small control that shows a time in milliseconds as hours, minutes, seconds and hundredths,
// in a rectangle with optional bevels.

#include <cstdint>
#include <string>

#include "rtl/Classes.h"
#include "ui/Controls.h"
#include "ui/Forms.h"
#include "ui/Graphics.h"

class TTimeDisplay : public TCustomControl
{
public:
    // 100 x 20, time 0, no bevels, no border, left-aligned.
    explicit TTimeDisplay(TComponent* AOwner);

    std::int32_t Time() const { return FTime; }
    // A new value redraws the text at once, not the bevels; an equal one does nothing.
    void SetTime(std::int32_t Value);
    std::int32_t Hours() const { return FHours; }
    std::int32_t Mins() const { return FMins; }
    std::int32_t Secs() const { return FSecs; }
    std::int32_t CS() const { return FCS; }

    // A new value of any of these repaints the whole control at once; an equal one does nothing.
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    // Stored and repainted, but nothing draws it.
    TBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TBorderStyle Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);

    // Where the last paint put the text: left, top, right, bottom (right and bottom excluded).
    const TRect& TextRect() const { return FTextRect; }

    // The text of the current time: hours padded with blanks to two places, the rest with zeros.
    std::string TimeText() const;
    // Fills TextRect and writes the text in it.
    void DrawTime();
    void DrawBevel(int X, int Y, int Width, int Height, TBevelCut Cut);

protected:
    void Paint() override;

private:
    std::int32_t FTime = 0;
    std::int32_t FHours = 0;
    std::int32_t FMins = 0;
    std::int32_t FSecs = 0;
    std::int32_t FCS = 0;
    TBevelCut FBevelInner = bvNone;
    TBevelCut FBevelOuter = bvNone;
    TBorderStyle FBorderStyle = bsNone;
    TAlignment FAlignment = taLeftJustify;
    TRect FTextRect{};
};

// Describes TTimeDisplay's published properties and registers it for form descriptions.
void RegisterTimeDisplayClass();
