// The elevated batch and the hidden process, over the two platform calls of Sistema.

#include "tools/esecuzione/esecuzione.h"

#include "engine/base/ambiente.h"
#include "engine/base/casuale.h"
#include "engine/base/elenco.h"
#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"
#include "tools/esecuzione/servizi.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>

namespace torvin::Esecuzione {

namespace {

constexpr std::uint32_t AnnullatoDallUtente = 1223;  // ERROR_CANCELLED: the approval prompt was refused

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

// "torvin-fw-" or "torvin-manut-" and 32 lower-case hexadecimal digits.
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

// What a run holds from the making of its folder until its batch has ended: the folder, its
// files, and the note that says the program that made it still lives.
struct Tenute {
  File::CartellaTenuta cartella;
  std::vector<File::Tenuto> file;
  std::shared_ptr<void> vivo;
};

// The holds of batches that may still be running, kept until this program ends.
void Trattieni(Tenute tenute) {
  static std::mutex guardia;
  static std::vector<Tenute> tenuti;
  const std::lock_guard blocco(guardia);
  tenuti.push_back(std::move(tenute));
}

std::string SostituisciTutti(std::string testo, std::string_view cosa, std::string_view con) {
  for (std::size_t i = testo.find(cosa); i != std::string::npos; i = testo.find(cosa, i + con.size())) {
    testo.replace(i, cosa.size(), con);
  }
  return testo;
}

// The report's own lines: "avviato" once the batch runs, "passo N CODE" after the N-th command,
// "fatto" at the batch's end.
constexpr std::string_view RigaInizio = "avviato", RigaPasso = "passo", RigaFine = "fatto";
// A report longer than this is not one the batch wrote.
constexpr std::size_t ResocontoMassimo = 1u << 20;

// The batch, line by line: the code page by System32's chcp (the report's path may need it), a
// first line to the report, then each command with its exit code written after it. A variable
// named ERRORLEVEL in the environment would stand in for the exit code, so it goes; "(call )"
// sets the exit code to 0, since cmd's own commands (del) do not always set one.
std::string TestoBatch(const std::string& chcp, const std::vector<std::string>& comandi, const std::string& resoconto) {
  std::string testo = "@echo off\r\n" + chcp + " 65001 >nul\r\n>>" + resoconto + " echo " + std::string(RigaInizio) +
                      "\r\nset \"ERRORLEVEL=\"\r\n";
  for (std::size_t i = 0; i < comandi.size(); ++i) {
    testo += "(call )\r\n" + comandi[i] + "\r\n>>" + resoconto + " echo " + std::string(RigaPasso) + " " +
             std::to_string(i + 1) + " %ERRORLEVEL%\r\n";
  }
  return testo + ">>" + resoconto + " echo " + std::string(RigaFine) + "\r\n";
}

}  // namespace

Resoconto LeggiResoconto(std::string_view testo, std::size_t comandi) {
  Resoconto r;
  r.Codici.resize(comandi);
  while (!testo.empty()) {
    const auto a = testo.find('\n');
    std::string riga = Rifila(File::SenzaBom(testo.substr(0, a)));
    testo = a == std::string_view::npos ? std::string_view() : testo.substr(a + 1);
    if (riga.empty() || riga == RigaInizio) continue;
    r.Finito = riga == RigaFine;
    if (r.Finito) continue;
    // "passo", the command's number and its code, each after one space.
    const auto spazio = riga.find(' ', RigaPasso.size() + 1);
    if (riga.starts_with(std::string(RigaPasso) + " ") && spazio != std::string::npos) {
      const auto numero = InteroDecimale(std::string_view(riga).substr(RigaPasso.size() + 1, spazio - RigaPasso.size() - 1));
      const auto codice = InteroDecimale(std::string_view(riga).substr(spazio + 1));
      if (numero && *numero >= 1 && static_cast<std::uint64_t>(*numero) <= comandi && codice &&
          *codice >= std::numeric_limits<std::int32_t>::min() &&
          *codice <= std::numeric_limits<std::int32_t>::max()) {
        r.Codici[static_cast<std::size_t>(*numero - 1)] = static_cast<int>(*codice);
        continue;
      }
    }
    r.Altro += (r.Altro.empty() ? "" : "\n") + riga;
  }
  return r;
}

namespace {

// A command as the user reads it: its program by name alone, "%" as typed.
std::string Leggibile(std::string_view comando) {
  std::string testo(comando);
  if (testo.starts_with('"')) {
    const auto chiusa = testo.find('"', 1);
    if (chiusa != std::string::npos) {
      testo = std::string(Percorsi::NomeSenzaEstensione(std::string_view(testo).substr(1, chiusa - 1))) +
              testo.substr(chiusa + 1);
    }
  }
  return SostituisciTutti(testo, "%%", "%");
}

// Whether a step succeeded: a service's start by the service's state now, when the service
// manager tells it (the system may have started it again itself between the stop and the start,
// and net then answers 2); any other step by its exit code.
bool Riuscito(const Passo& passo, int codice) {
  if (!passo.Servizio.empty()) {
    const StatoServizio stato = Servizi::Attuale().Stato(passo.Servizio);
    if (stato != StatoServizio::Ignoto) return stato == StatoServizio::InEsecuzione;
  }
  const auto& anche = passo.AncheRiusciti;
  return codice == 0 || std::find(anche.begin(), anche.end(), codice) != anche.end();
}

// Each command that did not succeed, with its code; none when all did. The batch must have
// reached its end with a code for every command.
std::optional<Rifiuto> Fallimenti(const Resoconto& r, const std::vector<Passo>& passi, const std::vector<std::string>& righe) {
  if (!r.Finito) return Rifiuto("manutenzione.infondo");
  std::string testo;
  for (std::size_t i = 0; i < passi.size(); ++i) {
    if (!r.Codici[i]) return Rifiuto("manutenzione.infondo");
    const int codice = *r.Codici[i];
    if (Riuscito(passi[i], codice)) continue;
    testo += (testo.empty() ? "" : "; ") + Lingua::Formatta("man.err.passo", {Leggibile(righe[i]), std::to_string(codice)});
  }
  if (testo.empty()) return std::nullopt;
  return Rifiuto("manutenzione.passi", testo, {testo});
}

EsitoBatch NonFatto(Rifiuto perche) {
  EsitoBatch esito;
  esito.Errore = perche.Testo;
  esito.Perche = std::move(perche);
  return esito;
}

}  // namespace

EsitoBatch EseguiBatch(const Batch& batch) {
  const bool firewall = batch.Tipo == Variante::Firewall;
  if (firewall && batch.Comandi.empty()) return {true, std::nullopt, {}};

  // Nothing was asked of the user yet: the reply says what stopped the batch.
  const auto prepara = [](const std::string& perche) {
    return NonFatto(Rifiuto("manutenzione.prepara", {perche}));
  };

  const std::string temp = Ambiente::Attuale().Cartella(CartellaNota::Temp);
  // Nothing in the batch is looked up by name: cmd.exe would try its current folder and PATH first.
  const std::string cmd = Comando::ProgrammaDiSistema("cmd.exe");
  const std::optional<std::string> chcp = Comando::ProgrammaBatch("chcp.com");
  if (temp.empty() || cmd.empty() || !chcp) return prepara("cartella temporanea o di sistema sconosciuta");
  const std::string cartella = Percorsi::Unisci(temp, (firewall ? "torvin-fw-" : "torvin-manut-") + EsadecimaliCasuali(32));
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
  for (const Passo& p : batch.Comandi) {
    comandi.push_back(firewall ? p.Comando
                               : Sostituisci(p.Comando, SenzaVirgolette(*segnoBatch), SenzaVirgolette(*scriptBatch)));
    if (!Comando::UnaRiga(comandi.back())) return prepara("un comando non sta su una riga");
  }
  const std::string testo = TestoBatch(*chcp, comandi, *segnoBatch);
  for (std::string_view resto = testo; !resto.empty();) {
    const auto a = resto.find("\r\n");
    if (!Comando::EntroRigaCmd(resto.substr(0, a))) return prepara(RigaTroppoLunga());
    resto = a == std::string_view::npos ? std::string_view() : resto.substr(a + 2);
  }

  // From their making until the batch ends, nobody else may change what it will run or what it
  // reports. The note of a living program goes first: a folder left by a program killed at any
  // step says whether its batch can be running (SpazzaCartelle).
  Tenute tenute;
  File::Nostro fatto;
  tenute.cartella = File::CartellaTenuta::Crea(cartella, fatto);
  if (!fatto) return prepara(fatto.Errore);
  tenute.vivo = File::TieniSolo(Percorsi::Unisci(cartella, std::string(InCorso)), fatto);
  if (!tenute.vivo) return prepara(fatto.Errore);
  if (!firewall && !batch.Script.empty()) {
    const std::string testoScript =
        std::string(File::Bom) + SostituisciTutti(batch.Script, "@@SEGNO@@", Comando::LetteralePowerShell(segno));
    tenute.file.push_back(File::Tenuto::CreaCon(script, testoScript, fatto));
    if (!fatto) return prepara(fatto.Errore);
  }
  tenute.file.push_back(File::Tenuto::CreaCon(file, testo, fatto));
  if (!fatto) return prepara(fatto.Errore);
  tenute.file.push_back(File::Tenuto::Resoconto(segno, fatto));
  if (!fatto) return prepara(fatto.Errore);
  const File::Tenuto& resoconto = tenute.file.back();

  const std::uint32_t attesa = batch.AttesaMs ? batch.AttesaMs : (firewall ? 60000 : 240000);
  const EsitoElevato avvio = Sistema::Attuale().Elevato(cmd, Comando::ParametriCmd(*fileCmd), attesa);
  if (!avvio.Avviato) {
    // Nothing runs this folder: the next start may sweep it.
    File::CreaNostro(Percorsi::Unisci(cartella, std::string(NonAvviato)), "");
    if (avvio.Codice == AnnullatoDallUtente) return NonFatto(Rifiuto("manutenzione.annullato"));
    const std::string codice = avvio.Codice ? " [codice " + std::to_string(avvio.Codice) + "]" : "";
    return NonFatto(Rifiuto("manutenzione.elevazione", {codice}));
  }

  // A report that cannot be read, or longer than a batch writes, says nothing of what ran.
  std::string letto;
  if (!resoconto.LeggiTutto(letto, ResocontoMassimo)) letto.clear();
  const Resoconto r = LeggiResoconto(letto, comandi.size());
  EsitoBatch esito;
  esito.Perche = Fallimenti(r, batch.Comandi, comandi);
  if (esito.Perche) esito.Errore = esito.Perche->Testo;
  esito.Fatto = !esito.Errore;
  esito.Segno = r.Altro;
  if (avvio.Terminato) {
    tenute = {};
    File::CancellaAlberoNostro(cartella);
  } else {
    // Past the wait, or with no process handed back, cmd.exe may still be reading the batch a
    // line at a time: everything stays held, and the folder stays, for as long as this program runs.
    Trattieni(std::move(tenute));
  }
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
      {
        // Held by the program that made the folder while it lives; one that is gone let it go.
        File::Nostro esito;
        if (!File::TieniSolo(Percorsi::Unisci(cartella, std::string(InCorso)), esito)) continue;
      }
      // Its batch can be running only from its report's first line to its last, and not past a
      // restart of the system; one whose program was killed before the shell started it never
      // wrote a line.
      std::string testo;
      if (!File::LeggiNostro(Percorsi::Unisci(cartella, "fatto.txt"), testo, ResocontoMassimo)) testo.clear();
      const bool iniziato = !Rifila(testo).empty();
      const bool nonAvviato = static_cast<bool>(File::FileSemplice(Percorsi::Unisci(cartella, std::string(NonAvviato))));
      const bool primaDellAvvio = avvioSistema != 0 && voce.Scrittura != 0 && voce.Scrittura < avvioSistema;
      if (!iniziato || nonAvviato || LeggiResoconto(testo, 0).Finito || primaDellAvvio) File::CancellaAlberoNostro(cartella);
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

Json EseguiElevato(const std::vector<Esecuzione::Passo>& comandi, const std::string& risultato, const std::string& script) {
  const Esecuzione::EsitoBatch esito = Esecuzione::EseguiBatch({Esecuzione::Variante::Manutenzione, comandi, script});
  if (!esito.Fatto) return ErroreJson(esito.Perche.value_or(Rifiuto("manutenzione.infondo")));
  return Esito(esito.Segno.empty() ? risultato : risultato + "\n" + esito.Segno);
}

Json ComandoElevato(const Esecuzione::Passo& comando, const std::string& risultato) {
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
