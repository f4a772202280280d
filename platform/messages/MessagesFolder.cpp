/*
 * Resolves the folder layout through which processes of one user find each other's sockets and
 * class registrations. SocketPath and ClassPath both start from Root and stop at once when it
 * comes back empty, leaving its error for the caller. Folders are made one level at a time, and
 * losing a race to make one is harmless.
 */
#include "platform/messages/MessagesFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/files/Locations.h"
#include "platform/messages/EndpointNames.h"

namespace plat {

namespace {

bool MakePrivateFolder(const std::filesystem::path& path, ErrorCode& error) {
  // An existing entry counts as success, since another process may have made it first; its mode is
  // left alone.
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  error = ErrorFromErrno(errno);
  return false;
}

}  // namespace

std::filesystem::path MessagesFolder::Root(ErrorCode& error, bool create) {
  error = err::Success;
  std::filesystem::path runtime;
  try {
    runtime = LocationPath(Location::Runtime);
  } catch (const std::system_error& e) {
    error = e.code().value() == EACCES ? err::AccessDenied : ErrorFromErrno(e.code().value());
    return {};
  }
  const auto root = runtime / "messages";
  if (!create) {
    std::error_code ec;
    if (std::filesystem::is_directory(root, ec)) return root;
    error = err::FileNotFound;
    return {};
  }
  // Parent first: mkdir makes a single level.
  if (!MakePrivateFolder(root, error) || !MakePrivateFolder(root / "classes", error)) return {};
  return root;
}

std::filesystem::path MessagesFolder::SocketPath(std::uint32_t processTag, ErrorCode& error) {
  const auto root = Root(error);
  if (root.empty()) return {};
  return root / EndpointNames::SocketFile(processTag);
}

std::filesystem::path MessagesFolder::ClassPath(std::string_view className, bool create, ErrorCode& error) {
  const auto root = Root(error, create);
  if (root.empty()) return {};
  const auto path = root / "classes" / EndpointNames::ClassFolder(className);
  // Without create, the path is returned even when the class has no folder.
  if (create && !MakePrivateFolder(path, error)) return {};
  return path;
}

}  // namespace plat
