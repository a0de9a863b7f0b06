// Update areas: the version comparison, the package host test and the real check against a feed
// served on the loopback address (area 20); the feed signature and the package fingerprint with
// a built-in signed sample (area 21).

#include "engine/base/base64.h"
#include "engine/base/file.h"
#include "engine/base/json.h"
#include "engine/base/percorsi.h"
#include "engine/registro.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/firma.h"
#include "host/aggiornamenti/indirizzo.h"
#include "host/api/api.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino.h"
#include "selfcheck/servitore_locale.h"

#include <optional>
#include <stdexcept>

namespace torvin::Collaudo {

namespace {

// The public half of the key that signed the sample feed, made once with scripts/firma-feed.py;
// its private half was thrown away after signing.
constexpr const char* ChiaveDiProva =
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEP0fT4qVjnmp4HnD1zo3iJvuVeoOyh7y1mXsbqVNWOj9UMzqsdLHPxLikz5Y1NjjLxjk+GEyeAoJI99xeJtRlNQ==";

// Firma writes this text to a file and compares its fingerprint with the sample feed's sha256
// field, so changing even one byte here makes that check fail unless the feed is signed again.
constexpr const char* TestoPacchettoDiProva = "pacchetto di prova di Torvin: non e un installatore\n";

// Signed as written: every field text, and the fingerprint of the package text above.
constexpr const char* TestoFeedDiProva = R"({
  "versione": "9.9.9",
  "note": "Nota di prova: perché «così» è più giusto — con accenti.",
  "note_en": "Test note: “quotes” and dashes — plain.",
  "url": "https://torvin-lustrex.example/aggiornamenti/TorvinLustrex-9.9.9.zip",
  "sha256": "ac1d5b819f47db6383fab6b13f59a6344205c25b8e60a53cfdc4dababaea5812",
  "firma": "BzX0Gl6bKbouTz+0wPHhz1IkJfydDJTrcSaibJ0ZZOmD8W5/mB9q26ETq5rLf9mMkCM1N3jZ6AzklLrGPopzSw=="
})";

// The is_object guard keeps contains off arrays, strings and null, which all give false here.
bool Ha(const Json& r, const char* chiave) { return r.is_object() && r.contains(chiave); }

// Gives the empty string when MembroTesto finds no text, so the comparisons below simply come out
// false instead of throwing.
std::string Testo(const Json& r, const char* chiave) { return MembroTesto(r, chiave).value_or(""); }

// The host of the built-in feed address and its folder ("/aggiornamenti").
std::pair<std::string, std::string> CasaDelCanale() {
  const auto canale = Aggiornamenti::LeggiIndirizzo(Aggiornamenti::IndirizzoPredefinito());
  if (!canale) return {"", ""};
  // The folder is the path up to, not including, its last slash: "/aggiornamenti/version.json"
  // gives "/aggiornamenti". With no slash, rfind is npos and the whole path is kept.
  return {canale->Host, canale->SoloPercorso.substr(0, canale->SoloPercorso.rfind('/'))};
}

// The override file that CanaleFinto points at the loopback server and that RimettiCanale puts
// back.
std::string FileDelCanale() { return Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt"); }

}  // namespace

// Hands the file's state from before the change, kept under "prima" in the record, to RimettiFile.
bool RimettiCanale(const Json& voce) { return RimettiFile(FileDelCanale(), Campo(voce, "prima")); }

// Firma edits copies of the result one field at a time, so each call must start from the untouched
// signed text.
Json FeedDiProva() { return LeggiJson(TestoFeedDiProva); }

