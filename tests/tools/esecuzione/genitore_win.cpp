// A program that runs a hidden child and waits for it, for the runner's tests under wine: the test
// kills it at a moment and looks for the child.
//   genitore sospeso CHILD FILE   writes the child's id to FILE once it is made and not yet let
//                                 run, and stops there
//   genitore in-corso CHILD FILE  lets the child run ("CHILD dormi 60000 FILE" writes its id) and
//                                 waits for it

#include "engine/base/processi_esterni.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

#include <string>

namespace {

class Ferma final : public torvin::Esecuzione::Sosta {
 public:
  explicit Ferma(std::wstring file) : file_(std::move(file)) {}
  void Creato(std::uint32_t pid) const override {
    HANDLE h = ::CreateFileW(file_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    const std::string riga = std::to_string(pid) + "\n";
    DWORD scritti = 0;
    ::WriteFile(h, riga.data(), static_cast<DWORD>(riga.size()), &scritti, nullptr);
    ::CloseHandle(h);
    ::Sleep(INFINITE);
  }

 private:
  std::wstring file_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace torvin;
  if (argc != 4) return 2;
  const std::wstring momento = argv[1];
  const std::string bambino = Stretto(argv[2]);
  const std::string file = Stretto(argv[3]);
  const Ferma ferma(argv[3]);
  std::optional<Esecuzione::SostaSostituita> sostituita;
  if (momento == L"sospeso") sostituita.emplace(ferma);
  try {
    Esecuzione::Sistema::Attuale().Nascosto(bambino, "dormi 60000 \"" + file + "\"", 120000);
  } catch (...) {
    return 3;
  }
  return 0;
}
