// A folder held open, reached and made below a drive's root one name at a time: ntdll's own
// open, with a name relative to the held folder above, so that no path is ever resolved again
// from the top and no link on the way is followed.

#include "engine/cestino_sistema.h"
#include "engine/base/elenco_win.h"
#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>
#include <winternl.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace torvin::Cestino::Sistema {

namespace {

using ApriFn = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, LARGE_INTEGER*, ULONG, ULONG, ULONG,
                            ULONG, void*, ULONG);
using InterrogaFn = LONG(NTAPI*)(HANDLE, HANDLE, void*, void*, IO_STATUS_BLOCK*, void*, ULONG, int, BOOLEAN,
                                 UNICODE_STRING*, BOOLEAN);
using InErroreFn = ULONG(NTAPI*)(LONG);

template <typename Fn>
Fn DaNtdll(const char* nome) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), nome)));
}

constexpr ULONG Esistente = 1;               // FILE_OPEN
constexpr ULONG Nuova = 2;                   // FILE_CREATE
constexpr ULONG SoloCartella = 0x1;          // FILE_DIRECTORY_FILE
constexpr ULONG Sincrono = 0x20;             // FILE_SYNCHRONOUS_IO_NONALERT
constexpr ULONG PerCopia = 0x4000;           // FILE_OPEN_FOR_BACKUP_INTENT
constexpr ULONG IlRimandoStesso = 0x200000;  // FILE_OPEN_REPARSE_POINT
constexpr ULONG SenzaMaiuscole = 0x40;       // OBJ_CASE_INSENSITIVE
constexpr int ClasseIdBoth = 37;             // FileIdBothDirectoryInformation

constexpr LONG NomeAssente = static_cast<LONG>(0xC0000034);    // STATUS_OBJECT_NAME_NOT_FOUND
constexpr LONG PercorsoAssente = static_cast<LONG>(0xC000003A);  // STATUS_OBJECT_PATH_NOT_FOUND
constexpr LONG NomePreso = static_cast<LONG>(0xC0000035);      // STATUS_OBJECT_NAME_COLLISION
constexpr LONG NonCartella = static_cast<LONG>(0xC0000103);    // STATUS_NOT_A_DIRECTORY
constexpr LONG Rimando = static_cast<LONG>(0x00000104);        // STATUS_REPARSE (a link left unfollowed)
constexpr LONG Fermato = static_cast<LONG>(0x8000002D);        // STATUS_STOPPED_ON_SYMLINK

constexpr ACCESS_MASK Accesso = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

std::string Messaggio(LONG stato) {
  static const auto comeErrore = DaNtdll<InErroreFn>("RtlNtStatusToDosError");
  return MessaggioDiSistema(comeErrore ? comeErrore(stato) : ERROR_GEN_FAILURE);
}

