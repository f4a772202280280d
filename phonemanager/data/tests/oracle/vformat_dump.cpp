// Test-only oracle: reads a vCard / vCalendar file with libvformat (an
// independent parser) and prints what it found, one line per item, so that
// the tests can compare it field by field with what we meant to write:
//   OBJECT <type>            an object (a nested one follows its property)
//   PROP <name>;<param>...   a property, its name strings as libvformat split them
//   VAL <n> <hex>            field n of its value, decoded, as hexadecimal bytes
//   END                      end of an object
// Exit status 0 when the file parsed, 1 when libvformat refused it, 2 on use.
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" {
#include <vf_iface.h>
}

namespace {

void PrintHex(unsigned n, const std::uint8_t* bytes, std::size_t length) {
  std::printf("VAL %u ", n);
  for (std::size_t i = 0; i < length; ++i) std::printf("%02x", bytes[i]);
  std::printf("\n");
}

void DumpObject(VF_OBJECT_T* object);

void DumpProperty(VF_PROP_T* prop) {
  std::string name;
  for (uint32_t i = 0;; ++i) {
    const char* part = vf_get_prop_name_string(prop, i);
    if (part == nullptr) break;
    if (i > 0) name += ';';
    name += part;
  }
  std::printf("PROP %s\n", name.c_str());
  void* value = nullptr;
  uint32_t size = 0;
  vf_encoding_t encoding = VF_ENC_UNKNOWN;
  if (!vf_get_prop_value(prop, &value, &size, &encoding)) return;
  if (encoding == VF_ENC_VOBJECT) {
    DumpObject(static_cast<VF_OBJECT_T*>(value));
    return;
  }
  if (encoding == VF_ENC_8BIT || encoding == VF_ENC_BASE64) {
    PrintHex(0, static_cast<const std::uint8_t*>(value), size);
    return;
  }
  char** strings = static_cast<char**>(value);
  for (uint32_t i = 0; i < size; ++i) {
    const char* s = strings[i] != nullptr ? strings[i] : "";
    PrintHex(i, reinterpret_cast<const std::uint8_t*>(s), std::string(s).size());
  }
}

void DumpObject(VF_OBJECT_T* object) {
  std::printf("OBJECT %s\n", vf_get_object_type(object));
  VF_PROP_T* prop = nullptr;
  if (vf_get_property(&prop, object, VFGP_FIND, nullptr, "*", nullptr)) {
    do DumpProperty(prop);
    while (vf_get_next_property(&prop));
  }
  std::printf("END\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vformat_dump <file>\n");
    return 2;
  }
  VF_OBJECT_T* object = nullptr;
  if (!vf_read_file(&object, argv[1]) || object == nullptr) return 1;
  VF_OBJECT_T* first = object;
  do DumpObject(object);
  while (vf_get_next_object(&object));
  vf_delete_object(first, TRUE);
  return 0;
}
