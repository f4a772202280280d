#pragma once
// System::IO::FDirectory: deletes a file, or a whole directory tree (the
// cache library removes cache files and a device's cache folder with it).
//
// Delete(path, false) deletes the file at the path. Delete(path, true)
// deletes the directory tree: every file in it, every sub-directory whose
// name does not begin with "." (recursively), then the directory itself; the
// result is whether the directory itself went. A sub-directory whose name
// begins with "." is left in place with its contents, so its parents stay
// and the result is false.
//
// Links are never followed: a symbolic link in the tree (to a file or to a
// directory) is removed as a link and what it points to stays untouched, so
// nothing outside the tree is ever deleted. A path that is itself a link is
// not a directory tree: recursive deletion of it fails.
//
// The path is UTF-8, at most 259 characters once converted to wide text;
// longer or ill-formed paths give false. Failures give only false.
#include "commserver/frameworklib/FrameworkExport.h"

namespace System::IO {

class KVFRMKL_API FDirectory {
 public:
  static constexpr unsigned kMaxPathChars = 259;

  FDirectory() = default;
  ~FDirectory() = default;

  static bool Delete(const char* path, bool recursive);

 protected:
  static bool DeleteT(const char16_t* path);
};

}  // namespace System::IO
