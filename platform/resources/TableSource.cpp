/*
 * Builds the C++ text of a generated table: the anchor constant, one kData array per resource, a
 * kEntries array that refers to them, and a static ResourceTable over it. The index in `resources`
 * ties the two together: resource 2 is written as kData2 and its row names kData2, so both loops
 * must number alike.
 */
#include "platform/resources/TableSource.h"

namespace plat {

namespace {

const char* KindConstant(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::String: return "plat::ResourceKind::String";
    case ResourceKind::Bitmap: return "plat::ResourceKind::Bitmap";
    case ResourceKind::Icon: return "plat::ResourceKind::Icon";
    case ResourceKind::Named: return "plat::ResourceKind::Named";
  }
  return "plat::ResourceKind::String";
}

// A literal cut into lines, so that images do not make one huge line.
std::string Literal(std::string_view bytes) {
  // Counted in input bytes. 100 bytes give pieces of 48, 48 and 4, which the C++ compiler joins
  // again as adjacent literals.
  constexpr std::size_t kChunk = 48;
  if (bytes.empty()) return "\"\"";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += kChunk) {
    if (i) out += "\n    ";
    out += '"' + CppLiteralBody(bytes.substr(i, kChunk)) + '"';
  }
  return out;
}

}  // namespace

std::string CppLiteralBody(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // The question mark is escaped too, so that two of them in a row cannot start a trigraph.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += ch;
      continue;
    }
    // An octal escape ends after three digits, so writing all three keeps a following digit apart:
    // byte 0 and then '1' become \0001. Byte 0xC3 is 3, 0, 3 in octal and becomes \303.
    out += '\\';
    out += static_cast<char>('0' + ((c >> 6) & 7));
    out += static_cast<char>('0' + ((c >> 3) & 7));
    out += static_cast<char>('0' + (c & 7));
  }
  return out;
}

std::string TableSource(std::string_view tableName, std::string_view anchorSymbol,
                        const std::vector<CompiledResource>& resources) {
  std::string out;
  out += "// Generated from " + std::string(tableName) + " by nuv_resource_compiler: edit the script instead.\n";
  out += "#include \"platform/resources/ResourceTable.h\"\n\n";
  // Declared extern first, because a const at namespace scope would otherwise have internal
  // linkage and the linker could not find it.
  out += "extern \"C\" const int " + std::string(anchorSymbol) + ";\n";
  out += "const int " + std::string(anchorSymbol) + " = 0;\n\n";
  out += "namespace {\n\n";
  for (std::size_t i = 0; i < resources.size(); ++i) {
    out += "const char kData" + std::to_string(i) + "[] = " + Literal(resources[i].bytes) + ";\n";
  }
  // An array of no elements is not valid C++, so an empty script passes an empty span instead of
  // kEntries.
  std::string entries = "{}";
  if (!resources.empty()) {
    out += "\nconstexpr plat::ResourceEntry kEntries[] = {\n";
    for (std::size_t i = 0; i < resources.size(); ++i) {
      const CompiledResource& r = resources[i];
      // The size comes from the bytes, not from the array, which is one longer for the literal's
      // closing null.
      out += "    {" + std::string(KindConstant(r.kind)) + ", " + std::to_string(r.id) + ", kData" +
             std::to_string(i) + ", " + std::to_string(r.bytes.size());
      if (r.kind == ResourceKind::Named) {
        out += ", \"" + CppLiteralBody(r.type) + "\", \"" + CppLiteralBody(r.name) + "\"";
      }
      out += "},\n";
    }
    out += "};\n";
    entries = "kEntries";
  }
  out += "\nconst plat::ResourceTable kTable(\"" + CppLiteralBody(tableName) + "\", " + entries + ");\n\n";
  out += "}  // namespace\n";
  return out;
}

}  // namespace plat
