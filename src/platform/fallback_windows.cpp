// Fallback faces on Windows: the fonts that every Windows 10 installs in the
// system font folder, tried in a fixed order and checked for the character
// with FreeType. Untested here: it is built only by the Windows build.
#include <array>
#include <string_view>

#include "platform/fallback.hpp"
#include "base/sys.hpp"

namespace platform {
namespace {
// One family: its regular and bold files, and its index inside a collection.
struct Family {
  std::string_view regular, bold;
  int index = 0;
};

// Broad coverage first, then one family per group of scripts. Japanese comes
// before Chinese, so unified ideographs take the Japanese forms; the "UI"
// members of the collections are the second face in their files.
constexpr std::array families{
    Family{"segoeui.ttf", "segoeuib.ttf"},        // Latin, Greek, Cyrillic, Hebrew, Arabic, Armenian, Georgian
    Family{"seguisym.ttf", "seguisym.ttf"},       // symbols: check marks, arrows, box drawing
    Family{"YuGothM.ttc", "YuGothB.ttc", 1},      // Yu Gothic UI: Japanese
    Family{"msyh.ttc", "msyhbd.ttc", 1},          // Microsoft YaHei UI: simplified Chinese
    Family{"msjh.ttc", "msjhbd.ttc", 1},          // Microsoft JhengHei UI: traditional Chinese
    Family{"malgun.ttf", "malgunbd.ttf"},         // Malgun Gothic: Korean
    Family{"Nirmala.ttf", "NirmalaB.ttf"},        // Nirmala UI: the scripts of India
    Family{"LeelawUI.ttf", "LeelaUIb.ttf"},       // Leelawadee UI: Thai, Lao, Khmer
    Family{"ebrima.ttf", "ebrimabd.ttf"},         // Ebrima: African scripts
    Family{"gadugi.ttf", "gadugib.ttf"},          // Gadugi: Cherokee, Canadian syllabics
    Family{"mmrtext.ttf", "mmrtextb.ttf"},        // Myanmar Text
    Family{"himalaya.ttf", "himalaya.ttf"},       // Microsoft Himalaya: Tibetan
    Family{"monbaiti.ttf", "monbaiti.ttf"},       // Mongolian Baiti
    Family{"seguihis.ttf", "seguihis.ttf"},       // Segoe UI Historic
    Family{"seguiemj.ttf", "seguiemj.ttf"},       // Segoe UI Emoji
};

std::string fontFolder() {
  std::string root = sys::getEnv("SystemRoot");
  return joinPath(root.empty() ? "C:\\Windows" : root, "Fonts");
}
}  // namespace

std::optional<FontFile> systemFontFor(char32_t cp, const FontStyle& style) {
  static const std::string folder = fontFolder();
  bool bold = style.weight >= 600;
  for (const auto& family : families)
    for (auto file : {bold ? family.bold : family.regular, family.regular}) {
      // A bold file that is missing leaves the regular one, drawn emboldened.
      FontFile f{joinPath(folder, file), family.index, bold && file != family.bold};
      if (fontFileHas(f, cp)) return f;
    }
  return std::nullopt;
}
}  // namespace platform
