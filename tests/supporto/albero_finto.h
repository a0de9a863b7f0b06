#pragma once
// An in-memory folder tree behind the walk's listing function, for what a Linux disk cannot
// show: reparse points, offline and cloud placeholder files, denied folders, folders that vanish
// between being found and being listed, one folder or file reached by two paths. Paths in
// Windows form. Every node has an identity of its own (volume 1, its own id), shared only by
// the paths that `Stesso` makes.

#include "engine/base/elenco.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace torvin::prova {

class AlberoFinto {
 public:
  // Negata: access denied; Rotta: any other input/output error.
  enum class Stato { Leggibile, Negata, Rotta, Sparita };

  // A folder (and every missing parent, up to a drive root).
  AlberoFinto& Cartella(const std::string& percorso, std::uint32_t attributi = Elenco::AttributoCartella,
                        Stato stato = Stato::Leggibile) {
    Nodo& n = Aggiungi(percorso, attributi | Elenco::AttributoCartella, 0, 0);
    n.stato = stato;
    return *this;
  }
  AlberoFinto& Negata(const std::string& percorso) { return Cartella(percorso, Elenco::AttributoCartella, Stato::Negata); }
  AlberoFinto& Rotta(const std::string& percorso) { return Cartella(percorso, Elenco::AttributoCartella, Stato::Rotta); }
  // Listed in its parent, but gone when its own turn comes.
  AlberoFinto& Sparita(const std::string& percorso) { return Cartella(percorso, Elenco::AttributoCartella, Stato::Sparita); }
  // A folder's own last write time, as its parent's listing reports it.
  AlberoFinto& Scrittura(const std::string& percorso, std::uint64_t scrittura) {
    nodi_[Chiave(percorso)].scrittura = scrittura;
    return *this;
  }
  AlberoFinto& File(const std::string& percorso, std::int64_t peso, std::uint64_t scrittura = 0,
                    std::uint32_t attributi = 0x20) {
    Aggiungi(percorso, attributi, peso, scrittura);
    return *this;
  }
  // An entry whose attributes cannot be read: left out of its folder's listing.
  AlberoFinto& NonLeggibile(const std::string& percorso) {
    Aggiungi(percorso, 0x20, 0, 0).illeggibile = true;
    return *this;
  }

  // Takes a node out of its folder's listing (what lies below it stays unreachable).
  AlberoFinto& Togli(const std::string& percorso) {
    const std::string chiave = Chiave(percorso);
    Nodo& madre = nodi_.at(Percorsi::Madre(chiave));
    const std::string nome(Percorsi::Nome(chiave));
    madre.nomi.erase(nome);
    std::erase_if(madre.figli, [&](const std::string& f) { return UgualeIC(f, nome); });
    nodi_.erase(chiave);
    return *this;
  }

  // Gives a node already added the id a file system reports for it, as ReFS may repeat a 64-bit
  // id or a file system without ids reports all ones; `Stesso` aliases made after it share it.
  AlberoFinto& Id(const std::string& percorso, Elenco::IdFile id) {
    nodi_.at(Chiave(percorso)).id = id;
    return *this;
  }

  // Sets the last write time of a node already added (a folder's is unknown until then).
  AlberoFinto& Scritta(const std::string& percorso, std::uint64_t scrittura) {
    nodi_.at(Chiave(percorso)).scrittura = scrittura;
    return *this;
  }

  // `alias` reaches what `esistente` is (a redirected folder, a subst drive, a hard link): same
  // identity, same contents, whatever the path says. An alias of a folder lists its entries.
  AlberoFinto& Stesso(const std::string& alias, const std::string& esistente) {
    const Nodo copia = nodi_.at(Chiave(esistente));
    Nodo& n = Aggiungi(alias, copia.attributi, copia.peso, copia.scrittura);
    n.id = copia.id;
    n.destinazione = Chiave(esistente);
    return *this;
  }

  // Called with each folder as it is listed, before the listing is read.
  std::function<void(const std::string&)> AllaLettura;
  // The folders listed, in order (read it once no listing runs).
  std::vector<std::string> Lette;

