// The forms the page shows: sizes and dates for any number a file system or a record could
// hold, days and dates that convert both ways, and a "~" only for a path inside the profile.

#include "engine/base/unicode.h"
#include "engine/formato.h"
#include "fuzz/comune.h"

#include <cmath>
#include <cstring>

using namespace torvin;
using fuzz::Verifica;

namespace {

template <typename T>
T Prendi(const std::uint8_t*& dati, std::size_t& n) {
  T valore{};
  const std::size_t quanti = std::min(n, sizeof valore);
  std::memcpy(&valore, dati, quanti);
  dati += quanti;
  n -= quanti;
  return valore;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  fuzz::CasaDiProva();
  const auto byte = Prendi<std::int64_t>(dati, n);
  const auto secondi = Prendi<double>(dati, n);
  const auto giorni = Prendi<std::int32_t>(dati, n);
  const auto fileTime = Prendi<std::uint64_t>(dati, n);

  const std::string peso = Formato::TestoPeso(byte);
  Verifica(!peso.empty() && Utf8Valido(peso) == peso, "una dimensione si scrive sempre");
  const std::string data = Formato::TestoData(secondi);
  Verifica(data == "-" || data.size() == 16, "una data è \"-\" o yyyy-MM-dd HH:mm");
  Verifica(std::isfinite(Formato::SecondiDaFileTime(fileTime)), "un file time dà secondi finiti");
  Formato::TestoData(Formato::SecondiDaFileTime(fileTime));

  std::int64_t anno = 0;
  unsigned mese = 0, giorno = 0;
  Formato::CivileDaGiorni(giorni, anno, mese, giorno);
  Verifica(mese >= 1 && mese <= 12 && giorno >= 1 && giorno <= 31, "una data del calendario");
  Verifica(Formato::GiorniDaCivile(anno, mese, giorno) == giorni, "giorni -> data -> giorni");

  // The rest as a path and a profile folder, split at the first NUL.
  const std::string_view resto = fuzz::Testo(dati, n);
  const std::size_t nul = resto.find('\0');
  const std::string_view percorso = resto.substr(0, nul);
  const std::string_view profilo = nul == std::string_view::npos ? std::string_view() : resto.substr(nul + 1);
  const std::string tilde = Formato::Tilde(percorso, profilo);
  Verifica(tilde.find('\\') == std::string::npos, "la forma mostrata usa solo \"/\"");
  if (!tilde.empty() && tilde.front() == '~' && (percorso.empty() || percorso.front() != '~')) {
    Verifica(IniziaConIC(percorso, profilo) && !profilo.empty(), "\"~\" solo per un percorso nel profilo");
  }
  return 0;
}
