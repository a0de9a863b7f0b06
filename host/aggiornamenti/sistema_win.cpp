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
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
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
  // Wine's winhttp.dll has no message table: the code alone then.
  const std::string messaggio = TestoDelModulo(::GetModuleHandleW(L"winhttp.dll"), codice).value_or("errore WinHTTP");
  throw std::runtime_error(cosa + ": " + messaggio + " (" + std::to_string(codice) + ")");
}

// One asynchronous operation of a request at a time, and what WinHTTP's callback tells of it.
// WinHTTP may still call back after a wait gave up, until it announces the request handle's
// closing, which may come long after the close when an operation was cut short: the object is
// freed by whichever comes second, the close or that announcement, so nobody ever waits for it.
struct Operazione {
  Operazione() : fatta(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!fatta) LanciaUltimoErrore("WinHTTP");
  }
  void Prepara(const Scadenza& scadenza, const std::string& cosa) {
    // A read that WinHTTP completes at once would otherwise go on past the deadline.
    if (scadenza && std::chrono::steady_clock::now() >= *scadenza) throw std::runtime_error(cosa + ": tempo scaduto");
    errore = 0;
    quanti = 0;
    ::ResetEvent(fatta.get());
  }
  void Fine(DWORD codice, DWORD byte) {
    errore = codice;
    quanti = byte;
    ::SetEvent(fatta.get());
  }
  // Waits for the operation just started, no later than the deadline; throws when it failed or
  // the deadline came first (the request's owner then cancels it by closing the request).
  void Attendi(const Scadenza& scadenza, const std::string& cosa) {
    DWORD attesa = INFINITE;
    if (scadenza) {
      const auto resto =
          std::chrono::duration_cast<std::chrono::milliseconds>(*scadenza - std::chrono::steady_clock::now()).count();
      attesa = static_cast<DWORD>(std::clamp<long long>(resto, 0, 0x7FFFFFFF));
    }
    if (::WaitForSingleObject(fatta.get(), attesa) != WAIT_OBJECT_0) throw std::runtime_error(cosa + ": tempo scaduto");
    if (errore != 0) {
      ::SetLastError(errore);
      LanciaWinHttp(cosa);
    }
  }
  // Called by the close and by the closing's announcement: the second one frees the object.
  static void Congeda(Operazione* operazione) {
    if (operazione->congedata.exchange(true)) delete operazione;
  }

  Unico<TrattiHandle> fatta;
  std::atomic<bool> congedata{false};
  DWORD errore = 0;
  // The bytes read, or those ready to be read.
  DWORD quanti = 0;
  char buffer[1 << 16];
};

void CALLBACK Notifica(HINTERNET, DWORD_PTR contesto, DWORD stato, LPVOID informazione, DWORD lunghezza) {
  auto* operazione = reinterpret_cast<Operazione*>(contesto);
  if (!operazione) return;
  switch (stato) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      operazione->Fine(0, 0);
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      operazione->Fine(0, *static_cast<const DWORD*>(informazione));
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      operazione->Fine(0, lunghezza);
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
      const DWORD codice = static_cast<const WINHTTP_ASYNC_RESULT*>(informazione)->dwError;
      operazione->Fine(codice != 0 ? codice : ERROR_WINHTTP_INTERNAL_ERROR, 0);
      break;
    }
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      Operazione::Congeda(operazione);
      break;
    default:
      break;
  }
}

// The request handle with its operation: closing it cancels what is in flight.
class Richiesta {
 public:
  Richiesta(HINTERNET h, std::unique_ptr<Operazione> operazione) : h_(h), operazione_(operazione.release()) {}
  ~Richiesta() {
    ::WinHttpCloseHandle(h_);
    Operazione::Congeda(operazione_);
  }
  Richiesta(const Richiesta&) = delete;
  Richiesta& operator=(const Richiesta&) = delete;
  HINTERNET get() const { return h_; }
  Operazione& operazione() { return *operazione_; }

 private:
  HINTERNET h_;
  Operazione* operazione_;
};

