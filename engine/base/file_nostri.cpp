// What the two halves of the own-file layer share: the refusals' texts, the reads of the program's
// own small files, a new held folder, and the ownership of a held file.

#include "engine/base/file_nostri.h"

#include "engine/base/casuale.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/sostituibile.h"
#include "engine/lingua.h"

#include <stdexcept>

namespace torvin::File {

namespace {

std::string TestoRifiuto(const std::string& percorso, Esito come, bool cartella) {
  // Made while the language may be reading or writing its own file through this layer.
  const auto testo = [&](const char* chiave) { return Lingua::FormattaSenzaAttesa(chiave, {percorso}); };
  switch (come) {
    case Esito::Collegamento: return testo(cartella ? "file.collegamento.cartella" : "file.collegamento");
    case Esito::Estraneo: return testo(cartella ? "file.estraneo.cartella" : "file.estraneo");
    case Esito::Assente: return testo("file.assente");
    case Esito::TroppoGrande: return testo("file.troppo_grande");
    case Esito::Fatto:
    case Esito::Fallito:
      break;
  }
  return percorso;
}

}  // namespace

Nostro Rifiuto(const std::string& percorso, Esito come, bool cartella) {
  return {come, TestoRifiuto(percorso, come, cartella)};
}

void Esigi(const Nostro& esito, std::string_view cosa) {
  if (!esito) throw std::runtime_error(std::string(cosa) + esito.Errore);
}

Nostro LeggiNostro(const std::string& percorso, std::string& byte, std::int64_t massimo) {
  Nostro esito;
  const Tenuto file = Tenuto::Leggibile(percorso, esito);
  if (!esito) return esito;
  if (file.Lunghezza().value_or(0) > massimo) return Rifiuto(percorso, Esito::TroppoGrande, false);
  return file.LeggiTutto(byte, massimo);
}

std::optional<std::string> LeggiNostro(const std::string& percorso) {
  std::string byte;
  if (!LeggiNostro(percorso, byte)) return std::nullopt;
  return byte;
}

Nostro MettiDaParte(const std::string& percorso) {
  // Kept, not deleted: it may be the user's.
  return SostituisciNostro(percorso, percorso + ".troppo-grande-" + EsadecimaliCasuali(8));
}

Nostro LeggiProprio(const std::string& percorso, std::string& byte) {
  Nostro letto = LeggiNostro(percorso, byte, MassimoFileProprio);
  // When the rename fails, the next start finds it too large again by its size alone.
  if (letto.Come == Esito::TroppoGrande) MettiDaParte(percorso);
  return letto;
}

std::optional<std::string> LeggiProprio(const std::string& percorso) {
  std::string byte;
  if (!LeggiProprio(percorso, byte)) return std::nullopt;
  return byte;
}

CartellaTenuta CartellaTenuta::Crea(const std::string& cartella, Nostro& esito) {
  const std::string madre = Percorsi::Madre(cartella);
  if (!madre.empty() && madre != cartella) {
    if (auto errore = CreaCartelleOErrore(madre)) {
      esito = {Esito::Fallito, madre + ": " + *errore};
      return {};
    }
  }
  if (esito = FaiCartellaNostra(cartella); !esito) return {};
  // Made by this call; held only if it is still that folder, not a link put in its place.
  return Tieni(cartella, esito);
}

Tenuto::~Tenuto() { Rilascia(); }

Tenuto::Tenuto(Tenuto&& altro) noexcept
    : percorso_(std::move(altro.percorso_)), maniglia_(std::exchange(altro.maniglia_, Nessuna)),
      fine_(altro.fine_),
      allaFine_(altro.allaFine_) {}

Tenuto& Tenuto::operator=(Tenuto&& altro) noexcept {
  if (this != &altro) {
    Rilascia();
    percorso_ = std::move(altro.percorso_);
    maniglia_ = std::exchange(altro.maniglia_, Nessuna);
    fine_ = altro.fine_;
    allaFine_ = altro.allaFine_;
  }
  return *this;
}

Nostro Tenuto::Scrivi(std::string_view byte) {
  if (!*this) return {Esito::Fallito, percorso_ + ": non e' tenuto"};
  if (allaFine_) {
    const auto lunghezza = Lunghezza();
    if (!lunghezza) return {Esito::Fallito, percorso_ + ": non so dove finisce"};
    fine_ = *lunghezza;
  }
  return ScriviDallaFine(byte);
}

Tenuto Tenuto::CreaCon(const std::string& percorso, std::string_view byte, Nostro& esito) {
  Tenuto tenuto = ScrittoETenuto(percorso, byte, esito);
  if (!tenuto) return {};
  std::string riletto;
  // One byte more than written would show a file grown since.
  if (!tenuto.LeggiTutto(riletto, static_cast<std::int64_t>(byte.size())) || riletto != byte) {
    esito = {Esito::Estraneo, Lingua::FormattaSenzaAttesa("file.cambiato", {percorso})};
    return {};
  }
  return tenuto;
}

void Tenuto::Rilascia() {
  if (maniglia_ == Nessuna) return;
  Chiudi(std::exchange(maniglia_, Nessuna));
}

Nostro Tenuto::LeggiTutto(std::string& byte, std::int64_t massimo) const {
  if (!*this) return {Esito::Fallito, percorso_ + ": non e' tenuto"};
  std::string dati;
  char pezzo[65536];
  for (;;) {
    const std::optional<std::size_t> letti = Leggi(static_cast<std::int64_t>(dati.size()), pezzo, sizeof pezzo);
    if (!letti) return {Esito::Fallito, percorso_ + ": lettura non riuscita"};
    // A file that grows meanwhile is read no further than a piece past the bound.
    if (static_cast<std::int64_t>(dati.size() + *letti) > massimo) return Rifiuto(percorso_, Esito::TroppoGrande, false);
    dati.append(pezzo, *letti);
    if (*letti < sizeof pezzo) break;
  }
  byte = std::move(dati);
  return {};
}

LetturaNostra LetturaNostra::Apri(const std::string& percorso, Nostro& esito) {
  LetturaNostra lettura;
  lettura.file_ = Tenuto::Leggibile(percorso, esito);
  return lettura;
}

Nostro LetturaNostra::Lunghezza(std::int64_t& byte) const {
  const std::optional<std::int64_t> lunghezza = file_.Lunghezza();
  if (!lunghezza) return {Esito::Fallito, file_.Percorso() + ": lunghezza illeggibile"};
  byte = *lunghezza;
  return {};
}

Nostro LetturaNostra::Leggi(std::int64_t da, char* dove, std::size_t quanti, std::size_t& letti) const {
  const std::optional<std::size_t> n = file_.Leggi(da, dove, quanti);
  if (!n) return {Esito::Fallito, file_.Percorso() + ": lettura non riuscita"};
  letti = *n;
  return {};
}

ScritturaNostra ScritturaNostra::Apri(const std::string& percorso, Nostro& esito) {
  ScritturaNostra scrittura;
  scrittura.file_ = Tenuto::Svuotato(percorso, esito);
  return scrittura;
}

ScritturaNostra& ScritturaNostra::operator=(ScritturaNostra&& altra) noexcept {
  if (this != &altra) {
    Lascia();
    file_ = std::move(altra.file_);
  }
  return *this;
}

ScritturaNostra::~ScritturaNostra() { Lascia(); }

void ScritturaNostra::Lascia() {
  if (!file_) return;
  file_.Rilascia();
  EliminaNostro(file_.Percorso());
}

namespace {

const PrimaDelloScambio& ScambioDelSistema() {
  static const PrimaDelloScambio sempre;
  return sempre;
}

}  // namespace

Nostro ScritturaNostra::Sostituisci(const std::string& a) {
  if (!file_) return {Esito::Fallito, file_.Percorso() + ": non aperto"};
  // On the disk before the swap: a swap that survives a power cut without its data would leave
  // an empty file in place of the old one.
  if (Nostro scaricato = file_.Scarica(); !scaricato) return scaricato;
  // Closed first: Windows moves no file that is open without delete sharing.
  file_.Rilascia();
  const PrimaDelloScambio& prima = Sostituzione<PrimaDelloScambio>::Attuale(ScambioDelSistema);
  if (prima.Prosegui && !prima.Prosegui(a)) return {Esito::Fallito, a + ": scrittura interrotta prima dello scambio"};
  Nostro esito = SostituisciNostro(file_.Percorso(), a);
  if (!esito) {
    EliminaNostro(file_.Percorso());
    return esito;
  }
  // The swap itself is a change of the folder.
  return ScaricaCartella(Percorsi::Madre(a));
}

std::string Temporaneo(const std::string& percorso) { return percorso + ".tmp"; }

Nostro SostituisciCon(const std::string& percorso, std::string_view byte) {
  Nostro esito;
  ScritturaNostra nuovo = ScritturaNostra::Apri(Temporaneo(percorso), esito);
  if (!nuovo) return esito;
  if (esito = nuovo.Scrivi(byte); !esito) return esito;
  return nuovo.Sostituisci(percorso);
}

}  // namespace torvin::File
