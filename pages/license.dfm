object License: TForm
  Caption = '$TITLE$ Setup'
  ClientWidth = 497
  ClientHeight = 360
  object Banner: TPanel
    Left = 0
    Top = 0
    Width = 497
    Height = 58
    BevelOuter = bvNone
    Color = clWindow
    ShowCaption = False
    object Title: TLabel
      Left = 20
      Top = 12
      Width = 400
      Height = 16
      AutoSize = False
      Caption = 'License Agreement'
      Font.Height = -12
      Font.Style = [fsBold]
    end
    object Subtitle: TLabel
      Left = 32
      Top = 31
      Width = 396
      Height = 26
      AutoSize = False
      WordWrap = True
      Caption = 'Please read the following license agreement carefully.'
    end
    object Mark: TShape
      Left = 445
      Top = 11
      Width = 36
      Height = 36
      Shape = stCircle
      Brush.Color = 7354910
      Pen.Style = psClear
    end
    object MarkRing: TShape
      Left = 454
      Top = 20
      Width = 18
      Height = 18
      Shape = stCircle
      Brush.Style = bsClear
      Pen.Color = 14731440
      Pen.Width = 3
    end
  end
  object BannerLine: TBevel
    Left = 0
    Top = 58
    Width = 497
    Height = 2
    Shape = bsTopLine
  end
  object Instruction: TLabel
    Left = 24
    Top = 72
    Width = 449
    Height = 16
    AutoSize = False
    Caption = 'Scroll down to read the whole agreement'
  end
  object LicenseText: TMemo
    Left = 24
    Top = 92
    Width = 449
    Height = 150
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 0
    Tag = 2
    Lines.Strings = (
      'The license agreement (license.txt) appears here.')
  end
  object Accept: TRzRadioButton
    Left = 24
    Top = 252
    Width = 449
    Height = 18
    Caption = 'I &accept the terms of the license agreement'
    Checked = False
    Hint = 'LICENSEACCEPTED'
    TabOrder = 1
  end
  object Decline: TRzRadioButton
    Left = 24
    Top = 274
    Width = 449
    Height = 18
    Caption = 'I &do not accept the terms of the license agreement'
    Checked = True
    TabOrder = 2
  end
  object BottomLine: TBevel
    Left = 0
    Top = 313
    Width = 497
    Height = 2
    Shape = bsTopLine
  end
  object Back: TButton
    Left = 250
    Top = 325
    Width = 75
    Height = 23
    Caption = '< &Back'
    TabOrder = 3
    Tag = 2
  end
  object Next: TButton
    Left = 325
    Top = 325
    Width = 75
    Height = 23
    Caption = '&Next >'
    Default = True
    Enabled = False
    TabOrder = 4
    Tag = 1
  end
  object Cancel: TButton
    Left = 410
    Top = 325
    Width = 75
    Height = 23
    Caption = 'Cancel'
    TabOrder = 5
    Tag = 3
  end
end
