// What Chromium sends down the pipe, as the page driver reads it: any bytes cut into messages,
// each routed to the session and the page. Every command the driver sends back is one JSON
// object with an id and a method, ended by NUL; a message reaches the host only as text.

#include "engine/base/json.h"
#include "fuzz/comune.h"
#include "host/chromium/cdp.h"
#include "host/chromium/pagina_cdp.h"

#include <deque>
#include <filesystem>
#include <fstream>

using namespace torvin;
using fuzz::Verifica;

namespace {

const std::string& Cartella() {
  static const std::string cartella = [] {
    const std::string c = fuzz::CasaDiProva() + "/pagina";
    std::filesystem::create_directories(c + "/js");
    std::ofstream(c + "/ui.html") << "<!doctype html><p>ciao</p>";
    std::ofstream(c + "/js/app.js") << "export {};";
    return c;
  }();
  return cartella;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  std::deque<std::function<void()>> rimandati;
  Cdp::Sessione sessione([&](const std::string& testo) {
    Verifica(!testo.empty() && testo.back() == '\0', "ogni comando finisce con NUL");
    const std::optional<Json> comando = ProvaLeggiJson(std::string_view(testo).substr(0, testo.size() - 1));
    Verifica(comando && comando->is_object(), "ogni comando è un oggetto JSON");
    Verifica(comando->contains("id") && (*comando)["id"].is_number_integer(), "ogni comando ha il suo id");
    Verifica(comando->contains("method") && (*comando)["method"].is_string(), "ogni comando ha il suo metodo");
  });
  Cdp::Pagina pagina(sessione, {});
  sessione.Rimanda = [&](std::function<void()> lavoro) { rimandati.push_back(std::move(lavoro)); };
  sessione.Evento = [&](const Cdp::Messaggio& m) { pagina.Evento(m); };
  Cdp::Pagina::Ascolti ascolti;
  ascolti.Messaggio = [](const std::string&, const std::string&) {};
  ascolti.Dialogo = [](const Cdp::Dialogo&, std::function<void(bool, const std::string&)> rispondi) { rispondi(true, "x"); };
  ascolti.NavigazioneIniziata = [](const std::string& indirizzo) {
    return indirizzo.rfind("https://torvinlustrex.example/", 0) != 0;
  };
  ascolti.NavigazioneFinita = [](bool) {};
  ascolti.NuovaFinestra = [](const std::string&) { return true; };
  pagina.Ascolta(ascolti);
  pagina.Collega([](const std::optional<std::string>&) {});
  pagina.MappaCartella("torvinlustrex.example", Cartella());

  Cdp::Lettore lettore;
  // The bytes in two pieces, as a pipe may hand them over.
  const std::string_view byte = fuzz::Testo(dati, n);
  for (const std::string_view pezzo : {byte.substr(0, n / 3), byte.substr(n / 3)}) {
    for (const std::string& messaggio : lettore.Aggiungi(pezzo)) {
      Verifica(messaggio.find('\0') == std::string::npos, "un messaggio non contiene NUL");
      sessione.Ricevi(messaggio);
    }
  }
  sessione.Chiudi();
  pagina.Finita();
  while (!rimandati.empty()) {
    auto lavoro = std::move(rimandati.front());
    rimandati.pop_front();
    lavoro();
  }
  return 0;
}
