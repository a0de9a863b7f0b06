/*
 * Formats sizes, dates and display paths, and converts between Windows file times, Unix times and
 * local wall-clock time. Calendar dates go through day counts since 1970 in 400-year eras, so
 * negative days and years work too. Local time adds the environment's ScostamentoLocale offset for
 * a given UTC second. Size decimals are rounded on the double's exact binary value.
 */
#include "engine/formato.h"

#include "engine/base/ambiente.h"
#include "engine/base/percorsi.h"
#include "engine/base/tempo_file.h"
#include "engine/base/unicode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace torvin::Formato {

namespace {

std::string Profilo() { return Ambiente::Attuale().Cartella(CartellaNota::Profilo); }

// The value, non-negative, times 10 and rounded half away from zero, worked out on the exact
// binary value: multiplying by 10 in floating point could round 0.25 KiB-style halves the wrong way.
std::uint64_t DecimiArrotondati(double valore) {
  int esponente = 0;
  const double mantissa = std::frexp(valore, &esponente);  // valore = mantissa * 2^esponente
  if (mantissa == 0) return 0;
  // frexp leaves a mantissa in [0.5, 1), so scaling it by 2^53 gives an exact integer m.
  const auto m = static_cast<std::uint64_t>(std::ldexp(mantissa, 53));  // valore = m * 2^(esponente-53)
  const int e = esponente - 53;
  const std::uint64_t dieciM = m * 10;  // below 2^57
  if (e >= 0) return dieciM << e;       // whole values here are far below 2^64 / 10
  const int spostamento = -e;
  if (spostamento >= 60) return 0;  // below 2^-3 after scaling: rounds to 0
  const std::uint64_t quoziente = dieciM >> spostamento;
  const std::uint64_t resto = dieciM & ((std::uint64_t{1} << spostamento) - 1);
  // Worked: 1.25 gives m = 5·2^50, e = -52 and 10m = 50·2^50; shifting by 52 leaves 12 with a
  // remainder of 2^51, which equals the half, so the result is 13 (1.3).
  const std::uint64_t meta = std::uint64_t{1} << (spostamento - 1);
  return quoziente + (resto >= meta ? 1 : 0);
}

std::string UnDecimale(double valore, const char* unita) {
  const bool negativo = valore < 0;
  const std::uint64_t decimi = DecimiArrotondati(std::fabs(valore));
  // A value that rounds to 0.0 prints without a minus sign.
  std::string testo = negativo && decimi != 0 ? "-" : "";
  testo += std::to_string(decimi / 10) + "." + std::to_string(decimi % 10) + " " + unita;
  return testo;
}

std::int64_t DaFileTimeAMs(std::uint64_t fileTime) {
  // Dal1601Al1970 is divided by 10000 as well, so it is taken in the same 100 ns units as
  // fileTime.
  return static_cast<std::int64_t>(fileTime / 10000) - Dal1601Al1970 / 10000;
}

}  // namespace

std::string TestoPeso(std::int64_t byte) {
  static const char* const unita[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  double valore = static_cast<double>(byte);
  for (const char* u : unita) {
    // Each step divides by 1024 exactly (0.0009765625 is 2^-10), and the first unit below 1024 is
    // used; 1536 gives "1.5 KiB", while plain bytes print as the exact integer.
    if (std::fabs(valore) < 1024) {
      if (u == unita[0]) return std::to_string(byte) + " B";
      return UnDecimale(valore, u);
    }
    valore *= 0.0009765625;
  }
  // Past TiB everything is shown in PiB, so the largest int64 reads "8192.0 PiB".
  return UnDecimale(valore, "PiB");
}

std::int64_t GiorniDaCivile(std::int64_t anno, unsigned mese, unsigned giorno) {
  // Years are counted from March, so the leap day falls at the end of the year and January and
  // February belong to the year before.
  anno -= mese <= 2;
  // Floor division into eras of 146097 days each, which also holds for negative years.
  const std::int64_t era = (anno >= 0 ? anno : anno - 399) / 400;
  const auto annoEra = static_cast<unsigned>(anno - era * 400);
  // Maps March through February to 0 through 11, and (153·m+2)/5 gives the days before that month
  // counted from March 1.
  const unsigned giornoAnno = (153 * (mese > 2 ? mese - 3 : mese + 9) + 2) / 5 + giorno - 1;
  const unsigned giornoEra = annoEra * 365 + annoEra / 4 - annoEra / 100 + giornoAnno;
  // Worked: 1970-01-01 gives era 4, year 369 of the era, day 306 of that year and 135080 days into
  // the era; 584388 + 135080 − 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(giornoEra) - 719468;
}

void CivileDaGiorni(std::int64_t giorni, std::int64_t& anno, unsigned& mese, unsigned& giorno) {
  giorni += 719468;
  const std::int64_t era = (giorni >= 0 ? giorni : giorni - 146096) / 146097;
  const auto giornoEra = static_cast<unsigned>(giorni - era * 146097);
  const unsigned annoEra = (giornoEra - giornoEra / 1460 + giornoEra / 36524 - giornoEra / 146096) / 365;
  const unsigned giornoAnno = giornoEra - (365 * annoEra + annoEra / 4 - annoEra / 100);
  const unsigned mp = (5 * giornoAnno + 2) / 153;
  giorno = giornoAnno - (153 * mp + 2) / 5 + 1;
  // Months 10 and 11 of the March-based year are January and February, which fall in the next
  // calendar year.
  mese = mp < 10 ? mp + 3 : mp - 9;
  anno = static_cast<std::int64_t>(annoEra) + era * 400 + (mese <= 2);
}

std::string TestoData(double secondiUnix) {
  // The negated test also sends NaN to "-".
  if (!(secondiUnix > 0)) return "-";
  constexpr std::int64_t FineCalendarioMs = 253402300800000LL;  // 10000-01-01T00:00:00Z
  const double ms = std::trunc(secondiUnix * 1000.0);
  if (!(ms < static_cast<double>(FineCalendarioMs))) return "-";
  const auto utcMs = static_cast<std::int64_t>(ms);
  const std::int64_t localeMs = utcMs + Ambiente::Attuale().ScostamentoLocale(utcMs / 1000) * 1000;
  if (localeMs >= FineCalendarioMs) return "-";

  // Floor division: west of Greenwich the first seconds of 1970 fall on 1969-12-31.
  const std::int64_t secondi = localeMs >= 0 ? localeMs / 1000 : -((-localeMs + 999) / 1000);
  // The same floor division is used for days, so nelGiorno stays in 0..86399; a local time of -1
  // second gives day -1 and 86399 seconds, which prints as 23:59.
  const std::int64_t giorni = secondi >= 0 ? secondi / 86400 : -((-secondi + 86399) / 86400);
  const std::int64_t nelGiorno = secondi - giorni * 86400;
  std::int64_t anno;
  unsigned mese, giorno;
  CivileDaGiorni(giorni, anno, mese, giorno);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02d:%02d", static_cast<int>(anno), mese, giorno,
                static_cast<int>(nelGiorno / 3600), static_cast<int>((nelGiorno % 3600) / 60));
  return buffer;
}

