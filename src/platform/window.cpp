// The real window through SDL: events become the Window state once per
// tick, the frame is drawn into the window surface (or copied there where
// it changed, when the surface has another layout) and handed to the window
// system, and the loop sleeps until the next tick is due.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>

#include "base/starttrace.hpp"
#include "platform/display.hpp"
#include "platform/frames.hpp"
#include "platform/pad.hpp"
#include "platform/scale.hpp"

namespace platform {
namespace {
// The cursor as SDL last reported it, kept between ticks.
struct Mouse {
  bool down = false;     // the left button is down
  bool pressed = false;  // it went down since the last tick
};

// The window and cursors, released in reverse order on every way out. The
// video subsystem stays up: the loop ends only as the process does, and
// quitting it would unload the display libraries under allocations they
// keep for the life of the process.
struct Session {
  SDL_Window* window = nullptr;
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* hand = nullptr;
  // Read once as the window opens: the X desktop's scale and the override.
  std::optional<double> desktop, override;
  // The window system lost or never had the window's pixels: the next
  // frame goes to it whole, not just where it changed.
  bool unseen = true;
  // The window's size changed: SDL makes its image anew, perhaps where the
  // old one was.
  bool resized = false;
  ~Session() {
    if (hand) SDL_FreeCursor(hand);
    if (arrow) SDL_FreeCursor(arrow);
    if (window) SDL_DestroyWindow(window);
  }
};

// The window, or why there is none. Without a display SDL falls back to an
// invisible window; one that nobody can see counts as none unless it was
// asked for by name.
Result<SDL_Window*> createWindow(const std::string& title, Size size) {
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  if (!SDL_getenv("SDL_VIDEODRIVER") && (name == "offscreen" || name == "dummy")) return fail("window: no display");
  SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h,
                                   SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!w) return fail(std::string("window: ") + SDL_GetError());
  return w;
}

// Device pixels per unit of SDL's window size: above 1 where the window
// system scales the window itself.
double systemScale(SDL_Window* window) {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GetWindowSizeInPixels(window, &pw, &ph);
  return w > 0 && pw > 0 ? static_cast<double>(pw) / w : 1;
}

double scaleOf(const Session& s) { return chooseScale(systemScale(s.window), s.desktop, s.override); }

// Where the program scales for itself, the window grows to size times the
// scale in device pixels.
void fitToScale(Session& s, Size size) {
  double system = systemScale(s.window), k = scaleOf(s);
  if (k == system) return;
  SDL_SetWindowSize(s.window, static_cast<int>(std::lround(size.w * k / system)),
                    static_cast<int>(std::lround(size.h * k / system)));
  SDL_SetWindowPosition(s.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

// The desktop's scale, lowered where the window would not fit the usable
// part of its display, with room for a title bar, at that scale.
std::optional<double> fittingDesktop(SDL_Window* window, std::optional<double> desktop, Size size) {
  constexpr int titleBar = 40;
  SDL_Rect usable;
  if (!desktop || SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &usable) != 0) return desktop;
  return fittingScale(*desktop, size, {usable.w, usable.h - titleBar});
}

Result<> open(Session& s, const std::string& title, const WindowSettings& settings) {
  Size size = settings.size;
  // Sharp drawing at the monitor's scale; the frame goes to the window as a
  // plain image (no GPU renderer: on machines without one it would emulate
  // it at many times the cost of drawing the frame); a first click on an
  // inactive window counts as a click.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Closing the window is a request the program may answer with a question;
  // only a termination signal arrives as SDL_QUIT.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Without a display SDL's probes print noise before it falls back.
  if (!SDL_getenv("SDL_VIDEODRIVER") && !displayNamed()) return fail("window: no display");
  if (VideoBusAddress bus; SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return fail(std::string("window: ") + SDL_GetError());
  starttrace::step("video");
  auto w = createWindow(title, size);
  if (!w) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);  // the headless loop may run instead
    return std::unexpected(w.error());
  }
  s.window = *w;
  starttrace::step("window made");
  writeUtf8WmName(s.window, title);
  prepareWindow(s.window, settings.id);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver && std::string_view(driver) == "x11") s.desktop = fittingDesktop(s.window, desktopScale(), size);
  s.override = scaleOverride(SDL_getenv("TRELKIN_SCALE"));
  fitToScale(s, size);
  SDL_ShowWindow(s.window);
  starttrace::step("window shown");
  s.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  s.hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  return {};
}

