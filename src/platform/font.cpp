#include "platform/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>

namespace platform {
struct FontSource {
  FT_Face face = nullptr;
  ~FontSource() {
    if (face) FT_Done_Face(face);
  }
};

namespace {
// One FreeType library for the whole program, created on first use and kept
// until the process ends.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}
}  // namespace

Result<std::shared_ptr<FontSource>> newFontSource(std::span<const unsigned char> bytes) {
  FT_Library lib = library();
  if (!lib) return fail("font: FreeType could not be initialised");
  auto src = std::make_shared<FontSource>();
  FT_Error err = FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &src->face);
  if (err != 0) {
    src->face = nullptr;
    return fail("font: " + std::string(FT_Error_String(err) ? FT_Error_String(err) : "cannot be read"));
  }
  return src;
}
}  // namespace platform