class RicezioneWinHttp final : public Ricezione {
 public:
  RicezioneWinHttp(UnicoInternet sessione, UnicoInternet connessione, std::unique_ptr<Richiesta> richiesta, Scadenza scadenza,
                   int stato, std::int64_t lunghezza, std::string destinazione)
      : sessione_(std::move(sessione)),
        connessione_(std::move(connessione)),
        richiesta_(std::move(richiesta)),
        scadenza_(scadenza),
        stato_(stato),
        lunghezza_(lunghezza),
        destinazione_(std::move(destinazione)) {}

  int Stato() const override { return stato_; }
  std::int64_t Lunghezza() const override { return lunghezza_; }
  std::string Destinazione() const override { return destinazione_; }

  std::size_t Leggi(char* buffer, std::size_t n) override {
    const std::string cosa = "trasferimento interrotto";
    Operazione& operazione = richiesta_->operazione();
    // Only what has already arrived is read. Wine's WinHttpReadData, once any of the body is there,
    // reads on the caller's thread until the whole size asked for has come, each piece within the
    // receive time-out: a server that trickles would hold the caller past any deadline.
    operazione.Prepara(scadenza_, cosa);
    if (!::WinHttpQueryDataAvailable(richiesta_->get(), nullptr)) LanciaWinHttp(cosa);
    operazione.Attendi(scadenza_, cosa);
    if (operazione.quanti == 0) return 0;
    // WinHTTP fills a buffer of the operation's own: after a cancelled read it may still write.
    const DWORD pezzo = static_cast<DWORD>(std::min({n, sizeof operazione.buffer, std::size_t{operazione.quanti}}));
    operazione.Prepara(scadenza_, cosa);
    if (!::WinHttpReadData(richiesta_->get(), operazione.buffer, pezzo, nullptr)) LanciaWinHttp(cosa);
    operazione.Attendi(scadenza_, cosa);
    const std::size_t letti = std::min<std::size_t>(operazione.quanti, pezzo);
    std::memcpy(buffer, operazione.buffer, letti);
    return letti;
  }

 private:
  // Released in reverse order: the request before its connection before the session.
  UnicoInternet sessione_;
  UnicoInternet connessione_;
  std::unique_ptr<Richiesta> richiesta_;
  Scadenza scadenza_;
  int stato_;
  std::int64_t lunghezza_;
  std::string destinazione_;
};

