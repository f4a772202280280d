// nuv_resource_compiler <script> <output.cpp> <table name> <anchor symbol> [<depfile>]
//
// Turns a resource script (ResourceScript.h) into the C++ source of its
// ResourceTable (TableSource.h). Image files named by the script are read
// relative to the script's folder and must be PNG, BMP or ICO; the file of a
// named resource is taken as it is. Errors are
// printed as "<script>:<line>: error: <what>" and exit with 1, so the build
// stops at the line to fix. The output is rewritten only when it changes.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resources/ImageFormat.h"
#include "platform/resources/ResourceScript.h"
#include "platform/resources/TableSource.h"

namespace fs = std::filesystem;

namespace {

bool ReadFile(const fs::path& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  content = s.str();
  return !in.bad();
}

int Error(const fs::path& script, int line, const std::string& message) {
  std::cerr << script.string() << ":" << line << ": error: " << message << "\n";
  return 1;
}

std::string DepfileName(const fs::path& p) {
  std::string out;
  for (char c : p.string()) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool WriteIfChanged(const fs::path& path, const std::string& content) {
  std::string old;
  if (ReadFile(path, old) && old == content) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::cerr << "usage: nuv_resource_compiler <script> <output.cpp> <table name> <anchor symbol> [<depfile>]\n";
    return 2;
  }
  const fs::path script = argv[1], output = argv[2];
  std::string text;
  if (!ReadFile(script, text)) return Error(script, 0, "cannot read the script");

  std::vector<plat::ScriptEntry> entries;
  plat::ScriptError error;
  if (!plat::ParseResourceScript(text, entries, error)) return Error(script, error.line, error.message);

  std::vector<plat::CompiledResource> resources;
  std::vector<fs::path> inputs{script};
  for (const plat::ScriptEntry& e : entries) {
    plat::CompiledResource r{e.kind, e.id, e.text, e.type, e.name};
    if (e.kind == plat::ResourceKind::Named) {
      const fs::path file = script.parent_path() / e.text;
      inputs.push_back(file);
      if (!ReadFile(file, r.bytes)) return Error(script, e.line, "cannot read resource file " + file.string());
    } else if (e.kind != plat::ResourceKind::String) {
      const fs::path image = script.parent_path() / e.text;
      inputs.push_back(image);
      if (!ReadFile(image, r.bytes)) return Error(script, e.line, "cannot read image file " + image.string());
      if (plat::DetectImageFormat(r.bytes) == plat::ImageFormat::Unknown) {
        return Error(script, e.line, image.string() + " is no PNG, BMP or ICO file");
      }
    }
    resources.push_back(std::move(r));
  }

  if (!WriteIfChanged(output, plat::TableSource(argv[3], argv[4], resources))) {
    return Error(script, 0, "cannot write " + output.string());
  }
  if (argc == 6) {
    std::string deps = DepfileName(output) + ":";
    for (const fs::path& p : inputs) deps += " " + DepfileName(p);
    if (!WriteIfChanged(argv[5], deps + "\n")) return Error(script, 0, std::string("cannot write ") + argv[5]);
  }
  return 0;
}
