#include "engine/base/file_nostri.h"

#include "engine/base/elenco_win.h"
#include "engine/base/errori_win.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace torvin::File {

namespace {

Nostro DiSistema(const std::string& percorso, DWORD codice) {
  return {Esito::Fallito, percorso + ": " + MessaggioDiSistema(codice)};
}

bool Mancante(DWORD codice) { return codice == ERROR_FILE_NOT_FOUND || codice == ERROR_PATH_NOT_FOUND; }

// What stands at the path, by its name. Windows shows a link here as itself; wine shows a link to
// a folder as a reparse point only here (opened, it is the folder it points to).
Nostro DalNome(const std::string& percorso, bool cartella) {
  const DWORD attributi = ::GetFileAttributesW(Elenco::Esteso(percorso).c_str());
  if (attributi == INVALID_FILE_ATTRIBUTES) {
    const DWORD codice = ::GetLastError();
    return Mancante(codice) ? Rifiuto(percorso, Esito::Assente, cartella)
                            : DiSistema(percorso, codice);
  }
  if (attributi & FILE_ATTRIBUTE_REPARSE_POINT) return Rifiuto(percorso, Esito::Collegamento, cartella);
  if (((attributi & FILE_ATTRIBUTE_DIRECTORY) != 0) != cartella) return Rifiuto(percorso, Esito::Estraneo, cartella);
  return {};
}

// What an open handle reaches. Opened with FILE_FLAG_OPEN_REPARSE_POINT, a link is itself.
Nostro DallaManiglia(HANDLE h, const std::string& percorso, bool cartella, bool unNome) {
  BY_HANDLE_FILE_INFORMATION informazioni{};
  if (!::GetFileInformationByHandle(h, &informazioni)) return DiSistema(percorso, ::GetLastError());
  if (informazioni.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return Rifiuto(percorso, Esito::Collegamento, cartella);
  const bool eCartella = (informazioni.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (eCartella != cartella) return Rifiuto(percorso, Esito::Estraneo, cartella);
  if (!cartella && ::GetFileType(h) != FILE_TYPE_DISK) return Rifiuto(percorso, Esito::Estraneo, cartella);
  if (unNome && informazioni.nNumberOfLinks > 1) return Rifiuto(percorso, Esito::Estraneo, cartella);
  return {};
}

struct Apertura {
  DWORD accesso;
  DWORD condivisione;
  DWORD disposizione;
  bool cartella;
  bool unNome;  // refuse a file with more than one name (we are about to write it)
};

// Opens what stands at the path as itself and checks that it is a plain file or folder.
Nostro Apri(const std::string& percorso, const Apertura& a, UnicoHandle& h) {
  const Nostro nome = DalNome(percorso, a.cartella);
  if (nome.Come == Esito::Collegamento || nome.Come == Esito::Estraneo) return nome;
  if (nome && a.disposizione == CREATE_NEW) return Rifiuto(percorso, Esito::Estraneo, a.cartella);
  const DWORD segni = FILE_FLAG_OPEN_REPARSE_POINT | (a.cartella ? FILE_FLAG_BACKUP_SEMANTICS : FILE_ATTRIBUTE_NORMAL);
  h.reset(::CreateFileW(Elenco::Esteso(percorso).c_str(), a.accesso | FILE_READ_ATTRIBUTES, a.condivisione, nullptr,
                        a.disposizione, segni, nullptr));
  if (!h) {
    const DWORD codice = ::GetLastError();
    if (Mancante(codice) && a.disposizione == OPEN_EXISTING) return Rifiuto(percorso, Esito::Assente, a.cartella);
    if (codice == ERROR_FILE_EXISTS || codice == ERROR_ALREADY_EXISTS) {
      const Nostro n = DalNome(percorso, a.cartella);
      return n.Come == Esito::Collegamento ? n : Rifiuto(percorso, Esito::Estraneo, a.cartella);
    }
    return DiSistema(percorso, codice);
  }
  return DallaManiglia(h.get(), percorso, a.cartella, a.unNome);
}

bool Dispone(HANDLE h) {
  FILE_DISPOSITION_INFO via{TRUE};
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &via, sizeof via) != 0;
}

Nostro Elimina(HANDLE h, const std::string& percorso) {
  return Dispone(h) ? Nostro{} : DiSistema(percorso, ::GetLastError());
}

Nostro ScriviTutto(HANDLE h, const std::string& percorso, std::string_view byte) {
  while (!byte.empty()) {
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(byte.size(), 1u << 30));
    DWORD scritti = 0;
    if (!::WriteFile(h, byte.data(), pezzo, &scritti, nullptr) || scritti == 0) return DiSistema(percorso, ::GetLastError());
    byte.remove_prefix(scritti);
  }
  return {};
}

Nostro Lunghezza(HANDLE h, const std::string& percorso, std::int64_t lunghezza) {
  LARGE_INTEGER posizione{};
  posizione.QuadPart = lunghezza;
  if (!::SetFilePointerEx(h, posizione, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
    return DiSistema(percorso, ::GetLastError());
  }
  return {};
}

// A read-only file or folder cannot be deleted: the mark goes first, through the same handle.
void SenzaSolaLettura(HANDLE h) {
  FILE_BASIC_INFO base{};
  if (!::GetFileInformationByHandleEx(h, FileBasicInfo, &base, sizeof base)) return;
  if (!(base.FileAttributes & FILE_ATTRIBUTE_READONLY)) return;
  base.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (base.FileAttributes == 0) base.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  ::SetFileInformationByHandle(h, FileBasicInfo, &base, sizeof base);
}

// The more telling of two outcomes, for a walk that goes on after a refusal.
void Peggiore(Nostro& finora, Nostro esito) {
  if (esito || finora.Come == Esito::Collegamento) return;
  if (finora || esito.Come == Esito::Collegamento) finora = std::move(esito);
}

// The entries of a folder, read through the handle that holds it (a listing by its path would
// need the delete sharing that the hold denies).
Nostro Figli(HANDLE cartella, const std::string& percorso, std::vector<std::pair<std::string, DWORD>>& figli) {
  alignas(8) char blocco[16384];
  for (FILE_INFO_BY_HANDLE_CLASS classe = FileIdBothDirectoryRestartInfo;; classe = FileIdBothDirectoryInfo) {
    if (!::GetFileInformationByHandleEx(cartella, classe, blocco, sizeof blocco)) {
      const DWORD codice = ::GetLastError();
      return codice == ERROR_NO_MORE_FILES ? Nostro{} : DiSistema(percorso, codice);
    }
    for (std::size_t dove = 0;;) {
      const auto* voce = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(blocco + dove);
      const std::wstring nome(voce->FileName, voce->FileNameLength / sizeof(wchar_t));
      if (nome != L"." && nome != L"..") figli.emplace_back(Stretto(nome), voce->FileAttributes);
      if (voce->NextEntryOffset == 0) break;
      dove += voce->NextEntryOffset;
    }
  }
}

// Empties a folder that the caller holds open, so that its path keeps leading to it.
Nostro Svuota(HANDLE tenuta, const std::string& cartella) {
  std::vector<std::pair<std::string, DWORD>> figli;
  if (Nostro elenco = Figli(tenuta, cartella, figli); !elenco) return elenco;
  Nostro esito;
  for (const auto& [nome, attributi] : figli) {
    const std::string figlio = Percorsi::Unisci(cartella, nome);
    const bool cartellaFiglia = (attributi & FILE_ATTRIBUTE_DIRECTORY) != 0;
    UnicoHandle h(::CreateFileW(Elenco::Esteso(figlio).c_str(),
                                DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | (cartellaFiglia ? FILE_LIST_DIRECTORY : 0),
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) {
      const DWORD codice = ::GetLastError();
      if (!Mancante(codice)) Peggiore(esito, DiSistema(figlio, codice));
      continue;
    }
    BY_HANDLE_FILE_INFORMATION informazioni{};
    if (!::GetFileInformationByHandle(h.get(), &informazioni)) {
      Peggiore(esito, DiSistema(figlio, ::GetLastError()));
      continue;
    }
    const bool rimandoAperto = (informazioni.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if ((attributi & FILE_ATTRIBUTE_REPARSE_POINT) && !rimandoAperto) {
      // Named a link, opened as what it points to (wine): deleting here would delete there.
      Peggiore(esito, Rifiuto(figlio, Esito::Collegamento, cartellaFiglia));
      continue;
    }
    SenzaSolaLettura(h.get());
    if (!rimandoAperto && (informazioni.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      Nostro dentro = Svuota(h.get(), figlio);
      if (!dentro) {
        Peggiore(esito, std::move(dentro));
        continue;
      }
    }
    // A link opened as itself goes itself; what it points to stays.
    Peggiore(esito, Elimina(h.get(), figlio));
  }
  return esito;
}

}  // namespace

Nostro CartellaSemplice(const std::string& cartella) {
  UnicoHandle h;
  return Apri(cartella, {FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, true, false}, h);
}

Nostro FileSemplice(const std::string& percorso) {
  UnicoHandle h;
  return Apri(percorso, {0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, false}, h);
}

Nostro LeggiNostro(const std::string& percorso, std::string& byte, std::int64_t massimo) {
  UnicoHandle h;
  Nostro n = Apri(percorso, {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, false}, h);
  if (!n) return n;
  LARGE_INTEGER dimensione{};
  if (!::GetFileSizeEx(h.get(), &dimensione)) return DiSistema(percorso, ::GetLastError());
  if (dimensione.QuadPart > massimo) return Rifiuto(percorso, Esito::TroppoGrande, false);
  std::string dati(static_cast<std::size_t>(dimensione.QuadPart), '\0');
  std::size_t letti = 0;
  while (letti < dati.size()) {
    DWORD pezzo = 0;
    if (!::ReadFile(h.get(), dati.data() + letti, static_cast<DWORD>(dati.size() - letti), &pezzo, nullptr)) {
      return DiSistema(percorso, ::GetLastError());
    }
    if (pezzo == 0) break;
    letti += pezzo;
  }
  dati.resize(letti);
  byte = std::move(dati);
  return {};
}

Nostro ScriviNostro(const std::string& percorso, std::string_view byte) {
  UnicoHandle h;
  Nostro n = Apri(percorso, {GENERIC_WRITE, 0, OPEN_ALWAYS, false, true}, h);
  if (!n) return n;
  if (n = Lunghezza(h.get(), percorso, 0); !n) return n;
  return ScriviTutto(h.get(), percorso, byte);
}

Nostro AccodaNostro(const std::string& percorso, std::string_view byte) {
  UnicoHandle h;
  Nostro n = Apri(percorso, {FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS, false, true}, h);
  return n ? ScriviTutto(h.get(), percorso, byte) : n;
}

Nostro MisuraNostro(const std::string& percorso, std::int64_t lunghezza) {
  UnicoHandle h;
  Nostro n = Apri(percorso, {GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, false, true}, h);
  if (!n) return n;
  if (n = Lunghezza(h.get(), percorso, 0); !n) return n;
  return Lunghezza(h.get(), percorso, lunghezza);
}

Nostro DataNostro(const std::string& percorso, double secondiUnix) {
  const DWORD attributi = ::GetFileAttributesW(Elenco::Esteso(percorso).c_str());
  const bool cartella = attributi != INVALID_FILE_ATTRIBUTES && (attributi & FILE_ATTRIBUTE_DIRECTORY);
  UnicoHandle h;
  Nostro n = Apri(percorso, {FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, cartella, false}, h);
  if (!n) return n;
  const auto centinaiaNs = static_cast<std::uint64_t>(secondiUnix * 10000000.0) + 116444736000000000ULL;
  const FILETIME quando{static_cast<DWORD>(centinaiaNs & 0xFFFFFFFF), static_cast<DWORD>(centinaiaNs >> 32)};
  if (!::SetFileTime(h.get(), nullptr, nullptr, &quando)) return DiSistema(percorso, ::GetLastError());
  return {};
}

Nostro CreaNostro(const std::string& percorso, std::string_view byte) {
  UnicoHandle h;
  Nostro n = Apri(percorso, {GENERIC_WRITE, 0, CREATE_NEW, false, true}, h);
  return n ? ScriviTutto(h.get(), percorso, byte) : n;
}

Nostro EliminaNostro(const std::string& percorso) {
  UnicoHandle h;
  Nostro n = Apri(percorso, {DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, false}, h);
  return n ? Elimina(h.get(), percorso) : n;
}

Nostro SostituisciNostro(const std::string& da, const std::string& a) {
  if (Nostro n = DalNome(da, false); !n) return n;
  {
    UnicoHandle h;
    Nostro n = Apri(a, {0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, false}, h);
    if (!n && n.Come != Esito::Assente) return n;
  }
  // A link put there from now on is replaced itself, as a name: the move never writes through it.
  if (!::MoveFileExW(Elenco::Esteso(da).c_str(), Elenco::Esteso(a).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return DiSistema(a, ::GetLastError());
  }
  return {};
}

Nostro FaiCartellaNostra(const std::string& cartella) {
  if (!::CreateDirectoryW(Elenco::Esteso(cartella).c_str(), nullptr)) {
    const DWORD codice = ::GetLastError();
    if (codice != ERROR_ALREADY_EXISTS) return DiSistema(cartella, codice);
    const Nostro n = DalNome(cartella, true);
    return n.Come == Esito::Collegamento ? n : Rifiuto(cartella, Esito::Estraneo, true);
  }
  return CartellaSemplice(cartella);
}

Nostro TogliCartellaVuota(const std::string& cartella) {
  UnicoHandle h;
  Nostro n = Apri(cartella, {DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, true, false}, h);
  return n ? Elimina(h.get(), cartella) : n;
}

Nostro CancellaAlberoNostro(const std::string& cartella) {
  UnicoHandle h;
  // Held without delete sharing while it is emptied: nobody can put a link in its place.
  Nostro n = Apri(cartella, {DELETE | FILE_LIST_DIRECTORY | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, true, false}, h);
  if (!n) return n;
  SenzaSolaLettura(h.get());
  Nostro dentro = Svuota(h.get(), cartella);
  if (!dentro) return dentro;
  return Elimina(h.get(), cartella);
}

namespace {

std::shared_ptr<void> Tenuto(UnicoHandle h) {
  return std::shared_ptr<void>(h.release(), [](void* aperto) { ::CloseHandle(aperto); });
}

}  // namespace

LetturaNostra LetturaNostra::Apri(const std::string& percorso, Nostro& esito) {
  UnicoHandle h;
  esito = torvin::File::Apri(percorso, {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, false}, h);
  LetturaNostra lettura;
  if (!esito) return lettura;
  lettura.percorso_ = percorso;
  lettura.aperto_ = Tenuto(std::move(h));
  return lettura;
}

Nostro LetturaNostra::Lunghezza(std::int64_t& byte) const {
  LARGE_INTEGER dimensione{};
  if (!::GetFileSizeEx(aperto_.get(), &dimensione)) return DiSistema(percorso_, ::GetLastError());
  byte = dimensione.QuadPart;
  return {};
}

Nostro LetturaNostra::Leggi(std::int64_t da, char* dove, std::size_t quanti, std::size_t& letti) const {
  // The offset goes with the call: no shared file pointer to keep in step.
  OVERLAPPED posizione{};
  posizione.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(da) & 0xFFFFFFFF);
  posizione.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(da) >> 32);
  DWORD pezzo = 0;
  if (!::ReadFile(aperto_.get(), dove, static_cast<DWORD>(std::min<std::size_t>(quanti, 1u << 30)), &pezzo, &posizione)) {
    const DWORD codice = ::GetLastError();
    if (codice != ERROR_HANDLE_EOF) return DiSistema(percorso_, codice);
  }
  letti = pezzo;
  return {};
}

ScritturaNostra ScritturaNostra::Apri(const std::string& percorso, Nostro& esito) {
  UnicoHandle h;
  esito = torvin::File::Apri(percorso, {GENERIC_WRITE, 0, OPEN_ALWAYS, false, true}, h);
  if (esito) esito = Lunghezza(h.get(), percorso, 0);
  ScritturaNostra scrittura;
  if (!esito) return scrittura;
  scrittura.percorso_ = percorso;
  scrittura.aperto_ = Tenuto(std::move(h));
  return scrittura;
}

Nostro ScritturaNostra::Scrivi(std::string_view byte) {
  if (!aperto_) return {Esito::Fallito, percorso_ + ": non aperto"};
  return ScriviTutto(aperto_.get(), percorso_, byte);
}

CartellaTenuta CartellaTenuta::Tieni(const std::string& cartella, Nostro& esito) {
  UnicoHandle h;
  // Listing access, so that the share mode binds others; no delete sharing, so that neither this
  // folder nor one above it can be renamed or removed.
  esito = Apri(cartella, {FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, true, false}, h);
  CartellaTenuta tenuta;
  if (!esito) return tenuta;
  tenuta.percorso_ = cartella;
  tenuta.tenuta_ = std::shared_ptr<void>(h.release(), [](void* aperta) { ::CloseHandle(aperta); });
  return tenuta;
}

Coda Coda::Apri(const std::string& percorso, Nostro& esito) {
  UnicoHandle h;
  // Readers may read it meanwhile; nobody else writes, renames or deletes it while it is held.
  esito = File::Apri(percorso, {FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS, false, true}, h);
  Coda coda;
  if (!esito) return coda;
  coda.percorso_ = percorso;
  coda.aperto_ = Tenuto(std::move(h));
  return coda;
}

bool Coda::Vuota() const {
  LARGE_INTEGER dimensione{};
  return aperto_ && ::GetFileSizeEx(aperto_.get(), &dimensione) && dimensione.QuadPart == 0;
}

Nostro Coda::Accoda(std::string_view byte) {
  if (!aperto_) return Rifiuto(percorso_, Esito::Assente, false);
  return ScriviTutto(aperto_.get(), percorso_, byte);
}

std::shared_ptr<void> TieniSolo(const std::string& percorso, Nostro& esito) {
  UnicoHandle h;
  // No sharing at all, so a second opener fails for as long as this handle lives.
  esito = Apri(percorso, {GENERIC_READ | GENERIC_WRITE | DELETE, 0, OPEN_ALWAYS, false, true}, h);
  if (!esito) return nullptr;
  // Deleted once this handle closes, however the process ends; only now that it is known to be a
  // plain file of one name.
  if (esito = Elimina(h.get(), percorso); !esito) return nullptr;
  return std::shared_ptr<void>(h.release(), [](void* aperto) { ::CloseHandle(aperto); });
}

}  // namespace torvin::File
