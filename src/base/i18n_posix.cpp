// Catalogues through glibc's gettext. glibc translates nothing while the
// message locale is "C" and reads LANGUAGE only when it is not, so the
// message locale becomes C.UTF-8, which every current glibc has built in,
// and LANGUAGE names the catalogues to try: no locale of the player's
// languages needs to be installed.
#include <libintl.h>

#include <clocale>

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
}

// The empty text is the key of a catalogue's header, which is not a text to show.
const char* tr(const char* text) { return *text ? dgettext(domain, text) : text; }

const char* form(const char* one, const char* many, unsigned long n) { return dngettext(domain, one, many, n); }

Result<> use(const std::string& folder, const std::vector<std::string>& languages) {
  if (languages.empty()) {
    std::setlocale(LC_MESSAGES, "C");
    return {};
  }
  if (!bindtextdomain(domain, folder.c_str())) return fail("bind the catalogues in " + folder);
  // The program's texts are UTF-8 whatever the character locale says.
  if (!bind_textdomain_codeset(domain, "UTF-8")) return fail("read the catalogues as UTF-8");
  if (!std::setlocale(LC_MESSAGES, "C.UTF-8")) return fail("this C library has no C.UTF-8 locale");
  if (!sys::setEnv("LANGUAGE", joined(languages, ":"))) return fail("set LANGUAGE");
  ++_nl_msg_cat_cntr;
  return {};
}
}  // namespace i18n
