// The application record's creation (newApp) and its frame loop: Layout,
// Update with the click model, and the UI queue.
#include "app.hpp"

#include "a11y/exporter.hpp"
#include "embedded.hpp"
#include "base/fatal.hpp"
#include "base/starttrace.hpp"
#include "platform/font.hpp"
#include "base/sys.hpp"

namespace {
Result<> openFonts(App& app) {
  // The order must follow faceKind, because kind picks both the file here and its slot in srcs.
  const std::span<const unsigned char> files[] = {embedded::fontRegular(), embedded::fontBold(),
                                                  embedded::fontMono()};
  for (int kind : {regular, bold, mono}) {
    auto src = platform::newFontSource(files[kind]);
    if (!src) return std::unexpected(src.error());
    app.kit.srcs[kind] = *src;
  }
  return {};
}
}  // namespace

Result<std::unique_ptr<App>> newApp(bool allGames) {
  auto app = std::make_unique<App>();
  if (auto r = openFonts(*app); !r) return std::unexpected(r.error());
  starttrace::step("fonts");
  sys::setEnv("TRELKIN_LAUNCHER", "1");  // every child we start inherits it
  if (allGames) {
    auto rows = loadCatalog(embedded::catalog());
    if (!rows) return std::unexpected(wrap("catalog.json", rows.error()));
    app->picker.games = std::move(*rows);
    app->picker.isBuilt.assign(app->picker.games->size(), false);
    app->toPicker();
  } else {
    auto m = loadManifest(embedded::manifest());
    if (!m) return std::unexpected(wrap("launcher.json", m.error()));
    app->load(*m);
  }
  return app;
}

platform::Size App::Layout(int w, int h) {
  // Refreshes the scale that click divides by. At a scale of 1.5, a 900 by 580 window gives 1350
  // by 870 pixels.
  kit.k = win.scale;
  return {static_cast<int>(w * kit.k), static_cast<int>(h * kit.k)};
}

namespace {
// Runs the action of the first registered rectangle under a fresh press.
void click(App& app) {
  if (app.win.held != 1) return;
  // Hit rectangles are in logical pixels, so the pointer is scaled back: at k = 1.5, x = 300
  // becomes 200.
  int x = static_cast<int>(app.win.x / app.kit.k), y = static_cast<int>(app.win.y / app.kit.k);
  for (size_t i = 0; i < app.kit.hits.size(); i++) {
    if (!app.kit.hits[i].r.contains(x, y)) continue;
    app.focusClicked(static_cast<int>(i));
    app.kit.hits[i].fn();
    return;
  }
  app.focusClicked(-1);
}

void runQueue(App& app) {
  std::vector<std::function<void()>> queued;
  // The lock lasts only for this statement, so the queued functions run without it and may call ui
  // themselves. What they add waits for the next Update.
  queued.swap(app.live.lock()->later);
  if (!queued.empty()) app.redraw.queueRan = true;
  for (auto& f : queued) f();
}
}  // namespace

platform::Tick App::Update() {
  auto next = platform::Tick::go;
  guard([&] {
    kit.frame++;
    // Closing the window while a build runs asks first; a termination
    // signal never does.
    if (win.ending || view.quitting || (win.closing && !building())) {
      run::killBeforeExit(live);
      next = platform::Tick::stop;
      return;
    }
    // Reached with closing set only if a build was running at the check above. Clearing the flag
    // makes one close request ask once.
    if (std::exchange(win.closing, false)) {
      view.asking = true;
      view.askingToCancel = false;  // closing asks its own question
    }
    if (view.asking && !building()) view.asking = false;  // the build ended meanwhile
    runQueue(*this);
    serveReaders();
    if (!screenshots.shots.empty()) shotScene();
    if (view.scr == scPick) picker.scroll -= 38 * win.wheel;
    // Draw refills nextHits, so after an update that was not drawn the old rectangles are kept;
    // moving then would leave nothing to click.
    if (!std::exchange(redraw.undrawn, false)) kit.hits = std::move(kit.nextHits);
    click(*this);
    if (view.scr == scStart && !view.asking)
      for (const auto& path : win.drops) dropped(path);
    keyboard();
    showProgress();
    win.hand = kit.hover;
  });
  return next;
}

// Background tasks hand work to the UI thread here; f runs in a later Update, so whatever it
// captures must live until then.
void App::ui(std::function<void()> f) { live.lock()->later.push_back(std::move(f)); }

void App::afterFirstFrame() {
  if (!readers.reader) readers.reader = a11y::newExporter();
  startUpdateCheck();
  // The flag is cleared as it is read, so a second call starts no second build.
  if (std::exchange(buildAtStart, false)) build();
  starttrace::step("background started");
}

// The callbacks capture this, so the App must outlive them and stay at the same address.
platform::Callbacks App::callbacks() {
  return {.update = [this] { return Update(); },
          .draw = [this](platform::Canvas& dst) { Draw(dst); },
          .layout = [this](int w, int h) { return Layout(w, h); },
          .same = [this] { return !mayChange(); },
          .objectQuery = [this](void* window, uintptr_t w, intptr_t l) {
            return readers.reader ? readers.reader->answer(window, w, l) : 0;
          },
          .shown = [this] { guard([this] { afterFirstFrame(); }); }};
}

// --- change tracking ---

bool App::mayChange() {
  const platform::Window& w = win;
  const auto& drawn = redraw.drawn;
  bool input = w.x != drawn.x || w.y != drawn.y || w.held != drawn.held || w.scale != drawn.scale ||
               !w.keys.empty() || !w.text.empty() || !w.drops.empty() || w.wheel != 0 || !keys.waiting.empty();
  bool notice = newTag != drawn.tag;
  // The work screen's sweep moves every update; screenshots are taken of
  // drawn frames.
  bool moving = view.scr == scWork || !screenshots.shots.empty();
  // Even when idle, a frame is drawn every 30 updates: last drawn at 100, the next comes at 130.
  // The exchange runs only if the tests before it are false, so queueRan can stay set and cause
  // one more draw.
  bool change = input || notice || moving || std::exchange(redraw.queueRan, false) || kit.frame - drawn.frame >= 30;
  redraw.undrawn = !change;
  if (change) redraw.drawn = {w.x, w.y, w.held, w.scale, newTag, kit.frame};
  return change;
}
