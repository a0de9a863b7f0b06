// "/api/trash_group": one group of a finding. A leftover folder (and a group of any other kind
// with paths to move) goes to the Recycle Bin. An installed program is never removed here: its
// own uninstaller starts, or the system's list of applications opens for a Store app, a note goes
// into the journal, and a watch takes the group out of the findings once the program is gone.
// Also the splitting of the uninstall command lines that the registry holds.

#include "host/api/api.h"

#include "engine/base/ambiente.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "engine/base/unicode.h"
#include "host/api/lancio.h"

#include <algorithm>
#include <mutex>

namespace torvin {

namespace {

constexpr const char* AppInstallate = "ms-settings:appsfeatures";

// A PATH entry as written, without blanks and without the quotes some installers put around it.
std::string Cartella(std::string_view voce) {
  voce = SenzaSpazi(voce);
  if (!voce.empty() && (voce.front() == '"' || voce.back() == '"')) {
    while (!voce.empty() && voce.front() == '"') voce.remove_prefix(1);
    while (!voce.empty() && voce.back() == '"') voce.remove_suffix(1);
  }
  return std::string(voce);
}

// Characters that no Windows path holds: a folder with one cannot be joined into a path.
bool Unibile(std::string_view cartella) {
  return std::none_of(cartella.begin(), cartella.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == '"' || c == '|' || c == '?' || c == '*';
  });
}

}  // namespace

Api::Disinstallazione Api::DisinstallazioneDelProgramma() {
  return {Lancio::Programma, Lancio::Apri, Sorveglianza::RegoleDelProgramma()};
}

void Api::ImpostaDisinstallazione(Disinstallazione disinstallazione) {
  sorveglianza_.reset();
  disinstallazione_ = std::move(disinstallazione);
  sorveglianza_ = std::make_unique<Sorveglianza>(*coordinatore_, disinstallazione_.Sorveglia);
}

void Api::Sorveglia(const RitrovamentoPtr& ritrovamento, const GruppoPtr& gruppo) {
  sorveglianza_->Avvia(ritrovamento, gruppo);
}

bool Api::Sorvegliato(const GruppoPtr& gruppo) const { return sorveglianza_->Sorvegliato(gruppo); }

std::optional<std::string> Api::RisolviProgramma(std::string_view nome) {
  if (nome.empty() || nome.find_first_of("\\/:") != std::string_view::npos) return std::nullopt;
  std::vector<std::string> candidati{std::string(nome)};
  if (!FinisceConIC(nome, ".exe")) candidati.push_back(std::string(nome) + ".exe");

  const Ambiente& ambiente = Ambiente::Attuale();
  std::vector<std::string> cartelle{ambiente.Cartella(CartellaNota::Sistema), ambiente.Cartella(CartellaNota::Windows)};
  const std::string path = ambiente.Variabile("PATH");
  for (std::size_t inizio = 0; inizio <= path.size();) {
    const std::size_t fine = std::min(path.find(';', inizio), path.size());
    if (fine > inizio) cartelle.push_back(path.substr(inizio, fine - inizio));
    inizio = fine + 1;
  }
  for (const std::string& voce : cartelle) {
    const std::string cartella = Cartella(voce);
    // A relative entry ("bin", ".", "\tools") would search whatever the current folder or drive is.
    if (!Elenco::Assoluto(cartella) || !Unibile(cartella)) continue;
    for (const std::string& candidato : candidati) {
      std::string percorso = Percorsi::Unisci(cartella, candidato);
      if (File::EsisteFile(percorso)) return percorso;
    }
  }
  return std::nullopt;
}

