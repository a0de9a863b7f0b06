// The self-test with one of its areas, stopped for good at the named moment (right after a
// recorded change, or between two steps of one): a mark file then says so, and the end-to-end test
// kills the process there. A moment that never comes lets the run go to its end and its report.
// Usage: torvin_collaudo_fermo AREA MOMENT MARK REPORT
// Besides the self-test's own moments:
//   batch-prima, batch-dopo  an elevated batch of the area, just before the shell starts it, and
//                            once it has run, before the program reads its report
//   cestino-rimesso          a restore from the Recycle Bin, with the entry back at its place and
//                            its record not yet removed
//   tieni, tieni-ferma       the area's end, with a file of the run folder held open by another
//                            process (as an antivirus may hold one): the run goes on to its end,
//                            or stops there; MARK.tieni says the holder's process id
// and, as that other process: torvin_collaudo_fermo tieni FILE MARK holds FILE, sharing nothing,
// until it is killed.

#include "engine/base/file.h"
#include "engine/base/sostituibile.h"
#include "engine/cestino.h"
#include "engine/base/processi_esterni.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"

#include <windows.h>

#include <optional>
#include <string>

namespace {

void Ferma(const std::string& segno) {
  torvin::File::Scrivi(segno, std::to_string(::GetCurrentProcessId()));
  ::Sleep(INFINITE);
}

class SostaFerma final : public torvin::Collaudo::Sosta {
 public:
  SostaFerma(std::string cosa, std::string segno) : cosa_(std::move(cosa)), segno_(std::move(segno)) {}
  void DopoIlCambio(const std::string& cosa) const override {
    if (cosa == cosa_) Ferma(segno_);
  }

 private:
  std::string cosa_;
  std::string segno_;
};

// The machine's own runners, stopped around an elevated batch.
class SistemaFermo final : public torvin::Esecuzione::Sistema {
 public:
  SistemaFermo(std::string cosa, std::string segno) : cosa_(std::move(cosa)), segno_(std::move(segno)) {}
  torvin::Esecuzione::EsitoElevato Elevato(const std::string& programma, const std::string& parametri,
                                           std::uint32_t attesaMs) const override {
    if (cosa_ == "batch-prima") Ferma(segno_);
    const auto esito = torvin::Esecuzione::SistemaDelProgramma().Elevato(programma, parametri, attesaMs);
    if (cosa_ == "batch-dopo") Ferma(segno_);
    return esito;
  }
  torvin::Esecuzione::EsitoProcesso Nascosto(const std::string& programma, const std::string& argomenti,
                                             std::uint32_t attesaMs) const override {
    return torvin::Esecuzione::SistemaDelProgramma().Nascosto(programma, argomenti, attesaMs);
  }

 private:
  std::string cosa_;
  std::string segno_;
};

// Another process of this program, holding `file` open until it is killed; its id in `segno`.
void Tieni(const std::wstring& file, const std::wstring& segno) {
  torvin::UnicoHandle tenuto(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!tenuto) ::ExitProcess(3);
  torvin::File::Scrivi(torvin::Stretto(segno), std::to_string(::GetCurrentProcessId()));
  ::Sleep(INFINITE);
}

// Starts that process on a file of the run folder and waits until it holds it.
void TieniNellaCartella(const std::string& cartella, const std::string& segno) {
  wchar_t io[MAX_PATH];
  const DWORD n = ::GetModuleFileNameW(nullptr, io, MAX_PATH);
  const std::wstring file = torvin::Largo(cartella + "\\tenuto.txt");
  const std::wstring suoSegno = torvin::Largo(segno + ".tieni");
  std::wstring riga = L"\"" + std::wstring(io, n) + L"\" tieni \"" + file + L"\" \"" + suoSegno + L"\"";
  STARTUPINFOW avvio{};
  avvio.cb = sizeof(avvio);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, riga.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &avvio, &info)) return;
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  for (int i = 0; i < 600 && !torvin::File::EsisteFile(torvin::Stretto(suoSegno)); ++i) ::Sleep(50);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace torvin;
  if (argc == 4 && std::wstring(argv[1]) == L"tieni") Tieni(argv[2], argv[3]);
  if (argc != 5) return 2;
  ApartamentoCom com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::string area = Stretto(argv[1]);
  const std::string cosa = Stretto(argv[2]);
  const std::string segno = Stretto(argv[3]);
  for (const Collaudo::Area& a : Collaudo::AreeDelProgramma()) {
    if (a.Nome != area) continue;
    const SostaFerma sosta(cosa, segno);
    const Collaudo::SostaSostituita sostituita(sosta);
    const SistemaFermo sistema(cosa, segno);
    const Esecuzione::SistemaSostituito runner(sistema);
    Cestino::Osservatore restauro;
    if (cosa == "cestino-rimesso") restauro.Rimesso = [&](const std::string&) { Ferma(segno); };
    const Sostituzione<Cestino::Osservatore> osservato(restauro);
    Collaudo::Area eseguita = a;
    if (cosa == "tieni" || cosa == "tieni-ferma") {
      eseguita.Esegui = [&](const std::string& cartella) {
        a.Esegui(cartella);
        TieniNellaCartella(cartella, segno);
        if (cosa == "tieni-ferma") Ferma(segno);
      };
    }
    return Collaudo::EseguiAree(Stretto(argv[4]), {eseguita});
  }
  return 2;
}
