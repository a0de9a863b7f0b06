// The elevated batch and the hidden process, over the two platform calls of Sistema.

#include "tools/esecuzione/esecuzione.h"

#include "engine/base/ambiente.h"
#include "engine/base/file.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"

#include <cstdio>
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

  if (auto errore = File::CreaCartelleOErrore(cartella)) return prepara(*errore);
  if (!firewall && !batch.Script.empty() &&
      !File::Scrivi(script,
                    std::string(File::Bom) + SostituisciTutti(batch.Script, "@@SEGNO@@", Comando::LetteralePowerShell(segno)))) {
    return prepara("non riesco a scrivere " + script);
  }
  const std::string rigaSegno = (firewall ? "echo fatto> " : "echo fatto>> ") + *segnoBatch;
  if (!File::Scrivi(file, Comando::TestoBatch(comandi, rigaSegno))) return prepara("non riesco a scrivere " + file);

  const std::uint32_t attesa = batch.AttesaMs ? batch.AttesaMs : (firewall ? 60000 : 240000);
  const EsitoElevato avvio = Sistema::Attuale().Elevato(cmd, Comando::ParametriCmd(*fileCmd), attesa);
  if (!avvio.Avviato) {
    if (avvio.Codice == AnnullatoDallUtente) return {false, Lingua::Testo("man.err.annullato"), {}};
    const std::string codice = avvio.Codice ? " [codice " + std::to_string(avvio.Codice) + "]" : "";
    return {false, Lingua::Formatta("man.err.elevazione", {codice}), {}};
  }

  EsitoBatch esito;
  esito.Fatto = File::EsisteFile(segno);
  if (esito.Fatto && !firewall) esito.Segno = Rifila(File::SenzaBom(File::Leggi(segno).value_or("")));
  // A batch that outlived the wait (or whose process the shell did not hand back) may still be
  // reading its file: its folder stays.
  if (avvio.Terminato || esito.Fatto) File::CancellaAlbero(cartella);
  if (!esito.Fatto) esito.Errore = Lingua::Testo("man.err.infondo");
  return esito;
}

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
