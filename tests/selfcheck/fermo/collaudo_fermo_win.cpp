// The self-test with one of its areas, stopped for good at the named moment (right after a
// recorded change, or between two steps of one): a mark file then says so, and the end-to-end test
// kills the process there. A moment that never comes lets the run go to its end and its report.
// Usage: torvin_collaudo_fermo AREA MOMENT MARK REPORT

#include "engine/base/file.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"

#include <windows.h>

#include <string>

namespace {

class SostaFerma final : public torvin::Collaudo::Sosta {
 public:
  SostaFerma(std::string cosa, std::string segno) : cosa_(std::move(cosa)), segno_(std::move(segno)) {}
  void DopoIlCambio(const std::string& cosa) const override {
    if (cosa != cosa_) return;
    torvin::File::Scrivi(segno_, std::to_string(::GetCurrentProcessId()));
    ::Sleep(INFINITE);
  }

 private:
  std::string cosa_;
  std::string segno_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace torvin;
  if (argc != 5) return 2;
  ApartamentoCom com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::string area = Stretto(argv[1]);
  for (const Collaudo::Area& a : Collaudo::AreeDelProgramma()) {
    if (a.Nome != area) continue;
    const SostaFerma sosta(Stretto(argv[2]), Stretto(argv[3]));
    const Collaudo::SostaSostituita sostituita(sosta);
    return Collaudo::EseguiAree(Stretto(argv[4]), {a});
  }
  return 2;
}
