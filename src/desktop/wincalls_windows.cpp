/*
 * Fills the table of Windows calls with the system's own. The table is built once, on the first
 * call of table(), and handed out by reference, so an entry replaced there stays replaced for
 * later callers. The progress calls need a list that taskbarList returned, and it must not be
 * null.
 */
#include <windows.h>
#include <shobjidl.h>

#include "wincalls.hpp"

namespace wincalls {
namespace {
// The list lives with COM on the UI thread, initialised for as long as it does.
std::shared_ptr<void> newTaskbarList() {
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // Each successful CoInitializeEx, even on a thread already initialised, needs its own
  // CoUninitialize, and a failed one must have none. The list goes first, while COM is still up.
  // COM counts per thread, so the last copy must be dropped on the thread that made the list.
  auto release = [com](ITaskbarList3* list) {
    if (list) list->Release();
    if (SUCCEEDED(com)) CoUninitialize();
  };
  ITaskbarList3* list = nullptr;
  if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                              reinterpret_cast<void**>(&list))) ||
      FAILED(list->HrInit())) {
    // Here list is null if creation failed but set if HrInit did; release copes with both.
    release(list);
    return nullptr;
  }
  return std::shared_ptr<ITaskbarList3>(list, release);
}

ITaskbarList3* taskbar(void* list) { return static_cast<ITaskbarList3*>(list); }
}  // namespace

Table& table() {
  static Table calls{
      .setThreadExecutionState = [](uint32_t flags) -> uint32_t { return SetThreadExecutionState(flags); },
      .flashWindowEx =
          [](void* window, uint32_t flags) {
            FLASHWINFO info{.cbSize = sizeof(FLASHWINFO), .hwnd = static_cast<HWND>(window), .dwFlags = flags,
                            .uCount = 0, .dwTimeout = 0};
            return FlashWindowEx(&info) != 0;
          },
      .taskbarList = newTaskbarList,
      .setProgressState =
          [](void* list, void* window, uint32_t flags) {
            return SUCCEEDED(taskbar(list)->SetProgressState(static_cast<HWND>(window), static_cast<TBPFLAG>(flags)));
          },
      .setProgressValue =
          [](void* list, void* window, uint64_t done, uint64_t total) {
            return SUCCEEDED(taskbar(list)->SetProgressValue(static_cast<HWND>(window), done, total));
          },
  };
  return calls;
}
}  // namespace wincalls
