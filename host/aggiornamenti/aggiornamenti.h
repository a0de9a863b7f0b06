#pragma once
// The update channel: the feed address and its check, the download of a package to the user's
// Downloads folder, and the install on a background thread that the page follows by polling.
// A feed counts only when its signature verifies (firma.h); a package only when its SHA-256 is
// the one the signed feed declares.

#include "engine/base/json.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Aggiornamenti {

// ---- channel and check ----

// The built-in feed address and the host suffixes packages may come from (pages, main and raw
// domains of the code-hosting service, the maker's own domain): build settings.
std::string IndirizzoPredefinito();
const std::array<std::string, 4>& DominiAmmessi();

// The trimmed text of aggiornamenti-url.txt in the data folder when it is not empty, else the
// built-in address; read on every call.
std::string IndirizzoCanale();

// Every run of ASCII digits, left to right; a run too large for 32 bits gives 0.
std::vector<std::int32_t> Numeri(std::string_view testo);
// True when version a is newer than b, number by number (missing numbers count as 0).
bool PiuNuova(std::string_view a, std::string_view b);

// True when a package may be downloaded from `url`: https, on the feed's host or on one of
// DominiAmmessi or their subdomains. `errore` is "" when true.
bool IndirizzoAmmesso(std::string_view url, std::string& errore);

// The reply of "/api/update" with these trusted keys; never throws.
Json Controlla(const std::vector<std::string>& chiavi);

// The feed when its signature verifies with the program's keys; none with `errore` set.
std::optional<Json> CanaleFirmato(std::string& errore);

// True when the file's SHA-256 is the feed's "sha256" (either case); otherwise the file is
// deleted and `errore` is the text of "firma.pacchetto".
bool ImprontaGiusta(const std::string& percorso, const Json& feed, std::string& errore);

// ---- download ----

// Downloads the signed feed's package into the Downloads folder and shows it in Explorer:
// {"ok": true, "file": display path} or {"err": text}. The bytes go to a file of their own
// beside it and take the package's name only once their SHA-256 matched, never over an existing
// file ("name (1).zip" then).
Json Scarica(std::string_view url);

// The path to save a package address to: Downloads + the last segment of the address's path,
// percent-decoded, or "TorvinLustrex-aggiornamento.zip" when that is empty, holds no "." or is
// no safe file name. Throws when the user has neither a Downloads folder nor a profile.
std::string FileScaricato(std::string_view indirizzo);

// ---- install ----

// {"avviato": true} or {"err": text}; the work goes on on a thread of its own.
Json AvviaInstallazione(std::string_view url);
// {"stato": phase or "fermo", "prog" when above 0, "err" when set}.
Json Stato();
void ImpostaStato(const std::string& fase, std::int32_t progresso, const std::string& errore);
// The close action run once the installer has started (the window sets it).
void ImpostaAllaChiusura(std::function<void()> azione);
// Waits for the install thread to end, when one ran (tests).
void AttendiInstallazione();

// The first file called `nome` (ignoring case) in `cartella` or below; none when there is none
// or the search fails. Reparse points are not entered.
std::optional<std::string> TrovaFile(const std::string& cartella, std::string_view nome);

}  // namespace torvin::Aggiornamenti
