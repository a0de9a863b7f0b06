// WinHTTP for the channel's GETs, the version resource and the shell for the installer.

#include "host/aggiornamenti/sistema.h"

#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "host/api/api.h"

#include <windows.h>

#include <shellapi.h>
#include <winhttp.h>

#include <algorithm>
#include <stdexcept>

namespace torvin::Aggiornamenti {

namespace {

constexpr int AttesaMs = 20000;

struct TrattiInternet {
  using Tipo = HINTERNET;
  static Tipo Nullo() noexcept { return nullptr; }
  static bool Valido(Tipo h) noexcept { return h != nullptr; }
  static void Chiudi(Tipo h) noexcept { ::WinHttpCloseHandle(h); }
};
using UnicoInternet = Unico<TrattiInternet>;

// WinHTTP's own codes (12xxx) have their texts in winhttp.dll, not in the system's table.
[[noreturn]] void LanciaWinHttp(const std::string& cosa) {
  const DWORD codice = ::GetLastError();
  wchar_t* testo = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                       FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   ::GetModuleHandleW(L"winhttp.dll"), codice, 0, reinterpret_cast<wchar_t*>(&testo), 0,
                                   nullptr);
  std::string messaggio;
  if (n != 0 && testo) {
    messaggio = Stretto(std::wstring_view(testo, n));
    while (!messaggio.empty() && (messaggio.back() == '\n' || messaggio.back() == '\r' || messaggio.back() == ' ')) {
      messaggio.pop_back();
    }
  }
  ::LocalFree(testo);
  // Wine's winhttp.dll has no message table: the code alone then.
  if (messaggio.empty()) messaggio = "errore WinHTTP";
  throw std::runtime_error(cosa + ": " + messaggio + " (" + std::to_string(codice) + ")");
}

class RicezioneWinHttp final : public Ricezione {
 public:
  RicezioneWinHttp(UnicoInternet sessione, UnicoInternet connessione, UnicoInternet richiesta, int stato,
                   std::int64_t lunghezza)
      : sessione_(std::move(sessione)),
        connessione_(std::move(connessione)),
        richiesta_(std::move(richiesta)),
        stato_(stato),
        lunghezza_(lunghezza) {}

  int Stato() const override { return stato_; }
  std::int64_t Lunghezza() const override { return lunghezza_; }

  std::size_t Leggi(char* buffer, std::size_t n) override {
    DWORD letti = 0;
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 20));
    if (!::WinHttpReadData(richiesta_.get(), buffer, pezzo, &letti)) LanciaWinHttp("trasferimento interrotto");
    return letti;
  }

 private:
  // Released in reverse order: the request before its connection before the session.
  UnicoInternet sessione_;
  UnicoInternet connessione_;
  UnicoInternet richiesta_;
  int stato_;
  std::int64_t lunghezza_;
};

class ClientWinHttp final : public Client {
 public:
  std::unique_ptr<Ricezione> Get(const Indirizzo& indirizzo) override {
    const bool sicuro = indirizzo.Schema == "https";
    if (!sicuro && indirizzo.Schema != "http") throw std::runtime_error("schema non supportato: " + indirizzo.Schema);
    const std::wstring agente = Largo(AgenteUtente());
    // The system's proxy settings where the system offers them (Windows 8.1 and later).
    UnicoInternet sessione(::WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                         WINHTTP_NO_PROXY_BYPASS, 0));
    if (!sessione) {
      sessione.reset(::WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, 0));
    }
    if (!sessione) LanciaWinHttp("WinHTTP non si apre");
    if (!::WinHttpSetTimeouts(sessione.get(), AttesaMs, AttesaMs, AttesaMs, AttesaMs)) LanciaWinHttp("WinHTTP");

    std::string host = indirizzo.Host;
    if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
    UnicoInternet connessione(
        ::WinHttpConnect(sessione.get(), Largo(host).c_str(), static_cast<INTERNET_PORT>(indirizzo.Porta), 0));
    if (!connessione) LanciaWinHttp("connessione a " + indirizzo.Host);
    UnicoInternet richiesta(::WinHttpOpenRequest(connessione.get(), L"GET", Largo(indirizzo.Percorso).c_str(), nullptr,
                                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                 WINHTTP_FLAG_REFRESH | (sicuro ? WINHTTP_FLAG_SECURE : 0)));
    if (!richiesta) LanciaWinHttp("richiesta a " + indirizzo.Host);
    // Redirects are followed, but never from https down to http (WinHTTP's default policy).
    if (!::WinHttpSendRequest(richiesta.get(), L"Cache-Control: no-cache", static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA,
                              0, 0, 0) ||
        !::WinHttpReceiveResponse(richiesta.get(), nullptr)) {
      LanciaWinHttp("nessuna risposta da " + indirizzo.Host);
    }
    DWORD stato = 0;
    DWORD dimensione = sizeof stato;
    if (!::WinHttpQueryHeaders(richiesta.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                               WINHTTP_HEADER_NAME_BY_INDEX, &stato, &dimensione, WINHTTP_NO_HEADER_INDEX)) {
      LanciaWinHttp("risposta senza stato da " + indirizzo.Host);
    }
    // As text: the numeric form holds only 32 bits.
    std::int64_t lunghezza = 0;
    wchar_t testo[32];
    dimensione = sizeof testo;
    if (::WinHttpQueryHeaders(richiesta.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, testo,
                              &dimensione, WINHTTP_NO_HEADER_INDEX)) {
      lunghezza = std::wcstoll(testo, nullptr, 10);
      if (lunghezza < 0) lunghezza = 0;
    }
    return std::make_unique<RicezioneWinHttp>(std::move(sessione), std::move(connessione), std::move(richiesta),
                                              static_cast<int>(stato), lunghezza);
  }
};

class SistemaWindows final : public Sistema {
 public:
  std::unique_ptr<Client> NuovoClient() const override { return std::make_unique<ClientWinHttp>(); }

  std::string VersioneFile(const std::string& programma) const override {
    const auto numeri = VersioneDelFile(programma);
    if (!numeri) return "";
    std::string testo;
    for (std::size_t i = 0; i < numeri->size(); ++i) testo += (i ? "." : "") + std::to_string((*numeri)[i]);
    return testo;
  }

  void Avvia(const std::string& programma, const std::string& argomenti, const std::string& cartella) const override {
    const std::wstring file = Largo(programma);
    const std::wstring parametri = Largo(argomenti);
    const std::wstring dove = Largo(cartella);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parametri.c_str();
    info.lpDirectory = dove.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) LanciaUltimoErrore("non riesco ad avviare " + programma);
  }

  void Mostra(const std::string& file) const override { Api::MostraInEsplora(file); }
};

}  // namespace

const Sistema& SistemaDelComputer() {
  static const SistemaWindows sistema;
  return sistema;
}

}  // namespace torvin::Aggiornamenti
