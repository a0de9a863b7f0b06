// The update end to end under wine, run by aggiornamento_wine.py: the check, the download and the
// install through the routes, against a feed served over http on the loopback address and a
// package served over https with a certificate made for the test, both signed here with a
// throwaway key. WinHTTP, BCrypt, the ZIP reader, the version resource and the shell are real.

#include "engine/base/base64.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "engine/formato.h"
#include "engine/registro.h"
#include "host/aggiornamenti/aggiornamenti.h"
#include "host/aggiornamenti/firma.h"
#include "host/api/api.h"
#include "supporto/aggiornamento_prova.h"
#include "supporto/cartella_prova.h"
#include "supporto/zip_prova.h"

#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace torvin {
namespace {

std::string Variabile(const char* nome) {
  const char* valore = std::getenv(nome);
  return valore ? valore : "";
}

// The test server's certificate among the current user's trusted roots, in this scratch prefix.
void FidatiDelCertificato(const std::string& pem) {
  DWORD n = 0;
  ASSERT_TRUE(::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &n, nullptr, nullptr));
  std::string der(n, '\0');
  ASSERT_TRUE(::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &n,
                                     nullptr, nullptr));
  const HCERTSTORE radici = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  ASSERT_NE(radici, nullptr);
  EXPECT_TRUE(::CertAddEncodedCertificateToStore(radici, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), n,
                                                 CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
  ::CertCloseStore(radici, 0);
}

Json Chiedi(Api& api, const char* rotta, const Json& corpo, int statoAtteso = 200) {
  const Risposta r = api.Gestisci(rotta, corpo);
  EXPECT_EQ(r.Stato, statoAtteso) << rotta << " " << TestoJson(r.Corpo);
  return r.Corpo;
}

