// Files built into the executable (cmake/embed.cmake): the installer
// manifest, the catalog, the three fonts and the translations.
#pragma once

#include <span>
#include <string_view>

namespace embedded {
std::string_view manifest();  // game/launcher.json
std::string_view catalog();   // catalog.json
std::span<const unsigned char> fontRegular();
std::span<const unsigned char> fontBold();
std::span<const unsigned char> fontMono();

// A translation: po/<language>.po compiled to gettext's .mo form.
struct Catalogue {
  std::string_view language;  // as the file is named: "de", "pt_BR"
  std::string_view mo;
};
// Every translation, none when po/ has no .po file.
std::span<const Catalogue> catalogues();
}  // namespace embedded
