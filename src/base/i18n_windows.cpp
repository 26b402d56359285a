// Catalogues through GNU libintl, linked in statically. libintl on Windows
// takes the languages from LANGUAGE, as glibc does, but ignores it while the
// message locale is "C"; it takes that locale from LC_ALL, LC_MESSAGES or
// LANG (the first one set), else from the user's Windows locale, which reads
// as "C" when libintl does not know it. use() therefore names a message
// locale of its own wherever that would give "C", so the languages chosen
// apply on any system. libintl reads the C runtime's copy of the
// environment, which SetEnvironmentVariable does not change: both variables
// are set through _putenv_s, which changes both copies. The system's texts
// (FormatMessage's) do not pass through libintl and stay as they are.
#include <windows.h>

#include <libintl.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "i18n.hpp"
#include "text.hpp"
#include "winstr.hpp"

namespace i18n {
namespace {
constexpr const char* domain = "trelkin";

// Whether use() named languages; until then, and after use({}), English.
std::atomic<bool> translating = false;

// A message locale that is not "C", so libintl reads LANGUAGE.
bool readLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (!value || !*value) continue;
    return std::string_view(value) != "C" || _putenv_s(name, "C.UTF-8") == 0;
  }
  return _putenv_s("LC_MESSAGES", "C.UTF-8") == 0;
}

// The user's preferred UI languages as Windows names them ("de-DE"), most
// preferred first.
std::vector<std::wstring> preferredUiLanguages() {
  ULONG count = 0, size = 0;
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size)) return {};
  std::wstring list(size, L'\0');
  if (!GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, list.data(), &size)) return {};
  std::vector<std::wstring> names;
  // Each name ends with a null, the list with another.
  for (size_t at = 0, end; at < list.size() && list[at]; at = end + 1) {
    end = list.find(L'\0', at);
    names.push_back(list.substr(at, end - at));
  }
  return names;
}
}  // namespace

// The empty text is the key of a catalogue's header, which is not a text to show.
const char* tr(const char* text) {
  if (!translating || !*text) return text;
  return dgettext(domain, text);
}

const char* form(const char* one, const char* many, unsigned long n) {
  if (!translating) return n == 1 ? one : many;
  return dngettext(domain, one, many, n);
}

Result<> use(const std::string& folder, const std::vector<std::string>& languages) {
  if (languages.empty()) {
    translating = false;
    return {};
  }
  // The wide form: the folder may have any name, in any code page.
  if (!wbindtextdomain(domain, widen(folder).c_str())) return fail("bind the catalogues in " + folder);
  if (!bind_textdomain_codeset(domain, "UTF-8")) return fail("read the catalogues as UTF-8");
  if (_putenv_s("LANGUAGE", joined(languages, ":").c_str()) != 0) return fail("set LANGUAGE");
  if (!readLanguage()) return fail("set the message locale");
  translating = true;
  return {};
}

// TRELKIN_LANG overrides the user's settings here as on Linux; each name is
// followed by its base language, so "de_DE" finds the "de" catalogue.
std::vector<std::string> systemLanguages() {
  if (const char* chosen = getenv("TRELKIN_LANG"); chosen && *chosen) return preferredLanguages({.trelkinLang = chosen});
  std::vector<std::string> names;
  for (const std::wstring& name : preferredUiLanguages()) names.push_back(narrow(name));
  return languageForms(names);
}
}  // namespace i18n
