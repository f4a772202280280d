// Builds the operator database of the connection manager (the profiles
// folder: one ".nuvgprs" file for each operator's Internet access point and
// the index "profiles.inf") from the operator list Linux desktops carry,
// mobile-broadband-provider-info's serviceproviders.xml.
//
//   operator_profiles <serviceproviders.xml> <profiles folder>
//
// profiles.inf: a section for each mobile country code, a key for each
// network (the two digits that follow the country code in a SIM's
// identity; three-digit network codes are listed under their first two)
// with the files of that network, "Name<nn>" with the profiles' names, and
// the section "Operators" ("<mcc><serial>" = "<operator>,<mcc><nn>") that
// the wizard lists. Profiles are packet-data connections, read-only, with
// the access point, user name, password and name servers the list gives;
// an access point the program would refuse (anything but letters, digits,
// '-' and '.', or longer than its field) is left out.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "connect/app/records/ProfileFile.h"
#include "connect/app/records/ProfileRecord.h"

namespace {

namespace fs = std::filesystem;
using nuvgprs::CONNPROFILE;

struct AccessPoint {
  std::string apn, name, user, password;
  // In list order; main stores the first two in the profile's trailer and ignores the others.
  std::vector<std::array<std::uint8_t, 4>> dns;
};

// ReadProviders hands out a provider only with a name, at least one network and at least one
// access point, so main may call networks.front() unchecked.
struct Provider {
  std::string name;
  std::vector<std::pair<std::string, std::string>> networks;  // mcc, mnc
  std::vector<AccessPoint> accessPoints;
};

// A missing attribute and an empty one both come back as an empty string. libxml2 returns an
// allocated copy, which has to be released with xmlFree.
std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string Text(xmlNode* node) {
  xmlChar* value = xmlNodeGetContent(node);
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  const auto first = text.find_first_not_of(" \t\r\n");
  // Content of blanks only has no first character; going on would make substr throw. For "\n  Foo
  // " first is 3 and the last letter is at 5, so 5 - 3 + 1 = 3 characters are kept.
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The type is tested first because a children list also holds text and comment nodes.
bool Is(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SafeApn(const std::string& apn) {
  // Strictly shorter than the field, so that SetProfileText has room for the NUL and never cuts an
  // access point name.
  return !apn.empty() && apn.size() < sizeof(CONNPROFILE{}.szAPN) && std::all_of(apn.begin(), apn.end(), [](char c) {
           // The cast matters: isalnum is undefined for the negative values a plain char can have.
           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
         });
}

bool ParseAddress(const std::string& text, std::array<std::uint8_t, 4>& address) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) != 4 || a > 255 || b > 255 || c > 255 || d > 255) {
    return false;
  }
  address = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
             static_cast<std::uint8_t>(d)};
  return true;
}

