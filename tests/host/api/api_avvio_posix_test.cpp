// "/api/avvio" over the native stand-in registry: the checks of the selection, the switch of a
// user entry, the machine entry whose approval the native stand-in refuses, and the groups
// brought up to date from the registry afterwards.

#include "host/api/api.h"

#include "engine/lingua.h"
#include "supporto/registro_finto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace torvin {
namespace {

using namespace prova;


class ApiAvvio : public ::testing::Test {
 protected:
  ApiAvvio() {
    Lingua::DimenticaCorrente();
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = registro.macchina.Cartella("Local");
    ambiente.finto.cartelle[CartellaNota::Sistema] = "C:\\Windows\\System32";
    registro.Valore("HKCU", ChiaveRun, "Uno", 1, "C:\\uno.exe");
    registro.Valore("HKCU", ChiaveRun, "Due", 1, "C:\\due.exe");
    registro.Valore("HKLM", ChiaveRun, "Tre", 1, "C:\\tre.exe");
    Motore::Scanners s;
    s["avvio"] = Motore::ScannerDelProgramma().at("avvio");
    s["pulizia"] = [](Motore::Lavoro&) {
      return std::vector<RitrovamentoPtr>{std::make_shared<Ritrovamento>("temp-utente", "Temp", "delete", "")};
    };
    api = std::make_unique<Api>(std::make_unique<Motore>(s));
    Scansiona();
  }
  ~ApiAvvio() override { Lingua::DimenticaCorrente(); }

