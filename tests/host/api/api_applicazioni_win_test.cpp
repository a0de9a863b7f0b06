// End to end under wine: a program the test registers in the real registry is listed by the
// applications section, uninstalled through "/api/trash_group" by a harmless uninstaller the
// test provides (a batch file that removes the entry), and the watch takes it out of the finding.

#include "host/api/api.h"

#include "engine/base/ambiente.h"
#include "engine/impostazioni.h"
#include "engine/lingua.h"
#include "engine/registro.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"
#include "supporto/disinstallazione_prova_win.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace torvin {
namespace {

using namespace std::chrono_literals;

// The machine's own folders, except the data folder, which lives in the scratch folder.
void ComeLaMacchina(prova::AmbienteFinto& finto, const std::string& dati) {
  const Ambiente& sistema = AmbienteDelSistema();
  for (int n = static_cast<int>(CartellaNota::Profilo); n <= static_cast<int>(CartellaNota::Sistema); ++n) {
    finto.cartelle[static_cast<CartellaNota>(n)] = sistema.Cartella(static_cast<CartellaNota>(n));
  }
  finto.cartelle[CartellaNota::DatiLocali] = dati;
  finto.oraMs = sistema.OraUnixMs();
  finto.variabili["PATH"] = sistema.Variabile("PATH");
}

// The index of the program's group in the finding "apps" of the state document; -1 when absent.
int Posto(Api& api, const std::string& nome) {
  const Json stato = api.Gestisci("/api/state", Json()).Corpo;
  for (const auto& sezione : stato["sections"]) {
    for (const auto& r : sezione["findings"]) {
      // A finding without groups has no "groups" member.
      if (r["id"] != "apps" || !r.contains("groups")) continue;
      for (std::size_t i = 0; i < r["groups"].size(); ++i) {
        if (r["groups"][i]["name"] == nome) return static_cast<int>(i);
      }
    }
  }
  return -1;
}

TEST(DisinstallazioneVera, AProgramIsListedUninstalledAndGoneFromTheFinding) {
  prova::CartellaProva t;
  prova::AmbienteDiProva ambiente;
  ComeLaMacchina(ambiente.finto, t.Cartella("dati"));
  Lingua::DimenticaCorrente();
  Impostazioni::DimenticaCache();

  const std::string chiave = "TorvinDisinstallabile-" + std::to_string(std::random_device{}());
  const std::string nome = "Torvin Disinstallabile " + chiave;
  // The uninstaller removes the program's entry, and nothing else.
  const std::string disinstallatore =
      t.File("disinstalla prova.cmd", "@reg delete \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%~1\" /f >nul\r\n");
  prova::VoceDisinstallazione voce(HKEY_CURRENT_USER, KEY_WOW64_64KEY, chiave);
  ASSERT_TRUE(voce.Creata());
  voce.Testo("DisplayName", nome);
  voce.Testo("UninstallString", std::string(1, '"').append(disinstallatore).append("\" ").append(chiave));

  Api api;
  Api::Disinstallazione d = Api::DisinstallazioneDelProgramma();
  d.Sorveglia.Intervallo = 200ms;
  api.ImpostaDisinstallazione(d);
  ASSERT_EQ(api.Gestisci("/api/scan", Json{{"section", "applicazioni"}}).Stato, 200);
  for (int i = 0; i < 1200 && api.Coordinatore().Occupato(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_FALSE(api.Coordinatore().Occupato());
  const int posto = Posto(api, nome);
  ASSERT_GE(posto, 0) << "the program is not listed";

  const Risposta risposta = api.Gestisci("/api/trash_group", Json{{"id", "apps"}, {"group", posto}});
  ASSERT_EQ(risposta.Stato, 200) << TestoJson(risposta.Corpo);
  EXPECT_EQ(TestoJson(risposta.Corpo), R"({"ok":1,"failed":0,"avviato":true})");
  int dopo = posto;
  for (int i = 0; i < 600 && dopo >= 0; ++i) {
    std::this_thread::sleep_for(50ms);
    dopo = Posto(api, nome);
  }
  EXPECT_EQ(dopo, -1) << "the program is still listed";
  HKEY rimasta = nullptr;
  const std::wstring percorso = std::wstring(prova::ChiaveDisinstallazioni) + L"\\" + Largo(chiave);
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, percorso.c_str(), 0, KEY_READ, &rimasta), ERROR_FILE_NOT_FOUND);
  if (rimasta) ::RegCloseKey(rimasta);
  const Json voci = Registro::Leggi();
  ASSERT_FALSE(voci.empty());
  EXPECT_EQ(voci[0]["azione"], "Disinstallazione avviata: " + nome);
}

}  // namespace
}  // namespace torvin