std::optional<KeyCode> keyCode(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_TAB: return KeyCode::tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::enter;
    case SDLK_SPACE: return KeyCode::space;
    case SDLK_ESCAPE: return KeyCode::escape;
    case SDLK_BACKSPACE: return KeyCode::backspace;
    case SDLK_DELETE: return KeyCode::del;
    case SDLK_LEFT: return KeyCode::left;
    case SDLK_RIGHT: return KeyCode::right;
    case SDLK_UP: return KeyCode::up;
    case SDLK_DOWN: return KeyCode::down;
    case SDLK_PAGEUP: return KeyCode::pageUp;
    case SDLK_PAGEDOWN: return KeyCode::pageDown;
    case SDLK_HOME: return KeyCode::home;
    case SDLK_END: return KeyCode::end;
    default: return std::nullopt;
  }
}

// Text that SDL hands over in memory of its own.
void takeText(std::string& into, char* text) {
  if (!text) return;
  into += text;
  SDL_free(text);
}

// Ctrl+V and Shift+Insert paste the clipboard as typed text; Ctrl+A is a
// key of its own.
void readKey(Window& win, const SDL_KeyboardEvent& k) {
  bool shift = (k.keysym.mod & KMOD_SHIFT) != 0, ctrl = (k.keysym.mod & KMOD_CTRL) != 0;
  if ((ctrl && k.keysym.sym == SDLK_v) || (shift && k.keysym.sym == SDLK_INSERT))
    return takeText(win.text, SDL_GetClipboardText());
  if (ctrl && k.keysym.sym == SDLK_a) return win.keys.push_back({KeyCode::selectAll, shift, ctrl});
  auto code = keyCode(k.keysym.sym);
  if (!code) return;
  win.keys.push_back({*code, shift, ctrl});
}

void readWindowEvent(Session& s, Window& win, const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: win.closing = true; break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_SIZE_CHANGED: s.unseen = s.resized = true; break;
  }
}

void readEvents(Session& s, Window& win, Mouse& mouse, Pads& pads) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      default:
        pads.take(e, win);
        break;
      case SDL_QUIT:
        win.ending = true;
        break;
      case SDL_KEYDOWN:
        readKey(win, e.key);
        break;
      case SDL_TEXTINPUT:
        win.text += e.text.text;
        break;
      case SDL_WINDOWEVENT:
        readWindowEvent(s, win, e.window);
        break;
      case SDL_MOUSEWHEEL:
        win.wheel += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.preciseY : e.wheel.preciseY;
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) mouse.down = mouse.pressed = true;
        // The X desktops' paste of the selected text.
        if (e.button.button == SDL_BUTTON_MIDDLE) takeText(win.text, SDL_GetPrimarySelectionText());
        break;
      case SDL_DROPFILE:
        win.drops.emplace_back();
        takeText(win.drops.back(), e.drop.file);
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) mouse.down = false;
        break;
    }
  }
}

// The state as of this tick. A press and release between two ticks still
// counts as one tick held; a button already down when the cursor came in
// from elsewhere never counts as a new press.
void readInput(Session& s, Window& win, Mouse& mouse, Pads& pads, Size& window) {
  win.wheel = 0;
  win.keys.clear();
  win.text.clear();
  win.drops.clear();
  win.pad.clear();
  readEvents(s, win, mouse, pads);
  pads.tick(win, std::chrono::steady_clock::now());
  int pw = 0, ph = 0;
  SDL_GetWindowSizeInPixels(s.window, &pw, &ph);
  double system = systemScale(s.window);
  win.scale = scaleOf(s);
  win.focused = (SDL_GetWindowFlags(s.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
  win.taskbar = taskbarButton(s.window);
  win.taskbarButtons = taskbarButtonsMade();
  // In device-independent pixels, whoever does the scaling.
  window = {static_cast<int>(std::lround(pw / win.scale)), static_cast<int>(std::lround(ph / win.scale))};
  win.held = mouse.pressed ? 1 : (mouse.down && win.held > 0 ? win.held + 1 : 0);
  mouse.pressed = false;
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  // Far outside every button while the cursor is over another window.
  bool inside = SDL_GetMouseFocus() == s.window;
  win.x = inside ? static_cast<int>(x * system) : -100000;
  win.y = inside ? static_cast<int>(y * system) : -100000;
  SDL_GetWindowPosition(s.window, &x, &y);
  win.left = static_cast<int>(x * system);
  win.top = static_cast<int>(y * system);
}

// Copies rectangles of the frame to the window's image. The frame is
// opaque, so its alpha byte is ignored: handed over as the window's own
// 32-bit format, each rectangle is a plain copy rather than a per-pixel blend.
void copy(const Canvas& canvas, SDL_Surface* target, const std::vector<SDL_Rect>& rects) {
  SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(canvas.data()), canvas.width(),
                                                          canvas.height(), 32, canvas.stride(),
                                                          SDL_PIXELFORMAT_RGB888);
  if (!frame) return;
  for (auto r : rects) {
    SDL_Rect to = r;  // the blit may cut its destination rectangle
    SDL_BlitSurface(frame, &r, target, &to);
  }
  SDL_FreeSurface(frame);
}

// The window's image, when the frame can be drawn straight into it: rows
// of 32-bit pixels in the frame's own layout (the alpha byte, if any, is
// ignored as the frame is opaque).
Pixels pixelsOf(SDL_Surface* target) {
  if (!target || SDL_MUSTLOCK(target) || target->pitch % 4 != 0) return {};
  auto format = target->format->format;
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_ARGB8888) return {};
  return {static_cast<uint32_t*>(target->pixels), target->w, target->h, target->pitch};
}

