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

// The player's languages as the system names them, most preferred first
// (on Windows the user's preferred UI languages, "de-DE" named "de_DE").
std::vector<std::string> systemLanguages();
}  // namespace i18n
