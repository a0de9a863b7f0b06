// The two platform calls that start another program: the shell's "runas" start, and a hidden
// process inside a job object with both output pipes drained by one overlapped loop.

#include "engine/base/processi_esterni.h"

#include "engine/base/casuale.h"
#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/testi_comando.h"
#include "engine/base/unicode_win.h"

#include <shellapi.h>

#include <algorithm>
#include <vector>

namespace torvin::Esecuzione {

namespace {

// One output pipe: the program's end (inheritable, for writing) and ours (overlapped, for reading).
struct Tubo {
  UnicoHandle Nostro;
  UnicoHandle Suo;
};

Tubo NuovoTubo() {
  // A fresh random name, and FIRST_PIPE_INSTANCE, so nobody else can own or join this pipe.
  const std::wstring nome = L"\\\\.\\pipe\\torvin-" + Largo(EsadecimaliCasuali(32));
  Tubo tubo;
  tubo.Nostro.reset(
      ::CreateNamedPipeW(nome.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                         PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 64 * 1024, 0, nullptr));
  if (!tubo.Nostro) LanciaUltimoErrore("non riesco a creare il canale dell'uscita");
  SECURITY_ATTRIBUTES ereditabile{sizeof(ereditabile), nullptr, TRUE};
  tubo.Suo.reset(::CreateFileW(nome.c_str(), GENERIC_WRITE, 0, &ereditabile, OPEN_EXISTING, 0, nullptr));
  if (!tubo.Suo) LanciaUltimoErrore("non riesco ad aprire il canale dell'uscita");
  return tubo;
}

// Reads one pipe with overlapped reads, one in flight at a time, until the writers are gone.
class Lettore {
 public:
  explicit Lettore(HANDLE tubo) : tubo_(tubo), evento_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!evento_) LanciaUltimoErrore("non riesco a creare un evento");
    sovrapposto_.hEvent = evento_.get();
    Leggi();
  }
  ~Lettore() { Ferma(); }
  Lettore(const Lettore&) = delete;
  Lettore& operator=(const Lettore&) = delete;

  bool Aperto() const { return inVolo_; }
  HANDLE Evento() const { return evento_.get(); }
  std::string& Dati() { return dati_; }

  // The read in flight completed: keep its bytes and start the next.
  void Completa() {
    DWORD n = 0;
    inVolo_ = false;
    if (!::GetOverlappedResult(tubo_, &sovrapposto_, &n, FALSE)) return;  // broken pipe: every writer closed
    dati_.append(buffer_, n);
    Leggi();
  }

  // Gives up the read in flight; its buffer must not be released before the cancel completes.
  void Ferma() {
    if (!inVolo_) return;
    ::CancelIoEx(tubo_, &sovrapposto_);
    DWORD n = 0;
    if (::GetOverlappedResult(tubo_, &sovrapposto_, &n, TRUE)) dati_.append(buffer_, n);
    inVolo_ = false;
  }

 private:
  void Leggi() {
    ::ResetEvent(evento_.get());
    // Completed at once or pending, the event is set when the bytes are there.
    inVolo_ =
        ::ReadFile(tubo_, buffer_, sizeof buffer_, nullptr, &sovrapposto_) || ::GetLastError() == ERROR_IO_PENDING;
  }

  HANDLE tubo_;
  UnicoHandle evento_;
  OVERLAPPED sovrapposto_{};
  char buffer_[16384];
  std::string dati_;
  bool inVolo_ = false;
};

class ListaAttributi {
 public:
  explicit ListaAttributi(DWORD quanti) {
    SIZE_T misura = 0;
    ::InitializeProcThreadAttributeList(nullptr, quanti, 0, &misura);
    memoria_.resize(misura);
    auto* lista = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memoria_.data());
    if (!::InitializeProcThreadAttributeList(lista, quanti, 0, &misura)) LanciaUltimoErrore("attributi del processo");
    lista_ = lista;
  }
  ~ListaAttributi() {
    if (lista_) ::DeleteProcThreadAttributeList(lista_);
  }
  ListaAttributi(const ListaAttributi&) = delete;
  ListaAttributi& operator=(const ListaAttributi&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return lista_; }

 private:
  std::vector<char> memoria_;
  LPPROC_THREAD_ATTRIBUTE_LIST lista_ = nullptr;
};

