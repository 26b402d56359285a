/*
 * Gives access to the files linked into the executable as views between each file's begin and end
 * symbols. Nothing is copied, and the views stay valid for the whole run.
 */
#include "embedded.hpp"

// Symbols defined by the generated object library of cmake/embed.cmake.
extern "C" {
// Declared as arrays because the symbol's address is itself the start of the data; a pointer
// declaration would read the first bytes of the file as an address.
extern const unsigned char trelkin_manifest_begin[], trelkin_manifest_end[];
extern const unsigned char trelkin_catalog_begin[], trelkin_catalog_end[];
extern const unsigned char trelkin_font_regular_begin[], trelkin_font_regular_end[];
extern const unsigned char trelkin_font_bold_begin[], trelkin_font_bold_end[];
extern const unsigned char trelkin_font_mono_begin[], trelkin_font_mono_end[];
}

namespace embedded {
namespace {
std::span<const unsigned char> bytes(const unsigned char* begin, const unsigned char* end) {
  return {begin, static_cast<size_t>(end - begin)};
}
// The length comes from the two symbols, not from a closing NUL, so callers must not treat data()
// as a C string.
std::string_view text(const unsigned char* begin, const unsigned char* end) {
  return {reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin)};
}
}  // namespace

std::string_view manifest() { return text(trelkin_manifest_begin, trelkin_manifest_end); }
std::string_view catalog() { return text(trelkin_catalog_begin, trelkin_catalog_end); }
std::span<const unsigned char> fontRegular() { return bytes(trelkin_font_regular_begin, trelkin_font_regular_end); }
std::span<const unsigned char> fontBold() { return bytes(trelkin_font_bold_begin, trelkin_font_bold_end); }
std::span<const unsigned char> fontMono() { return bytes(trelkin_font_mono_begin, trelkin_font_mono_end); }
}  // namespace embedded
