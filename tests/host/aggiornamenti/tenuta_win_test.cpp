// The install holds both the package and the installer while the installer starts: neither can be
// rewritten or deleted by another opener meanwhile.

#include "engine/base/elenco_win.h"
#include "engine/base/percorsi.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "supporto/aggiornamento_prova.h"
#include "supporto/cartella_prova.h"
#include "supporto/zip_prova.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace torvin {
namespace {

// The error of a second opener asking for `accesso` while sharing everything; 0 when it got in.
DWORD AperturaNegata(const std::string& percorso, DWORD accesso) {
  const HANDLE h = ::CreateFileW(Elenco::Esteso(percorso).c_str(), accesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return ::GetLastError();
  ::CloseHandle(h);
  return 0;
}

TEST(InstallaTenuta, WhileTheInstallerStartsNeitherItNorThePackageCanBeRewritten) {
  prova::AggiornamentoDiProva prova;
  prova.rete.Versione("9.9.9.0");
  prova.Pubblica(prova::CreaZip({{"dentro/Installa.exe", "installatore"}, {"TorvinLustrex.exe", "programma"}}));
  std::vector<DWORD> errori;
  prova.rete.allAvvio = [&errori](const prova::ReteFinta::Avvio& avvio) {
    const std::string lavoro = Percorsi::Madre(Percorsi::Madre(Percorsi::Madre(avvio.programma)));
    for (const std::string& percorso : {avvio.programma, Percorsi::Unisci(lavoro, "pacchetto.zip")}) {
      errori.push_back(AperturaNegata(percorso, GENERIC_WRITE));
      errori.push_back(::DeleteFileW(Elenco::Esteso(percorso).c_str()) ? 0 : ::GetLastError());
    }
  };
  ASSERT_EQ(TestoJson(Aggiornamenti::AvviaInstallazione(prova::AggiornamentoDiProva::Pacchetto)), R"({"avviato":true})");
  Aggiornamenti::AttendiInstallazione();
  EXPECT_EQ(TestoJson(Aggiornamenti::Stato()), R"({"stato":"riavvio"})");
  ASSERT_EQ(prova.rete.Avvii().size(), 1u);
  const DWORD negata = ERROR_SHARING_VIOLATION;
  EXPECT_EQ(errori, (std::vector<DWORD>{negata, negata, negata, negata}));
  // Released once the installer is on its way.
  EXPECT_EQ(AperturaNegata(prova.rete.Avvii()[0].programma, GENERIC_WRITE), 0u);
}

}  // namespace
}  // namespace torvin