void Aggiornamenti(int porta) {
  using torvin::Aggiornamenti::PiuNuova;
  // Each pair checks that the parts compare as numbers: 0.10.0 must come after 0.9.0, although
  // character by character '1' sorts before '9'.
  Verifica("aggiornamenti: 0.10.0 viene dopo 0.9.0", PiuNuova("0.10.0", "0.9.0"), "confronto alfabetico");
  Verifica("aggiornamenti: 1.0.0 viene dopo 0.99.99", PiuNuova("1.0.0", "0.99.99"), "sbagliato");
  Verifica("aggiornamenti: la stessa versione non e' piu' nuova", !PiuNuova("0.9.0", "0.9.0"), "si offrirebbe da sola");
  Verifica("aggiornamenti: una piu' vecchia non e' piu' nuova", !PiuNuova("0.8.9", "0.9.0"), "si tornerebbe indietro");
  Verifica("aggiornamenti: la 'v' davanti non conta", PiuNuova("v0.9.1", "0.9.0"), "la v ha confuso il confronto");

  // Indexes 0 to 2 are read below, so DominiAmmessi must hold at least three entries.
  const auto& domini = torvin::Aggiornamenti::DominiAmmessi();
  const auto [casa, cartella] = CasaDelCanale();
  // Each address is paired with the verdict it must get. The channel's own folder and two allowed
  // domains over https pass. Plain http, an unknown host, an allowed name used as the first label
  // of a foreign host, an allowed name with letters glued in front, a file URL and junk must all
  // be refused.
  const std::pair<std::string, bool> indirizzi[] = {
      {"https://" + casa + cartella + "/win.zip", true},
      {"https://" + domini[1] + "/torvin/x/releases/download/v1/a.zip", true},
      {"https://objects." + domini[2] + "/pacchetto.zip", true},
      {"http://" + casa + "/win.zip", false},
      {"https://torvin-falso.test/win.zip", false},
      {"https://" + domini[0] + ".torvin-falso.test/win.zip", false},
      {"https://not" + domini[1] + "/win.zip", false},
      {"file:///C:/win.zip", false},
      {"robaccia", false},
  };
  std::vector<std::string> sbagliati;
  for (const auto& [indirizzo, ammesso] : indirizzi) {
    std::string errore;
    // Every address with the wrong verdict is collected, so one check reports all the mismatches
    // at once. The error text itself is not checked.
    if (torvin::Aggiornamenti::IndirizzoAmmesso(indirizzo, errore) != ammesso) sbagliati.push_back(indirizzo);
  }
  Verifica("aggiornamenti: si scarica solo da casa nostra, e solo cifrato", sbagliati.empty(), Elenco(sbagliati, true));

  CanaleFinto(porta);
}

void CanaleFinto(int porta) {
  const std::string file = FileDelCanale();
  // What cannot be read, or is not ours, ends the run before anything changes.
  const Json prima = ComeEra(file);
  // Held in an optional so that the restore after the try runs only when the record was actually
  // made. A throw before emplace leaves nothing to undo.
  std::optional<Promemoria> promemoria;
  try {
    // The record is made before anything is written, so the earlier state is kept even if the run
    // stops halfway.
    promemoria.emplace(Json{{"cosa", "canale"}, {"prima", prima}});
    ServitoreLocale servitore(porta);
    // Porta() gives the port actually bound, which differs from porta when 0 is passed.
    const std::string indirizzo = "http://127.0.0.1:" + std::to_string(servitore.Porta()) + "/version.json";
    // A newer version with no firma field, so Controlla must refuse to announce it whatever the
    // other fields say.
    const Json nonFirmato = {{"versione", "99.0.0"},
                             {"note", "prova"},
                             {"url", "https://" + torvin::Aggiornamenti::DominiAmmessi()[1] +
                                         "/torvin/x/releases/download/v99/TorvinLustrex-99.0.0.zip"},
                             {"sha256", std::string(64, '0')}};
    servitore.Servi(TestoJson(nonFirmato));
    // Any failure to create the folder or write the file throws into the catch below, and the
    // record then puts back what was there.
    if (const File::Nostro cartella = Registro::PreparaCartellaDati(); !cartella) throw std::runtime_error(cartella.Errore);
    if (const File::Nostro scritto = File::SostituisciCon(file, indirizzo); !scritto) {
      throw std::runtime_error("non riesco a scrivere " + scritto.Errore);
    }
    DopoIlCambio("canale");

    // Reading the address back shows that Controlla will query the local server.
    const std::string letto = torvin::Aggiornamenti::IndirizzoCanale();
    Verifica("aggiornamenti: il canale si puo' cambiare", letto == indirizzo, letto);

    Json r = torvin::Aggiornamenti::Controlla(torvin::Firma::Chiavi());
    Verifica("aggiornamenti: una versione nuova NON firmata non si annuncia", !Ha(r, "disponibile") && Ha(r, "err"),
             TestoJson(r));
    {
      // A throwaway key pair. Signing Messaggio(firmato) covers the fields the verifier checks, so
      // the feed must pass with only this public key and fail with the app's own keys. The block
      // ends the key's lifetime before the next feed is served.
      const torvin::Firma::ChiaveUsaEGetta chiave;
      Json firmato = nonFirmato;
      firmato["firma"] = Base64(chiave.Firma(torvin::Firma::Messaggio(firmato)));
      servitore.Servi(TestoJson(firmato));
      r = torvin::Aggiornamenti::Controlla({chiave.Pubblica()});
      Verifica("aggiornamenti: una versione nuova firmata si vede",
               Testo(r, "disponibile") == "99.0.0" && Testo(r, "note") == "prova", TestoJson(r));
      r = torvin::Aggiornamenti::Controlla(torvin::Firma::Chiavi());
      Verifica("aggiornamenti: la stessa, con le chiavi vere dell'app, non si annuncia", !Ha(r, "disponibile"),
               "una chiave usa-e-getta e' stata accettata dall'app");
    }
    // An older, unsigned feed: the check expects "aggiornato", so reporting that nothing is new
    // needs no signature.
    servitore.Servi(R"({"versione":"0.0.1"})");
    r = torvin::Aggiornamenti::Controlla(torvin::Firma::Chiavi());
    Verifica("aggiornamenti: una versione vecchia non si propone", MembroSiNo(r, "aggiornato") && !Ha(r, "disponibile"),
             TestoJson(r));
    // A body that is not JSON must give only "err", yet "attuale" must still carry the running
    // version.
    servitore.Servi("non e' json");
    r = torvin::Aggiornamenti::Controlla(torvin::Firma::Chiavi());
    Verifica("aggiornamenti: un canale rotto lo dice, non inventa",
             Ha(r, "err") && !Ha(r, "aggiornato") && !Ha(r, "disponibile"), TestoJson(r));
    Verifica("aggiornamenti: si sa sempre che versione si ha", Testo(r, "attuale") == Api::VersioneAttuale(),
             "manca la versione attuale quando il canale non risponde");
  } catch (const std::exception& e) {
    Fallisci("aggiornamenti: canale finto interrotto", e.what());
  }
  // The listener is closed by now; the override goes back exactly as it was.
  try {
    // Only Scartata is caught here, so any other exception from Rimetti leaves the function.
    if (promemoria) promemoria->Rimetti();
  } catch (const Scartata& e) {
    Fallisci("aggiornamenti: canale finto interrotto", e.what());
  }
}