std::pair<std::string, std::string> Api::DividiComando(std::string_view comando) {
  const std::string_view testo = SenzaSpazi(comando);
  if (testo.starts_with('"')) {
    const std::size_t chiusa = testo.find('"', 1);
    if (chiusa != std::string_view::npos && chiusa > 1) {
      const std::string_view programma = testo.substr(1, chiusa - 1);
      std::string argomenti(SenzaSpazi(testo.substr(chiusa + 1)));
      // Quotes change nothing about a bare name ("MsiExec.exe"): it is looked up all the same.
      if (auto trovato = RisolviProgramma(programma)) return {std::move(*trovato), std::move(argomenti)};
      return {std::string(programma), std::move(argomenti)};
    }
  }
  const std::size_t spazio = testo.find(' ');
  const auto resto = [&](std::size_t dopo) {
    return dopo == std::string_view::npos ? std::string() : std::string(SenzaSpazi(testo.substr(dopo + 1)));
  };
  if (auto trovato = RisolviProgramma(testo.substr(0, spazio))) return {std::move(*trovato), resto(spazio)};
  // An unquoted path with blanks in it: the first blank after which the text before it is a file.
  // Only a full path is tried; a relative one would be looked for in the current folder.
  for (std::size_t s = spazio; s != std::string_view::npos; s = testo.find(' ', s + 1)) {
    std::string prima(testo.substr(0, s));
    if (Elenco::Assoluto(prima) && File::EsisteFile(prima)) return {std::move(prima), resto(s)};
  }
  return {std::string(testo), std::string()};
}

Risposta Api::CestinaGruppo(const Json& corpo) {
  const RitrovamentoPtr r = coordinatore_->TrovaRitrovamento(LeggiTesto(corpo, "id").value_or(""));
  const auto indice = LeggiIntero(corpo, "group");
  std::optional<std::vector<std::string>> visti;
  if (!LeggiVisti(corpo, visti)) return RifiutoLista("visti");
  GruppoPtr gruppo;
  std::string tipo;
  {
    std::lock_guard<std::mutex> tieni(coordinatore_->Blocco());
    // A startup entry's one path is the command it starts: moving it would put an installed
    // program's executable in the Recycle Bin. "/api/avvio" switches an entry off, reversibly.
    if (!r || r->Tipo.empty() || r->Tipo == "avvio" || r->Tipo == "avvio-sys" || !indice || *indice < 0 ||
        static_cast<std::size_t>(*indice) >= r->Gruppi.size()) {
      return {Errore(Rifiuto("api.gruppo_inesistente")), 400};
    }
    gruppo = r->Gruppi[static_cast<std::size_t>(*indice)];
    tipo = r->Tipo;
    // Another program than the one the user looked at is never uninstalled.
    if (visti && !Piano::ComeVisto(*gruppo, *visti, Ambiente::Attuale().Cartella(CartellaNota::Profilo))) {
      return {Errore(Rifiuto("piano.elenco_cambiato")), 409};
    }
  }
  // Only the lists of a group change after a scan, and only under the coordinator's lock.
  const std::string& nome = gruppo->Nome;

  if (tipo != "apps") {
    Piano::Richiesta richiesta{Piano::Rotta::Gruppo, LeggiTesto(corpo, "id").value_or("")};
    richiesta.Gruppo = indice;
    richiesta.Visti = std::move(visti);
    return RispostaPiano(Piano::Esegui(*coordinatore_, richiesta), false);
  }

  const bool store = gruppo->Via == "store";
  const std::string& comando = gruppo->Disinstallazione;
  if (!store && comando.empty()) return {Errore(Rifiuto("api.senza_disinstallatore", {nome})), 409};
  try {
    if (store) {
      disinstallazione_.Apri(AppInstallate);
    } else {
      const auto [programma, argomenti] = DividiComando(comando);
      disinstallazione_.Avvia(programma, argomenti);
    }
  } catch (const std::exception& e) {
    return {Errore(Rifiuto("api.apertura", e.what(), {e.what()})), 500};
  }
  if (store) {
    Registro::Annota(Lingua::Formatta("apps.imp.nota", {nome}), {Lingua::Testo("apps.imp.d")});
  } else {
    Registro::Annota(Lingua::Formatta("apps.dis.nota", {nome}),
                     {Lingua::Testo("apps.dis.d"), Lingua::Formatta("apps.dis.cmd", {comando})});
  }
  Sorveglia(r, gruppo);
  Json risposta = Esito(1, 0);
  risposta[store ? "impostazioni" : "avviato"] = true;
  return {std::move(risposta), 200};
}

}  // namespace torvin
