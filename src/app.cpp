/*
 * Builds the App from data embedded in the program: the three fonts first, then either the
 * catalog, ending on the picker, or a single manifest, ending in load. A step that fails returns
 * its error at once, and the partly filled App is freed with its unique_ptr.
 */
#include "app.hpp"

#include "embedded.hpp"
#include "platform/font.hpp"
#include "sys.hpp"

namespace {
Result<> openFonts(App& app) {
  // Listed in faceKind order, since kind indexes both arrays.
  const std::span<const unsigned char> files[] = {embedded::fontRegular(), embedded::fontBold(),
                                                  embedded::fontMono()};
  for (int kind : {regular, bold, mono}) {
    auto src = platform::newFontSource(files[kind]);
    if (!src) return std::unexpected(src.error());
    app.srcs[kind] = *src;
  }
  return {};
}
}  // namespace

Result<std::unique_ptr<App>> newApp(bool allGames) {
  auto app = std::make_unique<App>();
  if (auto r = openFonts(*app); !r) return std::unexpected(r.error());
  sys::setEnv("TRELKIN_LAUNCHER", "1");  // every child we start inherits it
  if (allGames) {
    auto rows = loadCatalog(embedded::catalog());
    if (!rows) return std::unexpected(wrap("catalog.json", rows.error()));
    app->games = std::move(*rows);
    app->isBuilt.assign(app->games->size(), false);
    app->toPicker();
  } else {
    auto m = loadManifest(embedded::manifest());
    if (!m) return std::unexpected(wrap("launcher.json", m.error()));
    app->load(*m);
  }
  return app;
}
