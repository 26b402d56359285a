// The texts shown to the player, in the player's language. The English text
// is the key: tr("Play"), trn("1 game matches", "%d games match", n),
// trc("decimal separator", ".") and said("…") mark a text for xgettext
// (scripts/po.sh) and look it up in the catalogue in use. Until a catalogue is in use, and for any text it lacks,
// the English text comes back. Catalogues are GNU gettext's .mo files
// (i18n_posix.cpp: glibc's reader; i18n_windows.cpp: GNU libintl's).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"

namespace i18n {
// The translation of text, or text itself. The result lives as long as the
// program (a catalogue in use is never unloaded).
const char* tr(const char* text);

// The form of a counted text that suits n in the language in use: English
// has two (one for n == 1, many otherwise), others have one to six. The
// result lives as long as the program.
const char* form(const char* one, const char* many, unsigned long n);

// form with every "%d" replaced by n in decimal. No printf is involved, so a
// translation cannot make it read arguments that are not there.
std::string trn(const char* one, const char* many, unsigned long n);

// The translation of text in a context, for a short text whose meaning the
// text alone does not settle (a lone "." is the decimal separator).
const char* trc(const char* context, const char* text);

// Whether the language in use is written right to left: its catalogue says
// so, and the screens mirror their layout.
bool rightToLeft();

// value written with places (0 to 20) digits after the separator the language in use
// writes ("12.3" in English, "12,3" in German), whatever the C library's
// locale. A translation sets the separator as the text "." in the context
// "decimal separator".
std::string decimal(double value, int places);

// A field of a text: fill("Build {title}", {{"title", t}}). The names stay
// English in every translation, so a language can move a field.
struct Field {
  std::string_view name;
  std::string_view value;
};

// text with every "{name}" of fields replaced by its value. A field the text
// lacks is left out; a "{word}" that names no field stays as written.
std::string fill(std::string_view text, std::initializer_list<Field> fields = {});

// A text both a log and the player read: the logs, the report and the
// diagnostic line stay English for maintainers, the screen speaks the
// player's language.
struct Words {
  std::string english;
  std::string shown;
};

// text filled in twice: as written, and translated.
Words said(const char* text, std::initializer_list<Field> fields = {});

// Takes the texts from <folder>/<language>/LC_MESSAGES/trelkin.mo, trying
// the languages in order for each text, then English. No language means
// English. Any installed locale of the system is neither needed nor used,
// and the C library's own texts stay English. Call it before other threads
// start: it sets the process's LANGUAGE variable, which children inherit.
Result<> use(const std::string& folder, const std::vector<std::string>& languages);

// The environment's variables that name the player's languages.
struct LocaleVariables {
  std::string_view trelkinLang = {};  // TRELKIN_LANG: overrides the others
  std::string_view language = {};     // LANGUAGE: a colon-separated list
  std::string_view lcAll = {};        // LC_ALL, LC_MESSAGES, LANG: the first
  std::string_view lcMessages = {};   // set of these is the message locale
  std::string_view lang = {};
};

// The languages the variables name, most preferred first, in the forms of
// languageForms. TRELKIN_LANG, when set, names them alone. Otherwise, as
// gettext reads them: under the message locale C or POSIX (or none) the
// player reads English and LANGUAGE is ignored; under another, LANGUAGE
// names them when set, else the message locale itself.
std::vector<std::string> preferredLanguages(const LocaleVariables& variables);

// Each name as a catalogue is named, then its base language: "de_DE.UTF-8@euro"
// and "de-DE" give "de_DE" and "de"; "zh-Hans-CN" gives "zh_CN" and "zh".
// No repeats, and the list ends before the first name that means English
// ("en_GB", "C", "C.UTF-8", "POSIX"), since the texts are English themselves.
std::vector<std::string> languageForms(const std::vector<std::string>& names);

// Of the preferred languages, those among the catalogues, in order.
std::vector<std::string> withCatalogues(const std::vector<std::string>& preferred,
                                        const std::vector<std::string>& catalogues);

// The player's languages as the system names them, most preferred first
// (preferredLanguages of this process's environment on Linux; on Windows
// the user's preferred UI languages, "de-DE" named "de_DE"); empty for English.
std::vector<std::string> systemLanguages();
}  // namespace i18n
