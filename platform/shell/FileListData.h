#pragma once
// A data object that offers one file list (CF_HDROP, a global block): what
// another program hands over on a drop or through the clipboard, as the
// extension's drop targets read it. An empty block offers nothing.
#include <cstdint>
#include <vector>

#include "platform/com/Unknown.h"
#include "platform/shell/ShellInterfaces.h"

namespace plat {

[[nodiscard]] ComPtr<IDataObject> MakeFileListDataObject(std::vector<std::uint8_t> block);
// The CF_HDROP block a data object gives (empty when it has none).
[[nodiscard]] std::vector<std::uint8_t> FileListBlockOf(IDataObject* data);

}  // namespace plat
