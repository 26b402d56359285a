#include "i18n.hpp"

#include <algorithm>
#include <charconv>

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

bool rightToLeft() {
  // TRANSLATORS: "rtl" for a language written right to left (Arabic, Hebrew), else "ltr".
  return std::string_view(trc("text direction", "ltr")) == "rtl";
}

std::string decimal(double value, int places) {
  // Room for the largest double written out in full, with its sign and point.
  places = std::clamp(places, 0, 20);
  std::string digits(320 + static_cast<size_t>(places), '\0');
  auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, places);
  digits.resize(static_cast<size_t>(written.ptr - digits.data()));
  std::string out;
  for (char c : digits)
    // TRANSLATORS: the separator of a figure's decimals, as in "12.3 MB"; German writes ",".
    if (c == '.') out.append(trc("decimal separator", "."));
    else out.push_back(c);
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

namespace {
// The items of a colon-separated list, empty ones left out.
std::vector<std::string> listed(std::string_view list) {
  std::vector<std::string> items;
  while (!list.empty()) {
    const size_t colon = std::min(list.find(':'), list.size());
    if (colon > 0) items.emplace_back(list.substr(0, colon));
    list.remove_prefix(std::min(colon + 1, list.size()));
  }
  return items;
}

bool meansEnglish(std::string_view language) { return language == "en" || language == "C" || language == "POSIX"; }

// A name as catalogues are named: "de_DE.UTF-8@euro" and "de-DE" are "de_DE".
// A script ("zh-Hans-CN", "sr-Latn-RS": four letters) is left out, so
// language and region remain.
std::string catalogueName(std::string_view name) {
  name = name.substr(0, name.find_first_of(".@"));
  const size_t cut = std::min(name.find_first_of("-_"), name.size());
  std::string out(name.substr(0, cut));
  for (std::string_view rest = name.substr(cut); !rest.empty();) {
    rest.remove_prefix(1);
    const std::string_view part = rest.substr(0, std::min(rest.find_first_of("-_"), rest.size()));
    rest.remove_prefix(part.size());
    if (part.size() != 4) return out + '_' + std::string(part);
  }
  return out;
}
}  // namespace

std::vector<std::string> preferredLanguages(const LocaleVariables& v) {
  if (!v.trelkinLang.empty()) return languageForms(listed(v.trelkinLang));
  const std::string_view locale = !v.lcAll.empty() ? v.lcAll : !v.lcMessages.empty() ? v.lcMessages : v.lang;
  const std::vector<std::string> forms = languageForms({std::string(locale)});
  if (forms.empty()) return {};
  return v.language.empty() ? forms : languageForms(listed(v.language));
}

std::vector<std::string> languageForms(const std::vector<std::string>& names) {
  std::vector<std::string> forms;
  for (const std::string& name : names) {
    const std::string language = catalogueName(name);
    const std::string base = language.substr(0, language.find('_'));
    if (base.empty()) continue;
    if (meansEnglish(base)) break;
    for (const std::string& form : {language, base})
      if (std::ranges::find(forms, form) == forms.end()) forms.push_back(form);
  }
  return forms;
}

std::vector<std::string> withCatalogues(const std::vector<std::string>& preferred,
                                        const std::vector<std::string>& catalogues) {
  std::vector<std::string> kept;
  for (const std::string& language : preferred)
    if (std::ranges::find(catalogues, language) != catalogues.end()) kept.push_back(language);
  return kept;
}
}  // namespace i18n
