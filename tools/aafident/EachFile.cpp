#include "tools/aafident/EachFile.h"

#include <ostream>

#include "tools/aafident/Json.h"

namespace aafpack {

TExitStatus PrintEachFile(const std::vector<std::string>& files, bool json, TCommandIO& io,
                          const std::function<TFileRead(const std::string& path)>& read) {
  TExitStatus status = TExitStatus::Success;
  bool printed = false;
  std::string line;  // one file's JSON, its room kept from file to file
  for (const std::string& path : files) {
    const TFileRead file = read(path);
    if (file.Error) {
      // One write a message: standard error is not buffered.
      io.err << "aafident: " + path + ": " + *file.Error + '\n';
      status = TExitStatus::Failure;
    }
    if (json) {
      line.clear();
      TJsonWriter writer(line);
      writer.BeginObject();
      writer.Key("file"), writer.String(path);
      if (file.Error) writer.Key("error"), writer.String(*file.Error);
      if (file.Json) file.Json(writer);
      writer.EndObject();
      io.out << line << '\n';
    } else if (file.Text) {
      if (printed) io.out << '\n';
      file.Text(io.out);
      printed = true;
    }
  }
  return status;
}

}  // namespace aafpack
