// The Windows program has no catalogue reader yet (GNU libintl is not among
// its libraries), so it shows the English texts.
#include "i18n.hpp"

namespace i18n {
const char* tr(const char* text) { return text; }

const char* trc(const char*, const char* text) { return text; }

const char* form(const char* one, const char* many, unsigned long n) { return n == 1 ? one : many; }

Result<> use(const std::string&, const std::vector<std::string>& languages) {
  if (languages.empty()) return {};
  return fail("this program reads no catalogues on Windows yet");
}

std::vector<std::string> systemLanguages() { return {}; }
}  // namespace i18n
