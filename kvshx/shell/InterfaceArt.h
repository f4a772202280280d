#pragma once
// The extension's interface pictures of our own drawing: every file the
// panes, the side panel and the info panel load from the installation's
// picture folder, drawn in code under its file name (buttons in their four
// looks: normal, pressed, disabled, hover; bands, sliders, bars, markers,
// the zoom strip, logos, backgrounds). The installation's folder is filled
// with them (kvshx_demo_cache --pictures), and a pane whose file is missing
// draws the same picture itself.
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/image/Bitmap.h"

namespace kvshx {

// Every file name drawn here, each once.
[[nodiscard]] const std::vector<std::u16string_view>& InterfaceArtFiles();
// The picture of that file name; null for a name not drawn here.
[[nodiscard]] std::unique_ptr<plat::Bitmap> DrawInterfacePicture(std::u16string_view file);
// Writes every picture into `folder` (made when missing), PNG or JPEG by
// the name's extension; false when one could not be written.
bool WriteInterfacePictures(const std::filesystem::path& folder);

}  // namespace kvshx
