// The install: a background thread downloads the signed feed's package into a work folder of its
// own, checks its fingerprint, unpacks it, starts its installer and closes the program. The page
// follows it through the shared state.

#include "engine/rifiuto.h"
#include "engine/base/ambiente.h"
#include "engine/base/casuale.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/canale.h"
#include "host/aggiornamenti/firma.h"
#include "host/aggiornamenti/sistema.h"
#include "host/aggiornamenti/zip.h"
#include "host/api/api.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace torvin::Aggiornamenti {

namespace {

struct Condiviso {
  std::mutex blocco;
  std::string fase;
  std::int32_t progresso = 0;
  std::string errore;
  std::function<void()> allaChiusura;
  std::thread lavoro;  // touched only by the thread that starts installs
};

// Never destroyed: the install thread may still run while the process ends.
Condiviso& Stato_() {
  static Condiviso* const condiviso = new Condiviso;
  return *condiviso;
}

class Fallimento : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The held package as the ZIP reader's source.
class SorgenteTenuta final : public Zip::Sorgente {
 public:
  explicit SorgenteTenuta(const File::Tenuto& file) : file_(file) {}
  std::optional<std::int64_t> Lunghezza() const override { return file_.Lunghezza(); }
  std::optional<std::size_t> Leggi(std::int64_t posizione, void* buffer, std::size_t n) override {
    return file_.Leggi(posizione, static_cast<char*>(buffer), n);
  }