// Hands the window system the changed rectangles of the frame, all of it
// when the window needs it whole; first copies them to the window's image
// unless the frame was drawn there.
void show(Session& s, const Canvas& canvas, SDL_Surface* target, const std::vector<Box>& changed) {
  if ((changed.empty() && !s.unseen) || !target) return;
  std::vector<SDL_Rect> rects;
  if (s.unseen) rects.push_back({0, 0, canvas.width(), canvas.height()});
  else
    for (auto& b : changed) rects.push_back({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
  if (canvas.data() != target->pixels) copy(canvas, target, rects);
  if (SDL_UpdateWindowSurfaceRects(s.window, rects.data(), static_cast<int>(rects.size())) == 0) s.unseen = false;
}

void applyRequests(Session& s, Window& win, bool& hand, std::string& title, bool& screenKeyboard) {
  if (std::exchange(win.raise, false)) SDL_RaiseWindow(s.window);
  // Text input is on from the start on a desktop; asked again, a handheld's
  // system shows its on-screen keyboard.
  if (win.screenKeyboard && !screenKeyboard) SDL_StartTextInput();
  screenKeyboard = win.screenKeyboard;
  if (win.hand != hand) {
    hand = win.hand;
    SDL_SetCursor(hand ? s.hand : s.arrow);
  }
  if (win.title != title) {
    title = win.title;
    SDL_SetWindowTitle(s.window, title.c_str());
    writeUtf8WmName(s.window, title);
  }
}
}  // namespace

Result<> runWindow(const WindowSettings& settings, Window& win, const Callbacks& cb) {
  Session s;
  if (auto r = open(s, win.title, settings); !r) return r;
  answerObjectQueries(cb.objectQuery);
  SDL_SetCursor(s.arrow);
  bool hand = false, screenKeyboard = false;
  std::string title = win.title;
  Mouse mouse;
  Pads pads;
  Frames frames(cb);
  std::vector<Box> changed;
  using clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<clock::duration>(std::chrono::seconds(1)) /
                      std::max(settings.ticksPerSecond, 1);
  auto next = clock::now();
  bool firstFrame = true;
  while (true) {
    Size window;
    readInput(s, win, mouse, pads, window);
    if (std::exchange(s.resized, false)) frames.forget();
    SDL_Surface* target = SDL_GetWindowSurface(s.window);
    Canvas& canvas = frames.surface(window, win.scale, pixelsOf(target));
    if (!frames.tick(canvas, changed)) return {};
    if (firstFrame) starttrace::step("first frame drawn");
    applyRequests(s, win, hand, title, screenKeyboard);
    show(s, canvas, target, changed);
    if (std::exchange(firstFrame, false)) {
      starttrace::step("first frame shown");
      pads.start();  // looking for pads costs the start nothing once the window shows
      if (cb.shown) cb.shown();
    }
    next += period;
    auto now = clock::now();
    if (next < now) next = now;  // fell behind: carry on at the steady rate, no catching up
    else std::this_thread::sleep_until(next);
  }
}
}  // namespace platform
