#include "engine/base/file.h"
#include "selfcheck/aree.h"
#include "selfcheck/collaudo.h"
#include "supporto/cartella_prova.h"
#include "tools/icone/icone.h"

#include <gtest/gtest.h>

#include <atomic>

namespace torvin {
namespace {

// Notepad's icon as the shell would give it, whatever the machine: the area's checks judge the
// data URL, so a stand-in extraction shows what each check catches.
class AreaIcone : public ::testing::Test {
 protected:
  AreaIcone() {
    dati.ambiente.finto.cartelle[CartellaNota::Temp] = dati.cartella.Sotto("temp");
    File::CreaCartelle(dati.cartella.Sotto("temp"));
  }

  // The report lines of the area alone, without the byte-order mark and the closing lines.
  std::string Esegui(std::string icona) {
    // A system folder of its own for each run: icons are kept by path for the whole process.
    static std::atomic<int> n{0};
    dati.ambiente.finto.cartelle[CartellaNota::Sistema] = dati.cartella.Sotto("sistema" + std::to_string(n++));
    Icone::EstrazioneSostituita sostituta([&](const std::string& percorso) {
      return percorso.find("notepad.exe") != std::string::npos ? icona : std::string();
    });
    const std::string rapporto = dati.cartella.Sotto("collaudo.txt");
    Collaudo::EseguiAree(rapporto, {{"icone", [](const std::string&) { Collaudo::Icone(); }}});
    std::string testo = File::Leggi(rapporto).value_or("");
    testo = testo.substr(3, testo.find("\r\n\r\nRISULTATO") - 3);
    return testo;
  }

  static std::string Png(int lato, char valore = '\x40') {
    return Icone::CodificaPng(std::string(static_cast<std::size_t>(lato) * lato * 4, valore), lato, lato);
  }

  prova::DatiDiProva dati;
};

TEST_F(AreaIcone, AWholeIconPassesEveryCheck) {
  const std::string png = Png(32);
  EXPECT_EQ(Esegui(Icone::DataUrl(png)),
            "  ok   icone: il Blocco note ha un'icona\r\n"
            "  ok   icone: e' un PNG\r\n"
            "  ok   icone: ha una misura sensata\r\n"
            "  ok   icone: l'immagine si decomprime ed e' intera\r\n"
            "  ok   icone: l'immagine non e' vuota\r\n"
            "       (icona del Blocco note: 32x32, " + std::to_string(png.size()) + " byte)\r\n"
            "  ok   icone: un file che non esiste non da' errori");
}

TEST_F(AreaIcone, EachFaultOfTheIconFailsItsOwnCheck) {
  struct Caso {
    std::string icona;
    std::string righe;  // the lines after the first check, up to the last one
  };
  std::string troncato = Png(16);
  troncato.erase(41, 10);  // ten bytes out of the image data: its CRC no longer matters, inflating does
  std::string senzaFirma = Png(16);
  senzaFirma[1] = 'Q';
  const std::string piccolo = Png(8);
  const std::string gif = "data:image/gif;base64,R0lGODlhAQABAAAAACw=";
  const Caso casi[] = {
      {"", "  NO   icone: il Blocco note ha un'icona  (stringa vuota)\r\n"},
      {gif, "  NO   icone: il Blocco note ha un'icona  (" + gif.substr(0, 40) + ")\r\n"},
      {Icone::DataUrl("\x89PNG"), "  ok   icone: il Blocco note ha un'icona\r\n  NO   icone: e' un PNG  (4 byte)\r\n"},
      {Icone::DataUrl(senzaFirma),
       "  ok   icone: il Blocco note ha un'icona\r\n  NO   icone: e' un PNG  (" + std::to_string(senzaFirma.size()) +
           " byte)\r\n  ok   icone: ha una misura sensata\r\n  ok   icone: l'immagine si decomprime ed e' intera\r\n"
           "  ok   icone: l'immagine non e' vuota\r\n       (icona del Blocco note: 16x16, " +
           std::to_string(senzaFirma.size()) + " byte)\r\n"},
      {Icone::DataUrl(piccolo), "  ok   icone: il Blocco note ha un'icona\r\n  ok   icone: e' un PNG\r\n"
                                "  NO   icone: ha una misura sensata  (8x8)\r\n"
                                "  ok   icone: l'immagine si decomprime ed e' intera\r\n"
                                "  ok   icone: l'immagine non e' vuota\r\n"
                                "       (icona del Blocco note: 8x8, " + std::to_string(piccolo.size()) + " byte)\r\n"},
      {Icone::DataUrl(Png(16, '\0')), "  ok   icone: il Blocco note ha un'icona\r\n  ok   icone: e' un PNG\r\n"
                                      "  ok   icone: ha una misura sensata\r\n"
                                      "  ok   icone: l'immagine si decomprime ed e' intera\r\n"
                                      "  NO   icone: l'immagine non e' vuota  (tutti zeri)\r\n"},
  };
  for (const Caso& c : casi) {
    const std::string righe = Esegui(c.icona);
    EXPECT_EQ(righe.substr(0, c.righe.size()), c.righe) << righe;
    EXPECT_TRUE(righe.ends_with("  ok   icone: un file che non esiste non da' errori")) << righe;
  }
  // Inflating a broken stream fails quietly: nothing comes out.
  const std::string spezzato = Esegui(Icone::DataUrl(troncato));
  EXPECT_NE(spezzato.find("  NO   icone: l'immagine si decomprime ed e' intera  (0 byte invece di 1040)"), std::string::npos)
      << spezzato;
}

TEST_F(AreaIcone, AChunkThatRunsPastTheEndInterruptsTheRun) {
  std::string png = Png(16);
  png[33] = '\x7F';  // the high byte of the IDAT length: far beyond the file
  const std::string righe = Esegui(Icone::DataUrl(png));
  EXPECT_NE(righe.find("  NO   collaudo interrotto\r\nstd::runtime_error: icona: il chunk a 33 dichiara"), std::string::npos)
      << righe;
}

}  // namespace
}  // namespace torvin
