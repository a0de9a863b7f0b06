// The elevated batch and the hidden process, over the two platform calls of Sistema.

#include "tools/esecuzione/esecuzione.h"

#include "engine/base/ambiente.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/base/file_trattenuto.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace torvin::Esecuzione {

namespace {

constexpr std::uint32_t AnnullatoDallUtente = 1223;  // ERROR_CANCELLED: the approval prompt was refused

// 32 lower-case hexadecimal digits, as a GUID written without separators.
std::string NuovoGuid() {
  std::random_device caso;
  std::string cifre;
  for (int i = 0; i < 4; ++i) {
    char blocco[9];
    std::snprintf(blocco, sizeof blocco, "%08x", static_cast<unsigned>(caso()));
    cifre += blocco;
  }
  return cifre;
}

// Both placeholders in one pass, so a path that happens to hold the other one stays as it is.
std::string Sostituisci(std::string_view comando, const std::string& segno, const std::string& script) {
  static constexpr std::string_view Segno = "@@SEGNO@@", Script = "@@SCRIPT@@";
  std::string uscita;
  for (std::size_t i = 0; i < comando.size();) {
    if (comando.substr(i).starts_with(Segno)) {
      uscita += segno;
      i += Segno.size();
    } else if (comando.substr(i).starts_with(Script)) {
      uscita += script;
      i += Script.size();
    } else {
      uscita.push_back(comando[i++]);
    }
  }
  return uscita;
}

// The path inside a batch line's quotes: "%" doubled. The caller has checked it with ValoreBatch.
std::string SenzaVirgolette(const std::string& quotato) { return quotato.substr(1, quotato.size() - 2); }

// "torvin-fw-" or "torvin-manut-" and a GUID as NuovoGuid writes it.
bool CartellaDiLavoro(std::string_view nome) {
  for (const std::string_view prefisso : {std::string_view("torvin-fw-"), std::string_view("torvin-manut-")}) {
    if (!nome.starts_with(prefisso)) continue;
    const std::string_view guid = nome.substr(prefisso.size());
    return guid.size() == 32 && guid.find_first_not_of("0123456789abcdef") == std::string_view::npos;
  }
  return false;
}

std::string RigaTroppoLunga() {
  return "una riga supera i " + std::to_string(Comando::RigaMassimaCmd) + " caratteri che cmd legge";
}

// The files of batches that may still be running, held until this program ends.
void Trattieni(File::Trattenuto batch, File::Trattenuto script) {
  static std::mutex guardia;
  static std::vector<File::Trattenuto> tenuti;
  const std::lock_guard blocco(guardia);
  tenuti.push_back(std::move(batch));
  if (script.Tiene()) tenuti.push_back(std::move(script));
}

std::string SostituisciTutti(std::string testo, std::string_view cosa, std::string_view con) {
  for (std::size_t i = testo.find(cosa); i != std::string::npos; i = testo.find(cosa, i + con.size())) {
    testo.replace(i, cosa.size(), con);
  }
  return testo;
}

}  // namespace

EsitoBatch EseguiBatch(const Batch& batch) {
  const bool firewall = batch.Tipo == Variante::Firewall;
  if (firewall && batch.Comandi.empty()) return {true, std::nullopt, {}};

  const auto prepara = [&](const std::string& perche) {
    // The maintenance wording has no room for the reason.
    const std::string errore =
        firewall ? Lingua::Formatta("man.err.prepara", {perche}) : Lingua::Formatta("man.err.elevazione", {""});
    return EsitoBatch{false, errore, {}};
  };

  const std::string temp = Ambiente::Attuale().Cartella(CartellaNota::Temp);
  const std::string cmd = Comando::ProgrammaDiSistema("cmd.exe");
  if (temp.empty() || cmd.empty()) return prepara("cartella temporanea o di sistema sconosciuta");
  const std::string cartella = Percorsi::Unisci(temp, (firewall ? "torvin-fw-" : "torvin-manut-") + NuovoGuid());
  const std::string file = Percorsi::Unisci(cartella, "comandi.bat");
  const std::string segno = Percorsi::Unisci(cartella, "fatto.txt");
  const std::string script = Percorsi::Unisci(cartella, "azione.ps1");

  // The folder's path goes into the batch and onto cmd.exe's command line.
  const auto segnoBatch = Comando::ValoreBatch(segno);
  const auto scriptBatch = Comando::ValoreBatch(script);
  const auto fileCmd = Comando::ValoreCmd(file);
  if (!segnoBatch || !scriptBatch || !fileCmd) {
    return prepara("il percorso della cartella temporanea non si può scrivere in un comando: " + cartella);
  }

  std::vector<std::string> comandi;
  for (const auto& c : batch.Comandi) {
    comandi.push_back(firewall ? c : Sostituisci(c, SenzaVirgolette(*segnoBatch), SenzaVirgolette(*scriptBatch)));
    if (!Comando::UnaRiga(comandi.back())) return prepara("un comando non sta su una riga");
  }
  const std::string rigaSegno = (firewall ? "echo fatto> " : "echo fatto>> ") + *segnoBatch;
  for (const std::string& riga : comandi) {
    if (!Comando::EntroRigaCmd(riga)) return prepara(RigaTroppoLunga());
  }
  if (!Comando::EntroRigaCmd(rigaSegno)) return prepara(RigaTroppoLunga());

  // From their writing until the batch ends, nobody else may change what it will run.
  if (auto errore = File::CreaCartellaNuova(cartella)) return prepara(*errore);
  File::Trattenuto batchTenuto, scriptTenuto;
  if (!firewall && !batch.Script.empty()) {
    const std::string testo =
        std::string(File::Bom) + SostituisciTutti(batch.Script, "@@SEGNO@@", Comando::LetteralePowerShell(segno));
    if (auto errore = File::Trattenuto::Scrivi(script, testo, scriptTenuto)) return prepara(*errore);
  }
  if (auto errore = File::Trattenuto::Scrivi(file, Comando::TestoBatch(comandi, rigaSegno), batchTenuto)) {
    return prepara(*errore);
  }

  const std::uint32_t attesa = batch.AttesaMs ? batch.AttesaMs : (firewall ? 60000 : 240000);
  const EsitoElevato avvio = Sistema::Attuale().Elevato(cmd, Comando::ParametriCmd(*fileCmd), attesa);
  if (!avvio.Avviato) {
    // Nothing runs this folder: the next start may sweep it.
    File::Scrivi(Percorsi::Unisci(cartella, std::string(NonAvviato)), "");
    if (avvio.Codice == AnnullatoDallUtente) return {false, Lingua::Testo("man.err.annullato"), {}};
    const std::string codice = avvio.Codice ? " [codice " + std::to_string(avvio.Codice) + "]" : "";
    return {false, Lingua::Formatta("man.err.elevazione", {codice}), {}};
  }

  EsitoBatch esito;
  esito.Fatto = File::EsisteFile(segno);
  if (esito.Fatto && !firewall) esito.Segno = Rifila(File::SenzaBom(File::Leggi(segno).value_or("")));
  if (avvio.Terminato) {
    batchTenuto.Rilascia();
    scriptTenuto.Rilascia();
    File::CancellaAlbero(cartella);
  } else {
    // Past the wait, or with no process handed back, cmd.exe may still be reading the batch a
    // line at a time: both stay held, and the folder stays, for as long as this program runs.
    Trattieni(std::move(batchTenuto), std::move(scriptTenuto));
  }
  if (!esito.Fatto) esito.Errore = Lingua::Testo("man.err.infondo");
  return esito;
}