  // The listing function over this tree (the tree must outlive it).
  Elenco::Funzione Funzione() {
    return [this](const std::string& cartella, std::vector<Elenco::Voce>& voci, Elenco::Identita& propria) {
      Elenco::Dettagli dettagli;
      const Elenco::Esito esito = Elenca(cartella, voci, dettagli);
      propria = dettagli.Propria;
      return esito;
    };
  }
  // The same with what a listing tells beyond its entries.
  Elenco::FunzioneDettagliata FunzioneDettagliata() {
    return [this](const std::string& cartella, std::vector<Elenco::Voce>& voci, Elenco::Dettagli& dettagli) {
      return Elenca(cartella, voci, dettagli);
    };
  }

 private:
  struct Nodo {
    std::uint32_t attributi = 0;
    std::int64_t peso = 0;
    std::uint64_t scrittura = 0;
    Stato stato = Stato::Leggibile;
    bool illeggibile = false;
    Elenco::IdFile id;
    std::string destinazione;        // the node an alias stands for
    std::vector<std::string> figli;  // names, in listing order
    std::set<std::string, MinoreIC> nomi;
  };

  static std::string Chiave(const std::string& percorso) {
    std::string k = percorso;
    while (k.size() > 3 && Percorsi::Separatore(k.back())) k.pop_back();
    return k;
  }

  Nodo& Aggiungi(const std::string& percorso, std::uint32_t attributi, std::int64_t peso, std::uint64_t scrittura) {
    const std::string chiave = Chiave(percorso);
    const std::string madre = Percorsi::Madre(chiave);
    if (!madre.empty()) {
      if (nodi_.find(madre) == nodi_.end()) Aggiungi(madre, Elenco::AttributoCartella, 0, 0);
      Nodo& m = nodi_[madre];
      std::string nome(Percorsi::Nome(chiave));
      if (m.nomi.insert(nome).second) m.figli.push_back(std::move(nome));
    }
    Nodo& n = nodi_[chiave];
    if (n.id == Elenco::IdFile{}) n.id = {++ultimoId_, 0};
    n.attributi = attributi;
    n.peso = peso;
    n.scrittura = scrittura;
    return n;
  }

  // The path with every alias on its way replaced by what it stands for.
  std::string Risolto(const std::string& percorso) const {
    std::string chiave = Chiave(percorso);
    for (bool cambiato = true; cambiato;) {
      cambiato = false;
      for (const auto& [nome, nodo] : nodi_) {
        if (nodo.destinazione.empty()) continue;
        if (UgualeIC(chiave, nome)) {
          chiave = nodo.destinazione;
          cambiato = true;
        } else if (Percorsi::Dentro(chiave, nome)) {
          chiave = Percorsi::Unisci(nodo.destinazione, chiave.substr(nome.size() + 1));
          cambiato = true;
        }
      }
    }
    return chiave;
  }

  Elenco::Esito Elenca(const std::string& cartella, std::vector<Elenco::Voce>& voci, Elenco::Dettagli& dettagli) {
    voci.clear();
    dettagli = {};
    {
      std::lock_guard<std::mutex> tieni(blocco_);
      Lette.push_back(cartella);
    }
    if (AllaLettura) AllaLettura(cartella);
    const std::string chiave = Risolto(cartella);
    const auto trovato = nodi_.find(chiave);
    if (trovato == nodi_.end() || !(trovato->second.attributi & Elenco::AttributoCartella)) return Elenco::Esito::Assente;
    const Nodo& n = trovato->second;
    if (n.stato == Stato::Sparita) return Elenco::Esito::Assente;
    if (n.stato == Stato::Negata || n.stato == Stato::Rotta) {
      dettagli.Negato = n.stato == Stato::Negata;
      return Elenco::Esito::Illeggibile;
    }
    dettagli.Propria = {1, n.id};
    for (const std::string& nome : n.figli) {
      const Nodo& figlio = nodi_.at(Chiave(Percorsi::Unisci(chiave, nome)));
      if (figlio.illeggibile) {
        dettagli.NonLeggibili.push_back(nome);
        continue;
      }
      voci.push_back({nome, figlio.attributi, figlio.peso, figlio.scrittura, figlio.id});
    }
    return Elenco::Esito::Letto;
  }

  std::map<std::string, Nodo, MinoreIC> nodi_;
  std::uint64_t ultimoId_ = 0;
  std::mutex blocco_;  // measurements list from several threads at once
};

}  // namespace torvin::prova
