// The download of the signed feed's package into the user's Downloads folder.

#include "engine/rifiuto.h"
#include "engine/base/ambiente.h"
#include "engine/base/casuale.h"
#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/percorsi.h"
#include "engine/formato.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/canale.h"
#include "host/aggiornamenti/firma.h"
#include "host/aggiornamenti/indirizzo.h"
#include "host/aggiornamenti/sistema.h"

#include <stdexcept>

namespace torvin::Aggiornamenti {

namespace {

constexpr std::string_view NomePredefinito = "TorvinLustrex-aggiornamento.zip";

Json Rifiutata(const std::string& testo) { return ErroreJson(Rifiuto("aggiornamenti.errore", testo, {testo})); }

// "nome.zip", then "nome (1).zip", "nome (2).zip"...: the first name under which the file can be
// moved without replacing anything.
std::string SistemaAlPrimoNomeLibero(const std::string& temporaneo, const std::string& destinazione) {
  const std::string cartella = Percorsi::Madre(destinazione);
  const std::string nome(Percorsi::Nome(destinazione));
  const std::size_t punto = nome.rfind('.');
  const std::string base = nome.substr(0, punto);
  const std::string estensione = punto == std::string::npos ? "" : nome.substr(punto);
  for (int n = 0; n < 1000; ++n) {
    const std::string candidato =
        n == 0 ? destinazione : Percorsi::Unisci(cartella, base + " (" + std::to_string(n) + ")" + estensione);
    const File::Nostro spostato = File::SpostaNostro(temporaneo, candidato);
    if (spostato) return candidato;
    if (spostato.Come != File::Esito::Estraneo && spostato.Come != File::Esito::Collegamento) {
      File::Esigi(spostato, "non riesco a spostare " + temporaneo + ": ");
    }
  }
  throw std::runtime_error("nessun nome libero per " + nome + " in " + cartella);
}

}  // namespace

std::string FileScaricato(std::string_view indirizzo) {
  // The Downloads known folder, where the user looks for downloads (it may be redirected).
  const Ambiente& ambiente = Ambiente::Attuale();
  std::string cartella = ambiente.Cartella(CartellaNota::Download);
  if (cartella.empty()) {
    const std::string profilo = ambiente.Cartella(CartellaNota::Profilo);
    if (profilo.empty()) throw std::runtime_error("non trovo la cartella Download");
    cartella = Percorsi::Unisci(profilo, "Downloads");
    File::CreaCartelle(cartella);
  }
  std::string nome;
  if (const auto letto = LeggiIndirizzo(indirizzo)) {
    const std::string& percorso = letto->SoloPercorso;
    const auto decodificato = DecodificaPercento(std::string_view(percorso).substr(percorso.rfind('/') + 1));
    if (decodificato && decodificato->find('.') != std::string::npos && NomeFileValido(*decodificato)) nome = *decodificato;
  }
  return Percorsi::Unisci(cartella, nome.empty() ? std::string(NomePredefinito) : nome);
}

Json Scarica(std::string_view url) {
  std::string errore;
  if (!IndirizzoAmmesso(url, errore)) return Rifiutata(errore);
  const auto feed = CanaleFirmato(errore);
  if (!feed) return Rifiutata(errore);
  const std::string indirizzo = Firma::Campo(*feed, "url");
  if (!IndirizzoAmmesso(indirizzo, errore)) return Rifiutata(errore);

  std::string temporaneo;  // set once the file is ours, cleared once it has its name
  try {
    const std::string destinazione = FileScaricato(indirizzo);
    const auto client = Sistema::Attuale().NuovoClient();
    const auto risposta = Richiedi(*client, indirizzo, IndirizzoAmmesso);
    // The bytes arrive under a name of their own; the user's files are never opened.
    const std::string parziale = destinazione + "." + EsadecimaliCasuali(8) + ".parziale";
    {
      // Hashed through the handle that wrote it, which nobody else can write through meanwhile.
      File::Nostro esito;
      File::Tenuto file = File::Tenuto::Crea(parziale, esito);
      File::Esigi(esito, "non riesco a creare ");
      temporaneo = parziale;
      std::vector<char> buffer(81920);
      while (const std::size_t n = risposta->Leggi(buffer.data(), buffer.size())) {
        File::Esigi(file.Scrivi({buffer.data(), n}), "non riesco a scrivere ");
      }
      if (!ImprontaGiusta(file, *feed, errore)) {
        temporaneo.clear();  // deleted as the handle goes
        return Rifiutata(errore);
      }
    }
    const std::string salvato = SistemaAlPrimoNomeLibero(temporaneo, destinazione);
    temporaneo.clear();
    Sistema::Attuale().Mostra(salvato);
    Json fatto = Json::object();
    fatto["ok"] = true;
    fatto["file"] = Formato::Tilde(salvato);
    return fatto;
  } catch (const std::exception& e) {
    if (!temporaneo.empty()) File::EliminaNostro(temporaneo);
    return Rifiutata(e.what());
  }
}

}  // namespace torvin::Aggiornamenti
