// What the update holds cannot be rewritten, renamed or deleted by another opener while it is held,
// and the install holds both the package and the installer while the installer starts.

#include "engine/base/elenco_win.h"
#include "engine/base/percorsi.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/file_nuovo.h"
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

TEST(FileTenuto, WhileHeldNobodyElseWritesRenamesOrDeletesItButReadingStaysOpen) {
  prova::CartellaProva cartella;
  const std::string nuovo = cartella.Sotto("pacchetto.zip");
  const std::string spostato = cartella.Sotto("altro.zip");
  {
    auto file = Aggiornamenti::FileTenuto::Crea(nuovo);
    file.Scrivi("abc", 3);
    EXPECT_EQ(AperturaNegata(nuovo, GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(AperturaNegata(nuovo, DELETE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(::DeleteFileW(Elenco::Esteso(nuovo).c_str()));
    EXPECT_FALSE(::MoveFileExW(Elenco::Esteso(nuovo).c_str(), Elenco::Esteso(spostato).c_str(), 0));
    EXPECT_EQ(AperturaNegata(nuovo, GENERIC_READ), 0u);
    char letti[8] = {};
    EXPECT_EQ(file.Leggi(1, letti, sizeof letti), 2u);
    EXPECT_EQ(std::string(letti, 2), "bc");
    file.Scrivi("d", 1);
    EXPECT_EQ(file.Impronta(), prova::Sha256Di("abcd"));
  }
  EXPECT_EQ(AperturaNegata(nuovo, GENERIC_WRITE), 0u);
  EXPECT_THROW(Aggiornamenti::FileTenuto::Crea(nuovo), std::runtime_error);

  // An existing file: held only when nobody has it open for writing, and then nobody can.
  {
    const HANDLE scrittore = ::CreateFileW(Elenco::Esteso(nuovo).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(scrittore, INVALID_HANDLE_VALUE);
    EXPECT_THROW(Aggiornamenti::FileTenuto::Apri(nuovo), std::runtime_error);
    ::CloseHandle(scrittore);
  }
  {
    auto tenuto = Aggiornamenti::FileTenuto::Apri(nuovo);
    EXPECT_EQ(tenuto.Lunghezza(), 4);
    EXPECT_EQ(tenuto.Impronta(), prova::Sha256Di("abcd"));
    EXPECT_EQ(AperturaNegata(nuovo, GENERIC_WRITE), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(::DeleteFileW(Elenco::Esteso(nuovo).c_str()));
  }
  EXPECT_EQ(AperturaNegata(nuovo, GENERIC_WRITE), 0u);

  // A file that does not match is deleted through its own handle.
  {
    auto file = Aggiornamenti::FileTenuto::Crea(spostato);
    file.Scrivi("x", 1);
    file.Elimina();
  }
  EXPECT_FALSE(prova::Esiste(spostato));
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
