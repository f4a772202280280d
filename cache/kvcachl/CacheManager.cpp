/*
 * Owns the process-wide cache manager with its active root, and lays out a new cache on disk.
 * Instance() makes the manager on demand and Terminate() deletes it together with the root.
 * CreateRoot does not touch the active root: it checks its arguments, makes the root folder, then
 * the temporary folder below it, and last writes a root file that lists no phone. A failure at a
 * later step leaves what the earlier steps made, and a repeated call accepts folders that are
 * already there.
 */
#include "cache/kvcachl/CacheManager.h"

#include <new>

#include "cache/kvcachl/CacheNames.h"
#include "cache/kvcachl/CacheRoot.h"
#include "cache/kvcachl/CacheTrace.h"
#include "cache/kvcachl/CacheXml.h"
#include "commserver/frameworklib/TextUtils.h"
#include "platform/core/Errors.h"
#include "platform/files/FileAttributes.h"
#include "platform/files/FileOperations.h"
#include "platform/text/Unicode.h"

namespace kvcache {

CCacheManager* CCacheManager::instance = nullptr;

namespace {

constexpr std::size_t kRootMaxPathChars = 259;

// Makes one folder of the new cache; true when it was made or was there.
bool MakeCacheFolder(const std::string& folder, const char* traceFormat, const char* warningFormat) {
  const auto path = xml::FileSystemPath(folder);
  const bool created = plat::MakeFolder(path);
  // The error is read before SetReadOnly runs, since that call could replace the last error, and
  // an existing folder could then no longer be told from a real failure.
  const plat::ErrorCode error = created ? plat::err::Success : plat::LastError();
  (void)plat::SetReadOnly(path, false);
  CacheLogTrace(traceFormat, folder.c_str(), created ? 1 : 0);
  if (created || error == plat::err::AlreadyExists) return true;
  if (error != 0) CacheLogWarning(warningFormat, static_cast<int>(error));
  return false;
}

}  // namespace

CCacheManager::CCacheManager() : m_activeRoot(new (std::nothrow) CCacheRoot()) {}

CCacheManager::~CCacheManager() { delete m_activeRoot; }

CCacheManager* CCacheManager::Instance() {
  // When the allocation fails the result is null, and the next call tries again.
  if (!instance) instance = new (std::nothrow) CCacheManager();
  return instance;
}

void CCacheManager::Terminate() {
  delete instance;
  instance = nullptr;
}

bool CCacheManager::CreateRoot(const std::string& rootFolder, const std::string& fileName,
                               const std::string& tempRelativePath) {
  std::string root = rootFolder;
  std::string temp = tempRelativePath;
  // The separator is added before the checks, so emptiness is tested on the argument itself. A
  // root folder "C:" has two characters and is refused; "C:\" has three and passes that test.
  System::Text::CTextUtils::AddBackskash(temp);
  if (fileName.empty() || tempRelativePath.empty() || rootFolder.size() <= 2 || !names::IsPlainFileName(fileName) ||
      !names::IsRelativeInside(temp)) {
    CacheLogError("CCacheManager::CreateRoot - Fail - root %s, fileName %s, tempRelPath %s", rootFolder.c_str(),
                  fileName.c_str(), tempRelativePath.c_str());
    return false;
  }
  System::Text::CTextUtils::AddBackskash(root);
  const std::string fileToSave = root + fileName;
  const std::string tempFolder = root + temp;
  CacheLogTrace("CCacheManager::CreateRoot - fileToSave %s, fileTempPath %s", fileToSave.c_str(), tempFolder.c_str());
  if (!plat::IsValidUtf8(root) || !plat::IsValidUtf8(fileToSave) || !plat::IsValidUtf8(tempFolder)) {
    CacheLogError("CCacheManager::CreateRoot Convert UTF8->WCHAR fail.");
    return false;
  }
  if (!MakeCacheFolder(root, "CCacheManager::CreateRoot [UNI] - CreateDirectoryW( %s ) == %i",
                       "CCacheManager::CreateRoot - CreateDirectory last error == %d"))
    return false;
  if (!MakeCacheFolder(tempFolder, "CCacheManager::CreateRoot - CreateDirectoryW( %s ) == %i",
                       "CCacheManager::CreateRoot - CreateDirectory last error == %X"))
    return false;
  // The length is counted by WideLength, not in bytes of UTF-8.
  if (xml::WideLength(fileToSave) > kRootMaxPathChars) {
    CacheLogError("CCacheManager::CreateRoot - path %s is longer than %zu characters", fileToSave.c_str(),
                  kRootMaxPathChars);
    return false;
  }
  // The temporary path comes from the caller, so it is escaped: a quote or an ampersand in it
  // would otherwise break the attribute.
  const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<root protocol-ver=\"0.1\" temp-relpath=\"" +
                           xml::EscapeAttributeText(temp) + "\" />";
  if (!xml::WriteNewFile(xml::FileSystemPath(fileToSave), text)) {
    // An existing root file holds the list of phones: it is never replaced.
    CacheLogWarning("CCacheManager::CreateRoot - %s not written (it exists, or the folder refuses it)",
                    fileToSave.c_str());
    return false;
  }
  return true;
}

}  // namespace kvcache