// A name the program keeps: no character its name field refuses, no comma
// (the index separates names with them), cut whole characters to fit.
std::string ProfileName(std::string name, std::size_t limit) {
  for (char& c : name) {
    // The cast keeps the bytes of UTF-8 letters, which are 0x80 and above, from counting as
    // control characters where char is signed.
    if (std::string_view("/\\\"<>*?:|;,").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  if (name.size() > limit) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx). With limit 4, "abcé" has 5 bytes and
    // name[4] is the second byte of "é", so the cut moves to 3 and leaves "abc". Trailing blanks
    // go afterwards, since both the cut and the replacing can leave some.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

AccessPoint ReadAccessPoint(xmlNode* apn) {
  AccessPoint point;
  point.apn = Attribute(apn, "value");
  for (xmlNode* child = apn->children; child != nullptr; child = child->next) {
    // The first name wins, whereas a later username or password replaces an earlier one. Name
    // servers add up, and one that doesn't parse is skipped.
    if (Is(child, "name") && point.name.empty()) point.name = Text(child);
    if (Is(child, "username")) point.user = Text(child);
    if (Is(child, "password")) point.password = Text(child);
    std::array<std::uint8_t, 4> address{};
    if (Is(child, "dns") && ParseAddress(Text(child), address)) point.dns.push_back(address);
  }
  return point;
}

// Only the access points for Internet use (those without a usage are).
bool ForInternet(xmlNode* apn) {
  // Tells "no usage given" (accepted) from "usages given, none of them internet" (refused). One
  // internet usage is enough, whatever others stand beside it.
  bool any = false;
  for (xmlNode* child = apn->children; child != nullptr; child = child->next) {
    if (!Is(child, "usage")) continue;
    any = true;
    if (Attribute(child, "type") == "internet") return true;
  }
  return !any;
}

std::vector<Provider> ReadProviders(xmlNode* root) {
  std::vector<Provider> providers;
  for (xmlNode* country = root->children; country != nullptr; country = country->next) {
    if (!Is(country, "country")) continue;
    for (xmlNode* node = country->children; node != nullptr; node = node->next) {
      if (!Is(node, "provider")) continue;
      Provider provider;
      for (xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (Is(child, "name") && provider.name.empty()) provider.name = Text(child);
        if (!Is(child, "gsm")) continue;
        for (xmlNode* gsm = child->children; gsm != nullptr; gsm = gsm->next) {
          if (Is(gsm, "network-id")) {
            const std::string mcc = Attribute(gsm, "mcc");
            const std::string mnc = Attribute(gsm, "mnc");
            // Three digits exactly for the country keep section names and index keys of fixed
            // width; at least two for the network because main takes the first two as the key. A
            // network that fails is dropped without dropping its provider.
            if (mcc.size() == 3 && AllDigits(mcc) && mnc.size() >= 2 && AllDigits(mnc)) provider.networks.emplace_back(mcc, mnc);
          }
          if (Is(gsm, "apn") && ForInternet(gsm)) {
            AccessPoint point = ReadAccessPoint(gsm);
            if (SafeApn(point.apn)) provider.accessPoints.push_back(point);
          }
        }
      }
      if (!provider.name.empty() && !provider.networks.empty() && !provider.accessPoints.empty()) {
        providers.push_back(std::move(provider));
      }
    }
  }
  return providers;
}

// A failed open leaves the stream in its failed state and the write does nothing, so the one
// result covers both.
bool WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Filled by main while it goes through the providers and written to the index at the end. The map
// gives the network keys in sorted order; the vectors keep the order of the provider list.
struct Country {
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> networks;  // nn -> (file, name)
  std::vector<std::string> operators;                                              // "<name>,<mcc><nn>"
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: operator_profiles <serviceproviders.xml> <profiles folder>\n");
    return 2;
  }
  // NONET keeps the parser from fetching anything over the network; NOBLANKS drops nodes that are
  // only white space.
  xmlDoc* document = xmlReadFile(argv[1], nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  if (document == nullptr) {
    std::fprintf(stderr, "operator_profiles: %s cannot be read\n", argv[1]);
    return 1;
  }
  const std::vector<Provider> providers = ReadProviders(xmlDocGetRootElement(document));
  // The tree can go here because ReadProviders copied all it needs into strings.
  xmlFreeDoc(document);
  const fs::path folder = argv[2];
  std::error_code ec;
  // With an error code instead of an exception, a folder that can't be made shows up below, when
  // the first file in it can't be written.
  fs::create_directories(folder, ec);
  // What an earlier run made goes: the database is the list's, whole.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    // Only profiles are removed; the index is overwritten at the end.
    if (entry.path().extension() == ".nuvgprs") fs::remove(entry.path(), ec);
  }

  std::map<std::string, Country> countries;
  std::map<std::string, int> serials;
  for (const Provider& provider : providers) {
    // The country of the first network is the provider's home: it names the files and decides
    // where the operator is listed, even if other networks lie elsewhere.
    const std::string mcc = provider.networks.front().first;
    // Counts from 1 in each country and goes up even if the provider ends up with no files, so
    // file numbers may have gaps.
    const int serial = ++serials[mcc];
    std::vector<std::pair<std::string, std::string>> files;
    std::set<std::string> names;
    for (std::size_t k = 0; k < provider.accessPoints.size(); ++k) {
      const AccessPoint& point = provider.accessPoints[k];
      // With several access points the access point name is added to tell the profiles apart.
      std::string name = provider.accessPoints.size() == 1 ? provider.name : provider.name + " (" + point.apn + ")";
      name = ProfileName(name, sizeof(CONNPROFILE{}.szName) - 1);
      // Names can still become equal once they are cut to the field; the later one is left out,
      // but k goes on counting.
      if (name.empty() || !names.insert(name).second) continue;
      CONNPROFILE profile;
      // Must come before the fields are set, since it clears the whole record.
      nuvgprs::InitProfile(profile);
      profile.dwType = nuvgprs::kProfileGprs;
      profile.bReadOnly = 1;
      nuvgprs::SetProfileText(profile.szName, name);
      nuvgprs::SetProfileText(profile.szAPN, point.apn);
      nuvgprs::SetProfileText(profile.szUserName, point.user);
      nuvgprs::SetProfileText(profile.szPassword, point.password);
      nuvgprs::SetProfileText(profile.szComment, provider.name);
      nuvgprs::PhoneBookTrailer trailer;
      trailer.phoneNumber = "*99***1#";
      if (!point.dns.empty()) trailer.dns = point.dns[0];
      if (point.dns.size() > 1) trailer.dnsAlt = point.dns[1];
      // The second access point of the first provider of country 208 becomes "208-1-2.nuvgprs".
      const std::string file = mcc + "-" + std::to_string(serial) + "-" + std::to_string(k + 1) + ".nuvgprs";
      if (!WriteFile(folder / file, nuvgprs::FormatProfileFile(profile, trailer))) {
        std::fprintf(stderr, "operator_profiles: %s cannot be written\n", (folder / file).c_str());
        return 1;
      }
      files.emplace_back(file, name);
    }
    // Without files the provider gets neither network keys nor an operator entry.
    if (files.empty()) continue;
    std::set<std::string> keys;
    for (const auto& [networkMcc, mnc] : provider.networks) {
      const std::string key = mnc.substr(0, 2);
      // Network codes 260 and 261 of one country share the key "26", so the second is skipped. The
      // country code is part of the set's entry because the same two digits in another country are
      // another network.
      if (!keys.insert(networkMcc + key).second) continue;
      auto& list = countries[networkMcc].networks[key];
      for (const auto& file : files) {
        if (std::find(list.begin(), list.end(), file) == list.end()) list.push_back(file);
      }
    }
    Country& home = countries[mcc];
    // The index key has two digits for the position, so 99 is the most a country can list; later
    // operators keep their profiles under the networks.
    if (home.operators.size() < 99) {
      // ProfileName has turned commas into blanks, so the comma added here is the only one in the
      // value.
      home.operators.push_back(ProfileName(provider.name, 60) + "," + mcc + provider.networks.front().second.substr(0, 2));
    }
  }

  std::string index = "; The operators' connection profiles, made from serviceproviders.xml.\r\n[Operators]\r\n";
  for (const auto& [mcc, country] : countries) {
    for (std::size_t i = 0; i < country.operators.size(); ++i) {
      char key[8];
      // Numbered by position in the list, not by the serial in the file names: the first operator
      // of 208 gets "20801". Three digits, two digits and the NUL take 6 of the 8 bytes.
      std::snprintf(key, sizeof key, "%s%02zu", mcc.c_str(), i + 1);
      index += std::string(key) + "=" + country.operators[i] + "\r\n";
    }
  }
  // A second pass, because all operator lines have to be out before the first country's section
  // header ends their section.
  for (const auto& [mcc, country] : countries) {
    index += "[" + mcc + "]\r\n";
    for (const auto& [key, list] : country.networks) {
      std::string files, names;
      for (const auto& [file, name] : list) {
        // Both lists are built in one loop, so the n-th name belongs to the n-th file.
        files += (files.empty() ? "" : ",") + file;
        names += (names.empty() ? "" : ",") + name;
      }
      index += key + "=" + files + "\r\nName" + key + "=" + names + "\r\n";
    }
  }
  std::ofstream out(folder / "profiles.inf", std::ios::binary | std::ios::trunc);
  out << index;
  if (!out) {
    std::fprintf(stderr, "operator_profiles: %s cannot be written\n", (folder / "profiles.inf").c_str());
    return 1;
  }
  return 0;
}
