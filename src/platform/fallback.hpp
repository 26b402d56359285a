// Faces of the system for characters the embedded faces lack. Each system
// answers in its own way (fallback_posix.cpp: fontconfig; fallback_windows.cpp:
// the fonts every Windows 10 has); font.cpp caches the answers and the faces.
#pragma once

#include <optional>
#include <string>

namespace platform {
// A face inside a font file (index > 0 in a collection).
struct FontFile {
  std::string path;
  int index = 0;
  bool embolden = false;  // the system asks for a synthetic bold of a lighter face
  auto operator<=>(const FontFile&) const = default;
};

// What a fallback face should look like: the weight of the face it stands in
// for (OpenType units, 400 regular, 700 bold) and whether that is monospaced.
struct FontStyle {
  int weight = 400;
  bool mono = false;
};

// The system's best face with a glyph for cp, or nothing when no installed
// face has one.
std::optional<FontFile> systemFontFor(char32_t cp, const FontStyle& style);

// Whether the face in f has a glyph for cp; false when it cannot be opened.
// The face stays open for later use (font.cpp).
bool fontFileHas(const FontFile& f, char32_t cp);
}  // namespace platform
