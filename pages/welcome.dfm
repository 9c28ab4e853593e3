object Welcome: TForm
  Caption = '$TITLE$ Setup'
  ClientWidth = 497
  ClientHeight = 360
  object SidePanel: TPanel
    Left = 0
    Top = 0
    Width = 164
    Height = 313
    BevelOuter = bvNone
    Color = 7354910
    ShowCaption = False
    object Ring: TShape
      Left = 40
      Top = 190
      Width = 190
      Height = 190
      Shape = stCircle
      Brush.Style = bsClear
      Pen.Color = 8933424
      Pen.Width = 16
    end
    object SideCaption: TLabel
      Left = 18
      Top = 24
      Width = 130
      Height = 16
      AutoSize = False
      Caption = 'SETUP'
      Font.Color = 14731440
      Font.Height = -11
      Font.Style = [fsBold]
    end
    object SideTitle: TLabel
      Left = 18
      Top = 42
      Width = 140
      Height = 110
      AutoSize = False
      WordWrap = True
      Caption = '$TITLE$'
      Font.Color = clWhite
      Font.Height = -18
      Font.Style = [fsBold]
    end
  end
  object ContentPanel: TPanel
    Left = 164
    Top = 0
    Width = 333
    Height = 313
    BevelOuter = bvNone
    Color = clWindow
    ShowCaption = False
    object Title: TLabel
      Left = 16
      Top = 22
      Width = 304
      Height = 68
      AutoSize = False
      WordWrap = True
      Caption = 'Welcome to the $TITLE$ Setup Wizard'
      Font.Height = -17
      Font.Style = [fsBold]
    end
    object Intro: TLabel
      Left = 16
      Top = 96
      Width = 304
      Height = 150
      AutoSize = False
      WordWrap = True
      Caption = 
        'This wizard installs $TITLE$ on your computer.'#13#10#13#10 +
        'It is recommended that you close all other programs before you ' +
        'continue.'#13#10#13#10 +
        'Click Next to continue, or Cancel to exit Setup.'
    end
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
