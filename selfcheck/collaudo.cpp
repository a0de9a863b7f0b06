/*
 * Runs the self-test's areas one after another under a machine-wide lock, gathering report lines
 * and pass/fail counts in one process-wide Stato. EseguiAree resets that state and takes the lock,
 * then puts back what a killed run left and sweeps earlier run folders. It then makes a fresh run
 * folder, first naming it in the record, runs each area on it, removes it and writes the report.
 * Every folder made through these helpers is held in Tenute until LasciaCartella or the end of the
 * run lets it go. The marked-folder helpers make and remove only folders that carry Contrassegno
 * or are empty.
 */
#include "selfcheck/collaudo.h"

#include "engine/base/ambiente.h"
#include "engine/base/casuale.h"
#include "engine/base/diritti.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/base/processi_esterni.h"
#include "engine/base/testi_comando.h"
#include "engine/testi_tabella.h"
#include "selfcheck/aree.h"
#include "selfcheck/ripristino.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>

namespace torvin::Collaudo {

namespace {

// `rapporto` gathers CR LF lines. The two counts feed the closing line and the exit code.
struct Stato {
  std::string rapporto;
  int passati = 0;
  int falliti = 0;
};

// Shared by every reporting function. EseguiAree resets it, so a second run in the same process
// starts from zero.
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
  // The three standard kinds are disjoint. An exception deriving from none of them is reported as
  // std::exception.
  const char* tipo = "std::exception";
  if (dynamic_cast<const std::runtime_error*>(&e)) tipo = "std::runtime_error";
  if (dynamic_cast<const std::logic_error*>(&e)) tipo = "std::logic_error";
  if (dynamic_cast<const std::bad_alloc*>(&e)) tipo = "std::bad_alloc";
  return std::string(tipo) + ": " + e.what();
}

// The folders the run made, each held until it is removed.
std::vector<File::CartellaTenuta>& Tenute() {
  static std::vector<File::CartellaTenuta> tenute;
  return tenute;
}

File::Nostro Tieni(const std::string& cartella) {
  File::Nostro esito;
  // The outcome is returned whether or not the hold was taken. Only a valid hold is kept.
  File::CartellaTenuta tenuta = File::CartellaTenuta::Tieni(cartella, esito);
  if (tenuta) Tenute().push_back(std::move(tenuta));
  return esito;
}

void TieniOFallisci(const std::string& cartella) {
  if (const File::Nostro n = Tieni(cartella); !n) throw std::runtime_error("non riesco a tenere " + n.Errore);
}

// What a killed run could have left at fixed names: only folders of ours go (marked, or empty at
// our exact name); a link standing at one of them is reported.
std::vector<std::string> SpazzaRestiPrecedenti(const std::string& temporanea) {
  std::vector<std::string> collegamenti;
  // Each sweep runs on its own. A Scartata from one becomes a line of the report and the sweeps
  // after it still run, but any other exception leaves the function.
  const auto spazza = [&](const auto& come) {
    try {
      come();
    } catch (const Scartata& e) {
      collegamenti.push_back(e.what());
    }
  };
  for (const auto& nome : File::NomiInCartella(temporanea)) {
    // Only names of the run-folder form are touched; anything else in the temporary folder is
    // never considered.
    if (NomeDiProva(nome)) spazza([&] { Tolta(RimuoviCartellaNostra(torvin::Percorsi::Unisci(temporanea, nome))); });
  }
  spazza([] {
    std::vector<std::string> detti;
    RimettiCestino(Json{{"cosa", "cestino"}}, detti);
  });
  spazza(SpazzaNpm);
  return collegamenti;
}

// A start of the program holds the lock only while it puts back what a killed run left: a run
// waits that out before it calls the lock another run's. A refused lock is not waited for.
Blocco AttendiBlocco() {
  for (int prova = 0;; ++prova) {
    Blocco blocco = Blocco::Prendi();
    // Stops at once on success or on a refusal that gives a reason. Otherwise it tries 51 times,
    // 100 ms apart, which is about 5 s, and then returns the failed lock.
    if (blocco || !blocco.Rifiuto().empty() || prova == 50) return blocco;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void FallisciElenco(const std::string& nome, const std::vector<std::string>& righe) {
  if (righe.empty()) return;
  std::string testo;
  // Lines are joined with CR LF and no separator before the first.
  for (const std::string& r : righe) testo += (testo.empty() ? "" : "\r\n") + r;
  Fallisci(nome, testo);
}

void ScriviRapporto(const std::string& percorsoRapporto) {
  Stato& s = Corrente();
  s.rapporto += "\r\n";
  s.rapporto += "RISULTATO: " + std::to_string(s.passati) + " passati, " + std::to_string(s.falliti) + " falliti\r\n";
  // The whole report reaches disk only here, preceded by the byte-order mark.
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
  // With `tutte` false, five entries give "a | b | c".
  const std::size_t quante = tutte ? voci.size() : std::min<std::size_t>(voci.size(), 3);
  for (std::size_t i = 0; i < quante; ++i) {
    if (i > 0) testo += " | ";
    testo += voci[i];
  }
  return testo;
}

const char* SiNo(bool valore) { return valore ? "True" : "False"; }

std::string ByteCasuali(int lunghezza, int seme) {
  // The same seed always gives the same bytes. A negative length gives an empty string, and each
  // byte is the low 8 bits of one output.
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

void FileDiMisura(const std::string& percorso, std::int64_t lunghezza) {
  if (const File::Nostro n = File::MisuraNostro(percorso, lunghezza); !n) {
    throw std::runtime_error("non riesco a dare la misura a " + n.Errore);
  }
}

void ImpostaUltimaScrittura(const std::string& percorso, double secondiUnix) {
  if (const File::Nostro n = File::DataNostro(percorso, secondiUnix); !n) throw std::runtime_error("non riesco a datare " + n.Errore);
}

bool Amministratore() { return Diritti::Attuali().Amministratore(); }

void LasciaCartella(const std::string& cartella) {
  // Either separator may have built either path.
  const auto uniforme = [](std::string p) {
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
  };
  const std::string c = uniforme(cartella);
  // A hold is dropped when it is on `cartella` itself or anywhere below it.
  std::erase_if(Tenute(), [&](const File::CartellaTenuta& t) {
    const std::string p = uniforme(t.Percorso());
    return UgualeIC(p, c) || torvin::Percorsi::Dentro(p, c);
  });
}

void CreaCartelleDiProva(const std::string& cartella) {
  std::vector<std::string> mancanti;
  // Climbs toward the root until it finds an existing plain folder, noting each missing one. For
  // "T\a\b" with only T present, it holds T and then makes and holds "T\a" and "T\a\b", in that
  // order.
  for (std::string c = torvin::Percorsi::SenzaSeparatoriFinali(cartella);;) {
    const File::Nostro n = File::CartellaSemplice(c);
    if (n) {
      TieniOFallisci(c);
      break;
    }
    const std::string madre = torvin::Percorsi::Madre(c);
    // Anything but "missing" is fatal. So is running out of parents, where Madre gives back an
    // empty path or the same one at a root.
    if (n.Come != File::Esito::Assente || madre.empty() || madre == c) throw std::runtime_error("non riesco a creare " + n.Errore);
    mancanti.push_back(c);
    c = madre;
  }
  for (auto c = mancanti.rbegin(); c != mancanti.rend(); ++c) {
    if (const File::Nostro n = File::FaiCartellaNostra(*c); !n) throw std::runtime_error("non riesco a creare " + n.Errore);
    TieniOFallisci(*c);
  }
}

void ScriviDiProva(const std::string& percorso, std::string_view byte) {
  if (const File::Nostro n = File::ScriviNostro(percorso, byte); !n) throw std::runtime_error("non riesco a scrivere " + n.Errore);
}

bool NomeDiProva(std::string_view nome) {
  constexpr std::string_view Inizio = "torvin-collaudo-";
  // Exactly 24 characters: the 16-character prefix plus 8 digits. Upper-case hexadecimal is
  // rejected.
  if (nome.size() != Inizio.size() + 8 || !nome.starts_with(Inizio)) return false;
  return std::all_of(nome.begin() + Inizio.size(), nome.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

File::Nostro CreaCartellaNostra(const std::string& cartella, const std::string& momento) {
  // The folder is made and held before its empty mark file is written. DopoIlCambio gets the
  // moment's name in between.
  if (File::Nostro n = File::FaiCartellaNostra(cartella); !n) return n;
  if (File::Nostro n = Tieni(cartella); !n) return n;
  DopoIlCambio(momento);
  return File::CreaNostro(torvin::Percorsi::Unisci(cartella, Contrassegno), "");
}

File::Nostro RimuoviCartellaNostra(const std::string& cartella) {
  // Holds are dropped first, so they do not stand in the way of the removal.
  LasciaCartella(cartella);
  if (File::Nostro n = File::CartellaSemplice(cartella); !n) return n;
  // A marked folder goes with everything in it. An unmarked one that holds anything is refused as
  // Estraneo, and only an empty one is removed.
  if (File::FileSemplice(torvin::Percorsi::Unisci(cartella, Contrassegno))) return File::CancellaAlberoNostro(cartella, Contrassegno);
  if (!File::NomiInCartella(cartella).empty()) return File::Rifiuto(cartella, File::Esito::Estraneo, true);
  return File::TogliCartellaVuota(cartella);
}

File::Nostro CreaCartellaAlPosto(const std::string& cartella, const std::string& posa, const std::string& momento) {
  const std::string accanto = torvin::Percorsi::Unisci(torvin::Percorsi::Madre(cartella), posa);
  if (File::Nostro n = CreaCartellaNostra(accanto, momento); !n) return n;
  // A held folder cannot be moved.
  LasciaCartella(accanto);
  // If the move fails, the marked folder beside is removed again and the move's result is
  // returned.
  if (File::Nostro n = File::SpostaNostro(accanto, cartella); !n) {
    RimuoviCartellaNostra(accanto);
    return n;
  }
  return Tieni(cartella);
}

File::Nostro TogliCartellaAlPosto(const std::string& cartella, const std::optional<std::string>& posa) {
  LasciaCartella(cartella);
  if (File::Nostro n = File::CartellaSemplice(cartella); !n) return n;
  // The folder must hold exactly the mark, and as a plain file. Anything more, or a mark of
  // another kind, leaves it untouched.
  if (File::NomiInCartella(cartella) != std::vector<std::string>{Contrassegno} ||
      !File::FileSemplice(torvin::Percorsi::Unisci(cartella, Contrassegno))) {
    return File::Rifiuto(cartella, File::Esito::Estraneo, true);
  }
  if (!posa) return File::CancellaAlberoNostro(cartella, Contrassegno);
  const std::string accanto = torvin::Percorsi::Unisci(torvin::Percorsi::Madre(cartella), *posa);
  if (File::Nostro n = File::SpostaNostro(cartella, accanto); !n) return n;
  // The folder sits aside at `posa` from here, so a pause at this moment leaves no unmarked folder
  // at its name.
  DopoIlCambio("da-togliere");
  return File::CancellaAlberoNostro(accanto, Contrassegno);
}

int EseguiAree(const std::string& percorsoRapporto, const std::vector<Area>& aree) {
  Corrente() = Stato{};
  // Two runs side by side would each take the other's changes for the machine's own state and
  // sweep the other's scratch folders.
  const Blocco blocco = AttendiBlocco();
  if (!blocco) {
    // A refused run writes a report with this one failure and returns 1 before changing anything.
    Fallisci("collaudo rifiutato",
             blocco.Rifiuto().empty()
                 ? "un altro collaudo e' in corso su questo computer: questo non parte, aspetta che finisca quello"
                 : blocco.Rifiuto());
    ScriviRapporto(percorsoRapporto);
    return 1;
  }
  // Under the lock, leftovers of a killed run are put back first. Refused record entries count as
  // failures; entries put off for later and any notes become information lines.
  const Rimessi rimessi = RimettiRimastiSottoBlocco();
  FallisciElenco("collaudo: voce di ripristino scartata", rimessi.Scartate);
  for (const std::string& voce : rimessi.Rimandate) Informa("da rimettere a posto a un prossimo avvio: " + voce);
  for (const std::string& detto : rimessi.Detti) Informa(detto);
  const std::string temporanea = Ambiente::Attuale().Cartella(CartellaNota::Temp);
  FallisciElenco("collaudo: collegamento al posto di una cartella del collaudo", SpazzaRestiPrecedenti(temporanea));

  const std::string cartellaProva = torvin::Percorsi::Unisci(temporanea, "torvin-collaudo-" + EsadecimaliCasuali(8));
  std::optional<Promemoria> promemoria;
  try {
    // In the record before it is made: a run killed from here on leaves it to the next start.
    promemoria.emplace(Json{{"cosa", "prova"}, {"nome", std::string(torvin::Percorsi::Nome(cartellaProva))}});
    if (const File::Nostro fatta = CreaCartellaNostra(cartellaProva, "prova-vuota"); !fatta) {
      throw std::runtime_error("non riesco a creare " + fatta.Errore);
    }
    for (const Area& area : aree) {
      if (area.Esegui) {
        // An exception from any area skips the areas after it, but the run folder is still removed
        // below.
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
  // Empty when the record entry could not be made, in which case nothing was created.
  if (promemoria) {
    // A file another program holds open (an antivirus, an indexer) keeps the folder: its entry
    // stays, and a later start removes it.
    const File::Nostro tolta = RimuoviCartellaNostra(cartellaProva);
    // Only a failure or a link keeps the entry for a later start. Another outcome, such as
    // Estraneo, does not.
    if (tolta.Come == File::Esito::Fallito || tolta.Come == File::Esito::Collegamento) {
      promemoria->Resta();
      Informa("cartella di prova non ancora tolta, la toglie un prossimo avvio: " + tolta.Errore);
    }
  }
  // Every hold left is dropped before the record entry is let go and the report is written.
  Tenute().clear();
  promemoria.reset();
  ScriviRapporto(percorsoRapporto);
  // Any failure recorded, including a halted run, gives 1.
  return Corrente().falliti != 0 ? 1 : 0;
}

void EseguiNetsh(const std::string& argomenti) {
  // System32's own: this runs as administrator, and a netsh.exe beside the program or along PATH
  // would run with it.
  const std::string netsh = Comando::ProgrammaDiSistema("netsh.exe");
  // No system netsh found means nothing is run and nothing is reported; 20000 ms is the longest
  // wait.
  if (netsh.empty()) return;
  try {
    Esecuzione::Sistema::Attuale().Nascosto(netsh, argomenti, 20000);
  } catch (...) {
    // A netsh that does not start changes nothing: the checks after it say so.
  }
}

// The program's own list of areas, run as EseguiAree runs any list.
int Esegui(const std::string& percorsoRapporto) { return EseguiAree(percorsoRapporto, AreeDelProgramma()); }

}  // namespace torvin::Collaudo
