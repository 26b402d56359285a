// The smallest Windows programs that show a first frame, to tell how much of
// a start under Wine is Wine's own: scripts/start_time.py --floor builds this
// file three ways and times each as it times the launcher.
//
//   FLOOR_EMPTY  starts and ends, with no window;
//   FLOOR_WIN32  a window of the launcher's size, centred, painted one colour;
//   FLOOR_SDL    the same through SDL with the launcher's hints: a plain
//                image handed to the window, no GPU renderer.
//
// The painted colour is neither black nor white, so the timing script's
// centre pixel counts it as a frame. The windows stay until they are killed.
#if defined(FLOOR_SDL)
#include <SDL.h>
#elif defined(FLOOR_WIN32)
#include <windows.h>
#endif

namespace {
constexpr int width = 900, height = 580;
constexpr unsigned char red = 0x20, green = 0x60, blue = 0xa0;

#if defined(FLOOR_SDL)
int run() {
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                        SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!window) return 1;
  SDL_ShowWindow(window);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, red, green, blue));
  SDL_UpdateWindowSurface(window);
  for (SDL_Event event; SDL_WaitEvent(&event);) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED)
      SDL_UpdateWindowSurface(window);
  }
  return 0;
}
#elif defined(FLOOR_WIN32)
LRESULT CALLBACK handle(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH brush = CreateSolidBrush(RGB(red, green, blue));
    FillRect(dc, &paint.rcPaint, brush);
    DeleteObject(brush);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

int run() {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  WNDCLASSW type{};
  type.lpfnWndProc = handle;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
  type.lpszClassName = L"floor";
  RegisterClassW(&type);
  RECT frame{0, 0, width, height};
  DWORD style = WS_OVERLAPPEDWINDOW;
  AdjustWindowRect(&frame, style, FALSE);
  int w = frame.right - frame.left, h = frame.bottom - frame.top;
  HWND window = CreateWindowW(L"floor", L"floor", style, (GetSystemMetrics(SM_CXSCREEN) - w) / 2,
                              (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h, nullptr, nullptr, type.hInstance, nullptr);
  if (!window) return 1;
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) DispatchMessageW(&message);
  return 0;
}
#else
int run() { return 0; }
#endif
}  // namespace

int main(int, char**) { return run(); }
