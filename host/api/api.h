#pragma once
// The page's requests name a route and carry a JSON body; Api answers each with a status and
// a JSON reply. It is the one boundary where failures become replies: nothing above it sees
// an exception.

#include "engine/base/json.h"
#include "engine/motore.h"
#include "engine/piano/piano.h"
#include "engine/rifiuto.h"
#include "engine/ritrovamento.h"
#include "host/api/sorveglianza.h"
#include "tools/mappa/mappa.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torvin {

struct Risposta {
  Json Corpo;
  int Stato = 200;
};

class Api {
 public:
  Api();
  // With a coordinator of the caller's making (tests put stand-in scanners in it).
  explicit Api(std::unique_ptr<Motore> coordinatore);
  ~Api();
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

  // Any body that is not a JSON object counts as none; a failure becomes {"err"} with 500.
  Risposta Gestisci(std::string_view percorso, const Json& corpo);
  // As Gestisci, with the body written out as the page receives it. The state document, polled
  // all the time and large, comes from the coordinator's text without a tree of values between.
  struct RispostaTesto {
    std::shared_ptr<const std::string> Corpo;
    int Stato = 200;
  };
  RispostaTesto GestisciTesto(std::string_view percorso, const Json& corpo);
  // The dispatcher; `corpo` is an object or null.
  Risposta Instrada(std::string_view percorso, const Json& corpo);

  Motore& Coordinatore() { return *coordinatore_; }

  // What "/api/trash_group" reaches beyond the engine for an installed program: the shell that
  // starts an uninstaller or opens the settings page, and the rules of the watch that follows.
  // Tests put stand-ins here before their first request.
  struct Disinstallazione {
    std::function<void(const std::string& programma, const std::string& argomenti)> Avvia;
    std::function<void(const std::string& indirizzo)> Apri;
    Sorveglianza::Regole Sorveglia;
  };
  static Disinstallazione DisinstallazioneDelProgramma();
  // Replaces the rules; the watches running under the old ones end.
  void ImpostaDisinstallazione(Disinstallazione disinstallazione);

  // Starts the watch of a program group's uninstall, unless it has nothing to watch or is
  // watched already; returns at once.
  void Sorveglia(const RitrovamentoPtr& ritrovamento, const GruppoPtr& gruppo);
  bool Sorvegliato(const GruppoPtr& gruppo) const;

  // An uninstall command split into the program and its arguments; a bare program name is looked
  // up with RisolviProgramma.
  static std::pair<std::string, std::string> DividiComando(std::string_view comando);
  // The full path of a bare program name ("msiexec", "reg.exe") found in System32, the Windows
  // folder or a full folder of PATH; none otherwise.
  static std::optional<std::string> RisolviProgramma(std::string_view nome);

  // Copies the registry's on/off state of every startup entry into the startup findings' groups.
  void AvvioRinfresca();

  // Body readers: a member counts only when it has the JSON kind the reader asks for.
  static std::optional<std::string> LeggiTesto(const Json& corpo, std::string_view chiave);
  // A path the page sends: the exact form under the key with "_esatto" added, when the body has
  // that member (the page's text of a name that is not valid Unicode holds U+FFFD, which may be
  // a sibling's real name), else the key's text. An exact form that does not decode names nothing.
  static std::optional<std::string> LeggiPercorso(const Json& corpo, std::string_view chiave);
  // An integer literal that fits 32 bits; not 1.0, 1e2 or "1".
  static std::optional<int> LeggiIntero(const Json& corpo, std::string_view chiave);
  // True only for the JSON value true.
  static bool LeggiSiNo(const Json& corpo, std::string_view chiave);
  // An array member ("sel", "voci", "azioni", "paths", "keys"); null when missing or not an array.
  static const Json* LeggiLista(const Json& corpo, std::string_view chiave);
  // The texts of an array member, a JSON null as the empty text; no texts when the member is
  // missing or not an array. None when an entry is of another kind: the route refuses the whole
  // request (RifiutoLista) before it acts on any of it.
  static std::optional<std::vector<std::string>> LeggiTesti(const Json& corpo, std::string_view chiave);
  // A member of any kind, as sent; null when the body has none.
  static const Json* LeggiValore(const Json& corpo, std::string_view chiave);
  // The refusal of a body whose array member holds an entry of the wrong kind: 400.
  static Risposta RifiutoLista(std::string_view chiave);

  // A delegating route answers its delegate's object unchanged: 400 when it holds an error
  // ("err" present and not null), else 200.
  static Risposta Delega(Json risposta);

  static Json Esito(std::int64_t spostati, std::int64_t falliti);
  // The first 8 of the entries a route skipped, for its "saltati".
  static Json PrimiSaltati(const std::vector<std::string>& saltati);
  // {"err": text, "codice": code}, with "valori" (what its places hold) when it has any.
  static Json Errore(const Rifiuto& rifiuto);
  // A refusal or note placed under `chiave` of a reply: its text there, its code and values
  // under the key with "_codice" and "_valori" added ("codice", "valori" for "err").
  static void Nota(Json& risposta, std::string_view chiave, const Rifiuto& rifiuto);
  static Json ListaJson(const std::vector<std::string>& testi);
  static Json Pagine();
  static Json Pagina(std::string_view pagina, std::string_view gruppo);
  // The first three numbers of the program's version resource ("0.9.9"); "0.0.0" without one.
  static std::string VersioneAttuale();
  static std::string TestoJson(const Json& risposta);
  // A processor share as the process page shows it: one decimal, halves to the even neighbour.
  static double UnDecimale(double quota);
  // Opens Explorer on the item's folder with the item selected; does not wait, ignores failures.
  static void MostraInEsplora(const std::string& percorso);
  // Starts a program (a full path) with its arguments through the shell; does not wait, ignores
  // failures.
  static void AvviaConShell(const std::string& programma, const std::string& argomenti);
  // Opens the path with its associated program (a folder in Explorer) without waiting; the
  // failure's message, or none.
  static std::optional<std::string> ApriConShell(const std::string& percorso);

