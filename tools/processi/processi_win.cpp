// Processes on Windows: a Toolhelp snapshot for the list, one limited-query handle per process
// for its times, memory, path and I/O counters, and the polite close through its main window.

#include "tools/processi/processi_sistema.h"

#include "engine/base/errori_win.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/tempo_file.h"
#include "engine/base/unicode_win.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

namespace torvin::Processi::Sistema {

namespace {

std::int64_t Valore(const FILETIME& t) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
}

std::string PercorsoDi(HANDLE processo) {
  std::wstring percorso(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = static_cast<DWORD>(percorso.size());
    if (::QueryFullProcessImageNameW(processo, 0, percorso.data(), &n)) {
      percorso.resize(n);
      return Stretto(percorso);
    }
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || percorso.size() >= 32768) return {};
    percorso.resize(percorso.size() * 2);
  }
}

UnicoHandle Apri(DWORD pid, DWORD accesso) { return UnicoHandle(::OpenProcess(accesso, FALSE, pid)); }

// Calls `voce` for every process of a new snapshot; false when the snapshot fails.
template <typename F>
bool PerOgniProcesso(F&& voce) {
  UnicoHandle istantanea(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!istantanea) return false;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  for (BOOL ok = ::Process32FirstW(istantanea.get(), &e); ok; ok = ::Process32NextW(istantanea.get(), &e)) {
    voce(e.th32ProcessID, std::string(Percorsi::NomeSenzaEstensione(Stretto(e.szExeFile))));
  }
  return true;
}

struct Ricerca {
  DWORD Pid;
  HWND Trovata;
};

// The main window as the shell sees it: the first visible top-level window without an owner.
HWND FinestraPrincipale(DWORD pid) {
  Ricerca r{pid, nullptr};
  ::EnumWindows(
      [](HWND finestra, LPARAM dato) -> BOOL {
        auto* r = reinterpret_cast<Ricerca*>(dato);
        DWORD proprietario = 0;
        ::GetWindowThreadProcessId(finestra, &proprietario);
        if (proprietario != r->Pid || !::IsWindowVisible(finestra) || ::GetWindow(finestra, GW_OWNER)) return TRUE;
        r->Trovata = finestra;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&r));
  return r.Trovata;
}

}  // namespace

std::optional<std::vector<Grezzo>> Leggi() {
  std::vector<Grezzo> grezzi;
  const bool letta = PerOgniProcesso([&](DWORD pid, std::string nome) {
    Grezzo g;
    g.Pid = static_cast<int>(pid);
    g.Nome = std::move(nome);
    // One handle per process, released at the end of this step whatever was read.
    const UnicoHandle processo = Apri(pid, PROCESS_QUERY_LIMITED_INFORMATION);
    FILETIME creato{}, finito{}, nucleo{}, utente{};
    if (processo && ::GetProcessTimes(processo.get(), &creato, &finito, &nucleo, &utente)) {
      g.Cpu = Valore(nucleo) + Valore(utente);
      if (Valore(creato) > Dal1601Al1970) g.AvvioMs = (Valore(creato) - Dal1601Al1970) / 10000;
      PROCESS_MEMORY_COUNTERS memoria{};
      if (::K32GetProcessMemoryInfo(processo.get(), &memoria, sizeof memoria)) {
        g.Memoria = static_cast<std::int64_t>(memoria.WorkingSetSize);
      }
      g.Percorso = PercorsoDi(processo.get());
      IO_COUNTERS io{};
      if (::GetProcessIoCounters(processo.get(), &io)) {
        g.Letti = static_cast<std::int64_t>(io.ReadTransferCount);
        g.Scritti = static_cast<std::int64_t>(io.WriteTransferCount);
      }
    }
    grezzi.push_back(std::move(g));
  });
  if (!letta) return std::nullopt;
  return grezzi;
}

std::optional<std::map<int, std::string>> Nomi() {
  std::map<int, std::string> nomi;
  if (!PerOgniProcesso([&](DWORD pid, std::string nome) { nomi[static_cast<int>(pid)] = std::move(nome); })) {
    return std::nullopt;
  }
  return nomi;
}

std::string Percorso(int pid) {
  const UnicoHandle processo = Apri(static_cast<DWORD>(pid), PROCESS_QUERY_LIMITED_INFORMATION);
  return processo ? PercorsoDi(processo.get()) : std::string();
}

int Processori() {
  DWORD n = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (n == 0) {
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    n = info.dwNumberOfProcessors;
  }
  return n > 0 ? static_cast<int>(n) : 1;
}

int Proprio() { return static_cast<int>(::GetCurrentProcessId()); }

std::optional<std::pair<std::int64_t, std::int64_t>> MemoriaFisica() {
  MEMORYSTATUSEX stato{};
  stato.dwLength = sizeof stato;
  if (!::GlobalMemoryStatusEx(&stato)) return std::nullopt;
  return std::pair{static_cast<std::int64_t>(stato.ullTotalPhys), static_cast<std::int64_t>(stato.ullAvailPhys)};
}

std::optional<Rifiuto> Chiudi(int pid) {
  const auto sistema = [](DWORD codice) {
    const std::string messaggio = MessaggioDiSistema(codice);
    return Rifiuto("processi.sistema", messaggio, {messaggio});
  };
  if (pid <= 0) return Rifiuto("processi.chiuso");
  // The handle is taken first and held to the end: while it is open the id cannot pass to a new
  // process, so the window found, the message posted and the wait all concern this one.
  const UnicoHandle processo = Apri(static_cast<DWORD>(pid), SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
  if (!processo) {
    const DWORD errore = ::GetLastError();
    if (errore == ERROR_INVALID_PARAMETER) return Rifiuto("processi.chiuso");
    if (errore == ERROR_ACCESS_DENIED) return Rifiuto("processi.permesso");
    return sistema(errore);
  }
  if (::WaitForSingleObject(processo.get(), 0) == WAIT_OBJECT_0) return Rifiuto("processi.chiuso");

  const HWND finestra = FinestraPrincipale(static_cast<DWORD>(pid));
  if (!finestra) {
    std::string nome(Percorsi::NomeSenzaEstensione(PercorsoDi(processo.get())));
    if (nome.empty()) nome = "pid " + std::to_string(pid);
    return Rifiuto("processi.senza_finestra", {nome});
  }
  // A disabled window (a modal dialog is open) would swallow the request.
  if (::GetWindowLongPtrW(finestra, GWL_STYLE) & WS_DISABLED) return Rifiuto("processi.rifiutata");
  if (!::PostMessageW(finestra, WM_CLOSE, 0, 0)) return sistema(::GetLastError());

  switch (::WaitForSingleObject(processo.get(), AttesaChiusuraMs)) {
    case WAIT_OBJECT_0: return std::nullopt;
    case WAIT_TIMEOUT: return Rifiuto("processi.ancora_aperto");
    default: return sistema(::GetLastError());
  }
}

}  // namespace torvin::Processi::Sistema
