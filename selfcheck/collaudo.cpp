#include "selfcheck/collaudo.h"

#include "engine/base/ambiente.h"
#include "engine/base/casuale.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/processi_esterni.h"
#include "engine/base/testi_comando.h"
#include "engine/testi_tabella.h"
#include "selfcheck/ripristino.h"

#include <chrono>
#include <new>
#include <random>
#include <stdexcept>
#include <thread>

namespace torvin::Collaudo {

namespace {

struct Stato {
  std::string rapporto;
  int passati = 0;
  int falliti = 0;
};

Stato& Corrente() {
  static Stato stato;
  return stato;
}

void Riga(const std::string& testo) {
  Corrente().rapporto += testo;
  Corrente().rapporto += "\r\n";
}

// The kind and the message of an error that ended a run.
std::string Descrizione(const std::exception& e) {
  const char* tipo = "std::exception";
  if (dynamic_cast<const std::runtime_error*>(&e)) tipo = "std::runtime_error";
  if (dynamic_cast<const std::logic_error*>(&e)) tipo = "std::logic_error";
  if (dynamic_cast<const std::bad_alloc*>(&e)) tipo = "std::bad_alloc";
  return std::string(tipo) + ": " + e.what();
}

// What a killed run could have left at fixed names; only folders carrying our mark go.
void SpazzaRestiPrecedenti(const std::string& temporanea) {
  for (const auto& nome : File::NomiInCartella(temporanea)) {
    if (nome.rfind("torvin-collaudo-", 0) == 0) RimuoviCartellaNostra(Percorsi::Unisci(temporanea, nome));
  }
  const std::string profilo = Ambiente::Attuale().Cartella(CartellaNota::Profilo);
  if (!profilo.empty()) RimuoviCartellaNostra(Percorsi::Unisci(profilo, "torvin-collaudo-cestino"));
}

// A start of the program holds the lock only while it puts back what a killed run left: a run
// waits that out before it calls the lock another run's.
Blocco AttendiBlocco() {
  for (int prova = 0;; ++prova) {
    Blocco blocco = Blocco::Prendi();
    if (blocco || prova == 50) return blocco;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void ScriviRapporto(const std::string& percorsoRapporto) {
  Stato& s = Corrente();
  s.rapporto += "\r\n";
  s.rapporto += "RISULTATO: " + std::to_string(s.passati) + " passati, " + std::to_string(s.falliti) + " falliti\r\n";
  File::Scrivi(percorsoRapporto, std::string(File::Bom) + s.rapporto);
}

}  // namespace

void Verifica(const std::string& nome, bool passato, const std::string& dettaglio) {
  if (passato) {
    ++Corrente().passati;
    Riga("  ok   " + nome);
  } else {
    ++Corrente().falliti;
    Riga("  NO   " + nome + "  (" + dettaglio + ")");
  }
}

void Fallisci(const std::string& nome, const std::string& testo) {
  ++Corrente().falliti;
  Riga("  NO   " + nome);
  Riga(testo);
}

void Informa(const std::string& testo) { Riga("       (" + testo + ")"); }

void InformaRiga(const std::string& riga) { Riga(riga); }

std::string Elenco(const std::vector<std::string>& voci, bool tutte) {
  std::string testo;
  const std::size_t quante = tutte ? voci.size() : std::min<std::size_t>(voci.size(), 3);
  for (std::size_t i = 0; i < quante; ++i) {
    if (i > 0) testo += " | ";
    testo += voci[i];
  }
  return testo;
}

const char* SiNo(bool valore) { return valore ? "True" : "False"; }

std::string ByteCasuali(int lunghezza, int seme) {
  std::mt19937 generatore(static_cast<std::mt19937::result_type>(seme));
  std::string byte(static_cast<std::size_t>(lunghezza > 0 ? lunghezza : 0), '\0');
  for (auto& b : byte) b = static_cast<char>(generatore() & 0xFF);
  return byte;
}

std::vector<std::string> SenzaInglese() {
  std::vector<std::string> chiavi;
  for (std::size_t i = 0; i < NumeroTesti; ++i) {
    if (TabellaTesti[i].en == nullptr) chiavi.emplace_back(TabellaTesti[i].chiave);
  }
  return chiavi;
}

bool CreaCartellaNostra(const std::string& cartella) {
  if (File::EsisteCartella(cartella) || File::EsisteFile(cartella)) return false;
  if (!File::CreaCartelle(cartella)) return false;
  return File::Scrivi(Percorsi::Unisci(cartella, Contrassegno), "");
}

void RimuoviCartellaNostra(const std::string& cartella) {
  if (!File::EsisteFile(Percorsi::Unisci(cartella, Contrassegno))) return;
  File::CancellaAlbero(cartella);
}

int EseguiAree(const std::string& percorsoRapporto, const std::vector<Area>& aree) {
  Corrente() = Stato{};
  // Two runs side by side would each take the other's changes for the machine's own state and
  // sweep the other's scratch folders.
  const Blocco blocco = AttendiBlocco();
  if (!blocco) {
    Fallisci("collaudo rifiutato",
             "un altro collaudo e' in corso su questo computer: questo non parte, aspetta che finisca quello");
    ScriviRapporto(percorsoRapporto);
    return 1;
  }
  RimettiRimastiSottoBlocco();
  const std::string temporanea = Ambiente::Attuale().Cartella(CartellaNota::Temp);
  SpazzaRestiPrecedenti(temporanea);

  const std::string cartellaProva = Percorsi::Unisci(temporanea, "torvin-collaudo-" + EsadecimaliCasuali(8));
  try {
    if (!CreaCartellaNostra(cartellaProva)) throw std::runtime_error("non riesco a creare " + cartellaProva);
    for (const Area& area : aree) {
      if (area.Esegui) {
        area.Esegui(cartellaProva);
      } else {
        Informa("area " + area.Nome + ": non ancora disponibile in questa versione");
      }
    }
  } catch (const std::exception& e) {
    Fallisci("collaudo interrotto", Descrizione(e));
  } catch (...) {
    Fallisci("collaudo interrotto", "errore sconosciuto");
  }
  RimuoviCartellaNostra(cartellaProva);
  ScriviRapporto(percorsoRapporto);
  return Corrente().falliti != 0 ? 1 : 0;
}

void EseguiNetsh(const std::string& argomenti) {
  // System32's own: this runs as administrator, and a netsh.exe beside the program or along PATH
  // would run with it.
  const std::string netsh = Comando::ProgrammaDiSistema("netsh.exe");
  if (netsh.empty()) return;
  try {
    Esecuzione::Sistema::Attuale().Nascosto(netsh, argomenti, 20000);
  } catch (...) {
    // A netsh that does not start changes nothing: the checks after it say so.
  }
}

int Esegui(const std::string& percorsoRapporto) { return EseguiAree(percorsoRapporto, AreeDelProgramma()); }

}  // namespace torvin::Collaudo
