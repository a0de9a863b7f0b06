// A program with one top-level window for the tests of the polite close. The command line picks
// how it behaves: "" closes on WM_CLOSE and ends with code 7; "resta" ignores WM_CLOSE (as a
// program asking whether to save); "disabilitata" has its window disabled (as while a modal
// dialog is open); "nascosta" never shows its window. Whatever happens, it ends by itself after
// a minute with code 9, so a failed test leaves nothing running.

#include <windows.h>

#include <string>

namespace {

std::wstring modo;

LRESULT CALLBACK Procedura(HWND finestra, UINT messaggio, WPARAM w, LPARAM l) {
  switch (messaggio) {
    case WM_CLOSE:
      if (modo == L"resta") return 0;
      ::DestroyWindow(finestra);
      return 0;
    case WM_DESTROY:
      ::PostQuitMessage(7);
      return 0;
    case WM_TIMER:
      ::PostQuitMessage(9);
      return 0;
    default:
      return ::DefWindowProcW(finestra, messaggio, w, l);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE istanza, HINSTANCE, PWSTR riga, int) {
  modo = riga ? riga : L"";
  WNDCLASSW classe{};
  classe.lpfnWndProc = Procedura;
  classe.hInstance = istanza;
  classe.lpszClassName = L"TorvinFinestraProva";
  if (!::RegisterClassW(&classe)) return 2;
  const DWORD stile = WS_OVERLAPPEDWINDOW | (modo == L"disabilitata" ? WS_DISABLED : 0);
  HWND finestra = ::CreateWindowExW(0, classe.lpszClassName, L"Torvin prova", stile, 10, 10, 200, 120, nullptr, nullptr,
                                    istanza, nullptr);
  if (!finestra) return 3;
  if (modo != L"nascosta") ::ShowWindow(finestra, SW_SHOWNOACTIVATE);
  ::SetTimer(finestra, 1, 60000, nullptr);
  MSG m;
  while (::GetMessageW(&m, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&m);
    ::DispatchMessageW(&m);
  }
  return static_cast<int>(m.wParam);
}
