#pragma once
// A router whose coordinator scans with stand-in scanners: the test sets the findings that the
// "pulizia" and "duplicati" sections return, over real files in a scratch profile.

#include "engine/base/elenco.h"
#include "engine/base/percorsi.h"
#include "engine/formato.h"
#include "engine/registro.h"
#include "engine/verifica.h"
#include "host/api/api.h"
#include "supporto/senza_codici.h"
#include "supporto/ambiente_finto.h"
#include "supporto/cartella_prova.h"
#include "supporto/cestino_prova.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace torvin::prova {

inline RitrovamentoPtr Trovato(const std::string& id, const std::string& modo = "delete") {
  return std::make_shared<Ritrovamento>(id, "Nome " + id, modo, "");
}

inline GruppoPtr Copie(std::vector<std::string> percorsi, std::int64_t peso, const std::string& nome = "copie") {
  auto g = std::make_shared<Gruppo>();
  g->Percorsi = std::move(percorsi);
  g->Peso = peso;
  g->Nome = nome;
  return g;
}

class PuliziaTest : public ::testing::Test {
 protected:
  PuliziaTest() {
    ambiente.finto.cartelle[CartellaNota::Profilo] = profilo;
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = scratch.Sotto("home/AppData/Local");
    Motore::Scanners s;
    s["pulizia"] = [this](Motore::Lavoro&) { return pulizia; };
    s["duplicati"] = [this](Motore::Lavoro&) { return duplicati; };
    api = std::make_unique<Api>(std::make_unique<Motore>(s));
  }
  void SetUp() override {
    if (!DiscoDiProva::CestinoSicuro()) GTEST_SKIP() << "the desktop trash here is not a scratch one";
  }

  // Publishes the findings set so far, as a finished scan does. The scan begins now, by the clock
  // that dates the files (in whole milliseconds, the next one: a file written in this one is older):
  // what the test writes later is news to it.
  void Scansiona() {
    ambiente.finto.oraMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch()).count() + 1;
    ASSERT_EQ(api->Gestisci("/api/scan", Json()).Stato, 200);
    for (int i = 0; i < 2000 && api->Coordinatore().Occupato(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(api->Coordinatore().Occupato());
  }
  Risposta Chiedi(std::string_view percorso, std::string_view corpo = "{}") {
    return api->Gestisci(percorso, LeggiJson(corpo));
  }
  // A file in the profile; `relativo` uses "/".
  std::string File(std::string_view relativo, std::string_view dati = "x") {
    return scratch.File(std::string("home/") + std::string(relativo), dati);
  }
  // The item a scan would record for the path: its kind, identity, size and last write time, a
  // folder's size and fingerprint across its content.
  static Voce Visto(const std::string& percorso) {
    Elenco::Voce voce;
    Elenco::Identita madre;
    if (Elenco::VoceDelSistema(percorso, voce, madre) != Elenco::Esito::Letto) return {percorso};
    return Verifica::Offerta(percorso, voce, madre, Annullamento{}).value_or(Voce{percorso});
  }
  std::string InProfilo(std::string_view relativo) { return scratch.Sotto(std::string("home/") + std::string(relativo)); }
  // The status and what the reply says, without the codes beside it.
  static std::string Esito(const Risposta& r) { return std::to_string(r.Stato) + " " + TestoSenzaCodici(r.Corpo); }

  CartellaProva scratch;
  DiscoDiProva disco{scratch.Percorso()};
  const std::string profilo = scratch.Cartella("home");
  AmbienteDiProva ambiente;
  std::vector<RitrovamentoPtr> pulizia;
  std::vector<RitrovamentoPtr> duplicati;
  std::unique_ptr<Api> api;
};

}  // namespace torvin::prova
