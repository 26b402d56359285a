#include "i18n.hpp"

namespace i18n {
std::string trn(const char* one, const char* many, unsigned long n) {
  std::string_view text = form(one, many, n);
  const std::string number = std::to_string(n);
  std::string out;
  for (size_t at; (at = text.find("%d")) != text.npos; text.remove_prefix(at + 2)) out.append(text.substr(0, at)).append(number);
  return out.append(text);
}
}  // namespace i18n