  void Scansiona() {
    ASSERT_EQ(api->Gestisci("/api/scan", Json()).Stato, 200);
    for (int i = 0; i < 2000 && api->Coordinatore().Occupato(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(api->Coordinatore().Occupato());
  }
  std::string Chiedi(std::string_view corpo) {
    const Risposta r = api->Gestisci("/api/avvio", LeggiJson(corpo));
    return std::to_string(r.Stato) + " " + TestoJson(r.Corpo);
  }
  // "name:on" or "name:off" for each group of a startup finding, as the state document shows it.
  std::string Gruppi(const std::string& id) {
    const Json stato = api->Gestisci("/api/state", Json()).Corpo;
    std::string testo;
    for (const Json& s : stato["sections"]) {
      for (const Json& r : s["findings"]) {
        if (r["id"] != id) continue;
        for (const Json& g : r["groups"]) testo += g["name"].get<std::string>() + (g["spento"].get<bool>() ? ":off " : ":on ");
      }
    }
    return testo;
  }

  prova::RegistroFinto registro;
  prova::AmbienteDiProva ambiente;
  std::unique_ptr<Api> api;
};

TEST_F(ApiAvvio, ASelectionMustBeAListAndTheSwitchABoolean) {
  std::string troppe = R"({"attivo":false,"voci":[)";
  for (int i = 0; i < 201; ++i) troppe += std::string(i ? "," : "") + R"({"id":"startup-user","group":0})";
  troppe += "]}";
  for (const std::string& corpo : {std::string(R"({"voci":[{"id":"startup-user","group":0}],"attivo":"true"})"),
                                   std::string(R"({"voci":[{"id":"startup-user","group":0}],"attivo":1})"),
                                   std::string(R"({"voci":[{"id":"startup-user","group":0}]})"),
                                   std::string(R"({"voci":[],"attivo":true})"),
                                   std::string(R"({"voci":{"id":"startup-user","group":0},"attivo":true})"),
                                   std::string(R"({"attivo":true})"), troppe, std::string("[]")}) {
    EXPECT_EQ(Chiedi(corpo), R"(400 {"err":"selezione non valida","codice":"api.selezione_non_valida"})") << corpo.substr(0, 60);
  }
  EXPECT_EQ(registro.Dato("HKCU", ApprovatoRun, "Uno"), nullptr);
}

TEST_F(ApiAvvio, WhatIsNotAStartupGroupIsSkippedByItsId) {
  EXPECT_EQ(Chiedi(R"({"attivo":false,"voci":[{"id":"temp-utente","group":0}]})"),
            R"(200 {"ok":0,"err":"nessun elemento trattabile","codice":"api.nessun_elemento_trattabile","saltati":["temp-utente"]})");
  EXPECT_EQ(Chiedi(R"({"attivo":false,"voci":[{"group":0},{"id":"startup-user","group":2},{"id":"startup-user","group":-1},)"
                   R"({"id":"startup-user","group":"0"},{"id":"startup-user","group":0.0},{"id":"nessuno","group":0},5,"x",null]})"),
            R"(200 {"ok":0,"err":"nessun elemento trattabile","codice":"api.nessun_elemento_trattabile","saltati":["?","startup-user","startup-user","startup-user","startup-user","nessuno"]})");
  // A group without a startup key is skipped by its name.
  api->Coordinatore().TrovaRitrovamento("startup-user")->Gruppi[0]->ChiaveAvvio.clear();
  EXPECT_EQ(Chiedi(R"({"attivo":false,"voci":[{"id":"startup-user","group":0}]})"),
            R"(200 {"ok":0,"err":"nessun elemento trattabile","codice":"api.nessun_elemento_trattabile","saltati":["Due"]})");
}

TEST_F(ApiAvvio, AUserEntrySwitchedOffShowsOffAndTheRestKeepTheirState) {
  EXPECT_EQ(Gruppi("startup-user"), "Due:on Uno:on ");
  const int versione = api->Coordinatore().Versione();
  EXPECT_EQ(Chiedi(R"({"attivo":false,"voci":[{"id":"startup-user","group":1},{"id":"temp-utente"}]})"),
            R"(200 {"ok":1,"saltati":["temp-utente"]})");
  EXPECT_GT(api->Coordinatore().Versione(), versione);
  EXPECT_EQ(Gruppi("startup-user"), "Due:on Uno:off ");
  EXPECT_EQ(registro.Dato("HKCU", ApprovatoRun, "Uno")["tipo"], 3);
  EXPECT_TRUE(registro.Dato("HKCU", ApprovatoRun, "Uno")["dati"].get<std::string>().starts_with("03000000"));

  EXPECT_EQ(Chiedi(R"({"attivo":true,"voci":[{"id":"startup-user","group":1}]})"), R"(200 {"ok":1})");
  EXPECT_EQ(Gruppi("startup-user"), "Due:on Uno:on ");
}

TEST_F(ApiAvvio, ARefusedApprovalLeavesTheMachineEntryAsItWas) {
  EXPECT_EQ(Chiedi(R"({"attivo":false,"voci":[{"id":"startup-system","group":0},{"id":"startup-user","group":0}]})"),
            R"(200 {"ok":1,"err":"hai annullato la richiesta di amministratore: gli elementi di sistema non sono stati toccati","codice":"avvio.annullato"})");
  EXPECT_EQ(Gruppi("startup-system"), "Tre:on ");
  EXPECT_EQ(Gruppi("startup-user"), "Due:off Uno:on ");
}

TEST_F(ApiAvvio, GroupsTakeTheRegistryStateByKeyAndNameIgnoringCase) {
  // Changed behind the program's back: one switched off, one gone from the registry.
  registro.Valore("HKCU", "software\\microsoft\\windows\\currentversion\\explorer\\startupapproved\\RUN", "uno", 3, "03");
  auto utente = api->Coordinatore().TrovaRitrovamento("startup-user");
  auto sparito = std::make_shared<Gruppo>(*utente->Gruppi[0]);
  sparito->Nome = sparito->NomeValore = "Sparito";
  sparito->Spento = true;
  utente->Gruppi.push_back(sparito);

  api->AvvioRinfresca();
  api->Coordinatore().Cambiato();
  EXPECT_EQ(Gruppi("startup-user"), "Due:on Uno:off Sparito:off ");
}

}  // namespace
}  // namespace torvin