double Secondi(std::int64_t unixMs) { return static_cast<double>(unixMs) / 1000.0; }

double SecondiDaFileTime(std::uint64_t fileTime) { return Secondi(DaFileTimeAMs(fileTime)); }

std::optional<double> SecondiNoti(std::uint64_t fileTime) {
  if (fileTime == 0) return std::nullopt;
  return SecondiDaFileTime(fileTime);
}

std::int64_t LocaleDaFileTime(std::uint64_t fileTime) {
  constexpr std::int64_t Per100ns = 10'000'000;
  const std::int64_t utc = static_cast<std::int64_t>(fileTime) - Dal1601Al1970;
  // Floors the UTC 100 ns count to seconds, so that before 1970 the offset is looked up for the
  // right second.
  const std::int64_t secondi = utc >= 0 ? utc / Per100ns : -((-utc + Per100ns - 1) / Per100ns);
  return utc + Ambiente::Attuale().ScostamentoLocale(secondi) * Per100ns;
}

std::int64_t LocaleAdesso() {
  const Ambiente& ambiente = Ambiente::Attuale();
  const std::int64_t oraMs = ambiente.OraUnixMs();
  // Milliseconds times 10000 give the 100 ns units of LocaleDaFileTime.
  return (oraMs + ambiente.ScostamentoLocale(oraMs / 1000) * 1000) * 10'000;
}

double SecondiDaLocale(int anno, int mese, int giorno, int ora, int minuto, int secondo) {
  const std::int64_t locale = GiorniDaCivile(anno, static_cast<unsigned>(mese), static_cast<unsigned>(giorno)) * 86400 +
                              ora * 3600 + minuto * 60 + secondo;
  // The offset belongs to the UTC instant, which is not known yet: guess, then correct once.
  const Ambiente& ambiente = Ambiente::Attuale();
  std::int64_t utc = locale - ambiente.ScostamentoLocale(locale);
  utc = locale - ambiente.ScostamentoLocale(utc);
  return Secondi(utc * 1000);
}

std::string Tilde(std::string_view percorso) { return Tilde(percorso, Profilo()); }

std::string Tilde(std::string_view percorso, std::string_view profilo) {
  std::string risultato;
  // A bare prefix test would turn C:\Users\Anna into "~a" for the profile C:\Users\Ann, and that
  // text would expand back to a different folder; only a whole component is replaced.
  const std::size_t lunghezza = profilo.empty() ? std::string_view::npos : PrefissoIC(percorso, profilo);
  if (lunghezza != std::string_view::npos) {
    using Percorsi::Separatore;
    // The match is accepted when the profile is the whole path, is followed by a separator, or
    // itself ends with one; for the profile C:\Users\Ann, the path C:\Users\Ann\x gives "~/x".
    if (lunghezza == percorso.size() || Separatore(percorso[lunghezza]) || Separatore(profilo.back())) {
      risultato = std::string("~").append(percorso.data() + lunghezza, percorso.size() - lunghezza);
    }
  }
  if (risultato.empty()) risultato.assign(percorso);
  std::replace(risultato.begin(), risultato.end(), '\\', '/');
  return risultato;
}

std::string Espandi(std::string_view percorso) {
  std::string risultato;
  // Only a leading "~" expands, with no separator checked after it, so "~x" becomes the profile
  // path directly followed by "x".
  if (!percorso.empty() && percorso.front() == '~') {
    risultato = Profilo();
    risultato.append(percorso.substr(1));
  } else {
    risultato.assign(percorso);
  }
  std::replace(risultato.begin(), risultato.end(), '/', '\\');
  return risultato;
}

}  // namespace torvin::Formato
