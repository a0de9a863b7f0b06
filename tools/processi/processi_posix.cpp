// The native stand-in: the processes of the stand-in machine's processi.json.

#include "tools/processi/processi_sistema.h"

#include "engine/base/percorsi.h"
#include "tools/processi/macchina_finta_posix.h"

#include <unistd.h>

namespace torvin::Processi::Sistema {

namespace {

// Only integer members count. A missing key, a string or a fractional number such as 2.5 gives
// none, and the caller's value_or or optional then decides the default.
std::optional<std::int64_t> Numero(const Json& oggetto, const char* chiave) {
  const auto v = oggetto.find(chiave);
  if (v == oggetto.end() || !v->is_number_integer()) return std::nullopt;
  return v->get<std::int64_t>();
}

// When MembroTesto yields no text, the member reads as the empty string.
std::string Testo(const Json& oggetto, const char* chiave) { return MembroTesto(oggetto, chiave).value_or(""); }

// Each public function below calls this anew instead of keeping a document between calls.
std::optional<Json> Documento() { return MacchinaFinta::LeggiJson("processi.json"); }

// The entries of "processi" that are objects.
std::vector<Json> Elementi(const Json& documento) {
  std::vector<Json> elementi;
  const auto processi = documento.find("processi");
  // A document without a "processi" array yields no entries rather than a failure, so Leggi then
  // returns an empty list, not none.
  if (processi == documento.end() || !processi->is_array()) return elementi;
  for (const Json& p : *processi) {
    if (p.is_object()) elementi.push_back(p);
  }
  return elementi;
}

}  // namespace

std::optional<std::vector<Grezzo>> Leggi() {
  const auto documento = Documento();
  if (!documento) return std::nullopt;
  std::vector<Grezzo> grezzi;
  for (const Json& p : Elementi(*documento)) {
    Grezzo g;
    // A missing pid becomes 0. A missing or fractional cpu stays none, which per Grezzo's contract
    // leaves the process out of the list.
    g.Pid = static_cast<int>(Numero(p, "pid").value_or(0));
    g.Nome = std::string(Percorsi::NomeSenzaEstensione(Testo(p, "nome")));
    g.Cpu = Numero(p, "cpu");
    g.AvvioMs = Numero(p, "avvio");
    g.Memoria = Numero(p, "memoria").value_or(0);
    g.Percorso = Testo(p, "percorso");
    g.Letti = Numero(p, "letti");
    g.Scritti = Numero(p, "scritti");
    grezzi.push_back(std::move(g));
  }
  return grezzi;
}

std::optional<std::map<int, std::string>> Nomi() {
  const auto documento = Documento();
  if (!documento) return std::nullopt;
  std::map<int, std::string> nomi;
  for (const Json& p : Elementi(*documento)) {
    // On duplicate pids the later entry's name overwrites the earlier one.
    nomi[static_cast<int>(Numero(p, "pid").value_or(0))] = std::string(Percorsi::NomeSenzaEstensione(Testo(p, "nome")));
  }
  return nomi;
}

std::string Percorso(int pid) {
  const auto documento = Documento();
  if (!documento) return {};
  for (const Json& p : Elementi(*documento)) {
    // Comparing the optional with pid is false when "pid" is missing, so such entries never match.
    // The first matching entry wins.
    if (Numero(p, "pid") == pid) return Testo(p, "percorso");
  }
  return {};
}

int Processori() {
  const auto documento = Documento();
  const auto n = documento ? Numero(*documento, "processori") : std::nullopt;
  // A missing, zero or negative count falls back to 1, keeping the header's at-least-1 promise.
  return n && *n > 0 ? static_cast<int>(*n) : 1;
}

int Proprio() { return static_cast<int>(::getpid()); }

std::optional<std::pair<std::int64_t, std::int64_t>> MemoriaFisica() {
  const auto documento = Documento();
  // contains is checked first because the document is const here, and reading a missing key
  // through a const operator[] is undefined.
  if (!documento || !documento->contains("memoria") || !(*documento)["memoria"].is_object()) return std::nullopt;
  const Json& memoria = (*documento)["memoria"];
  const auto totale = Numero(memoria, "totale"), libera = Numero(memoria, "libera");
  // Both members must be integers; either one missing makes the whole reading none.
  if (!totale || !libera) return std::nullopt;
  return std::pair{*totale, *libera};
}

std::optional<Rifiuto> Chiudi(int pid) {
  auto documento = Documento();
  // Without a document, or with no matching entry at the end, the process is reported as already
  // gone.
  if (!documento) return Rifiuto("processi.chiuso");
  // The document is a mutable copy here, so operator[] may add a null "processi" member, which the
  // array check then rejects.
  Json& processi = (*documento)["processi"];
  if (!processi.is_array()) return Rifiuto("processi.chiuso");
  for (auto p = processi.begin(); p != processi.end(); ++p) {
    if (!p->is_object() || Numero(*p, "pid") != pid) continue;
    // The entry's "chiusura" text picks the outcome, matching the Windows refusals: "negato" for
    // denied access, "nessuna" for no main window (named by image name), "modale" for a disabled
    // window and "resta" for a program still open after the wait. Any other text, or none, closes
    // it.
    const std::string chiusura = Testo(*p, "chiusura");
    if (chiusura == "negato") return Rifiuto("processi.permesso");
    if (chiusura == "nessuna") return Rifiuto("processi.senza_finestra", {std::string(Percorsi::NomeSenzaEstensione(Testo(*p, "nome")))});
    if (chiusura == "modale") return Rifiuto("processi.rifiutata");
    if (chiusura == "resta") return Rifiuto("processi.ancora_aperto");
    // The program closes: it leaves the machine.
    processi.erase(p);
    // The shortened document is passed to ScriviJson under the same name Documento reads, so later
    // calls no longer list the process.
    MacchinaFinta::ScriviJson("processi.json", *documento);
    return std::nullopt;
  }
  return Rifiuto("processi.chiuso");
}

}  // namespace torvin::Processi::Sistema
