// Outside values written into cmd.exe and PowerShell text, and the system programs' full paths.

#include "engine/base/testi_comando.h"

#include "engine/base/ambiente.h"
#include "engine/base/percorsi.h"
#include "engine/base/unicode.h"

namespace torvin::Comando {

namespace {

bool Controllo(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Between double quotes, a run of backslashes before the closing quote would escape it for the
// program that splits its command line: doubled, it stands for itself.
void ChiudiVirgolette(std::string& uscita) {
  std::size_t finali = 0;
  while (finali < uscita.size() && uscita[uscita.size() - 1 - finali] == '\\') ++finali;
  uscita.append(finali, '\\');
  uscita.push_back('"');
}

}  // namespace

bool UnaRiga(std::string_view testo) {
  for (unsigned char c : testo) {
    if (Controllo(c)) return false;
  }
  return true;
}

bool EntroRigaCmd(std::string_view riga) {
  // Fewer bytes than the limit cannot be more code units; only longer lines are counted.
  return riga.size() <= RigaMassimaCmd || Utf16(riga).size() <= RigaMassimaCmd;
}

std::optional<std::string> ValoreBatch(std::string_view valore) {
  if (!UnaRiga(valore) || valore.find('"') != std::string_view::npos) return std::nullopt;
  std::string uscita = "\"";
  for (char c : valore) {
    uscita.push_back(c);
    if (c == '%') uscita.push_back('%');
  }
  ChiudiVirgolette(uscita);
  return uscita;
}

std::optional<std::string> ValoreCmd(std::string_view valore) {
  const auto percento = valore.find('%');
  if (!UnaRiga(valore) || valore.find('"') != std::string_view::npos ||
      (percento != std::string_view::npos && valore.find('%', percento + 1) != std::string_view::npos)) {
    return std::nullopt;
  }
  std::string uscita = "\"";
  uscita.append(valore);
  ChiudiVirgolette(uscita);
  return uscita;
}

std::string LetteralePowerShell(std::string_view testo) {
  // U+2018..U+201B are E2 80 98..9B in UTF-8.
  std::string uscita = "'";
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const char c = testo[i];
    if (c == '\'') {
      uscita += "''";
    } else if (c == '\xE2' && i + 2 < testo.size() && testo[i + 1] == '\x80' &&
               static_cast<unsigned char>(testo[i + 2]) >= 0x98 && static_cast<unsigned char>(testo[i + 2]) <= 0x9B) {
      const std::string_view virgoletta = testo.substr(i, 3);
      uscita.append(virgoletta).append(virgoletta);
      i += 2;
    } else {
      uscita.push_back(c);
    }
  }
  uscita.push_back('\'');
  return uscita;
}

std::string ArgomentoProcesso(std::string_view argomento) {
  if (!argomento.empty() && argomento.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    return std::string(argomento);
  }
  std::string uscita = "\"";
  std::size_t barre = 0;
  for (char c : argomento) {
    if (c == '\\') {
      ++barre;
      continue;
    }
    // Backslashes before a quote escape it: each one doubled, and one more for the quote itself.
    uscita.append(c == '"' ? barre * 2 + 1 : barre, '\\');
    barre = 0;
    uscita.push_back(c);
  }
  uscita.append(barre, '\\');
  ChiudiVirgolette(uscita);
  return uscita;
}

std::string ParametriCmd(std::string_view comando) { return "/d /v:off /s /c \"" + std::string(comando) + "\""; }

namespace {

// A name without an extension gets ".exe", as the shell's own search would try it.
std::string InCartella(const std::string& cartella, std::string_view nome) {
  if (cartella.empty()) return {};
  const bool conEstensione = Percorsi::Nome(nome).find('.') != std::string_view::npos;
  return Percorsi::Unisci(cartella, conEstensione ? std::string(nome) : std::string(nome) + ".exe");
}

}  // namespace

std::string ProgrammaDiSistema(std::string_view nome) {
  const std::string sistema = Ambiente::Attuale().Cartella(CartellaNota::Sistema);
  if (!sistema.empty() && (UgualeIC(nome, "powershell") || UgualeIC(nome, "powershell.exe"))) {
    return Percorsi::Unisci(Percorsi::Unisci(Percorsi::Unisci(sistema, "WindowsPowerShell"), "v1.0"), "powershell.exe");
  }
  return InCartella(sistema, nome);
}

std::string ProgrammaDiWindows(std::string_view nome) {
  return InCartella(Ambiente::Attuale().Cartella(CartellaNota::Windows), nome);
}

std::optional<std::string> ProgrammaBatch(std::string_view nome) {
  const std::string programma = ProgrammaDiSistema(nome);
  if (programma.empty()) return std::nullopt;
  return ValoreBatch(programma);
}

}  // namespace torvin::Comando
