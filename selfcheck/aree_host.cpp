// Host areas: uninstall command lines, the language choice and the text table.

#include "engine/base/ambiente.h"
#include "engine/base/file.h"
#include "engine/base/json.h"
#include "engine/lingua.h"
#include "engine/base/percorsi.h"
#include "engine/testi_tabella.h"
#include "host/api/api.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "selfcheck/ripristino_lingua.h"

#include <string>
#include <tuple>

namespace torvin::Collaudo {

// Each case hands a command line to Api::DividiComando and checks the program part and the
// argument part it returns. The lambda also checks whether the program part exists as a file, and
// builds the detail text that the report shows when a check fails.
void Disinstallatore() {
  const auto esiste = [](const std::string& comando) {
    const auto [programma, argomenti] = Api::DividiComando(comando);
    const bool c = File::EsisteFile(programma);
    return std::make_tuple(programma, argomenti, c,
                           "file \xC2\xAB" + programma + "\xC2\xBB esiste=" + SiNo(c) + ", argomenti \xC2\xAB" + argomenti + "\xC2\xBB");
  };
  // MsiExec is given with no path and no quotes. The split has to turn it into a file that really
  // exists, and it has to return the argument exactly as written.
  const std::string msi = "/X{2B8A49BB-93AA-4BAC-A80A-7E9AE65CA40D}";
  const auto [p1, a1, e1, d1] = esiste("MsiExec.exe " + msi);
  Verifica("disinstallatore: MsiExec senza virgolette parte davvero", e1 && a1 == msi, d1);
  // The bare name `powershell` is expected to be found through PATH. Everything after the first
  // space must come back unchanged as the arguments.
  const auto [p2, a2, e2, d2] = esiste("powershell -NoProfile -File C:\\x.ps1");
  Verifica("disinstallatore: un nome che sta nel PATH si trova", e2 && a2 == "-NoProfile -File C:\\x.ps1", d2);

  // The path is built from the real system folder, so the quoted case has a file that exists. The
  // program part must come back without the quotes, and `/S` must be the only argument.
  const std::string w = torvin::Percorsi::Unisci(Ambiente::Attuale().Cartella(CartellaNota::Sistema), "notepad.exe");
  const auto [p3, a3] = Api::DividiComando("\"" + w + "\" /S");
  Verifica("disinstallatore: il percorso tra virgolette resta com'era", p3 == w && a3 == "/S",
           "\xC2\xAB" + p3 + "\xC2\xBB \xC2\xAB" + a3 + "\xC2\xBB");
  // An unquoted full path with nothing after it: the whole string is the program and the arguments
  // are empty.
  const auto [p4, a4] = Api::DividiComando(w);
  Verifica("disinstallatore: un percorso senza argomenti resta intero", p4 == w && a4.empty(),
           "\xC2\xAB" + p4 + "\xC2\xBB \xC2\xAB" + a4 + "\xC2\xBB");
  // For a name that exists nowhere, the program part must not point to some other file that does
  // exist.
  const auto [p5, a5] = Api::DividiComando("programma-che-non-esiste-torvin.exe /quiet");
  Verifica("disinstallatore: un nome inesistente non viene inventato", !File::EsisteFile(p5), "\xC2\xAB" + p5 + "\xC2\xBB");
}

// Writes the language file back with the content stored under "prima" in the entry, and returns
// whatever RimettiFile reports.
bool RimettiFileLingua(const Json& voce) {
  return RimettiFile(torvin::Lingua::PercorsoFile(), Campo(voce, "prima"));
}

void Lingua() {
  RipristinoLingua ripristino;
  // The code from before any change is the reference that the refused-language check compares
  // against.
  const std::string k0 = ripristino.Codice();
  const Json elenco = torvin::Lingua::Elenco();
  // A list with no "lingue" array counts as zero languages, so the next check fails instead of
  // throwing.
  const std::size_t offerte = elenco.contains("lingue") && elenco["lingue"].is_array() ? elenco["lingue"].size() : 0;

  Verifica("lingua: se ne offre piu' d'una", offerte > 1, std::to_string(offerte));
  Verifica("lingua: quella di adesso e' fra quelle offerte", torvin::Lingua::Disponibile(k0), k0);

  // An unknown code must be refused and must also leave the current language untouched. Both
  // conditions go into a single check.
  const bool rifiutata = !torvin::Lingua::Imposta("klingon");
  Verifica("lingua: una sconosciuta viene rifiutata", rifiutata && torvin::Lingua::Corrente() == k0,
           "accettata, o ha cambiato quella corrente");

  const bool inglese = torvin::Lingua::Imposta("en");
  DopoIlCambio("lingua");
  Verifica("lingua: sceglierne una funziona", inglese && torvin::Lingua::Corrente() == "en", torvin::Lingua::Corrente());

  // This only holds if the switch to "en" worked: the key must translate to the English text.
  const std::string tradotta = torvin::Lingua::Testo("pag.impostazioni");
  Verifica("lingua: il motore traduce le proprie scritte", tradotta == "Settings", tradotta);

  // The switch goes back to "it" on purpose, whatever `k0` was, because the expected text is the
  // Italian one.
  const bool italiano = torvin::Lingua::Imposta("it");
  const std::string tornata = torvin::Lingua::Testo("pag.impostazioni");
  Verifica("lingua: tornando indietro torna anche la scritta", italiano && tornata == "Impostazioni", tornata);

  // A key with no entry must come back as the key itself. An empty string would leave a blank spot
  // on screen.
  Verifica("lingua: una voce che non c'e' resta visibile",
           torvin::Lingua::Testo("questa.non.esiste") == "questa.non.esiste", "torna vuota: a schermo non si noterebbe");

  // The list is read again after the switches. It must be an object with a non-null "lingua" and
  // more than one entry in "lingue".
  const Json dichiarate = torvin::Lingua::Elenco();
  const bool dichiara = dichiarate.is_object() && dichiarate.contains("lingua") && !dichiarate["lingua"].is_null() &&
                        dichiarate.contains("lingue") && dichiarate["lingue"].is_array() &&
                        dichiarate["lingue"].size() > 1;
  Verifica("lingua: il motore dichiara quali conosce", dichiara, TestoJson(dichiarate));

  const std::vector<std::string> mancanti = SenzaInglese();
  std::string primeSei;
  // Only the first six missing keys are joined, with ", " between them. For 8 missing keys the
  // detail reads "8 senza traduzione: " followed by six names.
  for (std::size_t i = 0; i < mancanti.size() && i < 6; ++i) primeSei += (i ? ", " : "") + mancanti[i];
  Verifica("lingua: ogni voce italiana ha la sua inglese", mancanti.empty(),
           std::to_string(mancanti.size()) + " senza traduzione: " + primeSei);

  Informa(std::to_string(offerte) + " lingue, " + std::to_string(NumeroTesti) + " voci nel motore; adesso: " +
          torvin::Lingua::Corrente());
}

}  // namespace torvin::Collaudo
