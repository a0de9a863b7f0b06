#pragma once
// What the journal's own files share: the turn every writer takes, the journal's last lines, its
// items as written, and the side files that record a move or a restore while it runs. Only the
// journal's room includes this.

#include "engine/registro.h"
#include "engine/registro_righe.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace torvin::Registro::Interno {

std::string PercorsoRegistro();

// A line that reads as an entry: a JSON object; none for anything else.
std::optional<Json> VoceDaRiga(std::string_view riga);
std::optional<std::string> IdDi(const Json& voce);

Json NuovaVoce(const std::string& azione, std::int64_t byte);
// An item as the journal writes it: "orig" in display form, "trash", "rip" false, the exact bytes
// of a path that is not valid Unicode, the folder it left.
Json Elemento(const std::string& orig, const std::optional<std::string>& cestino, const Elenco::Identita& cartella = {});
std::string TestoIdentita(const Elenco::Identita& identita);
std::optional<Elenco::Identita> IdentitaDaTesto(std::string_view testo);

// This process's lock and the one that binds every process of the program, taken in that order.
class Turno {
 public:
  Turno();
  explicit operator bool() const { return static_cast<bool>(file_); }
  const std::string& Errore() const { return errore_; }
  // Why not: "registro.occupato" when another process kept it past the wait.
  torvin::Codice Codice() const { return codice_; }
  Rifiuto Perche() const { return Rifiuto(codice_, {errore_}); }

 private:
  std::lock_guard<std::mutex> blocco_;
  std::shared_ptr<void> file_;
  std::string errore_;
  torvin::Codice codice_ = "registro.non_scritto";
};

// Appends the entry (in several lines when it passes the bound), the caller holding the turn;
// none when all of it was written and flushed, else why not.
std::optional<std::string> AccodaNelTurno(const Json& voce);
// Riscrivi, the caller holding the turn.
File::Nostro RiscriviNelTurno(const std::map<std::string, Json>& sostituzioni);

// The last lines of the journal; none when it cannot be read, and the refusal when something
// other than a file of ours stands there.
std::optional<Coda> Coda200(std::optional<Rifiuto>& rifiuto);
// The newest entry of the last lines whose "id" is that text.
std::optional<Json> VoceDi(const Coda& coda, std::string_view id);

// The side files in the data folder: a request's moves ("registro-in-corso-<id>.jsonl") and a
// restore's claims and items ("registro-ripristino-<id>.jsonl"), each held by the process that
// writes it.
inline constexpr std::string_view PrefissoCorso = "registro-in-corso-";
inline constexpr std::string_view PrefissoRipristino = "registro-ripristino-";
inline constexpr std::string_view EstensioneCorso = ".jsonl";
std::string PercorsoLaterale(std::string_view prefisso, const std::string& id);
// What a side file holds past which it is no record this program wrote: set aside, not read.
inline constexpr std::int64_t MassimoLaterale = std::int64_t{1} << 27;
// A side file whose process is gone, held and read whole into byte; none when its process still
// runs or it is not a file of ours, and one too large is set aside.
File::Tenuto LeggiLaterale(const std::string& percorso, std::string& byte);

// The folds of side files whose process is gone, the caller holding the turn.
void RaccogliNelTurno(const std::string& percorso);
void RaccogliRipristinoNelTurno(const std::string& percorso);

}  // namespace torvin::Registro::Interno
