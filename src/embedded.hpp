// Files built into the executable (cmake/embed.cmake): the installer
// manifest, the catalog and the three fonts.
#pragma once

#include <span>
#include <string_view>

namespace embedded {
std::string_view manifest();  // game/launcher.json
std::string_view catalog();   // catalog.json
std::span<const unsigned char> fontRegular();
std::span<const unsigned char> fontBold();
std::span<const unsigned char> fontMono();
}  // namespace embedded
