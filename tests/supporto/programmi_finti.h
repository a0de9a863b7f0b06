#pragma once
// A stand-in for what the installed-programs code asks of the machine: Uninstall keys as
// snapshots of their values, the user's Store packages, and which paths are on the network.
// It is in force while a SistemaDiProva lives; its contents may change meanwhile (a watch reads
// them from another thread).

#include "engine/sezioni/programmi.h"
#include "engine/base/unicode.h"

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace torvin::prova {

inline Programmi::Valore Sz(std::string testo) {
  Programmi::Valore v;
  v.Tipo = Programmi::Valore::Genere::Testo;
  v.Testo = std::move(testo);
  return v;
}

inline Programmi::Valore Dword(std::int32_t n) {
  Programmi::Valore v;
  v.Tipo = Programmi::Valore::Genere::Intero;
  v.Intero = n;
  return v;
}

// A value of another type (REG_BINARY, REG_MULTI_SZ...).
inline Programmi::Valore Binario() { return Programmi::Valore{}; }

inline Programmi::Pacchetto App(std::string famiglia, std::string nome, std::string cartella = "",
                                std::string versione = "1.0.0.0", std::string editore = "") {
  Programmi::Pacchetto p;
  p.Famiglia = std::move(famiglia);
  p.Nome = std::move(nome);
  p.Editore = std::move(editore);
  p.Versione = std::move(versione);
  p.Cartella = std::move(cartella);
  return p;
}

class ProgrammiFinti final : public Programmi::Sistema {
 public:
  using Voce = std::pair<std::string, Programmi::Valori>;

  // Adds (or replaces) an entry of the view; the view's Uninstall key exists from then on.
  void Metti(Programmi::Vista vista, const std::string& nome, Programmi::Valori valori) {
    std::lock_guard<std::mutex> tieni(blocco_);
    auto& voci = viste_[vista];
    for (auto& v : voci) {
      if (UgualeIC(v.first, nome)) {
        v.second = std::move(valori);
        return;
      }
    }
    voci.emplace_back(nome, std::move(valori));
  }
  void Togli(Programmi::Vista vista, const std::string& nome) {
    std::lock_guard<std::mutex> tieni(blocco_);
    std::erase_if(viste_[vista], [&](const Voce& v) { return UgualeIC(v.first, nome); });
  }
  // Reading this entry fails, as a registry that cannot be read does.
  void Guasta(Programmi::Vista vista, const std::string& nome) {
    std::lock_guard<std::mutex> tieni(blocco_);
    guaste_.insert({vista, nome});
  }
  void Pacchetti(std::vector<Programmi::Pacchetto> pacchetti) {
    std::lock_guard<std::mutex> tieni(blocco_);
    pacchetti_ = std::move(pacchetti);
  }
  // Every question fails from now on.
  void Rompi() {
    std::lock_guard<std::mutex> tieni(blocco_);
    rotto_ = true;
  }
  // Paths (and what lies below them) that stand for a network share or a remote drive.
  void Rete(const std::string& percorso) {
    std::lock_guard<std::mutex> tieni(blocco_);
    rete_.push_back(percorso);
  }

  std::optional<std::vector<std::string>> Voci(Programmi::Vista vista) const override {
    std::lock_guard<std::mutex> tieni(blocco_);
    if (rotto_) throw std::runtime_error("registro guasto");
    const auto trovata = viste_.find(vista);
    if (trovata == viste_.end()) return std::nullopt;
    std::vector<std::string> nomi;
    for (const auto& v : trovata->second) nomi.push_back(v.first);
    return nomi;
  }
  std::optional<Programmi::Valori> Leggi(Programmi::Vista vista, const std::string& nome) const override {
    std::lock_guard<std::mutex> tieni(blocco_);
    if (rotto_ || guaste_.count({vista, nome}) != 0) throw std::runtime_error("voce illeggibile");
    const auto trovata = viste_.find(vista);
    if (trovata == viste_.end()) return std::nullopt;
    for (const auto& v : trovata->second) {
      if (UgualeIC(v.first, nome)) return v.second;
    }
    return std::nullopt;
  }
  std::vector<Programmi::Pacchetto> Pacchetti() const override {
    std::lock_guard<std::mutex> tieni(blocco_);
    if (rotto_) throw std::runtime_error("nessun gestore dei pacchetti");
    return pacchetti_;
  }
  bool HaPacchetto(const std::string& famiglia) const override {
    std::lock_guard<std::mutex> tieni(blocco_);
    if (rotto_) throw std::runtime_error("nessun gestore dei pacchetti");
    for (const auto& p : pacchetti_) {
      if (UgualeIC(p.Famiglia, famiglia)) return true;
    }
    return false;
  }
  bool DiRete(const std::string& percorso) const override {
    std::lock_guard<std::mutex> tieni(blocco_);
    for (const auto& r : rete_) {
      if (IniziaConIC(percorso, r)) return true;
    }
    return false;
  }

 private:
  mutable std::mutex blocco_;
  std::map<Programmi::Vista, std::vector<Voce>> viste_;
  std::set<std::pair<Programmi::Vista, std::string>> guaste_;
  std::vector<Programmi::Pacchetto> pacchetti_;
  std::vector<std::string> rete_;
  bool rotto_ = false;
};

class SistemaDiProva {
 public:
  SistemaDiProva() : sostituito_(finto) {}
  ProgrammiFinti finto;

 private:
  Programmi::SistemaSostituito sostituito_;
};

}  // namespace torvin::prova