 private:
  using Gestore = Risposta (Api::*)(const Json& corpo);
  struct Rotta {
    std::string_view Percorso;
    Gestore Gestisci;  // null while the route's handler is not built
  };
  static const Rotta Rotte[];

  Risposta Scan(const Json& corpo);
  Risposta Stop(const Json& corpo);
  Risposta Perms(const Json& corpo);
  // State, language and settings (api_stato.cpp).
  Risposta State(const Json& corpo);
  Risposta Lingue(const Json& corpo);
  Risposta Settings(const Json& corpo);
  // Findings and clean-up (api_pulizia.cpp).
  Risposta Voci(const Json& corpo);
  Risposta Cestina(const Json& corpo);
  Risposta CestinaSelezione(const Json& corpo);
  Risposta Tieni(const Json& corpo);
  Risposta TieniTutti(const Json& corpo);
  Risposta ScartaCopie(const Json& corpo);
  // What a move came to, as the page reads it: {"ok", "failed"} ("saltati" for a selection), and
  // the paths that changed ("cambiati", with "motivo"), that were gone ("spariti") or kept back
  // for their set's last copy ("ultima_copia"), each cut to 8 with its whole count under the key
  // with "_n" added when longer; or a refusal's {"err"}. When the journal could not take a line:
  // the picks left where they are for it ("non_spostati"), the journal's reason with its code
  // ("non_registrato", unless the refusal is that reason), and "in_attesa" true when the moves
  // done wait in the request's side file for the next start to list them.
  // Further lists of the paths that went with a folder the request moved ("con_cartella"), that
  // were named twice ("doppi"), of the copies to keep whose change held their sets back
  // ("tenuta_cambiata"), and of the picks held where they are with their set or their group
  // ("trattenuti"): with "ok" and "failed" the lists account for every pick. A refusal of the
  // plan's own carries its "codice".
  static Risposta RispostaPiano(const Piano::Esito& esito, bool conSaltati);
  // The group's paths as the page showed them ("visti"), none when the body does not say; false
  // when the member is not a list of texts.
  static bool LeggiVisti(const Json& corpo, std::optional<std::vector<std::string>>& visti);
  // Startup entries (api/api_avvio.cpp).
  Risposta AvvioCambia(const Json& corpo);
  // Maintenance actions (api_manutenzione.cpp), tweaks (api_regolazioni.cpp), battery (api_batteria.cpp).
  Risposta Manutenzione(const Json& corpo);
  Risposta ManutenzioneElenco(const Json& corpo);
  Risposta Regolazioni(const Json& corpo);
  Risposta Batteria(const Json& corpo);
  Risposta BatteriaViva(const Json& corpo);
  // The firewall page (api/api_firewall.cpp).
  Risposta FirewallStato(const Json& corpo);
  Risposta FirewallScegli(const Json& corpo);
  Risposta FirewallApplica(const Json& corpo);
  // The action journal (api_registro.cpp).
  Risposta Log(const Json& corpo);
  Risposta RipristinaOperazione(const Json& corpo);
  // Installed programs and leftovers (api_applicazioni.cpp).
  Risposta CestinaGruppo(const Json& corpo);
  // Network connections (api_rete.cpp).
  Risposta ReteElenco(const Json& corpo);
  Risposta ReteConnessioni(const Json& corpo);
  // Processes (api_processi.cpp).
  Risposta ProcessiElenco(const Json& corpo);
  Risposta ProcessiChiudi(const Json& corpo);
  // The disk map and the program icons (api/api_mappa.cpp).
  Risposta MappaCartella(const Json& corpo);
  Risposta Icona(const Json& corpo);
  Risposta IconePer(const Json& corpo);
  // Updates (api_aggiornamenti.cpp).
  Risposta Update(const Json& corpo);
  Risposta UpdateStato(const Json& corpo);
  Risposta UpdateScarica(const Json& corpo);
  Risposta UpdateInstalla(const Json& corpo);

  // Opening a path, showing it in Explorer, showing a copy of a duplicate (api_apri.cpp).
  Risposta Apri(const Json& corpo);
  Risposta Mostra(const Json& corpo);
  Risposta ApriOMostra(const Json& corpo, bool apri);
  Risposta Rivela(const Json& corpo);

  // Declared before the coordinator, which tells it of every change until it goes.
  torvin::Mappa mappa_;
  std::unique_ptr<Motore> coordinatore_;
  Disinstallazione disinstallazione_;
  // Declared after the coordinator: the watches end before it goes.
  std::unique_ptr<Sorveglianza> sorveglianza_;
};

// The version numbers of the running program, when it carries them.
std::optional<std::vector<int>> VersioneDelProgramma();
// The four numbers of a program file's version resource; none without one.
std::optional<std::vector<int>> VersioneDelFile(const std::string& percorso);
std::string TestoVersione(const std::optional<std::vector<int>>& numeri);

}  // namespace torvin
