#pragma once
// The forms the page and the self-test compare as text: sizes, dates, display paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvin::Formato {

// "1023 B", "1.3 KiB" ... "8192.0 PiB": one decimal, rounded half away from zero on the exact
// value, always with a point.
std::string TestoPeso(std::int64_t byte);

// "yyyy-MM-dd HH:mm" in local time, with the daylight rule of that date; "-" for a time that is
// not above 0, and for one past the end of year 9999 (a stray file time must not break a page).
std::string TestoData(double secondiUnix);

// Unix seconds with millisecond precision from a UTC time in whole milliseconds.
double Secondi(std::int64_t unixMs);
// From a Windows file time (100 ns units since 1601, UTC).
double SecondiDaFileTime(std::uint64_t fileTime);
// The same from a listing's time, where 0 means the listing did not give one: then none.
std::optional<double> SecondiNoti(std::uint64_t fileTime);
// From a local calendar time, converted to UTC with the time zone's rule of that date.
double SecondiDaLocale(int anno, int mese, int giorno, int ora, int minuto, int secondo);

// A Windows file time as local wall-clock time, in 100 ns units since 1970, with the daylight
// rule of that date; and the current local time in the same units. Ages compare these two.
std::int64_t LocaleDaFileTime(std::uint64_t fileTime);
std::int64_t LocaleAdesso();

// The display form: the profile folder as "~" (only when it is the path itself or a whole
// leading component of it), then every "\" as "/".
std::string Tilde(std::string_view percorso);
// The same with the profile folder already read (documents that show many paths at once).
std::string Tilde(std::string_view percorso, std::string_view profilo);

// The Windows form of a display path: a leading "~" becomes the profile folder, "/" becomes "\".
std::string Espandi(std::string_view percorso);

// The date separator of the user's regional format ("/" for it-IT, "." for de-DE); "/" where
// the system does not say (and in the native build).
std::string SeparatoreData();

// The system's open-file dialog, owned by the calling thread's active window; none when the
// user cancels or the dialog fails. Executables are the preselected filter.
std::optional<std::string> ScegliFile(const std::string& titolo, const std::string& filtroEseguibili,
                                      const std::string& filtroTutti, const std::string& cartellaIniziale);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t GiorniDaCivile(std::int64_t anno, unsigned mese, unsigned giorno);
void CivileDaGiorni(std::int64_t giorni, std::int64_t& anno, unsigned& mese, unsigned& giorno);

}  // namespace torvin::Formato
