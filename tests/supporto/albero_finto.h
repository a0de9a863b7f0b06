#pragma once
// An in-memory folder tree behind the walk's listing function, for what a Linux disk cannot
// show: reparse points, offline and cloud placeholder files, denied folders, folders that vanish
// between being found and being listed. Paths in Windows form.

#include "engine/elenco.h"
#include "engine/percorsi.h"
#include "engine/unicode.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace torvin::prova {

class AlberoFinto {
 public:
  enum class Stato { Leggibile, Negata, Sparita };

  // A folder (and every missing parent, up to a drive root).
  AlberoFinto& Cartella(const std::string& percorso, std::uint32_t attributi = Elenco::AttributoCartella,
                        Stato stato = Stato::Leggibile) {
    Nodo& n = Aggiungi(percorso, attributi | Elenco::AttributoCartella, 0, 0);
    n.stato = stato;
    return *this;
  }
  AlberoFinto& Negata(const std::string& percorso) { return Cartella(percorso, Elenco::AttributoCartella, Stato::Negata); }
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

  // Called with each folder as it is listed, before the listing is read.
  std::function<void(const std::string&)> AllaLettura;
  // The folders listed, in order.
  std::vector<std::string> Lette;

  // The listing function over this tree (the tree must outlive it).
  Elenco::Funzione Funzione() {
    return [this](const std::string& cartella, std::vector<Elenco::Voce>& voci) { return Elenca(cartella, voci); };
  }

 private:
  struct Nodo {
    std::uint32_t attributi = 0;
    std::int64_t peso = 0;
    std::uint64_t scrittura = 0;
    Stato stato = Stato::Leggibile;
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
    n.attributi = attributi;
    n.peso = peso;
    n.scrittura = scrittura;
    return n;
  }

  Elenco::Esito Elenca(const std::string& cartella, std::vector<Elenco::Voce>& voci) {
    voci.clear();
    Lette.push_back(cartella);
    if (AllaLettura) AllaLettura(cartella);
    const auto trovato = nodi_.find(Chiave(cartella));
    if (trovato == nodi_.end() || !(trovato->second.attributi & Elenco::AttributoCartella)) return Elenco::Esito::Assente;
    const Nodo& n = trovato->second;
    if (n.stato == Stato::Sparita) return Elenco::Esito::Assente;
    if (n.stato == Stato::Negata) return Elenco::Esito::Illeggibile;
    for (const std::string& nome : n.figli) {
      const Nodo& figlio = nodi_.at(Chiave(Percorsi::Unisci(Chiave(cartella), nome)));
      voci.push_back({nome, figlio.attributi, figlio.peso, figlio.scrittura});
    }
    return Elenco::Esito::Letto;
  }

  std::map<std::string, Nodo, MinoreIC> nodi_;
};

}  // namespace torvin::prova
