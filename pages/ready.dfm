object Ready: TForm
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
      Caption = 'Ready to Install'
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
      Caption = 'Setup has everything it needs to begin.'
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
    Height = 44
    AutoSize = False
    WordWrap = True
    Caption = 
      'Setup is ready to install $TITLE$. Click Install to begin, or Back' +
      ' to review or change your choices.'
  end
  object FolderLabel: TLabel
    Left = 24
    Top = 124
    Width = 449
    Height = 16
    AutoSize = False
    Caption = 'Destination folder:'
    Font.Style = [fsBold]
  end
  object Folder: TLabel
    Left = 40
    Top = 144
    Width = 433
    Height = 16
    AutoSize = False
    Caption = '$TARGETDIR$'
  end
  object NeededLabel: TLabel
    Left = 24
    Top = 174
    Width = 449
    Height = 16
    AutoSize = False
    Caption = 'Space required:'
    Font.Style = [fsBold]
  end
  object Needed: TStaticText
    Left = 40
    Top = 194
    Width = 433
    Height = 16
    AutoSize = False
    Tag = 4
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
    Tag = 2
  end
  object Next: TButton
    Left = 325
    Top = 325
    Width = 75
    Height = 23
    Caption = '&Install'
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
