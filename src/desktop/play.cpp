#include "play.hpp"

#include "base/i18n.hpp"

std::string couldNotStart(const Error& err) {
  // TRANSLATORS: a launcher the player chose did not start; {problem} is the system's English text.
  return i18n::fill(i18n::tr("Could not start it: {problem}"), {{"problem", err.message}});
}