 private:
  const File::Tenuto& file_;
};

// The folder "torvin-aggiornamento" in the temporary folder, emptied of earlier installs, and in
// it a folder that this install alone made. A reparse point standing at the fixed name is removed
// as a link, never followed; the folder of a running installer stays when it cannot go.
std::string CartellaDiLavoro() {
  const std::string temporanea = Ambiente::Attuale().Cartella(CartellaNota::Temp);
  if (temporanea.empty()) throw std::runtime_error("cartella temporanea non trovata");
  const std::string radice = Percorsi::Unisci(temporanea, "torvin-aggiornamento");
  // The link itself goes (File::CancellaAlbero never enters one), never what it points to.
  if (File::CartellaSemplice(radice).Come == File::Esito::Collegamento) File::CancellaAlbero(radice);
  // Earlier installs' folders go, links in it as links; a running installer's folder stays.
  File::CancellaAlberoNostro(radice);
  if (auto errore = File::CreaCartelleOErrore(radice)) throw std::runtime_error("non riesco a creare " + radice + ": " + *errore);
  File::Esigi(File::CartellaSemplice(radice), "");
  for (int tentativo = 0; tentativo < 16; ++tentativo) {
    const std::string cartella = Percorsi::Unisci(radice, EsadecimaliCasuali(12));
    const File::Nostro fatta = File::FaiCartellaNostra(cartella);
    if (fatta) return cartella;
    if (fatta.Come != File::Esito::Estraneo) File::Esigi(fatta, "non riesco a creare ");
  }
  throw std::runtime_error("non riesco a creare una cartella di lavoro in " + radice);
}

void Lavoro() {
  try {
    std::string errore;
    const auto feed = CanaleFirmato(errore);
    if (!feed) throw Fallimento(errore);
    const std::string indirizzo = Firma::Campo(*feed, "url");
    if (!IndirizzoAmmesso(indirizzo, errore)) throw Fallimento(errore);
    const std::string lavoro = CartellaDiLavoro();
    ImpostaStato("scarico", 1, "");

    // Held from its first byte until the installer has started: written, hashed and estratto
    // through this one handle, which nobody else can write through meanwhile.
    File::Nostro esito;
    File::Tenuto pacchetto = File::Tenuto::Crea(Percorsi::Unisci(lavoro, "pacchetto.zip"), esito);
    File::Esigi(esito, "non riesco a creare ");
    {
      const auto client = Sistema::Attuale().NuovoClient();
      const auto risposta = Richiedi(*client, indirizzo, IndirizzoAmmesso);
      const std::int64_t lunghezza = risposta->Lunghezza();
      std::vector<char> buffer(81920);
      std::int64_t totale = 0;
      while (const std::size_t n = risposta->Leggi(buffer.data(), buffer.size())) {
        File::Esigi(pacchetto.Scrivi({buffer.data(), n}), "non riesco a scrivere ");
        totale += static_cast<std::int64_t>(n);
        if (lunghezza > 0) ImpostaStato("scarico", static_cast<std::int32_t>(std::min<std::int64_t>(totale * 100 / lunghezza, 100)), "");
      }
    }

    ImpostaStato("verifico", 0, "");
    if (!ImprontaGiusta(pacchetto, *feed, errore)) throw Fallimento(errore);

    ImpostaStato("preparo", 0, "");
    const std::string aperto = Percorsi::Unisci(lavoro, "aperto");
    SorgenteTenuta sorgente(pacchetto);
    const auto impronte = Zip::Estrai(sorgente, aperto);
    const auto installatore = TrovaFile(aperto, "Installa.exe");
    const auto programma = TrovaFile(aperto, "TorvinLustrex.exe");
    if (!installatore || !programma) throw Fallimento("il pacchetto scaricato non e' un pacchetto di Torvin");
    const std::string versione = Sistema::Attuale().VersioneFile(*programma);
    const std::string attuale = Api::VersioneAttuale();
    if (!PiuNuova(versione, attuale)) {
      throw Fallimento("il pacchetto porta la versione " + versione + ", non piu' nuova della " + attuale);
    }

    ImpostaStato("installo", 0, "");
    // What starts is what was estratto from the checked package: the installer is held from here
    // until its process exists, and its bytes are those the package holds.
    const File::Tenuto tenuto = File::Tenuto::Apri(*installatore, esito);
    File::Esigi(esito, "non riesco a tenere ");
    const auto estratto = impronte.find(*installatore);
    if (estratto == impronte.end() || Firma::ImprontaFile(tenuto) != estratto->second) {
      throw Fallimento("l'installatore e' cambiato dopo l'estrazione: non lo avvio");
    }
    const std::string cartellaInstallatore = Percorsi::Madre(*installatore);
    Sistema::Attuale().Avvia(*installatore, "-silenzioso", cartellaInstallatore.empty() ? lavoro : cartellaInstallatore);

    ImpostaStato("riavvio", 0, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    std::function<void()> chiusura;
    {
      std::lock_guard<std::mutex> tenuto(Stato_().blocco);
      chiusura = Stato_().allaChiusura;
    }
    if (chiusura) chiusura();
  } catch (const std::exception& e) {
    ImpostaStato("errore", 0, e.what());
  } catch (...) {
    ImpostaStato("errore", 0, "errore sconosciuto");
  }
}

bool TrovaIn(const std::string& cartella, std::string_view nome, std::string& trovato) {
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  if (Elenco::DelSistema(cartella, voci, propria) != Elenco::Esito::Letto) throw std::runtime_error("cartella illeggibile");
  for (const auto& voce : voci) {
    if (!voce.Cartella() && UgualeIC(voce.Nome, nome)) {
      trovato = Percorsi::Unisci(cartella, voce.Nome);
      return true;
    }
  }
  for (const auto& voce : voci) {
    if (voce.Cartella() && !(voce.Attributi & Elenco::AttributoReparse) &&
        TrovaIn(Percorsi::Unisci(cartella, voce.Nome), nome, trovato)) {
      return true;
    }
  }
  return false;
}

}  // namespace

void ImpostaStato(const std::string& fase, std::int32_t progresso, const std::string& errore) {
  std::lock_guard<std::mutex> tenuto(Stato_().blocco);
  Stato_().fase = fase;
  Stato_().progresso = progresso;
  Stato_().errore = errore;
}

Json Stato() {
  std::lock_guard<std::mutex> tenuto(Stato_().blocco);
  Json risposta = Json::object();
  risposta["stato"] = Stato_().fase.empty() ? "fermo" : Stato_().fase;
  if (Stato_().progresso > 0) risposta["prog"] = Stato_().progresso;
  if (!Stato_().errore.empty()) ScriviRifiuto(risposta, "err", Rifiuto("aggiornamenti.errore", Stato_().errore, {Stato_().errore}));
  return risposta;
}

void ImpostaAllaChiusura(std::function<void()> azione) {
  std::lock_guard<std::mutex> tenuto(Stato_().blocco);
  Stato_().allaChiusura = std::move(azione);
}

Json AvviaInstallazione(std::string_view url) {
  const auto rifiuto = [](const std::string& testo) { return ErroreJson(Rifiuto("aggiornamenti.errore", testo, {testo})); };
  std::string errore;
  if (!IndirizzoAmmesso(url, errore)) return rifiuto(errore);
  {
    std::lock_guard<std::mutex> tenuto(Stato_().blocco);
    const std::string& fase = Stato_().fase;
    if (!fase.empty() && fase != "errore" && fase != "fermo") return ErroreJson(Rifiuto("aggiornamenti.in_corso"));
  }
  ImpostaStato("scarico", 0, "");
  // A thread that ended in "errore" has nothing left to do but return.
  if (Stato_().lavoro.joinable()) Stato_().lavoro.join();
  Stato_().lavoro = std::thread(Lavoro);
  Json avviato = Json::object();
  avviato["avviato"] = true;
  return avviato;
}

void AttendiInstallazione() {
  if (Stato_().lavoro.joinable()) Stato_().lavoro.join();
}

std::optional<std::string> TrovaFile(const std::string& cartella, std::string_view nome) {
  try {
    std::string trovato;
    if (TrovaIn(cartella, nome, trovato)) return trovato;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace torvin::Aggiornamenti
