object Root: TTestForm
  Caption = 'It''s'#13#10 +
    'x'
  Font.Style = [fsBold]
end