TEST(AggiornamentoCompleto, CheckDownloadAndInstallAgainstAFeedOnTheLoopbackAddress) {
  const std::string feed = Variabile("TORVIN_PROVA_FEED");
  const std::string base = Variabile("TORVIN_PROVA_PACCHETTI");
  const std::string servito = Variabile("TORVIN_PROVA_SERVITO");
  ASSERT_FALSE(feed.empty() || base.empty() || servito.empty()) << "va avviata da aggiornamento_wine.py";
  FidatiDelCertificato(prova::LeggiTutto(Variabile("TORVIN_PROVA_CERTIFICATO")).value_or(""));

  prova::DatiDiProva dati;
  dati.ambiente.finto.cartelle[CartellaNota::Profilo] = dati.cartella.Cartella("casa");
  dati.ambiente.finto.cartelle[CartellaNota::Download] = dati.cartella.Cartella("casa\\Downloads");
  dati.ambiente.finto.cartelle[CartellaNota::Temp] = dati.cartella.Cartella("casa\\Temp");

  // The package: the installer two folders deep, the new program with its version resource.
  const std::string pacchetto = prova::CreaZip({
      {"TorvinLustrex-9.9.9/setup/Installa.exe", prova::LeggiTutto(Variabile("TORVIN_PROVA_INSTALLA")).value_or("")},
      {"TorvinLustrex-9.9.9/TorvinLustrex.exe", prova::LeggiTutto(Variabile("TORVIN_PROVA_PROGRAMMA")).value_or("")},
      {"TorvinLustrex-9.9.9/leggimi.txt", "Torvin Lustrex 9.9.9\n", false, true},
  });
  ASSERT_TRUE(File::Scrivi(Percorsi::Unisci(servito, "TorvinLustrex-9.9.9.zip"), pacchetto));
  const std::string url = base + "TorvinLustrex-9.9.9.zip";
  const Firma::ChiaveUsaEGetta chiave;
  Json offerta = {{"versione", "9.9.9"}, {"note", "Novità «prova»"}, {"note_en", "What’s new"}, {"url", url},
                  {"sha256", prova::Sha256Di(pacchetto)}};
  offerta["firma"] = Base64(chiave.Firma(Firma::Messaggio(offerta)));
  ASSERT_TRUE(File::Scrivi(Percorsi::Unisci(servito, "version.json"), offerta.dump(2)));
  ASSERT_TRUE(File::CreaCartelle(Registro::CartellaDati()));
  ASSERT_TRUE(File::Scrivi(Percorsi::Unisci(Registro::CartellaDati(), "aggiornamenti-url.txt"), feed + "\r\n"));

  Api api;
  // The program's own keys do not know the throwaway one.
  const Json nonFirmato = Chiedi(api, "/api/update", Json::object());
  EXPECT_EQ(nonFirmato.value("err", ""),
            "Aggiornamento non verificato: la firma del feed non appartiene a Torvin. Non viene installato.")
      << TestoJson(nonFirmato);

  const Firma::ChiaviSostituite fidate({chiave.Pubblica()});
  EXPECT_EQ(TestoJson(Chiedi(api, "/api/update", Json::object())),
            TestoJson(Json{{"attuale", "0.9.9"}, {"disponibile", "9.9.9"}, {"note", "Novità «prova»"}, {"note_en", "What’s new"},
                           {"url", url}}));

  // The download over https, beside a file of the user's with the same name.
  const std::string scaricati = dati.cartella.Sotto("casa\\Downloads");
  prova::ScriviTutto(Percorsi::Unisci(scaricati, "TorvinLustrex-9.9.9.zip"), "dell'utente");
  EXPECT_EQ(TestoJson(Chiedi(api, "/api/update/scarica", Json{{"url", url}})),
            R"({"ok":true,"file":"~/Downloads/TorvinLustrex-9.9.9 (1).zip"})");
  EXPECT_TRUE(prova::LeggiTutto(Percorsi::Unisci(scaricati, "TorvinLustrex-9.9.9 (1).zip")) == pacchetto);
  EXPECT_EQ(prova::LeggiTutto(Percorsi::Unisci(scaricati, "TorvinLustrex-9.9.9.zip")), "dell'utente");
  EXPECT_EQ(File::NomiInCartella(scaricati).size(), 2u);

  // The install: phases followed as the page follows them, the installer started, the close asked.
  std::atomic<int> chiusure{0};
  Aggiornamenti::ImpostaAllaChiusura([&chiusure] { ++chiusure; });
  EXPECT_EQ(TestoJson(Chiedi(api, "/api/update/installa", Json{{"url", url}})), R"({"avviato":true})");
  std::vector<std::string> fasi;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  for (;;) {
    const std::string fase = Chiedi(api, "/api/update/stato", Json::object()).value("stato", "");
    if (fasi.empty() || fasi.back() != fase) fasi.push_back(fase);
    if (fase == "riavvio" || fase == "errore" || std::chrono::steady_clock::now() > limite) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Aggiornamenti::AttendiInstallazione();
  Aggiornamenti::ImpostaAllaChiusura(nullptr);
  EXPECT_EQ(TestoJson(Aggiornamenti::Stato()), R"({"stato":"riavvio"})");
  EXPECT_EQ(fasi.front(), "scarico");
  EXPECT_EQ(chiusure, 1);

  // The installer writes its mark when it runs; the shell does not wait for it.
  const std::string temporanea = dati.cartella.Sotto("casa\\Temp");
  std::optional<std::string> segno;
  for (int i = 0; i < 300 && !segno; ++i) {
    segno = Aggiornamenti::TrovaFile(temporanea, "installato.txt");
    if (!segno) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(segno) << "l'installatore non ha lasciato il suo segno";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string testo = prova::LeggiTutto(*segno).value_or("");
  const std::string cartella = Percorsi::Madre(*segno);
  EXPECT_TRUE(cartella.ends_with("\\aperto\\TorvinLustrex-9.9.9\\setup")) << cartella;
  EXPECT_NE(testo.find("-silenzioso"), std::string::npos) << testo;
  EXPECT_NE(testo.find("cartella=" + cartella + "\n"), std::string::npos) << testo;
  EXPECT_EQ(prova::LeggiTutto(Percorsi::Unisci(Percorsi::Madre(cartella), "leggimi.txt")), "Torvin Lustrex 9.9.9\n");
}

}  // namespace
}  // namespace torvin
