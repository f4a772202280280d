/*
 * Finds the cache's temporary folder, a phone's name and a cached object through the client held
 * by the shared context, and empties that temporary folder. Nothing is kept here between calls:
 * each lookup fetches the context, its client and its cache root again. CleanCacheTempFolder
 * starts from the path GetCacheTempPath gives and deletes only after comparing it with the folder
 * built from the context's own data path. Buffer sizes arrive in bytes of UTF-16 text, so half of
 * each is the number of characters, terminator included.
 */
#include "kvshx/shell/CacheLookups.h"

#include "kvshx/shell/AppDatas.h"
#include "kvshx/shell/ShellFiles.h"
#include "kvshx/shell/ShellTrace.h"
#include "kvshx/shell/TextHolders.h"
#include "platform/files/FileOperations.h"
#include "platform/text/Unicode.h"

namespace kvshx {
namespace {

// Works on the text alone and does not touch the disk, so links stay unresolved and LinkBelow has
// to look for them.
std::filesystem::path NormalFolder(std::u16string_view path) {
  std::filesystem::path folder = ShellPath(path).lexically_normal();
  // "a/b/" and "a/b" are one folder.
  if (!folder.empty() && !folder.has_filename()) folder = folder.parent_path();
  return folder;
}

// Give it the path before NormalFolder: normalising turns "root/x/../y" into "root/y", and the
// ".." to be found is gone.
bool ClimbsOut(const std::filesystem::path& path) {
  for (const auto& part : path) {
    if (part == "..") return true;
  }
  return false;
}

// True when `inner` is `outer` or lies below it.
bool IsWithin(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  // Whole parts are compared, not characters: "/a/bc" is not within "/a/b", though its text starts
  // the same. An empty `outer` would contain every path, which is why the caller tests for that
  // first.
  auto o = outer.begin();
  auto i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// True when a folder between `outer` (excluded) and `inner` (included) is a link.
bool LinkBelow(const std::filesystem::path& outer, const std::filesystem::path& inner) {
  std::filesystem::path at = outer;
  auto i = inner.begin();
  // Steps over as many parts as `outer` has without looking for the end of `inner`, so
  // IsWithin(inner, outer) must already hold.
  for (auto o = outer.begin(); o != outer.end(); ++o) ++i;
  std::error_code ec;
  for (; i != inner.end(); ++i) {
    at /= *i;
    // With an error code a part that does not exist counts as no link instead of throwing; the
    // folder may still have to be made.
    if (std::filesystem::is_symlink(at, ec)) return true;
  }
  return false;
}

}  // namespace

// `path` is assigned only on success, so a caller's earlier text survives each failure.
bool GetCacheTempPath(std::u16string& path, std::size_t bytes) {
  CAppDatas* context = CAppDatas::GetInstance();
  ICacheClient* client = context->GetCacheClient();
  if (client == nullptr) return false;
  const std::shared_ptr<IRootRepositoryLink> root = client->KvcGetCachePtr(context->get_CacheRoot());
  if (!root) return false;
  const std::optional<std::string> temp = root->TempFullPath();
  if (!temp) return false;
  std::u16string wide = plat::Utf8ToWide(*temp);
  // 520 bytes are 260 characters, of which 259 are kept for text. Sizes 0 to 3 give an empty text
  // and still true, so callers test for empty as well.
  const std::size_t characters = bytes / 2;
  wide.resize(std::min(wide.size(), characters == 0 ? 0 : characters - 1));
  path = std::move(wide);
  return true;
}

// `fullPath` must not be a view of `name`, which is cleared before the path is read. With
// "Phone\Pictures" and 12 bytes, the cut at '\' leaves "Phone" and the limit of 5 characters keeps
// all of it.
void GetPhoneScreenName(std::u16string_view fullPath, std::u16string& name, std::size_t bytes) {
  name.clear();
  std::u16string_view text = fullPath.substr(0, std::min<std::size_t>(fullPath.size(), 259));
  text = text.substr(0, text.find(u'\\'));
  const std::size_t characters = bytes / 2;
  if (characters == 0) return;
  name.assign(text.substr(0, characters - 1));
}

// `object` is emptied first, so after any failure it holds nothing from an earlier lookup.
bool GetCacheObjectByOID(std::u16string_view screenName, std::size_t nameBytes, std::u16string_view objectId,
                         std::shared_ptr<ICacheObjectLink>& object) {
  object.reset();
  const std::size_t limit = nameBytes / 2;
  std::size_t length = 0;
  while (length < limit && length < screenName.size() && screenName[length] != 0) ++length;
  // With 10 bytes the limit is 5: "Phon" ends inside the buffer and is used, while "Phone" fills
  // it and is looked up as an empty name.
  if (length == limit) length = 0;  // no terminator inside the buffer
  CAppDatas* context = CAppDatas::GetInstance();
  ICacheClient* client = context->GetCacheClient();
  if (client == nullptr) return false;
  CUtf8Text name(screenName.data(), length);
  const std::shared_ptr<IDeviceRepositoryLink> device = client->KvcGetDevicePtr(context->get_CacheRoot(), name.c_str());
  if (!device) return false;
  object = device->GetObjectByOID(objectId);
  return object != nullptr;
}

void CleanCacheTempFolder(bool clearReadOnly) {
  std::u16string temp;
  if (!GetCacheTempPath(temp, 2 * 260) || temp.empty()) return;
  // One closing separator is dropped; a path that was only a separator becomes empty and ends the
  // clean-up.
  if (temp.back() == u'\\' || temp.back() == u'/') temp.pop_back();
  if (temp.empty()) return;

  CAppDatas* context = CAppDatas::GetInstance();
  const std::filesystem::path folder = NormalFolder(temp);
  // The parts are joined as they stand, so m_szAppDataFolder has to end with its own separator.
  const std::filesystem::path rootFolder =
      NormalFolder(context->m_szAppDataFolder + u"Velmoran\\" + context->m_szAppPath);
  // Only a folder of the product's own: strictly below the cache's root
  // folder, reached without a link. A root file naming any other folder
  // (the user's home, a document folder) never has that folder emptied.
  if (folder.empty() || ClimbsOut(ShellPath(temp)) || rootFolder.empty() || !IsWithin(folder, rootFolder) ||
      folder == rootFolder || LinkBelow(rootFolder, folder)) {
    LogError("CleanCacheTempFolder - the temporary folder %s is not below the cache root: left alone",
             folder.string());
    return;
  }
  (void)plat::MakeFolder(folder);
  // Compared by file name only, in UTF-8, because the entries below give their names that way.
  const std::string rootFile = plat::WideToUtf8(context->m_szCacheConfigFile);
  std::error_code ec;
  // If the folder can't be opened, the error code form gives an empty range and nothing is
  // deleted.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    // is_regular_file follows links, so a link to a file would pass it; the second test keeps
    // links in place. Subfolders stay too.
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    if (!rootFile.empty() && name == rootFile) continue;
    (void)plat::RemoveFile(entry.path(), clearReadOnly);
  }
}

}  // namespace kvshx