// A link or junction: a reparse point that names another place. A reparse point of another kind
// (a file of a cloud folder) is the folder itself. The tag 0 is what a system says that cannot
// tell it: taken for a link.
bool Collegamento(DWORD attributi, DWORD etichetta) {
  return (attributi & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (etichetta == 0 || IsReparseTagNameSurrogate(etichetta));
}

// Opens or makes `nome` inside the folder `madre`, never following a link there.
LONG ApriDentro(HANDLE madre, const std::wstring& nome, ULONG come, UnicoHandle& h) {
  static const auto apri = DaNtdll<ApriFn>("NtCreateFile");
  if (!apri) return static_cast<LONG>(0xC0000002);  // STATUS_NOT_IMPLEMENTED
  std::wstring testo = nome;
  UNICODE_STRING nomeNt{static_cast<USHORT>(testo.size() * sizeof(wchar_t)), static_cast<USHORT>(testo.size() * sizeof(wchar_t)),
                        testo.data()};
  OBJECT_ATTRIBUTES oggetto{};
  oggetto.Length = sizeof oggetto;
  oggetto.RootDirectory = madre;
  oggetto.ObjectName = &nomeNt;
  oggetto.Attributes = SenzaMaiuscole;
  IO_STATUS_BLOCK io{};
  HANDLE aperto = nullptr;
  const LONG stato = apri(&aperto, Accesso, &oggetto, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, come,
                          SoloCartella | Sincrono | PerCopia | IlRimandoStesso, nullptr, 0);
  if (stato >= 0) h.reset(aperto);
  return stato;
}

constexpr int ClasseIdExtd = 60;  // FileIdExtdDirectoryInformation

// STATUS_INVALID_INFO_CLASS, STATUS_NOT_IMPLEMENTED, STATUS_INVALID_PARAMETER, STATUS_NOT_SUPPORTED:
// a system or file system that knows no 128-bit record class.
bool ClasseSconosciuta(LONG stato) {
  const auto s = static_cast<std::uint32_t>(stato);
  return s == 0xC0000003 || s == 0xC0000002 || s == 0xC000000D || s == 0xC00000BB;
}

// The attributes, reparse tag and id of the entry of exactly this name in a buffer of records.
template <typename Record>
bool Trova(const unsigned char* byte, const std::wstring& nome, DWORD& attributi, DWORD& etichetta, Elenco::IdFile& id,
           Elenco::IdFile (*Id)(const Record&), DWORD (*Etichetta)(const Record&)) {
  for (std::size_t posto = 0;;) {
    const auto* voce = reinterpret_cast<const Record*>(byte + posto);
    // The filter also matches a short name or another letter case: only the entry of this name.
    if (std::wstring_view(voce->FileName, voce->FileNameLength / sizeof(wchar_t)) == nome) {
      attributi = voce->FileAttributes;
      etichetta = Etichetta(*voce);
      id = Id(*voce);
      return true;
    }
    if (voce->NextEntryOffset == 0) return false;
    posto += voce->NextEntryOffset;
  }
}

Elenco::IdFile IdEsteso(const FILE_ID_EXTD_DIR_INFO& voce) {
  Elenco::IdFile id;
  std::memcpy(&id.Basso, voce.FileId.Identifier, sizeof id.Basso);
  std::memcpy(&id.Alto, voce.FileId.Identifier + sizeof id.Basso, sizeof id.Alto);
  return id;
}
DWORD EtichettaEstesa(const FILE_ID_EXTD_DIR_INFO& voce) { return voce.ReparsePointTag; }
Elenco::IdFile IdBreve(const FILE_ID_BOTH_DIR_INFO& voce) { return {static_cast<std::uint64_t>(voce.FileId.QuadPart), 0}; }
// A reparse point's tag is where this record keeps the size of extended attributes.
DWORD EtichettaBreve(const FILE_ID_BOTH_DIR_INFO& voce) { return voce.EaSize; }

// Whether the entry `nome` of the held folder `madre`, as its listing tells it, is the very folder
// held in `dentro` and no link: a system that follows a link despite being told not to (wine)
// still lists the link as one.
bool ComeElencata(HANDLE madre, const std::wstring& nome, HANDLE dentro) {
  static const auto interroga = DaNtdll<InterrogaFn>("NtQueryDirectoryFile");
  if (!interroga || nome.find_first_of(L"*?<>\"") != std::wstring::npos) return false;
  std::vector<std::uint64_t> spazio(8192);
  auto* const byte = reinterpret_cast<unsigned char*>(spazio.data());
  std::wstring filtro = nome;
  UNICODE_STRING nomeNt{static_cast<USHORT>(filtro.size() * sizeof(wchar_t)), static_cast<USHORT>(filtro.size() * sizeof(wchar_t)),
                        filtro.data()};
  const auto chiedi = [&](int classe) {
    IO_STATUS_BLOCK io{};
    return interroga(madre, nullptr, nullptr, nullptr, &io, byte, static_cast<ULONG>(spazio.size() * sizeof(std::uint64_t)),
                     classe, FALSE, &nomeNt, TRUE);
  };
  DWORD attributi = 0, etichetta = 0;
  Elenco::IdFile id;
  LONG stato = chiedi(ClasseIdExtd);
  bool trovata = false;
  if (stato >= 0) {
    trovata = Trova<FILE_ID_EXTD_DIR_INFO>(byte, nome, attributi, etichetta, id, IdEsteso, EtichettaEstesa);
  } else if (ClasseSconosciuta(stato)) {
    stato = chiedi(ClasseIdBoth);
    if (stato >= 0) trovata = Trova<FILE_ID_BOTH_DIR_INFO>(byte, nome, attributi, etichetta, id, IdBreve, EtichettaBreve);
  }
  if (!trovata || Collegamento(attributi, etichetta)) return false;
  const Elenco::Identita propria = Elenco::IdentitaDelHandle(dentro);
  return propria.Nota() && id.Valido() && propria.File == id;
}

}  // namespace

void Tenuta::Chiudi() {
  if (aperta_) ::CloseHandle(reinterpret_cast<HANDLE>(h_));
  aperta_ = false;
}

Tenuta Tenuta::Radice(const std::string& percorso, std::string& errore) {
  Tenuta radice;
  UnicoHandle h(::CreateFileW(Elenco::Esteso(percorso).c_str(), Accesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    errore = MessaggioDiSistema(::GetLastError());
    return radice;
  }
  radice.h_ = reinterpret_cast<std::intptr_t>(h.release());
  radice.aperta_ = true;
  return radice;
}

Tenuta::Passo Tenuta::Entra(const std::string& nome, Tenuta& dentro, std::string& errore) const {
  const HANDLE madre = reinterpret_cast<HANDLE>(h_);
  const std::wstring largo = Largo(nome);
  UnicoHandle h;
  const LONG stato = ApriDentro(madre, largo, Esistente, h);
  if (stato == NomeAssente || stato == PercorsoAssente) return Passo::Assente;
  if (stato == NonCartella || stato == Rimando || stato == Fermato) return Passo::Altro;
  if (stato < 0) {
    errore = Messaggio(stato);
    return Passo::Errore;
  }
  FILE_ATTRIBUTE_TAG_INFO etichetta{};
  if (!::GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &etichetta, sizeof etichetta)) {
    errore = MessaggioDiSistema(::GetLastError());
    return Passo::Errore;
  }
  if (Collegamento(etichetta.FileAttributes, etichetta.ReparseTag) || (etichetta.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      !ComeElencata(madre, largo, h.get())) {
    return Passo::Altro;
  }
  dentro.Chiudi();
  dentro.h_ = reinterpret_cast<std::intptr_t>(h.release());
  dentro.aperta_ = true;
  return Passo::Cartella;
}

Tenuta::Passo Tenuta::Crea(const std::string& nome, Tenuta& dentro, std::string& errore) const {
  UnicoHandle h;
  // Made anew or not at all: a name taken meanwhile, by a link or anything else, is never opened.
  const LONG stato = ApriDentro(reinterpret_cast<HANDLE>(h_), Largo(nome), Nuova, h);
  if (stato == NomePreso) return Passo::Altro;
  if (stato < 0) {
    errore = Messaggio(stato);
    return Passo::Errore;
  }
  dentro.Chiudi();
  dentro.h_ = reinterpret_cast<std::intptr_t>(h.release());
  dentro.aperta_ = true;
  return Passo::Cartella;
}

Elenco::Identita Tenuta::Identita() const {
  if (!aperta_) return {};
  return Elenco::IdentitaDelHandle(reinterpret_cast<HANDLE>(h_));
}

}  // namespace torvin::Cestino::Sistema
