object frmdevice: Tfrmdevice
  BorderStyle = bsNone
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  ClientWidth = 704
  ClientHeight = 421
  Caption = 'frmdevice'
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Visible = False
  OnCreate = FormCreate
  OnShow = FormShow
  object Image: TImage
    Left = 0
    Top = 0
    Width = 800
    Height = 563
    AutoSize = True
  end
  object Timer: TTimer
    Enabled = False
    Interval = 4000
    OnTimer = TimerTimer
  end
end
