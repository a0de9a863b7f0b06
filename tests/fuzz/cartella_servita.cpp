// The page folder served under its private host: no address ever reads a file outside the
// folder, a device or anything but a plain entry of it, and only our own origin gets an answer.

#include "fuzz/comune.h"
#include "host/chromium/cartella_servita.h"
#include "host/finestra/ponte.h"

#include <filesystem>
#include <fstream>

using namespace torvin;
using fuzz::Verifica;

namespace {

constexpr std::string_view Segreto = "SEGRETO-FUORI-DALLA-CARTELLA";

const std::string& Cartella() {
  static const std::string cartella = [] {
    const std::string casa = fuzz::CasaDiProva();
    const std::string c = casa + "/servita/interfaccia";
    std::filesystem::create_directories(c + "/js");
    std::ofstream(c + "/ui.html") << "<!doctype html>";
    std::ofstream(c + "/js/app.js") << "export {};";
    std::ofstream(casa + "/servita/segreto.txt") << Segreto;
    std::ofstream(casa + "/segreto.txt") << Segreto;
    return c;
  }();
  return cartella;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo = fuzz::Testo(dati, n);
  const std::string& cartella = Cartella();

  if (const auto parti = CartellaServita::Parti(testo)) {
    for (const std::string& parte : *parti) {
      Verifica(!parte.empty() && parte != "." && parte != "..", "nessuna parte risale");
      Verifica(parte.find_first_of("/\\:") == std::string::npos, "nessuna parte è un percorso");
    }
  }
  // The input as the path of our own address, then as a whole address.
  const std::string nostro = "https://torvinlustrex.example" + std::string(testo);
  for (const std::string_view indirizzo : {std::string_view(nostro), testo}) {
    const auto risposta = CartellaServita::Servi(indirizzo, Ponte::HostPrivato, cartella);
    Verifica(risposta.has_value() == Ponte::DiOrigineHttps(indirizzo, Ponte::HostPrivato),
             "risponde solo alla nostra origine");
    if (!risposta) continue;
    Verifica(risposta->Stato == 200 || risposta->Stato == 404, "200 o 404");
    Verifica(risposta->Corpo.find(Segreto) == std::string::npos, "niente di fuori dalla cartella");
    if (risposta->Stato == 404) Verifica(risposta->Corpo.empty(), "un 404 è vuoto");
  }
  return 0;
}
