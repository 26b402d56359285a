// The all-games picker's moves that change the window: showing the picker,
// and a picked project fetched on a background task and opened on the UI
// thread.
#include "app.hpp"
#include "base/fatal.hpp"
#include "base/i18n.hpp"
#include "net/fetch.hpp"

void App::toPicker() {
  project.m = manifest{};
  view.scr = scPick;
  view.msg.clear();
  view.accent = defaultAccent;
  win.title = windowTitle();
  picker.markBuilt();
}

namespace {
// The answer to pick number n, on the UI thread: only the latest pick counts.
void takePick(App& app, int64_t n, const entry& e, const Result<net::releaseManifest>& got) {
  if (n != app.picker.picking) return;
  if (!got) {
    app.view.msg =
        // TRANSLATORS: {title} is a game of the list, {reason} why it could not be fetched.
        i18n::fill(i18n::tr("Couldn't get {title}: {reason}"), {{"title", e.Title}, {"reason", shownToPlayer(got.error())}});
    return;
  }
  app.picker.ref = got->tag;
  app.view.msg.clear();
  app.load(got->m);
}
}  // namespace

void App::pick(const entry& e) {
  int64_t n = ++picker.picking;
  view.msg = i18n::fill(i18n::tr("Getting {title}\u2026"), {{"title", e.Title}});
  go([this, n, e] {
    auto got = fetchProject(e.Repo);
    ui([this, n, e, got = std::move(got)] { takePick(*this, n, e, got); });
  });
}
