#include "i18n.hpp"

#include <charconv>

namespace i18n {
std::string trn(const char* one, const char* many, unsigned long n) {
  std::string_view text = form(one, many, n);
  const std::string number = std::to_string(n);
  std::string out;
  for (size_t at; (at = text.find("%d")) != text.npos; text.remove_prefix(at + 2)) out.append(text.substr(0, at)).append(number);
  return out.append(text);
}

std::string decimal(double value, int places) {
  char digits[64];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, places);
  std::string out(digits, ec == std::errc() ? end : digits);
  if (size_t point = out.find('.'); point != out.npos)
    // TRANSLATORS: the separator of a figure's decimals: "12.3 MB" (a comma in German).
    out.replace(point, 1, trc("decimal separator", "."));
  return out;
}

std::string fill(std::string_view text, std::initializer_list<Field> fields) {
  std::string out;
  while (!text.empty()) {
    size_t open = text.find('{');
    size_t close = open == text.npos ? text.npos : text.find('}', open);
    if (close == text.npos) break;
    std::string_view name = text.substr(open + 1, close - open - 1);
    const Field* field = nullptr;
    for (const Field& f : fields)
      if (f.name == name) field = &f;
    out.append(text.substr(0, field ? open : close + 1));
    if (field) out.append(field->value);
    text.remove_prefix(close + 1);
  }
  return out.append(text);
}

Words said(const char* text, std::initializer_list<Field> fields) {
  return {fill(text, fields), fill(tr(text), fields)};
}
}  // namespace i18n
