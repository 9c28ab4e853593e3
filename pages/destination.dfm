object Destination: TForm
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
      Caption = 'Destination Folder'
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
      Caption = 'Choose where Setup installs $TITLE$.'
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
      'Setup will install $TITLE$ into the folder below. To install it ' +
      'into another folder, type its path or click Browse.'
  end
  object FolderLabel: TLabel
    Left = 24
    Top = 120
    Width = 449
    Height = 16
    AutoSize = False
    Caption = '&Destination folder:'
  end
  object Folder: TEdit
    Left = 24
    Top = 139
    Width = 362
    Height = 23
    Hint = 'TARGETDIR'
    Tag = 2
    Text = '$TARGETDIR$'
  end
  object Browse: TButton
    Left = 398
    Top = 139
    Width = 75
    Height = 23
    Caption = 'B&rowse...'
    Tag = 4
  end
  object NeededLabel: TLabel
    Left = 24
    Top = 196
    Width = 160
    Height = 16
    AutoSize = False
    Caption = 'Space required:'
  end
  object Needed: TStaticText
    Left = 190
    Top = 196
    Width = 200
    Height = 16
    AutoSize = False
    Tag = 4
  end
  object FreeLabel: TLabel
    Left = 24
    Top = 216
    Width = 160
    Height = 16
    AutoSize = False
    Caption = 'Space available:'
  end
  object Free: TStaticText
    Left = 190
    Top = 216
    Width = 200
    Height = 16
    AutoSize = False
    Tag = 5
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