void SpazzaCartelle(const std::string& temp, std::uint64_t avvioSistema) {
  try {
    std::vector<Elenco::Voce> voci;
    Elenco::Identita propria;
    if (temp.empty() || Elenco::DelSistema(temp, voci, propria) != Elenco::Esito::Letto) return;
    for (const Elenco::Voce& voce : voci) {
      if (!voce.Cartella() || (voce.Attributi & Elenco::AttributoReparse) || !CartellaDiLavoro(voce.Nome)) continue;
      const std::string cartella = Percorsi::Unisci(temp, voce.Nome);
      const bool primaDellAvvio = avvioSistema != 0 && voce.Scrittura != 0 && voce.Scrittura < avvioSistema;
      if (primaDellAvvio || File::EsisteFile(Percorsi::Unisci(cartella, std::string(NonAvviato)))) {
        File::CancellaAlbero(cartella);
      }
    }
  } catch (const std::exception&) {
    // What cannot be swept now is swept at a later start.
  }
}

void SpazzaCartelleRimaste() { SpazzaCartelle(Ambiente::Attuale().Cartella(CartellaNota::Temp), AvvioDelSistema()); }

EsitoProcesso EseguiNascosto(const std::string& programma, const std::string& argomenti, std::uint32_t attesaMs) {
  const bool nudo = Percorsi::Nome(programma).size() == programma.size();
  const std::string percorso = nudo ? Comando::ProgrammaDiSistema(programma) : programma;
  if (percorso.empty()) throw std::runtime_error("cartella di sistema sconosciuta: non avvio " + programma);
  return Sistema::Attuale().Nascosto(percorso, argomenti, attesaMs);
}

}  // namespace torvin::Esecuzione

namespace torvin::Manutenzione {

Json Esito(const std::string& testo) {
  Json esito = Json::object();
  esito["ok"] = true;
  esito["out"] = testo;
  return esito;
}

Json EseguiElevato(const std::vector<std::string>& comandi, const std::string& risultato, const std::string& script) {
  const Esecuzione::EsitoBatch esito = Esecuzione::EseguiBatch({Esecuzione::Variante::Manutenzione, comandi, script});
  if (!esito.Fatto) return Json{{"err", esito.Errore.value_or("")}};
  std::string out = risultato;
  std::string_view resto = esito.Segno;
  while (!resto.empty()) {
    const auto a = resto.find('\n');
    const std::string riga = Rifila(resto.substr(0, a));
    if (!riga.empty() && riga != "fatto") out.append("\n").append(riga);
    resto = a == std::string_view::npos ? std::string_view() : resto.substr(a + 1);
  }
  return Esito(out);
}

Json ComandoElevato(const std::string& comando, const std::string& risultato) {
  return EseguiElevato({comando}, risultato, "");
}

std::pair<std::string, int> EseguiNascosto(const std::string& programma, const std::string& argomenti, int secondi) {
  const auto attesa = static_cast<std::uint32_t>(std::max(secondi, 0)) * 1000u;
  const Esecuzione::EsitoProcesso esito = Esecuzione::EseguiNascosto(programma, argomenti, attesa);
  if (esito.Scaduto) return {Lingua::Formatta("man.err.nonrisponde", {std::to_string(secondi)}), -1};
  return {std::string(Rifila(esito.Uscita + "\n" + esito.Errori)), esito.Codice};
}

}  // namespace torvin::Manutenzione

namespace torvin::Batteria {

std::pair<std::string, int> PowerShell(const std::string& argomenti) {
  try {
    const Esecuzione::EsitoProcesso esito = Esecuzione::EseguiNascosto("powershell", argomenti, 20000);
    if (esito.Scaduto) return {"", -1};
    return {esito.Uscita, esito.Codice};
  } catch (...) {
    return {"", -1};
  }
}

}  // namespace torvin::Batteria
