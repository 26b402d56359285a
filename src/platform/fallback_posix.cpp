// Fallback faces on Linux and the BSDs: fontconfig's answer to "which
// installed face of this style has this character", the same answer the
// desktop's own programs get.
#include <fontconfig/fontconfig.h>

#include <memory>

#include "platform/fallback.hpp"

namespace platform {
namespace {
// The configuration is loaded once, on the first character that the
// embedded faces lack, and kept until the process ends.
FcConfig* config() {
  static FcConfig* c = FcInitLoadConfigAndFonts();
  return c;
}

template <class T, void (*destroy)(T*)>
struct Deleter {
  void operator()(T* p) const { destroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, Deleter<FcPattern, FcPatternDestroy>>;
using FontSet = std::unique_ptr<FcFontSet, Deleter<FcFontSet, FcFontSetDestroy>>;
using CharSet = std::unique_ptr<FcCharSet, Deleter<FcCharSet, FcCharSetDestroy>>;

Pattern request(char32_t cp, const FontStyle& style) {
  Pattern p(FcPatternCreate());
  CharSet chars(FcCharSetCreate());
  FcCharSetAddChar(chars.get(), cp);
  FcPatternAddCharSet(p.get(), FC_CHARSET, chars.get());  // copies the set
  FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(style.mono ? "monospace" : "sans-serif"));
  FcPatternAddInteger(p.get(), FC_WEIGHT, FcWeightFromOpenType(style.weight));
  FcConfigSubstitute(config(), p.get(), FcMatchPattern);
  FcDefaultSubstitute(p.get());
  return p;
}

bool hasChar(FcPattern* font, char32_t cp) {
  FcCharSet* chars = nullptr;
  return FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) == FcResultMatch && FcCharSetHasChar(chars, cp);
}

// The file, index and synthetic bold of a chosen font, as the desktop would
// render it for the request.
std::optional<FontFile> fileOf(FcPattern* req, FcPattern* font) {
  Pattern ready(FcFontRenderPrepare(config(), req, font));
  FcChar8* path = nullptr;
  if (!ready || FcPatternGetString(ready.get(), FC_FILE, 0, &path) != FcResultMatch) return std::nullopt;
  FontFile f{reinterpret_cast<const char*>(path)};
  FcPatternGetInteger(ready.get(), FC_INDEX, 0, &f.index);
  FcBool embolden = FcFalse;
  FcPatternGetBool(ready.get(), FC_EMBOLDEN, 0, &embolden);
  f.embolden = embolden == FcTrue;
  return f;
}
}  // namespace

std::optional<FontFile> systemFontFor(char32_t cp, const FontStyle& style) {
  if (!config()) return std::nullopt;
  Pattern req = request(cp, style);
  FcResult result = FcResultNoMatch;
  // In the order of preference; the best match may still lack the character.
  FontSet sorted(FcFontSort(config(), req.get(), FcFalse, nullptr, &result));
  if (!sorted) return std::nullopt;
  for (int i = 0; i < sorted->nfont; i++) {
    FcPattern* font = sorted->fonts[i];
    if (!hasChar(font, cp)) continue;
    auto f = fileOf(req.get(), font);
    if (f && fontFileHas(*f, cp)) return f;
  }
  return std::nullopt;
}
}  // namespace platform
