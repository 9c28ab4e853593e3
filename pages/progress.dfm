object Progress: TForm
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
      Caption = 'Installing'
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
      Caption = '$TITLE$ is being installed.'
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
  object Intro: TLabel
    Left = 24
    Top = 72
    Width = 449
    Height = 32
    AutoSize = False
    WordWrap = True
    Caption = 'Please wait while Setup installs $TITLE$ on your computer.'
  end
  object Status: TStaticText
    Left = 24
    Top = 112
    Width = 449
    Height = 16
    AutoSize = False
    Tag = 1
  end
  object Progress: TProgressBar
    Left = 24
    Top = 132
    Width = 449
    Height = 18
    Tag = 1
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
    Enabled = False
    Tag = 2
  end
  object Next: TButton
    Left = 325
    Top = 325
    Width = 75
    Height = 23
    Caption = '&Next >'
    Enabled = False
    Default = True
    Tag = 1
  end
  object Cancel: TButton
    Left = 410
    Top = 325
    Width = 75
    Height = 23
    Caption = 'Cancel'
    Tag = 3
  end
end
