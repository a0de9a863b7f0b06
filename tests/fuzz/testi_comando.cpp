// Outside values written into command text: a batch value, a cmd.exe value, a PowerShell
// literal and a process argument never let the value out of its quotes, and each reads back
// as the value by the rules of the program that reads it.

#include "engine/base/unicode.h"
#include "fuzz/comune.h"
#include "host/riga_comando.h"
#include "engine/base/testi_comando.h"

#include <algorithm>
#include <vector>

using namespace torvin;
using fuzz::Verifica;

namespace {

// How a program's C runtime splits its command line (the documented rules of CommandLineToArgvW
// for every argument after the first): backslashes count only before a quotation mark.
std::vector<std::string> Dividi(std::string_view riga) {
  std::vector<std::string> argomenti;
  std::size_t i = 0;
  for (;;) {
    while (i < riga.size() && (riga[i] == ' ' || riga[i] == '\t')) ++i;
    if (i >= riga.size()) return argomenti;
    std::string argomento;
    bool virgolette = false;
    // Inside quotes, spaces and tabs belong to the argument; outside them, they end it.
    while (i < riga.size() && (virgolette || (riga[i] != ' ' && riga[i] != '\t'))) {
      std::size_t barre = 0;
      while (i < riga.size() && riga[i] == '\\') ++barre, ++i;
      // Before a quote, each pair of backslashes gives one backslash, and an odd one left over
      // makes the quote literal: three backslashes and then a quote give one backslash and a
      // quote.
      if (i < riga.size() && riga[i] == '"') {
        argomento.append(barre / 2, '\\');
        if (barre % 2) {
          argomento += '"';
        } else if (virgolette && i + 1 < riga.size() && riga[i + 1] == '"') {
          argomento += '"';
          ++i;
        } else {
          virgolette = !virgolette;
        }
        ++i;
      } else {
        // Backslashes that are not followed by a quote are kept exactly as written.
        argomento.append(barre, '\\');
        if (i < riga.size() && (virgolette || (riga[i] != ' ' && riga[i] != '\t'))) argomento += riga[i++];
      }
    }
    // An argument is pushed even when it is empty, so a bare pair of quotes yields an empty string
    // and an empty value can come back whole.
    argomenti.push_back(std::move(argomento));
  }
}

// True when the text holds an ASCII control character, anything below 0x20 or DEL.
bool Controlli(std::string_view t) {
  return std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view valore = fuzz::Testo(dati, n);

  if (const auto batch = Comando::ValoreBatch(valore)) {
    Verifica(batch->size() >= 2 && batch->front() == '"' && batch->back() == '"', "tra virgolette");
    const std::string_view dentro = std::string_view(*batch).substr(1, batch->size() - 2);
    Verifica(dentro.find('"') == std::string_view::npos, "nessuna virgoletta dentro");
    Verifica(Comando::UnaRiga(*batch), "una riga sola");
    std::size_t i = 0;
    // Each % must be followed by another, and the pair is then skipped, so three in a row fail on
    // the third.
    while ((i = dentro.find('%', i)) != std::string_view::npos) {
      Verifica(i + 1 < dentro.size() && dentro[i + 1] == '%', "ogni % raddoppiato");
      i += 2;
    }
  } else {
    // A batch value may be refused only for a quote or a control character; any other value must
    // be accepted.
    Verifica(valore.find('"') != std::string_view::npos || Controlli(valore), "rifiutato solo per \" o controlli");
  }

  if (const auto cmd = Comando::ValoreCmd(valore)) {
    Verifica(cmd->front() == '"' && cmd->back() == '"', "tra virgolette");
    Verifica(std::count(cmd->begin(), cmd->end(), '"') == 2, "nessuna virgoletta dentro");
    Verifica(std::count(cmd->begin(), cmd->end(), '%') <= 1, "al più un %");
    Verifica(!Controlli(*cmd), "nessun carattere di controllo");
  }

  const std::string ps = Comando::LetteralePowerShell(valore);
  Verifica(ps.size() >= 2 && ps.front() == '\'' && ps.back() == '\'', "tra apici");
  const std::u16string unita = Utf16(std::string_view(ps).substr(1, ps.size() - 2));
  std::u16string letto;
  for (std::size_t i = 0; i < unita.size(); ++i) {
    const char16_t c = unita[i];
    // PowerShell takes the curly single quotes U+2018 to U+201B as apostrophes inside a
    // single-quoted literal, so each must be doubled. The pair reads back as its first unit, which
    // is why c is kept and the next unit skipped.
    const bool apice = c == u'\'' || (c >= 0x2018 && c <= 0x201B);
    if (apice) {
      Verifica(i + 1 < unita.size() && (unita[i + 1] == u'\'' || (unita[i + 1] >= 0x2018 && unita[i + 1] <= 0x201B)),
               "ogni apice raddoppiato");
      ++i;
    }
    letto.push_back(c);
  }
  Verifica(letto == Utf16(valore), "il letterale si rilegge come il valore");

  // The leading "x " stands in the place of the program name, whose splitting rules differ, so the
  // value is always parsed as a later argument.
  if (valore.find('\0') == std::string_view::npos) {
    Verifica(Dividi("x " + Comando::ArgomentoProcesso(valore)) == std::vector<std::string>{"x", std::string(valore)},
             "l'argomento si divide in sé stesso");
    Verifica(Dividi("x " + RigaComando::Quota(valore)) == std::vector<std::string>{"x", std::string(valore)},
             "l'argomento quotato si divide in sé stesso");
  }
  return 0;
}
