#include "engine/cestino.h"
#include "engine/cestino_desktop.h"
#include "engine/cestino_sistema.h"

#include "engine/base/elenco_win.h"
#include "engine/base/errori_win.h"
#include "engine/base/file.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "engine/base/wine_win.h"

#include <windows.h>

#include <winternl.h>

#include <sddl.h>
#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <vector>

namespace torvin::Cestino {

std::vector<std::string> Dischi() {
  std::vector<std::string> radici;
  std::vector<wchar_t> buffer(512);
  for (;;) {
    const DWORD n = ::GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return radici;
    if (n < buffer.size()) break;
    buffer.resize(n + 1);
  }
  for (const wchar_t* radice = buffer.data(); *radice; radice += wcslen(radice) + 1) {
    const UINT tipo = ::GetDriveTypeW(radice);
    if (tipo != DRIVE_FIXED && tipo != DRIVE_REMOVABLE) continue;
    const DWORD attributi = ::GetFileAttributesW(radice);
    if (attributi == INVALID_FILE_ATTRIBUTES || (attributi & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    radici.push_back(Stretto(radice));
  }
  return radici;
}

namespace Sistema {

std::optional<std::string> Sid() {
  UnicoHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return std::nullopt;
  DWORD lunghezza = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &lunghezza);
  if (lunghezza == 0) return std::nullopt;
  std::vector<unsigned char> dati(lunghezza);
  if (!::GetTokenInformation(token.get(), TokenUser, dati.data(), lunghezza, &lunghezza)) return std::nullopt;
  const auto* utente = reinterpret_cast<const TOKEN_USER*>(dati.data());
  wchar_t* testo = nullptr;
  if (!::ConvertSidToStringSidW(utente->User.Sid, &testo) || !testo) return std::nullopt;
  std::string sid = Stretto(testo);
  ::LocalFree(testo);
  return Maiuscolo(sid);
}

std::optional<std::vector<std::pair<std::string, std::uint64_t>>> NomiFile(const std::string& cartella,
                                                                           std::string_view prefisso,
                                                                           std::string_view suffisso) {
  // The file system matches the pattern; only the names that match are returned, in large fetches.
  const std::wstring modello = Elenco::Esteso(Percorsi::Unisci(cartella, std::string(prefisso) + "*" + std::string(suffisso)));
  WIN32_FIND_DATAW dati;
  const UnicaRicerca h(::FindFirstFileExW(modello.c_str(), FindExInfoBasic, &dati, FindExSearchNameMatch, nullptr,
                                          FIND_FIRST_EX_LARGE_FETCH));
  std::vector<std::pair<std::string, std::uint64_t>> nomi;
  if (!h) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return nomi;  // the folder is there, nothing matches
    return std::nullopt;
  }
  do {
    if (dati.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string nome = Stretto(dati.cFileName);
    // The pattern also matches short names; only the long one counts.
    const std::uint64_t scrittura = (static_cast<std::uint64_t>(dati.ftLastWriteTime.dwHighDateTime) << 32) | dati.ftLastWriteTime.dwLowDateTime;
    if (IniziaConIC(nome, prefisso) && std::string_view(nome).ends_with(suffisso)) nomi.emplace_back(std::move(nome), scrittura);
  } while (::FindNextFileW(h.get(), &dati));
  if (::GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  return nomi;
}

void OperazioneCestino(const std::vector<std::string>& percorsi) {
  std::wstring sorgenti;
  for (const std::string& p : percorsi) {
    sorgenti += Largo(p);
    sorgenti.push_back(L'\0');
  }
  sorgenti.push_back(L'\0');

  SHFILEOPSTRUCTW operazione{};
  operazione.hwnd = nullptr;
  operazione.wFunc = FO_DELETE;
  operazione.pFrom = sorgenti.c_str();
  operazione.pTo = nullptr;
  // A file that cannot be recycled and would be destroyed for good makes the shell ask first.
  operazione.fFlags = FOF_WANTNUKEWARNING | FOF_NOERRORUI | FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT;
  // The result is judged by what is still there afterwards, not by the return value.
  ::SHFileOperationW(&operazione);
}

struct NomiNuovi::Stato {
  UnicoHandle cartella;
  UnicoHandle evento;
  OVERLAPPED attesa{};
  std::vector<std::uint64_t> buffer = std::vector<std::uint64_t>(8192);  // 64 KiB, DWORD-aligned records
  bool inCorso = false;
  bool intera = false;

  // Asks for the next changes; they come into the buffer while the caller moves.
  void Arma() {
    attesa = OVERLAPPED{};
    attesa.hEvent = evento.get();
    inCorso = ::ReadDirectoryChangesW(cartella.get(), buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t)),
                                      FALSE, FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &attesa, nullptr) != 0;
    intera = intera && inCorso;
  }
};

NomiNuovi::NomiNuovi(const std::string& cartella) : stato_(std::make_unique<Stato>()) {
  stato_->cartella.reset(::CreateFileW(Elenco::Esteso(cartella).c_str(), FILE_LIST_DIRECTORY,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
  stato_->evento.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!stato_->cartella || !stato_->evento) return;
  stato_->intera = true;
  stato_->Arma();
}

NomiNuovi::~NomiNuovi() {
  if (!stato_->inCorso) return;
  // The buffer must outlive the request the system still holds.
  DWORD n = 0;
  ::CancelIoEx(stato_->cartella.get(), &stato_->attesa);
  ::GetOverlappedResult(stato_->cartella.get(), &stato_->attesa, &n, TRUE);
}

bool NomiNuovi::Intera() const { return stato_->intera; }

std::vector<std::string> NomiNuovi::Raccogli(int attesaMs) {
  std::vector<std::string> nomi;
  Stato& s = *stato_;
  while (s.inCorso && ::WaitForSingleObject(s.evento.get(), static_cast<DWORD>(attesaMs)) == WAIT_OBJECT_0) {
    attesaMs = 0;
    DWORD n = 0;
    s.inCorso = false;
    // No bytes: more changes came than the buffer holds, and which is not known.
    if (!::GetOverlappedResult(s.cartella.get(), &s.attesa, &n, FALSE) || n == 0) {
      s.intera = false;
      break;
    }
    const auto* byte = reinterpret_cast<const unsigned char*>(s.buffer.data());
    for (DWORD posto = 0;;) {
      const auto* cambio = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(byte + posto);
      if (cambio->Action == FILE_ACTION_ADDED || cambio->Action == FILE_ACTION_RENAMED_NEW_NAME) {
        nomi.push_back(Stretto(std::wstring_view(cambio->FileName, cambio->FileNameLength / sizeof(wchar_t))));
      }
      if (cambio->NextEntryOffset == 0) break;
      posto += cambio->NextEntryOffset;
    }
    ::ResetEvent(s.evento.get());
    s.Arma();
  }
  return nomi;
}

Presenza Stato(const std::string& percorso) {
  // The "\\?\" form reaches a path past MAX_PATH and a name ending in a dot or a space as it is.
  const std::wstring esteso = Elenco::Esteso(percorso);
  if (esteso.empty()) return Presenza::Ignota;
  if (::GetFileAttributesW(esteso.c_str()) != INVALID_FILE_ATTRIBUTES) return Presenza::Presente;
  const DWORD errore = ::GetLastError();
  return (errore == ERROR_FILE_NOT_FOUND || errore == ERROR_PATH_NOT_FOUND) ? Presenza::Assente : Presenza::Ignota;
}

Elenco::Identita Identita(const std::string& percorso, bool segui) { return Elenco::IdentitaDi(percorso, segui); }


std::optional<Rifiuto> MuoviIn(const std::string& da, const std::string& a, const Elenco::Identita& madre) {
  const auto sistema = [](DWORD codice) {
    const std::string messaggio = MessaggioDiSistema(codice);
    return Rifiuto("ripristino.sistema", messaggio, {messaggio});
  };
  // The folder held as a listing opens it (links on the way followed), for the whole move.
  UnicoHandle cartella(::CreateFileW(Elenco::Esteso(Percorsi::Madre(a)).c_str(),
                                     FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | SYNCHRONIZE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!cartella) return sistema(::GetLastError());
  if (madre.Nota() && !(Elenco::IdentitaDelHandle(cartella.get()) == madre)) return Rifiuto("ripristino.altra_cartella");
  UnicoHandle entrata(::CreateFileW(Elenco::Esteso(da).c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!entrata) return sistema(::GetLastError());
  // Renamed by its name inside the held folder: wherever that folder is now, the entry lands in it.
  const std::wstring nome = Largo(Percorsi::Nome(a));
  std::vector<unsigned char> spazio(sizeof(FILE_RENAME_INFO) + nome.size() * sizeof(wchar_t));
  auto* rinomina = reinterpret_cast<FILE_RENAME_INFO*>(spazio.data());
  rinomina->ReplaceIfExists = FALSE;
  rinomina->RootDirectory = cartella.get();
  rinomina->FileNameLength = static_cast<DWORD>(nome.size() * sizeof(wchar_t));
  std::memcpy(rinomina->FileName, nome.data(), nome.size() * sizeof(wchar_t));
  // ntdll's call itself: kernelbase's wrapper makes a relative name full against the current
  // folder first (wine's does), which leaves the held folder out.
  using Rinomina = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
  using InErrore = ULONG(NTAPI*)(LONG);
  static const auto imposta = reinterpret_cast<Rinomina>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtSetInformationFile")));
  static const auto comeErrore = reinterpret_cast<InErrore>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlNtStatusToDosError")));
  if (!imposta || !comeErrore) return sistema(ERROR_CALL_NOT_IMPLEMENTED);
  IO_STATUS_BLOCK io{};
  constexpr int FileRenameInformation = 10;
  const LONG stato = imposta(entrata.get(), &io, rinomina, static_cast<ULONG>(spazio.size()), FileRenameInformation);
  if (stato >= 0) return std::nullopt;
  const DWORD errore = comeErrore(stato);
  if (errore != ERROR_NOT_SAME_DEVICE) return sistema(errore);
  // Another volume (a desktop trash on another file system): a file is copied there by name; a
  // folder cannot be. Without MOVEFILE_REPLACE_EXISTING the move fails rather than overwrite.
  entrata.reset();
  if (::MoveFileExW(Elenco::Esteso(da).c_str(), Elenco::Esteso(a).c_str(), MOVEFILE_COPY_ALLOWED)) return std::nullopt;
  return sistema(::GetLastError());
}

void EliminaFile(const std::string& percorso) { ::DeleteFileW(Elenco::Esteso(percorso).c_str()); }

std::optional<std::string> CestinoDesktop() {
  if (!SottoWine()) return std::nullopt;
  // Wine hands its programs the Unix environment, but HOME only as WINEHOMEDIR, in NT form.
  std::string casa = VariabileAmbiente(L"HOME");
  if (casa.empty() || casa.front() != '/') {
    std::wstring nt = Largo(VariabileAmbiente(L"WINEHOMEDIR"));
    if (nt.starts_with(L"\\??\\")) nt.erase(0, 4);
    casa = nt.empty() ? std::string() : PercorsoLinux(nt).value_or("");
  }
  const auto cartella = Desktop::Cartella(VariabileAmbiente(L"XDG_DATA_HOME"), casa);
  if (!cartella) return std::nullopt;
  const auto windows = PercorsoWindows(*cartella);
  if (!windows) return std::nullopt;
  return Stretto(*windows);
}

std::optional<std::string> PercorsoUnix(const std::string& percorso) { return PercorsoLinux(Largo(percorso)); }

std::optional<std::string> DaPercorsoUnix(const std::string& unix) {
  const auto windows = PercorsoWindows(unix);
  if (!windows) return std::nullopt;
  return Stretto(*windows);
}

}  // namespace Sistema

}  // namespace torvin::Cestino
