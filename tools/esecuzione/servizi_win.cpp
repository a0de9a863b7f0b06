// A service's state from the service manager, with the rights every user has: connecting, and
// querying a service's status.

#include "tools/esecuzione/servizi.h"

#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

namespace torvin::Esecuzione {

namespace {

class ServiziWindows final : public Servizi {
 public:
  // Each call opens the manager and then the service anew, asking only to connect and to query
  // status. Any failure along the way (manager unreachable, no service of that name, status
  // refused) gives Ignoto, and the batch then judges the step by its exit code.
  StatoServizio Stato(const std::string& nome) const override {
    const UnicoServizio gestore(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!gestore) return StatoServizio::Ignoto;
    const UnicoServizio servizio(::OpenServiceW(gestore.get(), Largo(nome).c_str(), SERVICE_QUERY_STATUS));
    if (!servizio) return StatoServizio::Ignoto;
    SERVICE_STATUS_PROCESS stato{};
    DWORD servono = 0;
    if (!::QueryServiceStatusEx(servizio.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&stato), sizeof stato,
                                &servono)) {
      return StatoServizio::Ignoto;
    }
    // Pending start and pending continue count as running. Every other state falls to Fermo:
    // stopped, stop pending, pause pending and paused.
    switch (stato.dwCurrentState) {
      case SERVICE_RUNNING:
      case SERVICE_START_PENDING:
      case SERVICE_CONTINUE_PENDING:
        return StatoServizio::InEsecuzione;
      default:
        return StatoServizio::Fermo;
    }
  }
};

}  // namespace

const Servizi& ServiziDelProgramma() {
  static const ServiziWindows servizi;
  return servizi;
}

}  // namespace torvin::Esecuzione
