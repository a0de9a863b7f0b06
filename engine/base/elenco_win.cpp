#include "engine/base/elenco.h"
#include "engine/base/elenco_win.h"

#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

namespace torvin::Elenco {

namespace {

std::wstring Pieno(const std::wstring& percorso) {
  const DWORD n = ::GetFullPathNameW(percorso.c_str(), 0, nullptr, nullptr);
  if (n == 0) return {};
  std::wstring pieno(n, L'\0');
  const DWORD scritti = ::GetFullPathNameW(percorso.c_str(), n, pieno.data(), nullptr);
  if (scritti == 0 || scritti >= n) return {};
  pieno.resize(scritti);
  return pieno;
}

IdFile DaId128(const FILE_ID_128& id) {
  IdFile risultato;
  std::memcpy(&risultato.Basso, id.Identifier, sizeof risultato.Basso);
  std::memcpy(&risultato.Alto, id.Identifier + sizeof risultato.Basso, sizeof risultato.Alto);
  return risultato;
}

// The handle's identity: the 128-bit id with the volume's 64-bit serial, or, where the system
// refuses that class, the 64-bit index with the 32-bit serial. Every identity this program
// compares comes from here, so the two forms meet only across systems that never share a volume.
Identita DelHandle(HANDLE h, const BY_HANDLE_FILE_INFORMATION* gia = nullptr) {
  FILE_ID_INFO id{};
  Identita identita;
  if (::GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
    identita = {id.VolumeSerialNumber, DaId128(id.FileId)};
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (!gia) {
      if (!::GetFileInformationByHandle(h, &info)) return {};
      gia = &info;
    }
    identita = {gia->dwVolumeSerialNumber, {(static_cast<std::uint64_t>(gia->nFileIndexHigh) << 32) | gia->nFileIndexLow, 0}};
  }
  return identita.Nota() ? identita : Identita{};
}

// Set once the system has said it knows no 128-bit listing class at all (older systems, wine):
// later listings go straight to the 64-bit one.
std::atomic<bool> senzaListaEstesa{false};

bool ClasseIgnota(DWORD errore) {
  return errore == ERROR_INVALID_PARAMETER || errore == ERROR_CALL_NOT_IMPLEMENTED || errore == ERROR_NOT_SUPPORTED ||
         errore == ERROR_INVALID_LEVEL;
}

IdFile IdEsteso(const FILE_ID_EXTD_DIR_INFO& dati) { return DaId128(dati.FileId); }
IdFile IdBreve(const FILE_ID_BOTH_DIR_INFO& dati) { return {static_cast<std::uint64_t>(dati.FileId.QuadPart), 0}; }

// Appends the entries of one buffer of directory records of either class.
template <typename Record, IdFile (*Id)(const Record&)>
void Leggi(const unsigned char* buffer, std::vector<Voce>& voci) {
  for (std::size_t posto = 0;;) {
    const auto* dati = reinterpret_cast<const Record*>(buffer + posto);
    const std::wstring_view nome(dati->FileName, dati->FileNameLength / sizeof(wchar_t));
    if (nome != L"." && nome != L"..") {
      Voce v;
      v.Nome = Stretto(nome);
      v.Attributi = dati->FileAttributes;
      v.Peso = dati->EndOfFile.QuadPart;
      v.Scrittura = static_cast<std::uint64_t>(dati->LastWriteTime.QuadPart);
      v.Id = Id(*dati);
      voci.push_back(std::move(v));
    }
    if (dati->NextEntryOffset == 0) break;
    posto += dati->NextEntryOffset;
  }
}

// Windows takes "." and ".." and doubled separators out of a path's text before it opens it; a
// "\\?\" path is taken as written, so they go here, by the text as Windows does. Names that end in
// a dot or a blank keep it, which the system's own normalisation would strip.
std::wstring SenzaPassiVuoti(const std::wstring& largo) {
  const bool unc = largo.rfind(L"\\\\", 0) == 0;
  const std::size_t fissi = unc ? 2 : 0;  // a share's server and name are no steps to resolve
  std::vector<std::wstring> passi;
  for (std::size_t i = unc ? 2 : 3; i <= largo.size();) {
    std::size_t fine = largo.find(L'\\', i);
    if (fine == std::wstring::npos) fine = largo.size();
    std::wstring passo = largo.substr(i, fine - i);
    i = fine + 1;
    if (passo.empty() || passo == L".") continue;
    if (passo == L"..") {
      if (passi.size() > fissi) passi.pop_back();
      continue;
    }
    passi.push_back(std::move(passo));
  }
  std::wstring esito = unc ? std::wstring(L"\\\\") : largo.substr(0, 3);
  for (std::size_t k = 0; k < passi.size(); ++k) {
    if (k > 0) esito += L'\\';
    esito += passi[k];
  }
  return esito;
}

}  // namespace

std::wstring Esteso(std::string_view percorso) {
  std::wstring largo = Largo(percorso);
  std::replace(largo.begin(), largo.end(), L'/', L'\\');
  if (largo.rfind(L"\\\\?\\", 0) == 0 || largo.rfind(L"\\\\.\\", 0) == 0) return largo;
  const bool assoluto = (largo.size() >= 3 && largo[1] == L':' && largo[2] == L'\\') || largo.rfind(L"\\\\", 0) == 0;
  if (!assoluto) {
    largo = Pieno(largo);
    if (largo.empty()) return {};
  }
  largo = SenzaPassiVuoti(largo);
  if (largo.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + largo.substr(2);
  return L"\\\\?\\" + largo;
}

Identita IdentitaDelHandle(void* handle) { return DelHandle(static_cast<HANDLE>(handle)); }

Esito DelSistema(const std::string& cartella, std::vector<Voce>& voci, Identita& propria) {
  Dettagli dettagli;
  const Esito esito = DelSistemaConDettagli(cartella, voci, dettagli);
  propria = dettagli.Propria;
  return esito;
}

namespace {

// Opens a folder to list it, a link on the way followed, and tells its identity. One handle gives
// the folder's own identity and its entries with their ids, at the cost of the listing alone: the
// walk tells a folder reached again through a link without a further open, and the scans tell one
// file under two names apart from two files. Assente for a path where no folder is.
Esito ApriCartella(const std::string& cartella, UnicoHandle& h, Dettagli& dettagli) {
  const std::wstring esteso = Esteso(cartella);
  if (esteso.empty()) return Esito::Assente;
  h.reset(::CreateFileW(esteso.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    const DWORD errore = ::GetLastError();
    if (errore == ERROR_FILE_NOT_FOUND || errore == ERROR_PATH_NOT_FOUND || errore == ERROR_DIRECTORY ||
        errore == ERROR_INVALID_NAME) {
      return Esito::Assente;
    }
    dettagli.Negato = errore == ERROR_ACCESS_DENIED;
    return Esito::Illeggibile;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(h.get(), &info)) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Esito::Assente;  // a file, not a folder
    dettagli.Propria = DelHandle(h.get(), &info);
  }
  return Esito::Letto;
}

}  // namespace

// The directory records carry every entry's attributes and length, so no entry is ever left out
// here.
Esito DelSistemaConDettagli(const std::string& cartella, std::vector<Voce>& voci, Dettagli& dettagli) {
  voci.clear();
  dettagli = {};
  UnicoHandle h;
  if (const Esito aperta = ApriCartella(cartella, h, dettagli); aperta != Esito::Letto) return aperta;

  // 64 KiB, as FIND_FIRST_EX_LARGE_FETCH asks of the file system; the records are 8-byte aligned.
  std::vector<std::uint64_t> spazio(8192);
  auto* const buffer = reinterpret_cast<unsigned char*>(spazio.data());
  const auto dimensione = static_cast<DWORD>(spazio.size() * sizeof(std::uint64_t));
  // Reads the whole listing with one record class: no error (0) at its end, else the failing
  // call's error and whether it was the first call.
  const auto elenca = [&](FILE_INFO_BY_HANDLE_CLASS inizio, FILE_INFO_BY_HANDLE_CLASS seguito, auto leggi) {
    for (bool primo = true;; primo = false) {
      if (!::GetFileInformationByHandleEx(h.get(), primo ? inizio : seguito, buffer, dimensione)) {
        const DWORD errore = ::GetLastError();
        // An empty volume root has not even "." to report.
        if (errore == ERROR_NO_MORE_FILES || (primo && errore == ERROR_FILE_NOT_FOUND)) return std::pair<DWORD, bool>(0, primo);
        return std::pair<DWORD, bool>(errore, primo);
      }
      leggi(buffer, voci);
    }
  };
  const auto breve = [&] {
    return elenca(FileIdBothDirectoryRestartInfo, FileIdBothDirectoryInfo, Leggi<FILE_ID_BOTH_DIR_INFO, IdBreve>);
  };
  // The 128-bit records cost the same as the 64-bit ones; a system or file system that refuses
  // them (wine, FAT) is listed with the 64-bit class.
  std::pair<DWORD, bool> esito;
  if (senzaListaEstesa.load(std::memory_order_relaxed)) {
    esito = breve();
  } else {
    esito = elenca(FileIdExtdDirectoryRestartInfo, FileIdExtdDirectoryInfo, Leggi<FILE_ID_EXTD_DIR_INFO, IdEsteso>);
    if (esito.first != 0 && esito.second && esito.first != ERROR_ACCESS_DENIED) {
      if (ClasseIgnota(esito.first)) senzaListaEstesa.store(true, std::memory_order_relaxed);
      voci.clear();
      esito = breve();
    }
  }
  if (esito.first != 0) {
    voci.clear();
    dettagli.Negato = esito.first == ERROR_ACCESS_DENIED;
    return Esito::Illeggibile;
  }
  return Esito::Letto;
}

namespace {

// ntdll's directory query, which takes a name to look for: the one entry under that name comes
// back as the folder's listing reports it, without listing the rest.
using NtQueryDirectoryFileFn = LONG(NTAPI*)(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, void*, ULONG, int, BOOLEAN,
                                           UNICODE_STRING*, BOOLEAN);

NtQueryDirectoryFileFn InterrogaCartella() {
  static const auto funzione = reinterpret_cast<NtQueryDirectoryFileFn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryDirectoryFile")));
  return funzione;
}

constexpr int ClasseIdBoth = 37;  // FileIdBothDirectoryInformation
constexpr int ClasseIdExtd = 60;  // FileIdExtdDirectoryInformation
constexpr LONG NessunFile = static_cast<LONG>(0xC000000F);      // STATUS_NO_SUCH_FILE
constexpr LONG NienteAltro = static_cast<LONG>(0x80000006);     // STATUS_NO_MORE_FILES
constexpr LONG AccessoNegato = static_cast<LONG>(0xC0000022);   // STATUS_ACCESS_DENIED

// STATUS_INVALID_INFO_CLASS, STATUS_NOT_IMPLEMENTED, STATUS_INVALID_PARAMETER, STATUS_NOT_SUPPORTED:
// a system or file system that knows no 128-bit record class.
bool ClasseSconosciuta(LONG stato) {
  const auto s = static_cast<std::uint32_t>(stato);
  return s == 0xC0000003 || s == 0xC0000002 || s == 0xC000000D || s == 0xC00000BB;
}

// Characters the query reads as wildcards; a name holding one (possible only outside Windows' own
// file systems) is found by listing the folder.
bool ConJolly(std::wstring_view nome) { return nome.find_first_of(L"*?<>\"") != std::wstring_view::npos; }

}  // namespace

Esito VoceDelSistema(const std::string& percorso, Voce& voce, Identita& cartella) {
  cartella = {};
  const std::string madre = Percorsi::Madre(percorso);
  const std::wstring nome = Largo(Percorsi::Nome(percorso));
  if (madre.empty() || nome.empty() || nome.size() * sizeof(wchar_t) > 0xFFFF) return Esito::Illeggibile;
  const auto interroga = InterrogaCartella();
  if (!interroga || ConJolly(nome)) return RicercaSu(DelSistema)(percorso, voce, cartella);
  UnicoHandle h;
  Dettagli dettagli;
  if (const Esito aperta = ApriCartella(madre, h, dettagli); aperta != Esito::Letto) return aperta;
  cartella = dettagli.Propria;

  std::vector<std::uint64_t> spazio(8192);
  auto* const buffer = reinterpret_cast<unsigned char*>(spazio.data());
  std::wstring cercato = nome;
  UNICODE_STRING filtro{static_cast<USHORT>(cercato.size() * sizeof(wchar_t)), static_cast<USHORT>(cercato.size() * sizeof(wchar_t)),
                        cercato.data()};
  // The record class the folder listings use, so that an id read here is the one a scan read.
  const auto chiedi = [&](int classe) {
    IO_STATUS_BLOCK io{};
    return interroga(h.get(), nullptr, nullptr, nullptr, &io, buffer, static_cast<ULONG>(spazio.size() * sizeof(std::uint64_t)),
                     classe, FALSE, &filtro, TRUE);
  };
  std::vector<Voce> trovate;
  bool estesa = !senzaListaEstesa.load(std::memory_order_relaxed);
  LONG stato = 0;
  if (estesa) {
    stato = chiedi(ClasseIdExtd);
    if (ClasseSconosciuta(stato)) {
      senzaListaEstesa.store(true, std::memory_order_relaxed);
      estesa = false;
    }
  }
  if (!estesa) stato = chiedi(ClasseIdBoth);
  if (stato == NessunFile || stato == NienteAltro) return Esito::Assente;
  if (stato == AccessoNegato) return Esito::Illeggibile;
  if (stato < 0) return Esito::Illeggibile;
  if (estesa) {
    Leggi<FILE_ID_EXTD_DIR_INFO, IdEsteso>(buffer, trovate);
  } else {
    Leggi<FILE_ID_BOTH_DIR_INFO, IdBreve>(buffer, trovate);
  }
  // The filter also matches a short (8.3) name, and in a folder that tells letter case apart the
  // other spelling: only an entry of this very name is the one asked for.
  const Voce* trovata = Scegli(trovate, Stretto(nome));
  if (!trovata) return Esito::Assente;
  voce = *trovata;
  return Esito::Letto;
}

Identita IdentitaDi(const std::string& percorso, bool segui) {
  const std::wstring esteso = Esteso(percorso);
  if (esteso.empty()) return {};
  UnicoHandle h(::CreateFileW(esteso.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | (segui ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
  if (!h) return {};
  return DelHandle(h.get());
}

std::string FormaLunga(const std::string& percorso) {
  // "." and ".." and doubled separators resolved first: a "\\?\" path is taken as written.
  const std::wstring esteso = Esteso(Completo(percorso));
  if (esteso.empty()) return {};
  std::wstring forma;
  // The handle's final path resolves links, short names and letter case at once; where the file
  // system cannot say (some network redirectors), GetLongPathNameW still gives each step's long
  // name as its folder lists it.
  UnicoHandle h(::CreateFileW(esteso.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (h) {
    const DWORD flag = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD n = ::GetFinalPathNameByHandleW(h.get(), nullptr, 0, flag);
    if (n > 0) {
      forma.resize(n);
      const DWORD scritti = ::GetFinalPathNameByHandleW(h.get(), forma.data(), n, flag);
      forma.resize(scritti > 0 && scritti < n ? scritti : 0);
    }
  }
  if (forma.empty()) {
    const DWORD n = ::GetLongPathNameW(esteso.c_str(), nullptr, 0);
    if (n == 0) return {};
    forma.resize(n);
    const DWORD scritti = ::GetLongPathNameW(esteso.c_str(), forma.data(), n);
    if (scritti == 0 || scritti >= n) return {};
    forma.resize(scritti);
  }
  // In the form every other path here takes: "C:\..." and "\\server\share\...", without "\\?\".
  if (forma.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    forma = L"\\\\" + forma.substr(8);
  } else if (forma.rfind(L"\\\\?\\", 0) == 0) {
    forma.erase(0, 4);
  }
  return Stretto(forma);
}

std::string Completo(const std::string& percorso) {
  std::wstring largo = Largo(percorso);
  if (largo.empty()) return {};
  return Stretto(Pieno(largo));
}

bool Assoluto(std::string_view percorso) { return Percorsi::DaRadice(percorso); }

}  // namespace torvin::Elenco
