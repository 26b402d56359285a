// Opening a web page in the user's browser, through the shared opener.
#include "ui/browse.hpp"

#include "desktop/play.hpp"

bool openPage(const std::string& url) {
  if (!url.starts_with("https://")) return false;
  open(url);
  return true;
}
