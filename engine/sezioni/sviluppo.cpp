#include "engine/sezioni/sviluppo.h"

#include "engine/base/ambiente.h"
#include "engine/camminata.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/formato.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"

#include <algorithm>
#include <initializer_list>

namespace torvin::Sviluppo {

namespace {

std::string Sotto(const std::string& base, std::initializer_list<const char*> parti) {
  std::string percorso = base;
  for (const char* parte : parti) percorso = Percorsi::Unisci(percorso, parte);
  return percorso;
}

// The sizes of a cache folder's top-level entries, as items.
void Elenca(const std::string& cartella, const Annullamento& flag, std::vector<Voce>& voci) {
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
    const std::string percorso = Percorsi::Unisci(cartella, voce.Nome);
    std::int64_t peso = voce.Peso;
    if (voce.Cartella()) {
      try {
        peso = Camminata::Dimensione(percorso, flag);
      } catch (const ScansioneAnnullata&) {
        throw;
      } catch (const std::exception&) {
        continue;
      }
    }
    if (peso < 1) continue;
    voci.push_back({percorso, peso, voce.Scrittura != 0 ? Formato::SecondiDaFileTime(voce.Scrittura) : 0.0});
  }
}

}  // namespace

std::vector<Categoria> Categorie() {
  const Ambiente& ambiente = Ambiente::Attuale();
  const std::string r = ambiente.Cartella(CartellaNota::DatiRoaming);
  const std::string l = ambiente.Cartella(CartellaNota::DatiLocali);
  const std::string p = ambiente.Cartella(CartellaNota::Profilo);
  const auto categoria = [](const char* id, std::vector<std::string> dove) {
    const std::string chiave = std::string("cat.") + id;
    return Categoria{id, Lingua::Testo(chiave), Lingua::Testo(chiave + ".d"), std::move(dove)};
  };
  return {
      // npm's own default on Windows is the local one; the roaming and home ones come from
      // older versions and other settings.
      categoria("npm-cache", {Sotto(r, {"npm-cache", "_cacache"}), Sotto(p, {".npm", "_cacache"}),
                              Sotto(l, {"npm-cache", "_cacache"})}),
      categoria("yarn-cache", {Sotto(l, {"Yarn", "Cache"}), Sotto(p, {"AppData", "Local", "Yarn", "Berry", "cache"})}),
      categoria("pnpm-store", {Sotto(l, {"pnpm-store"}), Sotto(p, {".pnpm-store"})}),
      categoria("pip-cache", {Sotto(l, {"pip", "Cache"}), Sotto(p, {".cache", "pip"})}),
      categoria("cargo-cache", {Sotto(p, {".cargo", "registry", "cache"}), Sotto(p, {".cargo", "registry", "src"})}),
      categoria("go-cache", {Sotto(l, {"go-build"}), Sotto(p, {"go", "pkg", "mod", "cache", "download"})}),
      categoria("gradle-cache", {Sotto(p, {".gradle", "caches"})}),
      categoria("nuget-cache",
                {Sotto(p, {".nuget", "packages"}), Sotto(l, {"NuGet", "v3-cache"}), Sotto(l, {"Temp", "NuGetScratch"})}),
      categoria("vs-cache", {Sotto(l, {"Microsoft", "VisualStudio"}), Sotto(l, {"Microsoft", "VSApplicationInsights"})}),
      categoria("vscode-cache",
                {Sotto(r, {"Code", "Cache"}), Sotto(r, {"Code", "CachedData"}), Sotto(r, {"Code", "CachedExtensionVSIXs"})}),
      categoria("docker-cache", {Sotto(l, {"Docker", "log"})}),
  };
}

std::vector<RitrovamentoPtr> Scansiona(const std::function<void(const std::string&)>& avanzamento,
                                       const Annullamento& flag) {
  std::vector<RitrovamentoPtr> ritrovamenti;
  for (const Categoria& categoria : Categorie()) {
    flag.Controlla();
    std::vector<std::string> esistenti;
    for (const std::string& cartella : categoria.Dove) {
      if (File::EsisteCartella(cartella)) esistenti.push_back(cartella);
    }
    if (esistenti.empty()) continue;
    auto ritrovamento = std::make_shared<Ritrovamento>(categoria.Id, categoria.Nome, "delete", categoria.Nota);
    for (const std::string& cartella : esistenti) {
      avanzamento("guardo " + categoria.Nome + "…");
      Elenca(cartella, flag, ritrovamento->Voci);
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
