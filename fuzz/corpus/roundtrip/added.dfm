object TestForm: TTestForm
  Left = 141
  Top = 283
  Anchors = [akRight, akBottom]
  BorderStyle = bsDialog
  Caption = 'AAFProductIdent Test Form'
  ClientHeight = 244
  ClientWidth = 392
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  OnCreate = FormCreate
  PixelsPerInch = 96
  TextHeight = 13
  object Label1: TLabel
    Left = 16
    Top = 160
    Width = 361
    Height = 73
    AutoSize = False
    Caption = 
      'If you have UseExeName checked, the component uses the applicati' +
      'on name stored in the application.'#13#10#13#10'If you have UseExeVersionS' +
      'tring checked the same is true, if not and you will get Tarvex'#39's' +
      ' version string instead.'
    WordWrap = True
  end
  object Memo: TMemo
    Left = 0
    Top = 0
    Width = 392
    Height = 153
    Align = alTop
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -11
    Font.Name = 'Courier'
    Font.Style = []
    ParentFont = False
    TabOrder = 0
  end
  object Button1: TButton
    Left = 296
    Top = 112
    Width = 75
    Height = 25
    Caption = 'Try Version'
    TabOrder = 1
    OnClick = Button1Click
  end
  object AAFProductIdent1: TAAFProductIdent
    AAFProductName = 'Enterprise'
    AAFCompanyName = 'Kestrin Software Corporation'
    AAFVersionString = '7.0.4.0'
    AAFVersionMajor = 7
    AAFVersionTertiary = 4
    AAFPlatform = 'OS_WINDOWS'
    AAFProductUIDString = '{11A3CB7C-FBDA-4094-8E8E-4291E80CDEE1}'
    UseExeVersionString = True
    UseExeName = True
    Left = 16
    Top = 16
  end
  object Label2: TLabel
    Left = 8
    Top = 8
    Width = 30
    Height = 13
    Caption = 'It'#39's'
  end
  object Button2: TButton
    Left = 16
    Top = 16
    Width = 75
    Height = 25
    Caption = 'Button2'
    TabOrder = 2
  end
  object Memo2: TMemo
    Left = 24
    Top = 24
    Width = 185
    Height = 89
    TabOrder = 3
    Color = clRed
    Lines.Strings = (
      'Memo2')
  end
  object AAFProductIdent2: TAAFProductIdent
    AAFVersionString = '1.0.0.0'
    AAFPlatform = 'OS_WINDOWS'
    AAFProductUIDString = '{30EB0952-FE28-4781-AEDF-360C5CB7CEA1}'
    Left = 48
    Top = 16
  end
end
