#include "engine/sezioni/sviluppo.h"

#include "engine/base/ambiente.h"
#include "engine/base/elenco.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "engine/verifica.h"

#include <algorithm>
#include <initializer_list>

namespace torvin::Sviluppo {

namespace {

// A candidate folder: a known folder, taken as the system gives it, and the steps below it.
struct Candidata {
  std::string Base;
  std::vector<std::string> Parti;

  // The full path; empty when the known folder is not there, never a path relative to the
  // current folder.
  std::string Percorso() const {
    if (Base.empty()) return {};
    std::string percorso = Base;
    for (const std::string& parte : Parti) percorso = Percorsi::Unisci(percorso, parte);
    return percorso;
  }
};

struct Riga {
  const char* Id;
  std::vector<Candidata> Dove;
};

Candidata Sotto(const std::string& base, std::initializer_list<const char*> parti) {
  return {base, std::vector<std::string>(parti.begin(), parti.end())};
}

// The eleven categories' folders, from the current environment.
std::vector<Riga> Tabella() {
  const Ambiente& ambiente = Ambiente::Attuale();
  const std::string r = ambiente.Cartella(CartellaNota::DatiRoaming);
  const std::string l = ambiente.Cartella(CartellaNota::DatiLocali);
  const std::string p = ambiente.Cartella(CartellaNota::Profilo);
  return {
      // npm's own default on Windows is the local one; the roaming and home ones come from
      // older versions and other settings.
      {"npm-cache", {Sotto(r, {"npm-cache", "_cacache"}), Sotto(p, {".npm", "_cacache"}), Sotto(l, {"npm-cache", "_cacache"})}},
      {"yarn-cache", {Sotto(l, {"Yarn", "Cache"}), Sotto(p, {"AppData", "Local", "Yarn", "Berry", "cache"})}},
      {"pnpm-store", {Sotto(l, {"pnpm-store"}), Sotto(p, {".pnpm-store"})}},
      {"pip-cache", {Sotto(l, {"pip", "Cache"}), Sotto(p, {".cache", "pip"})}},
      {"cargo-cache", {Sotto(p, {".cargo", "registry", "cache"}), Sotto(p, {".cargo", "registry", "src"})}},
      {"go-cache", {Sotto(l, {"go-build"}), Sotto(p, {"go", "pkg", "mod", "cache", "download"})}},
      {"gradle-cache", {Sotto(p, {".gradle", "caches"})}},
      {"nuget-cache", {Sotto(p, {".nuget", "packages"}), Sotto(l, {"NuGet", "v3-cache"}), Sotto(l, {"Temp", "NuGetScratch"})}},
      {"vs-cache", {Sotto(l, {"Microsoft", "VisualStudio"}), Sotto(l, {"Microsoft", "VSApplicationInsights"})}},
      {"vscode-cache", {Sotto(r, {"Code", "Cache"}), Sotto(r, {"Code", "CachedData"}), Sotto(r, {"Code", "CachedExtensionVSIXs"})}},
      {"docker-cache", {Sotto(l, {"Docker", "log"})}},
  };
}

// The sizes of a cache folder's top-level entries, as items, each file or folder once in the
// section whatever name reaches it.
void Elenca(const std::string& cartella, const Annullamento& flag, std::vector<Voce>& voci, Elenco::Incontri& offerti,
            Camminata* cammino) {
  std::vector<Elenco::Voce> elenco;
  Elenco::Identita propria;
  try {
    if (Elenco::DelSistema(cartella, elenco, propria) != Elenco::Esito::Letto) return;
  } catch (const std::exception&) {
    return;
  }
  for (const Elenco::Voce& voce : elenco) {
    flag.Controlla();
    if (voce.Attributi & Elenco::AttributoReparse) continue;
    if (!offerti.Nuovo(Elenco::DellaVoce(propria, voce))) continue;
    std::optional<Voce> vista = Verifica::Offerta(Percorsi::Unisci(cartella, voce.Nome), voce, propria, flag, cammino);
    if (!vista || vista->Peso < 1) continue;
    voci.push_back(std::move(*vista));
  }
}

}  // namespace

std::vector<Categoria> Categorie() {
  std::vector<Categoria> categorie;
  for (const Riga& riga : Tabella()) {
    const std::string chiave = std::string("cat.") + riga.Id;
    Categoria categoria{riga.Id, Lingua::Testo(chiave), Lingua::Testo(chiave + ".d"), {}};
    for (const Candidata& candidata : riga.Dove) {
      if (std::string percorso = candidata.Percorso(); !percorso.empty()) categoria.Dove.push_back(std::move(percorso));
    }
    categorie.push_back(std::move(categoria));
  }
  return categorie;
}

std::vector<RitrovamentoPtr> Scansiona(const std::function<void(const std::string&)>& avanzamento,
                                       const Annullamento& flag, Camminata* cammino) {
  std::vector<RitrovamentoPtr> ritrovamenti;
  Elenco::Incontri offerti;
  for (const Riga& riga : Tabella()) {
    flag.Controlla();
    // A link or junction at the folder or on the way to it leads out of the profile, where
    // nothing is this section's to offer.
    std::vector<std::string> esistenti;
    for (const Candidata& candidata : riga.Dove) {
      if (Elenco::CartellaVera(Elenco::DelSistema, candidata.Base, candidata.Parti)) esistenti.push_back(candidata.Percorso());
    }
    if (esistenti.empty()) continue;
    const std::string chiave = std::string("cat.") + riga.Id;
    const std::string nome = Lingua::Testo(chiave);
    auto ritrovamento = std::make_shared<Ritrovamento>(riga.Id, nome, "delete", Lingua::Testo(chiave + ".d"));
    for (const std::string& cartella : esistenti) {
      avanzamento("guardo " + nome + "…");
      Elenca(cartella, flag, ritrovamento->Voci, offerti, cammino);
    }
    std::sort(ritrovamento->Voci.begin(), ritrovamento->Voci.end(),
              [](const Voce& a, const Voce& b) { return a.Peso > b.Peso; });
    ritrovamenti.push_back(std::move(ritrovamento));
  }
  return ritrovamenti;
}

bool Riguarda(const std::string& percorso) {
  const std::string completo = Elenco::Completo(percorso);
  if (completo.empty()) return false;
  const std::string p = Percorsi::SenzaSeparatoriFinali(completo);
  for (const Categoria& categoria : Categorie()) {
    for (const std::string& dove : categoria.Dove) {
      const std::string c = Percorsi::SenzaSeparatoriFinali(dove);
      if (UgualeIC(p, c) || Percorsi::Dentro(p, c) || Percorsi::Dentro(c, p)) return true;
    }
  }
  return false;
}

}  // namespace torvin::Sviluppo
