// Catalogues through glibc's gettext. glibc translates nothing while the
// message locale is "C" and reads LANGUAGE only when it is not, so our
// lookups run under the message locale C.UTF-8, which every current glibc
// has built in, and LANGUAGE names the catalogues to try: no locale of the
// player's languages needs to be installed. Only our own lookups switch
// locale, and only on the thread that makes them: the process's message
// locale stays "C", so the C library's texts (a system error's words in
// a log) stay English.
#include <libintl.h>
#include <locale.h>

#include <atomic>
#include <string>

#include "i18n.hpp"
#include "sys.hpp"
#include "text.hpp"

// gettext's own count of catalogue changes: its cache of looked-up texts
// holds only while the count stays the same (gettext's manual, "Being
// Prepared for Language Changes").
extern "C" int _nl_msg_cat_cntr;

namespace i18n {
namespace {
constexpr const char* domain = "trelkin";

// The locale of our lookups once use() named languages; null for English.
std::atomic<locale_t> lookupLocale = nullptr;

// lookup's result, looked up under the message locale C.UTF-8 on this thread.
template <class Lookup>
const char* underLookupLocale(locale_t locale, Lookup lookup) {
  const locale_t before = uselocale(locale);
  const char* found = lookup();
  uselocale(before);
  return found;
}
}  // namespace

// The empty text is the key of a catalogue's header, which is not a text to show.
const char* tr(const char* text) {
  const locale_t locale = lookupLocale;
  if (!locale || !*text) return text;
  return underLookupLocale(locale, [&] { return dgettext(domain, text); });
}

const char* form(const char* one, const char* many, unsigned long n) {
  const locale_t locale = lookupLocale;
  if (!locale) return n == 1 ? one : many;
  return underLookupLocale(locale, [&] { return dngettext(domain, one, many, n); });
}

Result<> use(const std::string& folder, const std::vector<std::string>& languages) {
  if (languages.empty()) {
    lookupLocale = nullptr;
    return {};
  }
  // Made once and never freed: another thread may be looking a text up under it.
  static const locale_t messages = newlocale(LC_MESSAGES_MASK, "C.UTF-8", locale_t{});
  if (!messages) return fail("this C library has no C.UTF-8 locale");
  if (!bindtextdomain(domain, folder.c_str())) return fail("bind the catalogues in " + folder);
  // The program's texts are UTF-8 whatever the character locale says.
  if (!bind_textdomain_codeset(domain, "UTF-8")) return fail("read the catalogues as UTF-8");
  if (!sys::setEnv("LANGUAGE", joined(languages, ":"))) return fail("set LANGUAGE");
  ++_nl_msg_cat_cntr;
  lookupLocale = messages;
  return {};
}

std::vector<std::string> systemLanguages() {
  const std::string trelkinLang = sys::getEnv("TRELKIN_LANG"), language = sys::getEnv("LANGUAGE"),
                    lcAll = sys::getEnv("LC_ALL"), lcMessages = sys::getEnv("LC_MESSAGES"), lang = sys::getEnv("LANG");
  return preferredLanguages(
      {.trelkinLang = trelkinLang, .language = language, .lcAll = lcAll, .lcMessages = lcMessages, .lang = lang});
}
}  // namespace i18n
