/*
 * Fills the %n inserts of a message text in one pass from left to right, and copies every other
 * character as it is.
 */
#include "engine/base/errori.h"

namespace torvin {

namespace {

bool Cifra(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string RiempiInserti(std::string_view testo, const std::vector<std::string>& inserti) {
  std::string esito;
  esito.reserve(testo.size());
  for (std::size_t i = 0; i < testo.size();) {
    // %1 to %99; %0 and the other escapes are not inserts.
    if (testo[i] != '%' || i + 1 >= testo.size() || !Cifra(testo[i + 1]) || testo[i + 1] == '0') {
      esito += testo[i++];
      continue;
    }
    std::size_t fine = i + 2;
    std::size_t numero = static_cast<std::size_t>(testo[i + 1] - '0');
    // A second digit makes a two-digit number, so "%12" is insert 12 and "%123" is insert 12
    // followed by a literal "3".
    if (fine < testo.size() && Cifra(testo[fine])) numero = numero * 10 + static_cast<std::size_t>(testo[fine++] - '0');
    // A printf-style format between exclamation marks ("%1!d!") belongs to the insert.
    if (fine < testo.size() && testo[fine] == '!') {
      const std::size_t chiuso = testo.find('!', fine + 1);
      if (chiuso != std::string_view::npos) fine = chiuso + 1;
    }
    // The number is at least 1 because a leading '0' was excluded. With no value, the insert is
    // dropped together with the blank before it. At the very start nothing precedes it, so the
    // blank after it goes instead: "%2 x" with one value gives "x".
    if (numero <= inserti.size()) {
      esito += inserti[numero - 1];
    } else if (!esito.empty() && esito.back() == ' ') {
      esito.pop_back();
    } else if (esito.empty() && fine < testo.size() && testo[fine] == ' ') {
      ++fine;
    }
    i = fine;
  }
  return esito;
}

}  // namespace torvin
