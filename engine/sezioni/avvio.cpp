/*
 * Lists and switches the programs started at sign-in. Elenco gathers entries from three Run keys
 * and two Startup folders through LeggiChiave and LeggiCartella. Each entry is paired with the
 * StartupApproved key and value name that hold its on/off state, and the list is sorted by name.
 * Scansione::Avvio splits the entries into a user finding and a machine finding. Applica writes
 * the chosen value: user entries directly, machine-wide ones as reg.exe commands from ComandoReg,
 * chained into one line and run once elevated.
 */
#include "engine/sezioni/avvio.h"

#include "engine/base/ambiente.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/sezioni/avvio_sistema.h"
#include "engine/base/sha256.h"
#include "engine/base/tempo_file.h"
#include "engine/base/unicode.h"
#include "engine/base/processi_esterni.h"
#include "engine/base/testi_comando.h"

#include <algorithm>
#include <array>

namespace torvin::Avvio {

namespace {

constexpr std::string_view Approvato = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";
const std::string ApprovatoRun = std::string(Approvato) + "Run";
const std::string ApprovatoRun32 = std::string(Approvato) + "Run32";
const std::string ApprovatoCartella = std::string(Approvato) + "StartupFolder";

constexpr std::uint32_t AnnullatoDallUtente = 1223;  // ERROR_CANCELLED: the approval prompt was refused

// This is the same spelling ComandoReg compares against, and SenzaRadice strips it again before a
// direct user write.
std::string ConRadice(Alveare alveare, std::string_view chiave) {
  return (alveare == Alveare::Utente ? "HKCU\\" : "HKLM\\") + std::string(chiave);
}

void LeggiChiave(std::vector<VoceAvvio>& elenco, Alveare alveare, const std::string& chiaveRun,
                 const std::string& approvato, bool macchina, const std::string& etichetta) {
  // Entry.Chiave records the StartupApproved key, not the Run key, because switching writes there.
  // The on/off value carries the same name as the Run value.
  for (const Sistema::Valore& v : Sistema::Valori(alveare, chiaveRun)) {
    if (v.Nome.empty()) continue;  // the key's default value
    const bool testo = v.Tipo == Sistema::TipoTesto || v.Tipo == Sistema::TipoTestoEspanso;
    if (!testo || Rifila(v.Dati).empty()) continue;
    VoceAvvio voce;
    voce.Nome = v.Nome;
    voce.NomeValore = v.Nome;
    voce.Comando = v.Dati;
    voce.Percorso = Eseguibile(v.Dati);
    voce.Origine = etichetta;
    voce.Sistema = macchina;
    voce.Chiave = ConRadice(alveare, approvato);
    voce.Disabilitato = Spenta(alveare, approvato, v.Nome);
    elenco.push_back(std::move(voce));
  }
}

// An empty folder path, a listing that is not fully read, or an exception adds nothing from this
// source instead of failing the whole list.
void LeggiCartella(std::vector<VoceAvvio>& elenco, Alveare alveare, bool macchina, const std::string& etichetta) {
  const std::string cartella = Sistema::CartellaEsecuzione(alveare);
  if (cartella.empty()) return;
  std::vector<Elenco::Voce> voci;
  Elenco::Identita propria;
  try {
    if (Elenco::DelSistema(cartella, voci, propria) != Elenco::Esito::Letto) return;
  } catch (const std::exception&) {
    return;
  }
  for (const Elenco::Voce& v : voci) {
    // The name drops only the last extension ("a.b.lnk" gives "a.b"). NomeValore keeps the full
    // file name, which is the name the on/off value is looked up by.
    if (v.Cartella() || UgualeIC(v.Nome, "desktop.ini")) continue;
    const auto punto = v.Nome.rfind('.');
    VoceAvvio voce;
    voce.Nome = punto == std::string::npos ? v.Nome : v.Nome.substr(0, punto);
    voce.Comando = voce.Percorso = Percorsi::Unisci(cartella, v.Nome);
    voce.Origine = etichetta;
    voce.Sistema = macchina;
    voce.Chiave = ConRadice(alveare, ApprovatoCartella);
    voce.NomeValore = v.Nome;
    voce.Disabilitato = Spenta(alveare, ApprovatoCartella, v.Nome);
    elenco.push_back(std::move(voce));
  }
}

}  // namespace

std::vector<VoceAvvio> Elenco() {
  std::vector<VoceAvvio> elenco;
  const std::string run = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  LeggiChiave(elenco, Alveare::Utente, run, ApprovatoRun, false, Lingua::Testo("av.run.utente"));
  LeggiChiave(elenco, Alveare::Macchina, run, ApprovatoRun, true, Lingua::Testo("av.run.macchina"));
  LeggiChiave(elenco, Alveare::Macchina, "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
              ApprovatoRun32, true, Lingua::Testo("av.run.32"));
  LeggiCartella(elenco, Alveare::Utente, false, Lingua::Testo("av.cartella.utente"));
  LeggiCartella(elenco, Alveare::Macchina, true, Lingua::Testo("av.cartella.tutti"));
  // A stable sort keeps the source order among names that are equal ignoring case, so the user's
  // Run entry stays ahead of the machine's.
  std::stable_sort(elenco.begin(), elenco.end(),
                   [](const VoceAvvio& a, const VoceAvvio& b) { return ConfrontaIC(a.Nome, b.Nome) < 0; });
  return elenco;
}

bool Spenta(Alveare alveare, const std::string& chiave, const std::string& nome) {
  const auto valore = Sistema::Leggi(alveare, chiave, nome);
  // A missing, non-binary or empty value reads as on, and only the low bit of the first byte
  // decides. ValoreSpento starts with 0x03 (odd, so off) and ValoreAcceso with 0x02 (even, so on).
  return valore && valore->Tipo == Sistema::TipoBinario && !valore->Dati.empty() &&
         (static_cast<unsigned char>(valore->Dati[0]) & 1) != 0;
}

std::string Eseguibile(std::string_view comando) {
  const std::string testo = Rifila(comando);
  // For `"C:\P\a.exe" /x` this gives C:\P\a.exe without checking that it exists. An empty pair of
  // quotes falls through to the blank search.
  if (testo.starts_with('"')) {
    const auto chiusa = testo.find('"', 1);
    if (chiusa != std::string::npos && chiusa > 1) return testo.substr(1, chiusa - 1);
  }
  // Prefixes are tried shortest first. For `C:\Program Files\a.exe -s` it tries "C:\Program", then
  // "C:\Program Files\a.exe".
  for (auto spazio = testo.find(' '); spazio != std::string::npos; spazio = testo.find(' ', spazio + 1)) {
    const std::string prefisso = testo.substr(0, spazio);
    if (File::EsisteFile(prefisso)) return prefisso;
  }
  return File::EsisteFile(testo) ? testo : std::string();
}

std::string ValoreSpento() {
  // The time follows the four leading bytes as eight bytes, lowest first, giving 12 bytes: the
  // same length as ValoreAcceso.
  const std::uint64_t ora = FileTimeDaMs(Ambiente::Attuale().OraUnixMs());
  std::string valore("\x03\0\0\0", 4);
  for (int i = 0; i < 8; ++i) valore.push_back(static_cast<char>((ora >> (8 * i)) & 0xFF));
  return valore;
}

std::string ValoreAcceso() { return std::string(1, '\x02') + std::string(11, '\0'); }

std::string SenzaRadice(std::string_view chiave) {
  const auto barra = chiave.find('\\');
  // With no backslash, or one at position 0, the text is returned unchanged.
  return std::string(barra != std::string_view::npos && barra > 0 ? chiave.substr(barra + 1) : chiave);
}

std::optional<std::string> ComandoReg(const VoceAvvio& voce, std::string_view valore) {
  // Only the machine's own StartupApproved keys, written as this program spells them.
  std::optional<std::string> chiave;
  // The key is rebuilt from the constant rather than copied from the entry, so the command carries
  // this code's spelling even when the entry's case differs. A key matching none of the three
  // leaves chiave empty.
  for (const std::string* k : {&ApprovatoRun, &ApprovatoRun32, &ApprovatoCartella}) {
    if (UgualeIC(voce.Chiave, ConRadice(Alveare::Macchina, *k))) chiave = ConRadice(Alveare::Macchina, *k);
  }
  const auto nome = Comando::ValoreCmd(voce.NomeValore);
  const auto reg = Comando::ValoreCmd(Comando::ProgrammaDiSistema("reg.exe"));
  // A name with "%" is refused whole: even a lone one is more than a value name needs.
  if (!chiave || !nome || voce.NomeValore.find('%') != std::string::npos || !reg || reg->size() <= 2) {
    return std::nullopt;
  }
  // reg.exe takes REG_BINARY data as hex digits. /f overwrites without asking and /reg:64 targets
  // the 64-bit view.
  const std::string esadecimale =
      Maiuscolo(Esadecimale(reinterpret_cast<const unsigned char*>(valore.data()), valore.size()));
  return *reg + " add \"" + *chiave + "\" /v " + *nome + " /t REG_BINARY /d " + esadecimale + " /f /reg:64";
}

std::pair<std::optional<Rifiuto>, int> Applica(const std::vector<VoceAvvio>& voci, bool acceso,
                                              std::vector<std::string>* lasciate) {
  const std::string valore = acceso ? ValoreAcceso() : ValoreSpento();
  int conteggio = 0;
  std::string riga;
  int inviati = 0;
  // This is the room left for chained commands: cmd's maximum line, less the wrapper ParametriCmd
  // adds around an empty line, less the quoted cmd.exe path, less one character.
  const std::size_t spazio = Comando::RigaMassimaCmd - Comando::ParametriCmd("").size() -
                             Comando::ArgomentoProcesso(Comando::ProgrammaDiSistema("cmd.exe")).size() - 1;
  for (const VoceAvvio& voce : voci) {
    if (!voce.Sistema) {
      // A user entry needs no elevation and counts only when its direct write succeeds. A failed
      // write is neither counted nor added to lasciate.
      if (Sistema::ScriviBinario(Alveare::Utente, SenzaRadice(voce.Chiave), voce.NomeValore, valore)) ++conteggio;
      continue;
    }
    const auto comando = ComandoReg(voce, valore);
    // What cmd.exe could not run is not sent, and so not counted.
    if (!comando || riga.size() + 3 + comando->size() > spazio) {
      if (lasciate) lasciate->push_back(voce.Nome);
      continue;
    }
    riga += (riga.empty() ? "" : " & ") + *comando;
    ++inviati;
  }
  // With nothing to send, no process starts and no approval prompt appears.
  if (inviati == 0) return {std::nullopt, conteggio};

  const std::string cmd = Comando::ProgrammaDiSistema("cmd.exe");
  const Esecuzione::EsitoElevato esito =
      Esecuzione::Sistema::Attuale().Elevato(cmd, Comando::ParametriCmd(riga), 30000);
  // Once the elevated process has started, every sent command counts as handled; the outcome of
  // each reg.exe run is not read.
  if (esito.Avviato) return {std::nullopt, conteggio + inviati};
  // In each failure case only the user entries written directly are counted.
  if (esito.Codice == AnnullatoDallUtente) {
    return {Rifiuto("avvio.annullato"), conteggio};
  }
  if (esito.Messaggio.empty()) return {Rifiuto("avvio.non_avviato"), conteggio};
  return {Rifiuto("avvio.sistema", esito.Messaggio, {esito.Messaggio}), conteggio};
}

}  // namespace torvin::Avvio