// Asynchronous WinHTTP, so that a deadline can end any phase: a synchronous call holds its thread
// for each phase's whole time-out, and the phases of one GET add up.
class ClientWinHttp final : public Client {
 public:
  std::unique_ptr<Ricezione> Get(const Indirizzo& indirizzo, Scadenza scadenza) override {
    const bool sicuro = indirizzo.Schema == "https";
    if (!sicuro && indirizzo.Schema != "http") throw std::runtime_error("schema non supportato: " + indirizzo.Schema);
    const std::wstring agente = Largo(AgenteUtente());
    // The system's proxy settings where the system offers them (Windows 8.1 and later).
    UnicoInternet sessione(::WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                         WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!sessione) {
      sessione.reset(::WinHttpOpen(agente.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    }
    if (!sessione) LanciaWinHttp("WinHTTP non si apre");
    if (!::WinHttpSetTimeouts(sessione.get(), AttesaMs, AttesaMs, AttesaMs, AttesaMs)) LanciaWinHttp("WinHTTP");

    std::string host = indirizzo.Host;
    if (host.starts_with('[')) host = host.substr(1, host.size() - 2);
    UnicoInternet connessione(
        ::WinHttpConnect(sessione.get(), Largo(host).c_str(), static_cast<INTERNET_PORT>(indirizzo.Porta), 0));
    if (!connessione) LanciaWinHttp("connessione a " + indirizzo.Host);
    auto operazione = std::make_unique<Operazione>();
    Operazione* const contesto = operazione.get();
    const HINTERNET h = ::WinHttpOpenRequest(connessione.get(), L"GET", Largo(indirizzo.Percorso).c_str(), nullptr,
                                             WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             WINHTTP_FLAG_REFRESH | (sicuro ? WINHTTP_FLAG_SECURE : 0));
    if (!h) LanciaWinHttp("richiesta a " + indirizzo.Host);
    // Before any callback can come: the handle, its context and the callback belong together.
    DWORD_PTR valore = reinterpret_cast<DWORD_PTR>(contesto);
    const bool contestoImpostato = ::WinHttpSetOption(h, WINHTTP_OPTION_CONTEXT_VALUE, &valore, sizeof valore);
    const bool richiamoImpostato =
        contestoImpostato && ::WinHttpSetStatusCallback(h, Notifica, WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES,
                                                        0) != WINHTTP_INVALID_STATUS_CALLBACK;
    if (!richiamoImpostato) {
      const DWORD codice = ::GetLastError();
      ::WinHttpCloseHandle(h);
      ::SetLastError(codice);
      LanciaWinHttp("richiesta a " + indirizzo.Host);
    }
    auto richiesta = std::make_unique<Richiesta>(h, std::move(operazione));
    // A redirect is the caller's to judge and follow, never WinHTTP's.
    DWORD senzaRinvii = WINHTTP_DISABLE_REDIRECTS;
    if (!::WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &senzaRinvii, sizeof senzaRinvii)) LanciaWinHttp("WinHTTP");

    const std::string nessunaRisposta = "nessuna risposta da " + indirizzo.Host;
    contesto->Prepara(scadenza, nessunaRisposta);
    if (!::WinHttpSendRequest(h, L"Cache-Control: no-cache", static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0,
                              reinterpret_cast<DWORD_PTR>(contesto))) {
      LanciaWinHttp(nessunaRisposta);
    }
    contesto->Attendi(scadenza, nessunaRisposta);
    contesto->Prepara(scadenza, nessunaRisposta);
    if (!::WinHttpReceiveResponse(h, nullptr)) LanciaWinHttp(nessunaRisposta);
    contesto->Attendi(scadenza, nessunaRisposta);

    DWORD stato = 0;
    DWORD dimensione = sizeof stato;
    if (!::WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX, &stato,
                               &dimensione, WINHTTP_NO_HEADER_INDEX)) {
      LanciaWinHttp("risposta senza stato da " + indirizzo.Host);
    }
    // As text: the numeric form holds only 32 bits.
    std::int64_t lunghezza = 0;
    wchar_t testo[32];
    dimensione = sizeof testo;
    if (::WinHttpQueryHeaders(h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, testo, &dimensione,
                              WINHTTP_NO_HEADER_INDEX)) {
      lunghezza = std::wcstoll(testo, nullptr, 10);
      if (lunghezza < 0) lunghezza = 0;
    }
    std::string destinazione;
    dimensione = 0;
    ::WinHttpQueryHeaders(h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &dimensione,
                          WINHTTP_NO_HEADER_INDEX);
    if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER && dimensione > 0 && dimensione < 65536) {
      std::wstring luogo(dimensione / sizeof(wchar_t) + 1, L'\0');
      if (::WinHttpQueryHeaders(h, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, luogo.data(), &dimensione,
                                WINHTTP_NO_HEADER_INDEX)) {
        luogo.resize(dimensione / sizeof(wchar_t));
        destinazione = Stretto(luogo);
      }
    }
    return std::make_unique<RicezioneWinHttp>(std::move(sessione), std::move(connessione), std::move(richiesta), scadenza,
                                              static_cast<int>(stato), lunghezza, std::move(destinazione));
  }
};

class SistemaWindows final : public Sistema {
 public:
  std::unique_ptr<Client> NuovoClient() const override { return std::make_unique<ClientWinHttp>(); }

  std::string VersioneFile(const std::string& programma) const override {
    const auto numeri = VersioneDelFile(programma);
    if (!numeri) return "";
    std::string testo;
    for (std::size_t i = 0; i < numeri->size(); ++i) testo.append(i ? "." : "").append(std::to_string((*numeri)[i]));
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
