/*
 * Turns a skin, packed or loose in a folder, into a LoadedSkin. Both loaders reduce their input to
 * a description text and a callback that fetches a picture's bytes by name, then hand the two to
 * BuildLoadedSkin, which parses the text, then decodes and checks the pictures. The path loader
 * reads the file first and passes a package on to the bytes loader. Reasons for a failure travel
 * up as phrases that follow a file or picture name, so a new one must read that way.
 */
#include "platform/skin/SkinFile.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "platform/files/Confinement.h"
#include "platform/image/Decoders.h"
#include "platform/skin/SkinPackage.h"

namespace plat {

namespace {

// Where a picture's bytes come from: the package's entries or the folder.
using SkinPictureSource = std::function<std::optional<std::string>(const std::string& name, std::string& why)>;

// Reads the header first, so a type other than PNG or JPEG is turned away before DecodeImage runs.
// Returns null with `why` set on failure.
std::unique_ptr<Bitmap> DecodeSkinPicture(const std::string& bytes, std::uint32_t maxSide, std::string& why) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::span<const std::uint8_t> span(data, bytes.size());
  const auto header = ReadImageHeader(span);
  if (!header || (header->type != ImageFileType::Png && header->type != ImageFileType::Jpeg)) {
    why = "is not a PNG or JPEG picture";
    return nullptr;
  }
  DecodeLimits limits;
  limits.maxBytes = kSkinMaxFileBytes;
  limits.maxWidth = maxSide;
  limits.maxHeight = maxSide;
  DecodedImage decoded = DecodeImage(span, limits);
  switch (decoded.status) {
    case DecodeStatus::Ok: return std::move(decoded.bitmap);
    case DecodeStatus::TooLarge: why = "is larger than " + std::to_string(maxSide) + " x " + std::to_string(maxSide); break;
    default: why = "cannot be decoded (damaged or cut short)"; break;
  }
  return nullptr;
}

bool BuildLoadedSkin(std::string_view description, std::string_view fileName, const SkinPictureSource& source,
                     LoadedSkin& skin, SkinError& error) {
  skin = {};
  // Everything is gathered here and moved to `skin` only at the end, so each early return leaves
  // the caller's skin empty.
  LoadedSkin result;
  if (!ParseSkinDescription(description, fileName, result.description, error)) return false;
  std::size_t pixels = 0;
  for (const SkinPictureRef& ref : result.description.pictures) {
    auto fail = [&](const std::string& message) {
      error = {std::string(fileName), ref.line, message};
      return false;
    };
    // A picture may be referred to more than once: it is fetched and decoded only the first time,
    // but the cell check below runs for each reference, since their cell counts can differ.
    auto existing = result.pictures.find(ref.name);
    if (existing == result.pictures.end()) {
      std::string why;
      const auto bytes = source(ref.name, why);
      if (!bytes) return fail("picture " + ref.name + " " + why);
      SkinPicture picture;
      picture.normal = DecodeSkinPicture(*bytes, kSkinMaxPictureSide, why);
      if (!picture.normal) return fail("picture " + ref.name + " " + why);
      const std::string doubleName = SkinDoubleScaleName(ref.name);
      // The double-scale form is optional, so the reason for its absence is dropped; once found,
      // it must decode and match.
      std::string missing;
      if (const auto doubled = source(doubleName, missing)) {
        picture.doubled = DecodeSkinPicture(*doubled, 2 * kSkinMaxPictureSide, why);
        if (!picture.doubled) return fail("picture " + doubleName + " " + why);
        if (picture.doubled->Width() != 2 * picture.normal->Width() ||
            picture.doubled->Height() != 2 * picture.normal->Height()) {
          return fail("picture " + doubleName + " is not twice the size of " + ref.name);
        }
        pixels += std::size_t(picture.doubled->Width()) * picture.doubled->Height();
      }
      pixels += std::size_t(picture.normal->Width()) * picture.normal->Height();
      // Both forms count. A 2048 x 2048 picture with its 4096 x 4096 form takes 4 + 16 = 20 Mi
      // pixels of the 24 Mi, so a second such pair is refused.
      if (pixels > std::size_t(24) * 1024 * 1024) return fail("the pictures hold more than 24 million pixels");
      existing = result.pictures.emplace(ref.name, std::move(picture)).first;
    }
    const Bitmap& normal = *existing->second.normal;
    // With 4 cells, a width of 100 gives columns of 25, while 102 leaves 2 over and is refused.
    // `cells` is a divisor here and must not be 0.
    if (normal.Width() % static_cast<std::uint32_t>(ref.cells) != 0) {
      return fail("picture " + ref.name + " is " + std::to_string(normal.Width()) + " pixels wide, not a multiple of its " +
                  std::to_string(ref.cells) + " cells");
    }
  }
  skin = std::move(result);
  return true;
}

bool ReadBoundedSkinFile(const std::filesystem::path& path, std::string& content, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    why = "does not exist";
    return false;
  }
  // Checked before opening, because a pipe or device could block the read or never end.
  if (!S_ISREG(st.st_mode)) {
    why = "is not a file";
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > kSkinMaxFileBytes) {
    why = "is larger than 16 MiB";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot be read";
    return false;
  }
  content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // The size is tested again on what was read, since the file may have grown after stat.
  if (in.bad() || content.size() > kSkinMaxFileBytes) {
    why = "cannot be read";
    return false;
  }
  return true;
}

}  // namespace

bool LoadSkinFromBytes(std::span<const std::uint8_t> bytes, std::string_view fileName, LoadedSkin& skin,
                       SkinError& error) {
  skin = {};
  std::map<std::string, std::string> entries;
  if (!ReadSkinPackage(bytes, fileName, entries, error)) return false;
  const std::string description = entries[std::string(kSkinDescriptionEntry)];
  const std::string where = std::string(fileName) + "/" + std::string(kSkinDescriptionEntry);
  auto source = [&entries](const std::string& name, std::string& why) -> std::optional<std::string> {
    auto it = entries.find(name);
    if (it == entries.end()) {
      why = "is not in the file";
      return std::nullopt;
    }
    return it->second;
  };
  return BuildLoadedSkin(description, where, source, skin, error);
}

bool LoadSkinFromPath(const std::filesystem::path& path, LoadedSkin& skin, SkinError& error) {
  skin = {};
  const std::string fileName = path.filename().string();
  std::string content, why;
  if (!ReadBoundedSkinFile(path, content, why)) {
    error = {path.string(), 0, "the skin file " + why};
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(content.data());
  const std::span<const std::uint8_t> bytes(data, content.size());
  if (LooksLikeSkinPackage(bytes)) return LoadSkinFromBytes(bytes, path.string(), skin, error);

  std::error_code ec;
  // Made absolute because a bare name such as skin.smf has an empty parent path; this way its
  // folder is the current directory.
  const std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
  // Starts at the description's size and grows with each picture read, double-scale forms
  // included, so a folder gets one 16 MiB budget for all its files together.
  std::size_t total = content.size();
  auto source = [&](const std::string& name, std::string& reason) -> std::optional<std::string> {
    const ConfinedPath confined = ConfineToFolder(folder, name);
    if (!confined) {
      reason = "is refused: " + confined.reason;
      return std::nullopt;
    }
    std::string picture;
    if (!ReadBoundedSkinFile(confined.path, picture, reason)) return std::nullopt;
    total += picture.size();
    if (total > kSkinMaxFileBytes) {
      reason = "takes the skin past 16 MiB";
      return std::nullopt;
    }
    return picture;
  };
  return BuildLoadedSkin(content, path.string(), source, skin, error);
}

}  // namespace plat
