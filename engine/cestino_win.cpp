#include "engine/cestino.h"
#include "engine/cestino_sistema.h"

#include "engine/errori_win.h"
#include "engine/file.h"
#include "engine/percorsi.h"
#include "engine/risorse_win.h"
#include "engine/unicode_win.h"

#include <windows.h>

#include <sddl.h>
#include <shellapi.h>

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

std::vector<std::string> SchedeNellaCartella(const std::string& cartella) {
  std::vector<std::string> nomi;
  WIN32_FIND_DATAW dati;
  UnicaRicerca ricerca(::FindFirstFileExW(Largo(Percorsi::Unisci(cartella, "$I*")).c_str(), FindExInfoBasic, &dati,
                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!ricerca) return nomi;
  do {
    if (dati.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string nome = Stretto(dati.cFileName);
    // The pattern also matches on short names; only the long name counts.
    if (IniziaConIC(nome, "$I")) nomi.push_back(std::move(nome));
  } while (::FindNextFileW(ricerca.get(), &dati));
  return nomi;
}

std::optional<std::string> LeggiFile(const std::string& percorso) { return File::Leggi(percorso); }

bool OperazioneCestino(const std::vector<std::string>& percorsi) {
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
  return true;
}

bool Esiste(const std::string& percorso) {
  return ::GetFileAttributesW(Largo(percorso).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool ECartella(const std::string& percorso) {
  const DWORD a = ::GetFileAttributesW(Largo(percorso).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> CreaCartelle(const std::string& percorso) {
  if (ECartella(percorso)) return std::nullopt;
  const std::string madre = Percorsi::Madre(percorso);
  if (!madre.empty() && madre != percorso) {
    if (auto errore = CreaCartelle(madre)) return errore;
  }
  if (!::CreateDirectoryW(Largo(percorso).c_str(), nullptr)) {
    const DWORD codice = ::GetLastError();
    if (codice != ERROR_ALREADY_EXISTS || !ECartella(percorso)) return MessaggioDiSistema(codice);
  }
  return std::nullopt;
}

std::optional<std::string> Muovi(const std::string& da, const std::string& a, bool cartella) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails rather than overwrite.
  const DWORD modo = cartella ? 0 : MOVEFILE_COPY_ALLOWED;
  if (::MoveFileExW(Largo(da).c_str(), Largo(a).c_str(), modo)) return std::nullopt;
  return MessaggioDiSistema(::GetLastError());
}

void EliminaFile(const std::string& percorso) { ::DeleteFileW(Largo(percorso).c_str()); }

}  // namespace Sistema

}  // namespace torvin::Cestino
