// The texts shown to the player, in the player's language. The English text
// is the key: tr("Play") and trn("1 game matches", "%d games match", n) mark
// a text for xgettext (keywords tr and trn:1,2) and look it up in the
// catalogue in use. Until a catalogue is in use, and for any text it lacks,
// the English text comes back. Catalogues are GNU gettext's .mo files
// (i18n_posix.cpp: glibc's reader).
#pragma once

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

// Takes the texts from <folder>/<language>/LC_MESSAGES/trelkin.mo, trying
// the languages in order for each text, then English. No language means
// English. Any installed locale of the system is neither needed nor used,
// and the C library's own texts stay English. Call it before other threads
// start: it sets the process's LANGUAGE variable, which children inherit.
Result<> use(const std::string& folder, const std::vector<std::string>& languages);
}  // namespace i18n
