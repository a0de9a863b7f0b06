#include "engine/base/file_nostri.h"

#include "engine/base/casuale.h"

namespace torvin::File {

namespace {

std::string TestoRifiuto(const std::string& percorso, Esito come, bool cartella) {
  const std::string atteso = cartella ? " dove il programma si aspetta una cartella" : " dove il programma si aspetta un file";
  switch (come) {
    case Esito::Collegamento:
      return percorso + ": c'e' un collegamento (link simbolico o junction)" + atteso + ": non lo seguo e non lo cancello";
    case Esito::Estraneo:
      return percorso + ": c'e' qualcos'altro" + atteso + " suo: non lo tocco";
    case Esito::Assente:
      return percorso + ": non c'e'";
    case Esito::TroppoGrande:
      return percorso + ": e' troppo grande per essere un file del programma: non lo leggo";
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

std::optional<std::string> LeggiNostro(const std::string& percorso) {
  std::string byte;
  if (!LeggiNostro(percorso, byte)) return std::nullopt;
  return byte;
}

Nostro LeggiProprio(const std::string& percorso, std::string& byte) {
  Nostro letto = LeggiNostro(percorso, byte, MassimoFileProprio);
  // Kept, not deleted: it may be the user's. When the rename fails, the next start finds it too
  // large again by its size alone.
  if (letto.Come == Esito::TroppoGrande) SostituisciNostro(percorso, percorso + ".troppo-grande-" + EsadecimaliCasuali(8));
  return letto;
}

std::optional<std::string> LeggiProprio(const std::string& percorso) {
  std::string byte;
  if (!LeggiProprio(percorso, byte)) return std::nullopt;
  return byte;
}

ScritturaNostra& ScritturaNostra::operator=(ScritturaNostra&& altra) noexcept {
  if (this != &altra) {
    Lascia();
    percorso_ = std::move(altra.percorso_);
    aperto_ = std::move(altra.aperto_);
  }
  return *this;
}

ScritturaNostra::~ScritturaNostra() { Lascia(); }

void ScritturaNostra::Lascia() {
  if (!aperto_) return;
  aperto_.reset();
  EliminaNostro(percorso_);
}

Nostro ScritturaNostra::Sostituisci(const std::string& a) {
  if (!aperto_) return {Esito::Fallito, percorso_ + ": non aperto"};
  // Closed first: Windows moves no file that is open without delete sharing.
  aperto_.reset();
  Nostro esito = SostituisciNostro(percorso_, a);
  if (!esito) EliminaNostro(percorso_);
  return esito;
}

}  // namespace torvin::File
