#include "tools/aafident/MXFCommand.h"

#include <aafpack/MXFFile.h>
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tools/aafident/EachFile.h"
#include "tools/aafident/IdentificationPrint.h"
#include "tools/aafident/Json.h"

namespace aafpack {
namespace {

struct TMXFOptions {
  std::vector<std::string> files;
  bool json = false;  // one JSON object a line, each with its "file"
  bool last = false;  // the last identification only
};

constexpr TDateFraction kMXF = TDateFraction::QuarterMilliseconds;

std::string PartitionText(const TMXFPartition& p) {
  return p.Kind + (p.Closed ? " closed" : " open") + (p.Complete ? " complete" : " incomplete") +
         " at " + std::to_string(p.Offset);
}

void PrintIdentifications(const TMXFCopy& copy, bool last, std::ostream& out) {
  const std::size_t count = copy.Identifications.size();
  for (std::size_t i = last && count ? count - 1 : 0; i < count; ++i) {
    out << "Identification " << i + 1 << " of " << count << (i == 0 ? " (the creator)" : "")
        << (i + 1 == count && count > 1 ? " (the last: the latest modifier)" : "") << '\n';
    PrintIdentification(copy.Identifications[i], out, kMXF);
  }
}

void PrintText(const std::string& path, const TMXFFile& file, bool last, std::ostream& out) {
  out << path << '\n';
  Line(out, "Operational pattern", file.OperationalPattern);
  for (const TMXFPartition& p : file.Partitions)
    Line(out, p.HeaderMetadata ? "Header metadata" : "Partition", PartitionText(p));
  Line(out, "Read from",
       "the partition at " + std::to_string(file.Trusted.Offset) +
           (file.CopiesDisagree ? " (the copies differ)" : ""));
  if (file.Trusted.LastModified)
    Line(out, "Last modified", DateText(*file.Trusted.LastModified, kMXF));
  PrintIdentifications(file.Trusted, last, out);
}

void WriteCopy(TJsonWriter& json, const TMXFCopy& copy, bool last) {
  if (copy.LastModified) json.Key("LastModified"), WriteDate(json, *copy.LastModified, kMXF);
  json.Key("Identifications"), json.BeginArray();
  const std::size_t count = copy.Identifications.size();
  for (std::size_t i = last && count ? count - 1 : 0; i < count; ++i)
    WriteIdentification(json, copy.Identifications[i], kMXF);
  json.EndArray();
}

}  // namespace

void WriteMXFFileJson(const TMXFFile& file, bool last, TJsonWriter& json) {
  json.Key("OperationalPattern"), json.String(file.OperationalPattern);
  json.Key("Partitions"), json.BeginArray();
  for (const TMXFPartition& p : file.Partitions) {
    json.BeginObject();
    json.Key("kind"), json.String(p.Kind);
    json.Key("closed"), json.Bool(p.Closed);
    json.Key("complete"), json.Bool(p.Complete);
    json.Key("offset"), json.Number(static_cast<std::int64_t>(p.Offset));
    json.Key("headerMetadata"), json.Bool(p.HeaderMetadata);
    json.EndObject();
  }
  json.EndArray();
  json.Key("ReadFrom"), json.Number(static_cast<std::int64_t>(file.Trusted.Offset));
  WriteCopy(json, file.Trusted, last);
  if (file.CopiesDisagree) {
    json.Key("Copies"), json.BeginArray();
    for (const TMXFCopy& c : file.Copies) {
      json.BeginObject();
      json.Key("offset"), json.Number(static_cast<std::int64_t>(c.Offset));
      WriteCopy(json, c, last);
      json.EndObject();
    }
    json.EndArray();
  }
}

namespace {

TExitStatus PrintMXF(const TMXFOptions& options, TCommandIO& io) {
  const bool last = options.last;
  return PrintEachRead<EMXFFileError>(
      options.files, options.json, io, [](const std::string& path) { return ReadMXFFile(path); },
      [last](const std::string& path, const TMXFFile& file, std::ostream& out) {
        PrintText(path, file, last, out);
      },
      [last](const TMXFFile& file, TJsonWriter& json) { WriteMXFFileJson(file, last, json); });
}

}  // namespace

TCommand AddMXFCommand(CLI::App& app) {
  auto options = std::make_shared<TMXFOptions>();
  CLI::App* mxf = app.add_subcommand(
      "mxf", "print who wrote and who modified each MXF FILE: its partitions and identifications");
  mxf->footer(
      "The identifications are those of the copy of the header metadata a reader should\n"
      "trust: the latest closed and complete partition's, else the latest closed one's, else\n"
      "the header's; where copies differ, it is said (--json: each copy under its offset).\n"
      "\n"
      "Exit status: 0 when every FILE was read; 1 when a FILE cannot be opened, is no MXF\n"
      "file or does not read (the other FILEs are read all the same); 2 for bad usage.\n");
  mxf->add_option("FILE", options->files, "an MXF file")->required();
  mxf->add_flag("--json", options->json,
                "one JSON object a line for each FILE, with the names of aaf --json");
  mxf->add_flag("--last", options->last, "the last identification only, the latest modifier's");
  return {mxf, [options](TCommandIO& io) { return PrintMXF(*options, io); }};
}

}  // namespace aafpack
