/*
 * Splits, joins and classifies Windows path text; only Remoto calls out, asking
 * dettaglio::UnitaRemota about a drive letter. LunghezzaRadice measures the root each function
 * must keep, and SenzaFinali strips trailing separators only down to it, so Madre and
 * SenzaSeparatoriFinali never turn "D:\" into "D:".
 */
#include "engine/base/percorsi.h"

#include "engine/base/unicode.h"

namespace torvin::Percorsi {

namespace {

// Length of the root at the start of the path: "C:\" (3), "\\server\share\" , "\" or "/" (1); 0 when none.
std::size_t LunghezzaRadice(std::string_view p) {
  // "C:\x" has a root of 3, but drive-relative "C:x" has a root of 2.
  if (p.size() >= 2 && p[1] == ':') return (p.size() >= 3 && Separatore(p[2])) ? 3 : 2;
  if (p.size() >= 2 && Separatore(p[0]) && Separatore(p[1])) {
    // \\server\share or \\?\C:\ : the root runs to the separator after the second component.
    std::size_t i = 2;
    int componenti = 0;
    while (i < p.size()) {
      if (Separatore(p[i])) {
        // For "\\server\share\x" the separators after "server" and after "share" are the first and
        // second, so the root is "\\server\share\" (15 characters).
        if (++componenti == 2) return i + 1;
      }
      ++i;
    }
    // With fewer than two separators after the leading pair, the whole text, such as
    // "\\server\share", is root.
    return p.size();
  }
  if (!p.empty() && Separatore(p[0])) return 1;
  return 0;
}

std::string_view SenzaFinali(std::string_view p, std::size_t radice) {
  while (p.size() > radice && Separatore(p.back())) p.remove_suffix(1);
  return p;
}

}  // namespace

bool Separatore(char c) { return c == '\\' || c == '/'; }

bool Remoto(std::string_view p) {
  const auto lettera = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (p.size() >= 2 && Separatore(p[0]) && Separatore(p[1])) {
    // "\\?\C:\..." and "\\.\C:\..." name a drive; every other double-separator form may leave the machine.
    const bool dispositivo = p.size() >= 4 && (p[2] == '?' || p[2] == '.') && Separatore(p[3]);
    // "\\?\UNC\srv\x" fails the letter-and-colon test at p[4] and p[5], so it counts as remote.
    if (!dispositivo || p.size() < 6 || !lettera(p[4]) || p[5] != ':') return true;
    return dettaglio::UnitaRemota(p[4]);
  }
  if (p.size() >= 2 && lettera(p[0]) && p[1] == ':') return dettaglio::UnitaRemota(p[0]);
  // A relative path or one led by a single separator is judged not remote, as written.
  return false;
}

std::string Madre(std::string_view percorso) {
  const std::size_t radice = LunghezzaRadice(percorso);
  const std::string_view p = SenzaFinali(percorso, radice);
  if (p.size() <= radice) return {};
  const std::size_t ultimo = p.find_last_of("\\/");
  // No separator past the root: "C:\a" gives "C:\", and a bare "a" gives the empty text because
  // its root is 0.
  if (ultimo == std::string_view::npos || ultimo < radice) return std::string(p.substr(0, radice));
  std::size_t fine = ultimo;
  while (fine > radice && Separatore(p[fine - 1])) --fine;
  return std::string(p.substr(0, fine));
}

std::string_view Nome(std::string_view percorso) {
  std::string_view p = percorso;
  while (!p.empty() && Separatore(p.back())) p.remove_suffix(1);
  const std::size_t ultimo = p.find_last_of("\\/");
  return ultimo == std::string_view::npos ? p : p.substr(ultimo + 1);
}

std::string_view NomeSenzaEstensione(std::string_view percorso) {
  const std::string_view nome = Nome(percorso);
  const std::size_t punto = nome.rfind('.');
  return punto == std::string_view::npos || punto == 0 ? nome : nome.substr(0, punto);
}

std::string Unisci(std::string_view cartella, std::string_view nome) {
  std::string risultato(cartella);
  // The folder's own separator: native test trees use "/", where "\\" would be part of a name.
  const bool barraDritta = cartella.find('/') != std::string_view::npos && cartella.find('\\') == std::string_view::npos;
  // An empty folder gets no separator, so the result is the name alone; a folder that mixes
  // separators is joined with "\".
  if (!risultato.empty() && !Separatore(risultato.back())) risultato += barraDritta ? '/' : '\\';
  risultato.append(nome);
  return risultato;
}

std::string SenzaSeparatoriFinali(std::string_view percorso) {
  return std::string(SenzaFinali(percorso, LunghezzaRadice(percorso)));
}

bool Dentro(std::string_view percorso, std::string_view cartella) {
  if (cartella.empty()) return false;
  const std::size_t n = PrefissoIC(percorso, cartella);
  // When n reaches the end, the path equals the folder, which is not inside itself.
  if (n == std::string_view::npos || n >= percorso.size()) return false;
  // "C:\ab" is not inside "C:\a", because the match must end at a separator, unless the folder
  // ends in one itself, as "D:\" does.
  return Separatore(percorso[n]) || Separatore(cartella.back());
}

}  // namespace torvin::Percorsi
