object frmmain: Tfrmmain
  BorderStyle = bsNone
  FormStyle = fsStayOnTop
  KeyPreview = True
  Position = poScreenCenter
  ClientWidth = 931
  ClientHeight = 614
  Color = clBtnFace
  Font.Charset = GB2312_CHARSET
  Font.Color = clWindowText
  Font.Height = -12
  Font.Name = #23435#20307
  Font.Style = []
  Caption = 'frmmain'
  OnClose = FormClose
  OnCreate = FormCreate
  OnKeyDown = FormKeyDown
  OnKeyUp = FormKeyUp
  object Image1: TImage
    Left = 0
    Top = 0
    Width = 931
    Height = 614
    Align = alClient
    Picture.Resource = 'drums.bmp'
    OnMouseMove = Image1MouseMove
  end
  object Label2: TLabel
    Left = 672
    Top = 419
    Width = 54
    Height = 12
    Caption = 'MIDI'#25991#20214':'
    Font.Charset = GB2312_CHARSET
    Font.Color = clWhite
    Font.Height = -12
    Font.Name = #23435#20307
    Font.Style = []
    ParentFont = False
    Transparent = True
  end
  object lmidifile: TLabel
    Left = 728
    Top = 419
    Width = 105
    Height = 12
    AutoSize = False
    Caption = ''
    Font.Charset = GB2312_CHARSET
    Font.Color = clWhite
    Font.Height = -12
    Font.Name = #23435#20307
    Font.Style = []
    ParentFont = False
    Transparent = True
  end
  object openmidifile: TSpeedButton
    Left = 847
    Top = 418
    Width = 17
    Height = 17
    Flat = True
    Glyph.Resource = 'open.bmp'
    Hint = #25171#24320
    ShowHint = True
    OnClick = openmidifileClick
  end
  object playmidifile: TSpeedButton
    Left = 863
    Top = 418
    Width = 17
    Height = 17
    Flat = True
    Glyph.Resource = 'play.bmp'
    Enabled = False
    Hint = #25773#25918'MIDI'
    ShowHint = True
    OnClick = playmidifileClick
  end
  object stopmidifile: TSpeedButton
    Left = 879
    Top = 418
    Width = 17
    Height = 17
    Flat = True
    Glyph.Resource = 'stop.bmp'
    Enabled = False
    Hint = #20572#27490
    ShowHint = True
    OnClick = stopmidifileClick
  end
  object lhint: TLabel
    Left = 712
    Top = 370
    Width = 137
    Height = 13
    AutoSize = False
    Caption = #25552#31034#20449#24687
    Font.Charset = GB2312_CHARSET
    Font.Color = clBlack
    Font.Height = -12
    Font.Name = #23435#20307
    Font.Style = []
    ParentFont = False
    Transparent = True
  end
  object level: TMMLEDGauge
    Left = 666
    Top = 344
    Width = 13
    Height = 57
    Kind = gkVertical
    SpotWidth = 3
    Bar1Color = clLime
    Bar2Color = clLime
    InactiveColor = clSilver
    BevelOuter = bvLowered
    BevelWidth = 1
    MinValue = 0
    MaxValue = 100
    Progress = 0
    Hint = #30005#24179
    ShowHint = True
  end
  object pbass: TLabel
    Left = 323
    Top = 325
    Width = 43
    Height = 167
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 1
    Hint = #20302#38899#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object psnare: TLabel
    Left = 194
    Top = 255
    Width = 113
    Height = 76
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 2
    Hint = #23567#40723'/'#36793#20987
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object phi: TLabel
    Left = 40
    Top = 216
    Width = 113
    Height = 33
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 3
    Hint = #24320#20987#31435#38258'/'#38381#20987#31435#38258
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object ptom1: TLabel
    Left = 225
    Top = 170
    Width = 90
    Height = 74
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 4
    Hint = #39640#38899#36890#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object ptom2: TLabel
    Left = 322
    Top = 168
    Width = 94
    Height = 76
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 5
    Hint = #20013#38899#36890#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object ptom3: TLabel
    Left = 387
    Top = 246
    Width = 88
    Height = 47
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 6
    Hint = #20302#38899#36890#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object ptom4: TLabel
    Left = 462
    Top = 285
    Width = 90
    Height = 52
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 7
    Hint = #20302#38899#33853#22320#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object pc1: TLabel
    Left = 167
    Top = 12
    Width = 113
    Height = 65
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 8
    Hint = #34180#21514#38258'1'
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object pc2: TLabel
    Left = 363
    Top = 40
    Width = 113
    Height = 81
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 9
    Hint = #34180#21514#38258'2'
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object pride: TLabel
    Left = 484
    Top = 83
    Width = 106
    Height = 73
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 10
    Hint = #21402#21514#38258
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
    OnMouseUp = phiMouseUp
  end
  object pfoot: TLabel
    Left = 97
    Top = 466
    Width = 83
    Height = 78
    Cursor = crHandPoint
    AutoSize = False
    Caption = ''
    Tag = 0
    Hint = #36393#38258
    Transparent = True
    OnMouseEnter = lhiMouseEnter
    OnMouseMove = Image1MouseMove
  end
  object lbass: TLabel
    Left = 340
    Top = 341
    Width = 9
    Height = 17
    Cursor = crHandPoint
    Caption = 'Z'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 1
    Hint = #20302#38899#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseUp = phiMouseUp
  end
  object lsnare: TLabel
    Left = 243
    Top = 290
    Width = 46
    Height = 17
    Cursor = crHandPoint
    Caption = 'X/C/D'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 2
    Hint = #23567#40723'/'#36793#20987
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseUp = phiMouseUp
  end
  object lhi: TLabel
    Left = 123
    Top = 221
    Width = 17
    Height = 17
    Cursor = crHandPoint
    Caption = ';/'''
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 3
    Hint = #24320#20987#31435#38258'/'#38381#20987#31435#38258
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseUp = phiMouseUp
  end
  object ltom1: TLabel
    Left = 282
    Top = 209
    Width = 10
    Height = 17
    Cursor = crHandPoint
    Caption = 'V'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 4
    Hint = #39640#38899#36890#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseUp = phiMouseUp
  end
  object ltom2: TLabel
    Left = 380
    Top = 209
    Width = 10
    Height = 17
    Cursor = crHandPoint
    Caption = 'B'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 5
    Hint = #20013#38899#36890#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseUp = phiMouseUp
  end
  object ltom3: TLabel
    Left = 438
    Top = 270
    Width = 11
    Height = 17
    Cursor = crHandPoint
    Caption = 'N'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 6
    Hint = #20302#38899#36890#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseUp = phiMouseUp
  end
  object ltom4: TLabel
    Left = 499
    Top = 305
    Width = 12
    Height = 17
    Cursor = crHandPoint
    Caption = 'M'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 7
    Hint = #20302#38899#33853#22320#40723
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseUp = phiMouseUp
  end
  object lc1: TLabel
    Left = 245
    Top = 53
    Width = 10
    Height = 17
    Cursor = crHandPoint
    Caption = 'G'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 8
    Hint = #34180#21514#38258'1'
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseUp = phiMouseUp
  end
  object lc2: TLabel
    Left = 439
    Top = 99
    Width = 11
    Height = 17
    Cursor = crHandPoint
    Caption = 'H'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 9
    Hint = #34180#21514#38258'2'
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseUp = phiMouseUp
  end
  object lride: TLabel
    Left = 526
    Top = 127
    Width = 23
    Height = 17
    Cursor = crHandPoint
    Caption = 'J/k'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 10
    Hint = #21402#21514#38258
    Transparent = True
    OnMouseDown = phiMouseDown
    OnMouseEnter = lhiMouseEnter
    OnMouseUp = phiMouseUp
  end
  object lfoot: TLabel
    Left = 131
    Top = 483
    Width = 8
    Height = 17
    Cursor = crHandPoint
    Caption = 'L'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -14
    Font.Name = 'Tahoma'
    Font.Style = [fsBold]
    ParentFont = False
    Tag = 0
    Hint = #36393#38258
    Transparent = True
    OnMouseEnter = lhiMouseEnter
  end
  object BtnPower: TSpeedButton
    Left = 881
    Top = 324
    Width = 16
    Height = 16
    Flat = True
    Glyph.Resource = 'power.bmp'
    Hint = #20851#38381
    ShowHint = True
    OnClick = BtnPowerClick
  end
  object Label1: TLabel
    Left = 672
    Top = 467
    Width = 30
    Height = 12
    Caption = #40723#32452':'
    Font.Charset = GB2312_CHARSET
    Font.Color = clWhite
    Font.Height = -12
    Font.Name = #23435#20307
    Font.Style = []
    ParentFont = False
    Transparent = True
  end
  object lvol: TLabel
    Left = 712
    Top = 346
    Width = 49
    Height = 13
    AutoSize = False
    Caption = '127'
    Font.Charset = GB2312_CHARSET
    Font.Color = clBlack
    Font.Height = -12
    Font.Name = #23435#20307
    Font.Style = []
    ParentFont = False
    Transparent = True
  end
  object btnhelp: TSpeedButton
    Left = 665
    Top = 324
    Width = 16
    Height = 16
    Flat = True
    Glyph.Resource = 'help.bmp'
    Hint = #24110#21161
    ShowHint = True
    OnClick = btnhelpClick
  end
  object tvol: TsuiTrackBar
    Left = 880
    Top = 344
    Width = 18
    Height = 57
    Orientation = trVertical
    UIStyle = DeepBlue
    BarImage.Resource = 'trackbar_bar.bmp'
    SliderImage.Resource = 'trackbar_thumb.bmp'
    Min = 0
    Max = 127
    Position = 0
    PageSize = 2
    LineSize = 1
    ShowTick = False
    Transparent = True
    TabOrder = 0
    OnChange = tvolChange
  end
  object Cmute: TsuiCheckBox
    Left = 672
    Top = 435
    Width = 45
    Height = 19
    UIStyle = BlueGlass
    AutoSize = True
    Caption = #38745#38899
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
    Checked = False
    Transparent = True
    TabOrder = 1
    OnClick = CmuteClick
  end
  object TimeDisplay: TTimeDisplay
    Left = 776
    Top = 345
    Width = 73
    Height = 17
    Time = 0
    BevelInner = bvNone
    BevelOuter = bvNone
    BorderStyle = bsNone
    Alignment = taLeftJustify
    Color = 4305995
    ParentColor = False
    TabOrder = 2
  end
  object chint: TsuiCheckBox
    Left = 784
    Top = 435
    Width = 45
    Height = 19
    UIStyle = BlueGlass
    AutoSize = True
    Caption = #25552#31034
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
    Checked = True
    Transparent = True
    TabOrder = 3
    OnClick = chintClick
  end
  object csolo: TsuiCheckBox
    Left = 728
    Top = 435
    Width = 45
    Height = 19
    UIStyle = BlueGlass
    AutoSize = True
    Caption = #29420#22863
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWhite
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = []
    ParentFont = False
    Checked = False
    Transparent = True
    TabOrder = 4
    OnClick = csoloClick
  end
  object Ckitlist: TsuiComboBox
    Left = 712
    Top = 464
    Width = 161
    Height = 20
    Style = csDropDownList
    UIStyle = FromThemeFile
    BorderColor = clBlack
    ArrowColor = clBlack
    ButtonColor = 15263976
    Color = clSilver
    ItemHeight = 12
    Items.Strings = (
      #26631#20934'1 StandKit'
      '(XG)'#26631#20934'2 Stnd2Kit                                                                   '
      '(XG)'#23460#20869' Room Kit'
      '(XG)'#25671#28378' Rock Kit'
      '(XG)'#30005#23376' ElectKit'
      '(XG)'#27169#25311' AnalgKit'
      '(XG)'#29237#22763' Jazz Kit'
      '(XG)'#21047#23376' BrushKit'
      '(XG)'#21476#20856' ClascKit'
      '(XG)'#38899#25928'1 SFX1'
      '(XG)'#38899#25928'2 SFX2'
      '(GS)STANDARD2                                  '
      '(GS)STANDARD3                                  '
      '(GS)ROOM                                       '
      '(GS)HIP-HOP                                    '
      '(GS)JUNGLE                                     '
      '(GS)TECHNO                                     '
      '(GS)POWER                                      '
      '(GS)ELECTRONIC                                 '
      '(GS)TR-808                                     '
      '(GS)DANCE                                      '
      '(GS)CR-78                                      '
      '(GS)TR-606                                     '
      '(GS)TR-707                                     '
      '(GS)TR-909                                     '
      '(GS)JAZZ                                       '
      '(GS)BRUSH                                      '
      '(GS)ORCHESTRA                                  '
      '(GS)ETHNIC                                     '
      '(GS)KICK & SNARE                               '
      '(GS)ASIA                                       '
      '(GS)CYMBAL&CLAPS                               '
      '(GS)SFX                                        '
      '(GS)RHYTHM FX 1                                '
      '(GS)RHYTHM FX 2                                '
      '(GS)CM-64/32L  ')
    ItemIndex = 0
    TabOrder = 5
    OnClick = CkitlistClick
  end
  object levelTimer: TTimer
    Interval = 100
    OnTimer = levelTimerTimer
  end
  object MidiData: TMidiData
    PPQN = 180
    Active = False
  end
  object MidiPlayer: TMidiPlayer
    Play = False
    FastForward = False
    Paused = False
    Position = 0
    TimerPeriod = 1
    TimerResolution = 4
    TrackOutputs = TrackOutputs
    BoostPriority = False
  end
  object TrackOutputs: TTrackOutputs
    DefaultOutputPort = 0
    MidiData = MidiData
    Active = False
  end
  object Odmidi: TOpenDialog
    Filter = 'Midi'#25991#20214'|*.mid'
    Title = #25171#24320#24744#24819#25773#25918#30340'MIDI'#25991#20214
  end
  object delayTimer: TMMHiTimer
    Enabled = False
    Interval = 10
    OnTimer = delayTimerTimer
  end
end