namespace torvin::Scansione {

// The groups keep Elenco's order. Admin marks machine-wide entries, which go to startup-system.
// The single path is the stored command, Icona is the program file found in it, and Pesi holds one
// empty label to match that path.
std::vector<RitrovamentoPtr> Avvio() {
  auto utente = std::make_shared<Ritrovamento>("startup-user", Lingua::Testo("rit.startup-user"), "delete",
                                               Lingua::Testo("rit.startup-user.d"));
  utente->Tipo = "avvio";
  auto sistema = std::make_shared<Ritrovamento>("startup-system", Lingua::Testo("rit.startup-system"), "delete",
                                                Lingua::Testo("rit.startup-system.d"));
  sistema->Tipo = "avvio-sys";
  for (VoceAvvio& v : torvin::Avvio::Elenco()) {
    auto g = std::make_shared<Gruppo>();
    g->Nome = std::move(v.Nome);
    g->Dettagli = std::move(v.Origine);
    g->Icona = std::move(v.Percorso);
    g->Percorsi = {std::move(v.Comando)};
    g->Pesi = {""};
    g->Spento = v.Disabilitato;
    g->Admin = v.Sistema;
    g->ChiaveAvvio = std::move(v.Chiave);
    g->NomeValore = std::move(v.NomeValore);
    (v.Sistema ? sistema : utente)->Gruppi.push_back(std::move(g));
  }
  return {utente, sistema};
}

}  // namespace torvin::Scansione
