// The layer's classes as form descriptions name them: their published properties and events.

#include <mutex>

#include "ui/AudioControls.h"
#include "ui/Buttons.h"
#include "ui/Dialogs.h"
#include "ui/ExtCtrls.h"
#include "ui/Forms.h"
#include "ui/SkinControls.h"
#include "ui/StdCtrls.h"

namespace {
// A colour as a description gives it, either a number or a name. The properties that take colours
// go through here, so both forms work the same for Font.Color, Color and the gauge and combo
// colours.
TColor ColorValue(const TValue& v)
{
    // A number is taken as the colour itself: 255 becomes TColor 255 with no lookup. Anything else
    // is read as an identifier such as clWindow and left to IdentToColor.
    return v.Kind == TValue::vkInteger ? static_cast<TColor>(v.AsInteger())
                                       : IdentToColor(v.AsIdent());
}

TFontCharset CharsetValue(const TValue& v)
{
    if (v.Kind == TValue::vkInteger)
        return static_cast<TFontCharset>(v.AsInteger());
    // Names are matched against this table alone, so HANGEUL_CHARSET gives 129, the same as the
    // plain number 129 through the branch above. A further charset name needs a row here; a
    // further number needs nothing.
    return v.AsEnum<TFontCharset>({{"ANSI_CHARSET", ANSI_CHARSET},
                                   {"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                   {"SYMBOL_CHARSET", 2},
                                   {"SHIFTJIS_CHARSET", 128},
                                   {"HANGEUL_CHARSET", 129},
                                   {"GB2312_CHARSET", GB2312_CHARSET},
                                   {"CHINESEBIG5_CHARSET", 136},
                                   {"OEM_CHARSET", 255}});
}

// Turns a set of names into the bit mask that SetStyle takes. This works only while each
// TFontStyle enumerator is a bit of its own, since the names are joined with OR.
TFontStyles StylesValue(const TValue& v)
{
    // An empty set leaves this at 0, the mask with no style.
    TFontStyles s = 0;
    for (const std::string& name : v.AsSet()) {
        // Each set member is a bare string, so it is wrapped as an identifier value to reuse the
        // AsEnum lookup. The set fsBold, fsItalic gives fsBold | fsItalic; a name that came twice
        // would leave the mask unchanged.
        TValue item = TValue::FromIdent(name);
        s |= item.AsEnum<TFontStyle>({{"fsBold", fsBold},
                                      {"fsItalic", fsItalic},
                                      {"fsUnderline", fsUnderline},
                                      {"fsStrikeOut", fsStrikeOut}});
    }
    return s;
}

TCursor CursorValue(const TValue& v)
{
    // Cursors may come as numbers, which are cast without a check against the names below, so a
    // cursor that has no name here can still be given by its number.
    if (v.Kind == TValue::vkInteger)
        return static_cast<TCursor>(v.AsInteger());
    return v.AsEnum<TCursor>({{"crDefault", crDefault},
                              {"crNone", crNone},
                              {"crArrow", crArrow},
                              {"crCross", crCross},
                              {"crIBeam", crIBeam},
                              {"crHourGlass", crHourGlass},
                              {"crHandPoint", crHandPoint}});
}

// Reads a bevel by name only. Unlike colours, charsets and cursors there is no branch for numbers
// here.
TBevelCut BevelValue(const TValue& v)
{
    return v.AsEnum<TBevelCut>({{"bvNone", bvNone},
                                {"bvLowered", bvLowered},
                                {"bvRaised", bvRaised},
                                {"bvSpace", bvSpace}});
}

// Shared by the slider, check box and combo box, so that their UIStyle properties accept the same
// set of names. A new TsuiUIStyle enumerator needs its row only here.
TsuiUIStyle StyleValue(const TValue& v)
{
    return v.AsEnum<TsuiUIStyle>({{"Custom", Custom},
                                  {"FromThemeFile", FromThemeFile},
                                  {"MacOS", MacOS},
                                  {"WinXP", WinXP},
                                  {"DeepBlue", DeepBlue},
                                  {"Protein", Protein},
                                  {"BlueGlass", BlueGlass}});
}

// Values of descriptions that change nothing here.
void Ignore(TObject&, const TValue&) {}

// Adds the font properties to a class's builder. It is a template because the handlers receive the
// object as the builder's own type T, and T must have a Font member. The dotted names are whole
// keys: the font gets no description of its own, each handler reaches it through the owning
// object.
template <typename T> void DescribeFont(TClassBuilder<T>& b)
{
    b.Property("Font.Charset", [](T& o, const TValue& v) { o.Font->SetCharset(CharsetValue(v)); })
        .Property("Font.Color", [](T& o, const TValue& v) { o.Font->SetColor(ColorValue(v)); })
        .Property("Font.Height", [](T& o, const TValue& v) { o.Font->SetHeight(v.AsInteger()); })
        .Property("Font.Size", [](T& o, const TValue& v) { o.Font->SetSize(v.AsInteger()); })
        .Property("Font.Name", [](T& o, const TValue& v) { o.Font->SetName(v.AsString()); })
        .Property("Font.Style", [](T& o, const TValue& v) { o.Font->SetStyle(StylesValue(v)); });
}

// Builds the table of classes, then registers the ones listed at the end. Each class states only
// what it adds and names its base as the second template argument; Left or OnClick, for instance,
// appear once, on TControl. Bases described here come before the classes that name them, and that
// order should be kept when a class is added. It is run through RegisterUiClasses, which keeps it
// to a single successful run.
void Describe()
{
    // The builder is kept in a variable because DescribeFont needs it by reference after the
    // chain; the other classes can chain on the temporary. Handlers capture nothing and get the
    // object as an argument, and events are given as pointers to members, so one description
    // serves any number of objects.
    auto control = DescribeClass<TControl, TComponent>("TControl");
    // Most properties go through setters, so the control can react to the new value. Hint and
    // ParentShowHint are plain fields and are just assigned.
    control.Property("Left", [](TControl& o, const TValue& v) { o.SetLeft(v.AsInteger()); })
        .Property("Top", [](TControl& o, const TValue& v) { o.SetTop(v.AsInteger()); })
        .Property("Width", [](TControl& o, const TValue& v) { o.SetWidth(v.AsInteger()); })
        .Property("Height", [](TControl& o, const TValue& v) { o.SetHeight(v.AsInteger()); })
        .Property("ClientWidth",
                  [](TControl& o, const TValue& v) { o.SetClientWidth(v.AsInteger()); })
        .Property("ClientHeight",
                  [](TControl& o, const TValue& v) { o.SetClientHeight(v.AsInteger()); })
        .Property("Align",
                  [](TControl& o, const TValue& v) {
                      // A table like this one is the full list of names its property can turn into
                      // a value, so a new enumerator must be added here too before a description
                      // can use it.
                      o.SetAlign(v.AsEnum<TAlign>({{"alNone", alNone},
                                                   {"alTop", alTop},
                                                   {"alBottom", alBottom},
                                                   {"alLeft", alLeft},
                                                   {"alRight", alRight},
                                                   {"alClient", alClient}}));
                  })
        .Property("Visible", [](TControl& o, const TValue& v) { o.SetVisible(v.AsBoolean()); })
        .Property("Enabled", [](TControl& o, const TValue& v) { o.SetEnabled(v.AsBoolean()); })
        .Property("Cursor", [](TControl& o, const TValue& v) { o.SetCursor(CursorValue(v)); })
        .Property("Hint", [](TControl& o, const TValue& v) { o.Hint = v.AsString(); })
        .Property("ShowHint", [](TControl& o, const TValue& v) { o.SetShowHint(v.AsBoolean()); })
        .Property("ParentShowHint",
                  [](TControl& o, const TValue& v) { o.ParentShowHint = v.AsBoolean(); })
        .Property("Color", [](TControl& o, const TValue& v) { o.SetColor(ColorValue(v)); })
        .Property("ParentColor",
                  [](TControl& o, const TValue& v) { o.SetParentColor(v.AsBoolean()); })
        .Property("ParentFont",
                  [](TControl& o, const TValue& v) { o.SetParentFont(v.AsBoolean()); })
        .Event("OnClick", &TControl::OnClick)
        .Event("OnMouseDown", &TControl::OnMouseDown)
        .Event("OnMouseUp", &TControl::OnMouseUp)
        .Event("OnMouseMove", &TControl::OnMouseMove)
        .Event("OnMouseEnter", &TControl::OnMouseEnter)
        .Event("OnMouseLeave", &TControl::OnMouseLeave);
    // Done once at this level: controls further down, such as TLabel or TsuiCheckBox, do not
    // repeat the font properties.
    DescribeFont(control);

    // TabOrder is stored on the control. The three names bound to Ignore are still listed, so they
    // are known properties whose values are dropped.
    DescribeClass<TWinControl, TControl>("TWinControl")
        .Property("TabOrder", [](TWinControl& o, const TValue& v) { o.TabOrder = v.AsInteger(); })
        .Property("TabStop", Ignore)
        .Property("Ctl3D", Ignore)
        .Property("ParentCtl3D", Ignore);
    // Adds no property of its own but is the link between TControl and the classes that name it as
    // their base: TLabel, TImage, TSpeedButton and TMMLEDGauge.
    DescribeClass<TGraphicControl, TControl>("TGraphicControl");
    DescribeClass<TCustomControl, TWinControl>("TCustomControl");

    // Size and position come from TControl, including ClientWidth and ClientHeight. PixelsPerInch,
    // TextHeight and Scaled are dropped, so none of them rescales the numbers of a description.
    DescribeClass<TForm, TWinControl>("TForm")
        .Property("BorderStyle",
                  [](TForm& o, const TValue& v) {
                      o.SetBorderStyle(
                          v.AsEnum<TFormBorderStyle>({{"bsNone", bsNone},
                                                      {"bsSingle", bsSingle},
                                                      {"bsSizeable", bsSizeable},
                                                      {"bsDialog", bsDialog},
                                                      {"bsToolWindow", bsToolWindow},
                                                      {"bsSizeToolWin", bsSizeToolWin}}));
                  })
        .Property("FormStyle",
                  [](TForm& o, const TValue& v) {
                      // These names share the fs prefix with the font styles but cannot be mixed
                      // up with them: a name is looked up only in the table of the property it is
                      // given for.
                      o.SetFormStyle(v.AsEnum<TFormStyle>({{"fsNormal", fsNormal},
                                                           {"fsMDIChild", fsMDIChild},
                                                           {"fsMDIForm", fsMDIForm},
                                                           {"fsStayOnTop", fsStayOnTop}}));
                  })
        .Property("Position",
                  [](TForm& o, const TValue& v) {
                      // The name only selects the TPosition value; placing the form is left to
                      // SetPosition and the form itself.
                      o.SetPosition(
                          v.AsEnum<TPosition>({{"poDesigned", poDesigned},
                                               {"poDefault", poDefault},
                                               {"poDefaultPosOnly", poDefaultPosOnly},
                                               {"poDefaultSizeOnly", poDefaultSizeOnly},
                                               {"poScreenCenter", poScreenCenter},
                                               {"poDesktopCenter", poDesktopCenter},
                                               {"poMainFormCenter", poMainFormCenter},
                                               {"poOwnerFormCenter", poOwnerFormCenter}}));
                  })
        .Property("KeyPreview", [](TForm& o, const TValue& v) { o.KeyPreview = v.AsBoolean(); })
        .Property("Caption", [](TForm& o, const TValue& v) { o.SetCaption(v.AsString()); })
        .Property("PixelsPerInch", Ignore)
        .Property("TextHeight", Ignore)
        .Property("OldCreateOrder", Ignore)
        .Property("Scaled", Ignore)
        .Event("OnCreate", &TForm::OnCreate)
        .Event("OnDestroy", &TForm::OnDestroy)
        .Event("OnShow", &TForm::OnShow)
        .Event("OnHide", &TForm::OnHide)
        .Event("OnClose", &TForm::OnClose)
        .Event("OnKeyDown", &TForm::OnKeyDown)
        .Event("OnKeyUp", &TForm::OnKeyUp)
        .Event("OnSystemMove", &TForm::OnSystemMove);

    DescribeClass<TLabel, TGraphicControl>("TLabel")
        .Property("Caption", [](TLabel& o, const TValue& v) { o.SetCaption(v.AsString()); })
        .Property("Transparent",
                  [](TLabel& o, const TValue& v) { o.SetTransparent(v.AsBoolean()); })
        .Property("AutoSize", [](TLabel& o, const TValue& v) { o.SetAutoSize(v.AsBoolean()); })
        .Property("Alignment", [](TLabel& o, const TValue& v) {
            o.SetAlignment(v.AsEnum<TAlignment>({{"taLeftJustify", taLeftJustify},
                                                 {"taRightJustify", taRightJustify},
                                                 {"taCenter", taCenter}}));
        });

    // The value of Picture.Resource is the name of a resource, not the picture's data, so the
    // image must be available under that name when the property is applied. Glyph.Resource,
    // BarImage.Resource and SliderImage.Resource work the same way.
    DescribeClass<TImage, TGraphicControl>("TImage")
        .Property("Picture.Resource",
                  [](TImage& o, const TValue& v) { o.Picture->LoadFromResourceName(v.AsString()); })
        .Property("AutoSize", [](TImage& o, const TValue& v) { o.SetAutoSize(v.AsBoolean()); });

    DescribeClass<TSpeedButton, TGraphicControl>("TSpeedButton")
        .Property(
            "Glyph.Resource",
            [](TSpeedButton& o, const TValue& v) { o.Glyph->LoadFromResourceName(v.AsString()); })
        .Property("Flat", [](TSpeedButton& o, const TValue& v) { o.SetFlat(v.AsBoolean()); })
        .Property("Down", [](TSpeedButton& o, const TValue& v) { o.SetDown(v.AsBoolean()); })
        .Property("NumGlyphs", Ignore);

    // A timer descends from TComponent, not TControl, so it has to declare Enabled itself. The
    // cast is there because SetInterval takes an unsigned number; a description should give zero
    // or more.
    DescribeClass<TTimer, TComponent>("TTimer")
        .Property("Enabled", [](TTimer& o, const TValue& v) { o.SetEnabled(v.AsBoolean()); })
        .Property(
            "Interval",
            [](TTimer& o, const TValue& v) { o.SetInterval(static_cast<unsigned>(v.AsInteger())); })
        .Event("OnTimer", &TTimer::OnTimer);

    // These values go straight into fields of the dialog without a setter, so applying them runs
    // no code of the dialog and their order does not matter.
    DescribeClass<TOpenDialog, TComponent>("TOpenDialog")
        .Property("Filter", [](TOpenDialog& o, const TValue& v) { o.Filter = v.AsString(); })
        .Property("FilterIndex",
                  [](TOpenDialog& o, const TValue& v) { o.FilterIndex = v.AsInteger(); })
        .Property("Title", [](TOpenDialog& o, const TValue& v) { o.Title = v.AsString(); })
        .Property("InitialDir",
                  [](TOpenDialog& o, const TValue& v) { o.InitialDir = v.AsString(); })
        .Property("FileName", [](TOpenDialog& o, const TValue& v) { o.FileName = v.AsString(); })
        .Property("DefaultExt",
                  [](TOpenDialog& o, const TValue& v) { o.DefaultExt = v.AsString(); })
        .Property("Options", Ignore);

    // Order matters for Min, Max and Position, because SetPosition clamps to the range in force at
    // that moment. With the default range 0 to 10, a Position of 50 applied before a Max of 100
    // would end as 10; applied after it, it stays 50. While csLoading is set these setters do not
    // raise OnChange.
    DescribeClass<TsuiTrackBar, TWinControl>("TsuiTrackBar")
        .Property("Orientation",
                  [](TsuiTrackBar& o, const TValue& v) {
                      o.SetOrientation(v.AsEnum<TTrackBarOrientation>(
                          {{"trHorizontal", trHorizontal}, {"trVertical", trVertical}}));
                  })
        .Property("UIStyle", [](TsuiTrackBar& o, const TValue& v) { o.UIStyle = StyleValue(v); })
        .Property("BarImage.Resource",
                  [](TsuiTrackBar& o, const TValue& v) {
                      o.BarImage->LoadFromResourceName(v.AsString());
                  })
        .Property("SliderImage.Resource",
                  [](TsuiTrackBar& o, const TValue& v) {
                      // The knob takes its size from this picture, so loading one changes the
                      // travel of the slider as well as its look.
                      o.SliderImage->LoadFromResourceName(v.AsString());
                  })
        .Property("Min", [](TsuiTrackBar& o, const TValue& v) { o.SetMin(v.AsInteger()); })
        .Property("Max", [](TsuiTrackBar& o, const TValue& v) { o.SetMax(v.AsInteger()); })
        .Property("Position",
                  [](TsuiTrackBar& o, const TValue& v) { o.SetPosition(v.AsInteger()); })
        .Property("PageSize", [](TsuiTrackBar& o, const TValue& v) { o.PageSize = v.AsInteger(); })
        .Property("LineSize", [](TsuiTrackBar& o, const TValue& v) { o.LineSize = v.AsInteger(); })
        .Property("ShowTick", [](TsuiTrackBar& o, const TValue& v) { o.ShowTick = v.AsBoolean(); })
        .Property("Transparent",
                  [](TsuiTrackBar& o, const TValue& v) { o.Transparent = v.AsBoolean(); })
        .Property("Frequency", Ignore)
        .Event("OnChange", &TsuiTrackBar::OnChange);

    // AutoSize and Caption both ask for a new size, but that waits while csLoading is set and is
    // made up for in Loaded, so their order does not matter during loading. Checked raises no
    // OnClick during loading either. OnClick itself is described on TControl.
    DescribeClass<TsuiCheckBox, TWinControl>("TsuiCheckBox")
        .Property("UIStyle", [](TsuiCheckBox& o, const TValue& v) { o.UIStyle = StyleValue(v); })
        .Property("AutoSize",
                  [](TsuiCheckBox& o, const TValue& v) { o.SetAutoSize(v.AsBoolean()); })
        .Property("Caption", [](TsuiCheckBox& o, const TValue& v) { o.SetCaption(v.AsString()); })
        .Property("Checked", [](TsuiCheckBox& o, const TValue& v) { o.SetChecked(v.AsBoolean()); })
        .Property("Transparent",
                  [](TsuiCheckBox& o, const TValue& v) { o.Transparent = v.AsBoolean(); });

    // ItemIndex is checked against the items present when it is applied. With three strings
    // already assigned an ItemIndex of 1 selects the second; applied to an empty list it selects
    // nothing, so Items.Strings has to come first.
    DescribeClass<TsuiComboBox, TWinControl>("TsuiComboBox")
        .Property("Style",
                  [](TsuiComboBox& o, const TValue& v) {
                      // SetStyle makes the box editable for csDropDown and csSimple; with the
                      // other three names the user can only pick from the list.
                      o.SetStyle(
                          v.AsEnum<TComboBoxStyle>({{"csDropDown", csDropDown},
                                                    {"csSimple", csSimple},
                                                    {"csDropDownList", csDropDownList},
                                                    {"csOwnerDrawFixed", csOwnerDrawFixed},
                                                    {"csOwnerDrawVariable", csOwnerDrawVariable}}));
                  })
        .Property("UIStyle", [](TsuiComboBox& o, const TValue& v) { o.UIStyle = StyleValue(v); })
        .Property("BorderColor",
                  [](TsuiComboBox& o, const TValue& v) { o.SetBorderColor(ColorValue(v)); })
        .Property("ArrowColor",
                  [](TsuiComboBox& o, const TValue& v) { o.SetArrowColor(ColorValue(v)); })
        .Property("ButtonColor",
                  [](TsuiComboBox& o, const TValue& v) { o.SetButtonColor(ColorValue(v)); })
        .Property("ItemHeight",
                  [](TsuiComboBox& o, const TValue& v) { o.SetItemHeight(v.AsInteger()); })
        .Property("Items.Strings",
                  [](TsuiComboBox& o, const TValue& v) { o.Items->Assign(v.AsStrings()); })
        .Property("ItemIndex",
                  [](TsuiComboBox& o, const TValue& v) { o.SetItemIndex(v.AsInteger()); });

    // Colours go through ColorValue and may be numbers or names, while BevelOuter goes through
    // BevelValue and must be a name.
    DescribeClass<TMMLEDGauge, TGraphicControl>("TMMLEDGauge")
        .Property("Kind",
                  [](TMMLEDGauge& o, const TValue& v) {
                      o.SetKind(v.AsEnum<TMMGaugeKind>(
                          {{"gkHorizontal", gkHorizontal}, {"gkVertical", gkVertical}}));
                  })
        .Property("SpotWidth",
                  [](TMMLEDGauge& o, const TValue& v) { o.SetSpotWidth(v.AsInteger()); })
        .Property("Bar1Color",
                  [](TMMLEDGauge& o, const TValue& v) { o.SetBar1Color(ColorValue(v)); })
        .Property("Bar2Color",
                  [](TMMLEDGauge& o, const TValue& v) { o.SetBar2Color(ColorValue(v)); })
        .Property("Bar3Color",
                  [](TMMLEDGauge& o, const TValue& v) { o.SetBar3Color(ColorValue(v)); })
        .Property("InactiveColor",
                  [](TMMLEDGauge& o, const TValue& v) { o.SetInactiveColor(ColorValue(v)); })
        .Property("BevelOuter",
                  [](TMMLEDGauge& o, const TValue& v) { o.SetBevelOuter(BevelValue(v)); })
        .Property("BevelWidth",
                  [](TMMLEDGauge& o, const TValue& v) { o.SetBevelWidth(v.AsInteger()); })
        .Property("MinValue", [](TMMLEDGauge& o, const TValue& v) { o.SetMinValue(v.AsInteger()); })
        .Property("MaxValue", [](TMMLEDGauge& o, const TValue& v) { o.SetMaxValue(v.AsInteger()); })
        .Property("Progress",
                  [](TMMLEDGauge& o, const TValue& v) { o.SetProgress(v.AsInteger()); });

    // Takes the same three names as TTimer, but shares no description with it: both have
    // TComponent as base, so a property added to one does not reach the other.
    DescribeClass<TMMHiTimer, TComponent>("TMMHiTimer")
        .Property("Enabled", [](TMMHiTimer& o, const TValue& v) { o.SetEnabled(v.AsBoolean()); })
        .Property("Interval",
                  [](TMMHiTimer& o, const TValue& v) {
                      o.SetInterval(static_cast<unsigned>(v.AsInteger()));
                  })
        .Event("OnTimer", &TMMHiTimer::OnTimer);

    // The ten classes listed here are all described above. TControl, TWinControl, TGraphicControl,
    // TCustomControl and TForm are described but not listed. A new control needs its description
    // and a place in this list.
    RegisterClasses<TLabel, TImage, TSpeedButton, TTimer, TOpenDialog, TsuiTrackBar, TsuiCheckBox,
                    TsuiComboBox, TMMLEDGauge, TMMHiTimer>();
}
} // namespace

// May be called any number of times and from several threads. The first call runs Describe,
// callers that arrive meanwhile wait until it has finished, and later calls return at once.
void RegisterUiClasses()
{
    static std::once_flag once;
    // If Describe throws, the exception reaches the caller and the flag stays unset, so the next
    // call runs Describe again from its start.
    std::call_once(once, Describe);
}
