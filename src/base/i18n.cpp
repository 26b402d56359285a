#include "i18n.hpp"

namespace i18n {
// A catalogue keys a text with a context as "context\4text"; tr gives the
// key itself back when no catalogue has it.
const char* trc(const char* context, const char* text) {
  const std::string key = std::string(context) + '\4' + text;
  const char* found = tr(key.c_str());
  return found == key.c_str() ? text : found;
}

std::string trn(const char* one, const char* many, unsigned long n) {
  std::string_view text = form(one, many, n);
  const std::string number = std::to_string(n);
  std::string out;
  for (size_t at; (at = text.find("%d")) != text.npos; text.remove_prefix(at + 2)) out.append(text.substr(0, at)).append(number);
  return out.append(text);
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
