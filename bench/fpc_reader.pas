{ Free Pascal's reader of form descriptions on one file, for the benchmark:
  the text converted to the binary form, then read into a form whose only
  published properties are those the benchmark's descriptions hold.
    fpc_reader FILE   (exit 1 with the reader's message when it refuses FILE) }
program fpc_reader;
{$mode objfpc}{$H+}
uses Classes, SysUtils;
type
  TTestForm = class(TComponent)
  private
    FCaption: WideString;
  published
    property Caption: WideString read FCaption write FCaption;
  end;
  { The small objects' class: a component, whose Tag the reader sets. }
  TLabel = class(TComponent);
var
  Text: TFileStream;
  Binary: TMemoryStream;
  Form: TTestForm;
begin
  RegisterClass(TLabel);
  Text := TFileStream.Create(ParamStr(1), fmOpenRead);
  Binary := TMemoryStream.Create;
  Form := TTestForm.Create(nil);
  try
    try
      ObjectTextToBinary(Text, Binary);
      Binary.Position := 0;
      Binary.ReadComponent(Form);
    except
      on E: Exception do begin WriteLn(StdErr, E.Message); ExitCode := 1; end;
    end;
  finally
    Form.Free; Binary.Free; Text.Free;
  end;
end.