// Console programs write in their console's code page, which for a new hidden console is the OEM
// one; a program that writes UTF-8 instead (PowerShell told to, chcp 65001) is recognised by its
// bytes being valid UTF-8, which OEM text with accents practically never is.
std::string Decodifica(const std::string& byte) {
  if (byte.empty()) return {};
  const int lunghezza = static_cast<int>(byte.size());
  for (const UINT pagina : {static_cast<UINT>(CP_UTF8), ::GetOEMCP()}) {
    const DWORD rigore = pagina == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
    const int n = ::MultiByteToWideChar(pagina, rigore, byte.data(), lunghezza, nullptr, 0);
    if (n <= 0) continue;
    std::wstring largo(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(pagina, rigore, byte.data(), lunghezza, largo.data(), n);
    return Stretto(largo);
  }
  return Utf8Valido(byte);
}

class SistemaWindows final : public Sistema {
 public:
  EsitoElevato Elevato(const std::string& programma, const std::string& parametri,
                       std::uint32_t attesaMs) const override {
    // The shell may use COM for the verb; the caller's apartment, if any, is kept.
    ApartamentoCom com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const std::wstring file = Largo(programma), argomenti = Largo(parametri);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = ::GetActiveWindow();  // the approval prompt comes up over the program's window
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = argomenti.c_str();
    info.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&info)) {
      const DWORD errore = ::GetLastError();
      return {false, false, errore, MessaggioDiSistema(errore)};
    }
    UnicoHandle processo(info.hProcess);
    if (!processo) return {true, false, 0, {}};
    return {true, ::WaitForSingleObject(processo.get(), attesaMs) == WAIT_OBJECT_0, 0, {}};
  }

  EsitoProcesso Nascosto(const std::string& programma, const std::string& argomenti,
                         std::uint32_t attesaMs) const override {
    Tubo uscita = NuovoTubo(), errori = NuovoTubo();
    // Reading starts before the program does, so nothing can fail between its start and the loop.
    Lettore lettoreUscita(uscita.Nostro.get()), lettoreErrori(errori.Nostro.get());
    SECURITY_ATTRIBUTES ereditabile{sizeof(ereditabile), nullptr, TRUE};
    UnicoHandle nulla(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &ereditabile,
                                    OPEN_EXISTING, 0, nullptr));
    if (!nulla) LanciaUltimoErrore("non riesco ad aprire NUL");

    // Closed, by us or by the system as this process ends however it ends, the job kills every
    // process in it: nothing we started outlives us, suspended or not.
    UnicoHandle lavoro(::CreateJobObjectW(nullptr, nullptr));
    if (!lavoro) LanciaUltimoErrore("non riesco a creare il gruppo di processi");
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limiti{};
    limiti.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(lavoro.get(), JobObjectExtendedLimitInformation, &limiti, sizeof limiti)) {
      LanciaUltimoErrore("non riesco a legare il gruppo di processi a questo programma");
    }

    // Only these three handles reach the program, whatever else of ours is inheritable; and the
    // program is made inside the job, where the system allows it (Windows 10).
    HANDLE ereditati[] = {nulla.get(), uscita.Suo.get(), errori.Suo.get()};
    HANDLE lavori[] = {lavoro.get()};
    ListaAttributi attributi(2);
    if (!::UpdateProcThreadAttribute(attributi.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, ereditati,
                                     sizeof(ereditati), nullptr, nullptr)) {
      LanciaUltimoErrore("attributi del processo");
    }
    ::UpdateProcThreadAttribute(attributi.get(), 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, lavori, sizeof(lavori), nullptr, nullptr);
    STARTUPINFOEXW avvio{};
    avvio.StartupInfo.cb = sizeof(avvio);
    avvio.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    avvio.StartupInfo.hStdInput = nulla.get();
    avvio.StartupInfo.hStdOutput = uscita.Suo.get();
    avvio.StartupInfo.hStdError = errori.Suo.get();
    avvio.lpAttributeList = attributi.get();

    const std::wstring applicazione = Largo(programma);
    std::wstring riga = Largo(Comando::ArgomentoProcesso(programma) + (argomenti.empty() ? "" : " " + argomenti));
    PROCESS_INFORMATION info{};
    // Suspended until it is inside the job, so nothing it starts can escape the time-out's kill.
    if (!::CreateProcessW(
            applicazione.c_str(), riga.data(), nullptr, nullptr, TRUE,
            CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, nullptr,
            nullptr, &avvio.StartupInfo, &info)) {
      LanciaUltimoErrore("non riesco ad avviare " + programma);
    }
    UnicoHandle processo(info.hProcess), filo(info.hThread);
    BOOL dentro = FALSE;
    if ((!::IsProcessInJob(processo.get(), lavoro.get(), &dentro) || !dentro) &&
        !::AssignProcessToJobObject(lavoro.get(), processo.get())) {
      const DWORD errore = ::GetLastError();
      ::TerminateProcess(processo.get(), 1);
      throw ErroreWindows("non riesco a tenere sotto controllo " + programma, errore);
    }
    Sosta::Attuale().Creato(info.dwProcessId);
    if (::ResumeThread(filo.get()) == static_cast<DWORD>(-1)) {
      const DWORD errore = ::GetLastError();
      ::TerminateJobObject(lavoro.get(), 1);
      throw ErroreWindows("non riesco ad avviare " + programma, errore);
    }
    filo.reset();
    // Our copies of the program's ends go, so the pipes break once the program's tree closes them.
    uscita.Suo.reset();
    errori.Suo.reset();
    nulla.reset();

    EsitoProcesso esito;
    const ULONGLONG scadenza = ::GetTickCount64() + attesaMs;
    bool finito = false;
    for (;;) {
      HANDLE attese[3];
      DWORD n = 0;
      if (!finito) attese[n++] = processo.get();
      if (lettoreUscita.Aperto()) attese[n++] = lettoreUscita.Evento();
      if (lettoreErrori.Aperto()) attese[n++] = lettoreErrori.Evento();
      if (n == 0) break;
      const ULONGLONG ora = ::GetTickCount64();
      const DWORD resto = ora >= scadenza ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(scadenza - ora, INFINITE - 1));
      const DWORD segnale = ::WaitForMultipleObjects(n, attese, FALSE, resto);
      if (segnale >= WAIT_OBJECT_0 + n) break;  // time-out or failure
      const HANDLE quale = attese[segnale - WAIT_OBJECT_0];
      if (quale == processo.get()) {
        finito = true;
      } else if (quale == lettoreUscita.Evento()) {
        lettoreUscita.Completa();
      } else {
        lettoreErrori.Completa();
      }
    }
    if (!finito) {
      ::TerminateJobObject(lavoro.get(), 1);
      ::WaitForSingleObject(processo.get(), 5000);
      esito.Scaduto = true;
    } else {
      DWORD codice = 0;
      if (::GetExitCodeProcess(processo.get(), &codice)) esito.Codice = static_cast<int>(codice);
    }
    // The program ended in time but something it started still holds a pipe: what came is kept.
    lettoreUscita.Ferma();
    lettoreErrori.Ferma();
    esito.Uscita = Decodifica(lettoreUscita.Dati());
    esito.Errori = Decodifica(lettoreErrori.Dati());
    return esito;
  }
};

}  // namespace

std::uint64_t AvvioDelSistema() {
  FILETIME ora;
  ::GetSystemTimeAsFileTime(&ora);
  const std::uint64_t adesso = (std::uint64_t{ora.dwHighDateTime} << 32) | ora.dwLowDateTime;
  const std::uint64_t acceso = ::GetTickCount64() * 10000;  // milliseconds to 100 ns units
  return adesso > acceso ? adesso - acceso : 0;
}

const Sistema& SistemaDelProgramma() {
  static const SistemaWindows sistema;
  return sistema;
}

namespace {

class SostaDelProgramma final : public Sosta {
 public:
  void Creato(std::uint32_t) const override {}
};

const Sosta& SostaDelSistema() {
  static const SostaDelProgramma sosta;
  return sosta;
}

}  // namespace

const Sosta& Sosta::Attuale() { return Sostituzione<Sosta>::Attuale(SostaDelSistema); }

}  // namespace torvin::Esecuzione
