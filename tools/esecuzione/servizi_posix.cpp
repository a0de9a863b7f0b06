// The native build has no service manager: a batch's service steps are judged by their codes.

#include "tools/esecuzione/servizi.h"

namespace torvin::Esecuzione {

namespace {

class ServiziPosix final : public Servizi {
 public:
  StatoServizio Stato(const std::string&) const override { return StatoServizio::Ignoto; }
};

}  // namespace

const Servizi& ServiziDelProgramma() {
  static const ServiziPosix servizi;
  return servizi;
}

}  // namespace torvin::Esecuzione