void Firma(const std::string& cartellaProva) {
  const std::vector<std::string> prova = {ChiaveDiProva};
  std::string motivo;
  // The sample feed must verify against the key that signed it, and must fail against the app's
  // own keys.
  const bool valida = torvin::Firma::Verifica(FeedDiProva(), prova, motivo);
  Verifica("firma: un feed firmato con lo strumento dell'editore si verifica nel programma", valida, motivo);
  Verifica("firma: un feed firmato con un'altra chiave non passa con quella vera",
           !torvin::Firma::Verifica(FeedDiProva(), torvin::Firma::Chiavi(), motivo),
           "la chiave di prova e' stata accettata come se fosse di Torvin");

  const std::string url = Testo(FeedDiProva(), "url");
  // Each change touches one signed field slightly: one version digit, the file name at the end of
  // url, the fingerprint, one dropped accent in note, and one punctuation mark in note_en. Every
  // one must break the signature, which shows that all fields, non-ASCII text included, are
  // covered.
  const std::pair<const char*, std::string> cambi[] = {
      {"versione", "9.9.10"},
      {"url", url.substr(0, url.rfind('/') + 1) + "altro.zip"},
      {"sha256", std::string(64, '0')},
      {"note", "Nota di prova: perche «così» è più giusto — con accenti."},
      {"note_en", "Test note: “quotes” and dashes — plain!"},
  };
  for (const auto& [campo, valore] : cambi) {
    Json cambiato = FeedDiProva();
    cambiato[campo] = valore;
    Verifica(std::string("firma: toccare «") + campo + "» la invalida", !torvin::Firma::Verifica(cambiato, prova, motivo),
             std::string("«") + campo + "» modificato e la firma e' ancora valida");
  }

  Json senzaFirma = FeedDiProva();
  senzaFirma.erase("firma");
  const bool rifiutato = !torvin::Firma::Verifica(senzaFirma, prova, motivo);
  // Besides failing, a missing signature must leave a reason in motivo.
  Verifica("firma: un feed senza firma non passa", rifiutato && !motivo.empty(), motivo);
  Json illeggibile = FeedDiProva();
  illeggibile["firma"] = "non-e-base64!!";
  // Base64 that cannot be decoded must be refused without an exception escaping Verifica.
  Verifica("firma: una firma illeggibile non passa, e non fa cadere niente",
           !torvin::Firma::Verifica(illeggibile, prova, motivo), "");

  const std::string pacchetto = Percorsi::Unisci(cartellaProva, "pacchetto-prova.zip");
  ScriviDiProva(pacchetto, TestoPacchettoDiProva);
  const std::string attesa = Testo(FeedDiProva(), "sha256");
  // The fingerprint of the written package must match the signed one; the failure message shows
  // only the first 16 characters of each.
  const std::string calcolata = torvin::Firma::ImprontaFile(pacchetto);
  Verifica("firma: l'impronta del pacchetto giusto corrisponde", calcolata == attesa,
           "calcolata " + calcolata.substr(0, 16) + "… firmata " + attesa.substr(0, 16) + "…");
  // Appending one byte must change the fingerprint. A failed write throws, since otherwise the
  // next check would test an unchanged file.
  if (const File::Nostro n = File::AccodaNostro(pacchetto, "x"); !n) throw std::runtime_error("non riesco a scrivere " + n.Errore);
  Verifica("firma: un pacchetto cambiato di un byte non corrisponde piu'", torvin::Firma::ImprontaFile(pacchetto) != attesa, "");
}

}  // namespace torvin::Collaudo
