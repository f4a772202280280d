#pragma once
// The cache lookups the view, its list and the context share, through the
// cache client and the context's open root.
//
// Each fails with false (and an empty or untouched text) when the client
// gives no root or no such phone; nothing is shown to the user here.
// CleanCacheTempFolder empties the cache's temporary folder of its files;
// only a folder strictly below the cache's root folder, reached without a
// link, is emptied: any other (the root itself, a folder above or beside
// it, one that climbs with "..") is left alone with an error trace, and the
// root's own file is never deleted, whatever the root repository says.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "kvshx/shell/LibraryStack.h"

namespace kvshx {

// `bytes` is the caller's buffer size; at most bytes/2 - 1 characters.
bool GetCacheTempPath(std::u16string& path, std::size_t bytes);
// The phone's screen name: the text of `fullPath` (the item list's names
// joined with '\') up to its first '\'.
void GetPhoneScreenName(std::u16string_view fullPath, std::u16string& name, std::size_t bytes);
bool GetCacheObjectByOID(std::u16string_view screenName, std::size_t nameBytes, std::u16string_view objectId,
                         std::shared_ptr<ICacheObjectLink>& object);
void CleanCacheTempFolder(bool clearReadOnly);

}  // namespace kvshx
