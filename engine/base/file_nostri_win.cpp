#include "engine/base/file_nostri.h"

#include "engine/base/elenco_win.h"
#include "engine/base/errori_win.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

#include <algorithm>
#include <thread>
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
Nostro ApriNostro(const std::string& percorso, const Apertura& a, UnicoHandle& h) {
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

Nostro EliminaManiglia(HANDLE h, const std::string& percorso) {
  return Dispone(h) ? Nostro{} : DiSistema(percorso, ::GetLastError());
}

// The one write loop: at the handle's position, or at `*posizione`, which it then moves on (a
// read in between moves the handle's own position).
Nostro ScriviTutto(HANDLE h, const std::string& percorso, std::string_view byte, std::int64_t* posizione = nullptr) {
  while (!byte.empty()) {
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(byte.size(), 1u << 30));
    OVERLAPPED dove{};
    if (posizione) {
      dove.Offset = static_cast<DWORD>(*posizione);
      dove.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(*posizione) >> 32);
    }
    DWORD scritti = 0;
    if (!::WriteFile(h, byte.data(), pezzo, &scritti, posizione ? &dove : nullptr) || scritti == 0) {
      return DiSistema(percorso, ::GetLastError());
    }
    byte.remove_prefix(scritti);
    if (posizione) *posizione += scritti;
  }
  return {};
}

Nostro Tronca(HANDLE h, const std::string& percorso, std::int64_t lunghezza) {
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
Nostro Svuota(HANDLE tenuta, const std::string& cartella, const std::string& perUltimo = {}) {
  std::vector<std::pair<std::string, DWORD>> figli;
  if (Nostro elenco = Figli(tenuta, cartella, figli); !elenco) return elenco;
  const auto ultimo = std::find_if(figli.begin(), figli.end(), [&](const auto& f) { return f.first == perUltimo; });
  if (ultimo != figli.end()) std::rotate(ultimo, ultimo + 1, figli.end());
  Nostro esito;
  for (const auto& [nome, attributi] : figli) {
    if (nome == perUltimo && !esito) break;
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
    Peggiore(esito, EliminaManiglia(h.get(), figlio));
  }
  return esito;
}

}  // namespace

Nostro CartellaSemplice(const std::string& cartella) {
  UnicoHandle h;
  return ApriNostro(cartella, {FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, true, false}, h);
}

Nostro FileSemplice(const std::string& percorso) {
  UnicoHandle h;
  return ApriNostro(percorso, {0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, false}, h);
}

Nostro ScriviNostro(const std::string& percorso, std::string_view byte) {
  UnicoHandle h;
  Nostro n = ApriNostro(percorso, {GENERIC_WRITE, 0, OPEN_ALWAYS, false, true}, h);
  if (!n) return n;
  if (n = Tronca(h.get(), percorso, 0); !n) return n;
  return ScriviTutto(h.get(), percorso, byte);
}

Nostro AccodaNostro(const std::string& percorso, std::string_view byte) {
  UnicoHandle h;
  Nostro n = ApriNostro(percorso, {FILE_APPEND_DATA, FILE_SHARE_READ, OPEN_ALWAYS, false, true}, h);
  return n ? ScriviTutto(h.get(), percorso, byte) : n;
}

Nostro MisuraNostro(const std::string& percorso, std::int64_t lunghezza) {
  UnicoHandle h;
  Nostro n = ApriNostro(percorso, {GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, false, true}, h);
  if (!n) return n;
  if (n = Tronca(h.get(), percorso, 0); !n) return n;
  return Tronca(h.get(), percorso, lunghezza);
}

Nostro DataNostro(const std::string& percorso, double secondiUnix) {
  const DWORD attributi = ::GetFileAttributesW(Elenco::Esteso(percorso).c_str());
  const bool cartella = attributi != INVALID_FILE_ATTRIBUTES && (attributi & FILE_ATTRIBUTE_DIRECTORY);
  UnicoHandle h;
  // A file's time is its content's: not through a second name either.
  Nostro n = ApriNostro(percorso, {FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, cartella, !cartella}, h);
  if (!n) return n;
  const auto centinaiaNs = static_cast<std::uint64_t>(secondiUnix * 10000000.0) + 116444736000000000ULL;
  const FILETIME quando{static_cast<DWORD>(centinaiaNs & 0xFFFFFFFF), static_cast<DWORD>(centinaiaNs >> 32)};
  if (!::SetFileTime(h.get(), nullptr, nullptr, &quando)) return DiSistema(percorso, ::GetLastError());
  return {};
}

Nostro CreaNostro(const std::string& percorso, std::string_view byte) {
  UnicoHandle h;
  Nostro n = ApriNostro(percorso, {GENERIC_WRITE, 0, CREATE_NEW, false, true}, h);
  return n ? ScriviTutto(h.get(), percorso, byte) : n;
}

Nostro EliminaNostro(const std::string& percorso) {
  UnicoHandle h;
  Nostro n = ApriNostro(percorso, {DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, false}, h);
  return n ? EliminaManiglia(h.get(), percorso) : n;
}

Nostro SostituisciNostro(const std::string& da, const std::string& a) {
  if (Nostro n = DalNome(da, false); !n) return n;
  {
    UnicoHandle h;
    Nostro n = ApriNostro(a, {0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, false}, h);
    if (!n && n.Come != Esito::Assente) return n;
  }
  // A link put there from now on is replaced itself, as a name: the move never writes through it.
  if (!::MoveFileExW(Elenco::Esteso(da).c_str(), Elenco::Esteso(a).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return DiSistema(a, ::GetLastError());
  }
  return {};
}

Nostro SpostaNostro(const std::string& da, const std::string& a) {
  const DWORD attributi = ::GetFileAttributesW(Elenco::Esteso(da).c_str());
  if (attributi == INVALID_FILE_ATTRIBUTES) {
    const DWORD codice = ::GetLastError();
    return Mancante(codice) ? Rifiuto(da, Esito::Assente, false) : DiSistema(da, codice);
  }
  const bool cartella = (attributi & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (attributi & FILE_ATTRIBUTE_REPARSE_POINT) return Rifiuto(da, Esito::Collegamento, cartella);
  // Without MOVEFILE_REPLACE_EXISTING the move fails on anything at `a`, a link included.
  if (::MoveFileExW(Elenco::Esteso(da).c_str(), Elenco::Esteso(a).c_str(), cartella ? 0 : MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD codice = ::GetLastError();
  if (codice == ERROR_ALREADY_EXISTS || codice == ERROR_FILE_EXISTS) {
    const Nostro li = DalNome(a, cartella);
    return li.Come == Esito::Collegamento ? li : Rifiuto(a, Esito::Estraneo, cartella);
  }
  return DiSistema(a, codice);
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
  Nostro n = ApriNostro(cartella, {DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, true, false}, h);
  return n ? EliminaManiglia(h.get(), cartella) : n;
}

Nostro CancellaAlberoNostro(const std::string& cartella) { return CancellaAlberoNostro(cartella, {}); }

Nostro CancellaAlberoNostro(const std::string& cartella, const std::string& perUltimo) {
  UnicoHandle h;
  // Held without delete sharing while it is emptied: nobody can put a link in its place.
  Nostro n = ApriNostro(cartella, {DELETE | FILE_LIST_DIRECTORY | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, true, false}, h);
  if (!n) return n;
  SenzaSolaLettura(h.get());
  Nostro dentro = Svuota(h.get(), cartella, perUltimo);
  if (!dentro) return dentro;
  return EliminaManiglia(h.get(), cartella);
}

CartellaTenuta CartellaTenuta::Tieni(const std::string& cartella, Nostro& esito) {
  UnicoHandle h;
  // Listing access, so that the share mode binds others; no delete sharing, so that neither this
  // folder nor one above it can be renamed or removed.
  esito = ApriNostro(cartella, {FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, true, false}, h);
  CartellaTenuta tenuta;
  if (!esito) return tenuta;
  tenuta.percorso_ = cartella;
  tenuta.tenuta_ = std::shared_ptr<void>(h.release(), [](void* aperta) { ::CloseHandle(aperta); });
  return tenuta;
}

std::shared_ptr<void> TieniSolo(const std::string& percorso, Nostro& esito) {
  UnicoHandle h;
  // No sharing at all, so a second opener fails for as long as this handle lives.
  esito = ApriNostro(percorso, {GENERIC_READ | GENERIC_WRITE | DELETE, 0, OPEN_ALWAYS, false, true}, h);
  if (!esito) return nullptr;
  // Deleted once this handle closes, however the process ends; only now that it is known to be a
  // plain file of one name.
  if (esito = EliminaManiglia(h.get(), percorso); !esito) return nullptr;
  return std::shared_ptr<void>(h.release(), [](void* aperto) { ::CloseHandle(aperto); });
}

// Nothing left to do: the rename was made with MOVEFILE_WRITE_THROUGH, which returns once the
// move is on the disk.
Nostro ScaricaCartella(const std::string&) { return {}; }

std::shared_ptr<void> BloccaFile(const std::string& percorso, std::chrono::milliseconds attesa, Nostro& esito) {
  UnicoHandle h;
  // Every holder opens it sharing reading and writing: the lock, not the share mode, is the turn.
  if (esito = ApriNostro(percorso, {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS, false, true}, h); !esito) {
    return nullptr;
  }
  const auto fine = std::chrono::steady_clock::now() + attesa;
  for (;;) {
    OVERLAPPED primo{};
    if (::LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &primo)) break;
    const DWORD codice = ::GetLastError();
    if (codice != ERROR_LOCK_VIOLATION && codice != ERROR_IO_PENDING) {
      esito = DiSistema(percorso, codice);
      return nullptr;
    }
    if (std::chrono::steady_clock::now() >= fine) {
      esito = {Esito::Fallito, percorso + ": tenuto da un altro processo del programma"};
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Closing the handle releases the lock.
  return std::shared_ptr<void>(h.release(), [](void* aperto) { ::CloseHandle(aperto); });
}

void Tenuto::Chiudi(std::intptr_t maniglia) { ::CloseHandle(reinterpret_cast<HANDLE>(maniglia)); }

Tenuto Tenuto::Aperto(const std::string& percorso, std::intptr_t maniglia) {
  Tenuto tenuto(percorso, maniglia);
  tenuto.fine_ = tenuto.Lunghezza().value_or(0);
  return tenuto;
}

std::optional<std::int64_t> Tenuto::Lunghezza() const {
  LARGE_INTEGER dimensione{};
  if (!*this || !::GetFileSizeEx(reinterpret_cast<HANDLE>(maniglia_), &dimensione)) return std::nullopt;
  return dimensione.QuadPart;
}

namespace {

// The hold of what `a` opens at the path, once it proved to be a plain file of ours.
Tenuto Tieni(const std::string& percorso, const Apertura& a, Nostro& esito, Tenuto (*aperto)(const std::string&, std::intptr_t)) {
  UnicoHandle h;
  if (esito = ApriNostro(percorso, a, h); !esito) return {};
  return aperto(percorso, reinterpret_cast<std::intptr_t>(h.release()));
}

}  // namespace

Tenuto Tenuto::Crea(const std::string& percorso, Nostro& esito) {
  // Others may read it; writing, renaming and deleting stay ours while it is held.
  return Tieni(percorso, {GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW, false, true}, esito, Aperto);
}

Tenuto Tenuto::ScrittoETenuto(const std::string& percorso, std::string_view byte, Nostro& esito) {
  {
    UnicoHandle scrittura;
    if (esito = ApriNostro(percorso, {GENERIC_WRITE, 0, CREATE_NEW, false, true}, scrittura); !esito) return {};
    if (esito = ScriviTutto(scrittura.get(), percorso, byte); !esito) return {};
  }
  // Our write access would oblige every reader to share writing, which PowerShell does not: the
  // file is written, closed, and held again for reading alone.
  return Tieni(percorso, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, false, true}, esito, Aperto);
}

Tenuto Tenuto::Resoconto(const std::string& percorso, Nostro& esito) {
  // Reading alone, so that the sharing binds others: they may write, never delete or rename.
  return Tieni(percorso, {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, CREATE_NEW, false, true}, esito, Aperto);
}

Tenuto Tenuto::Apri(const std::string& percorso, Nostro& esito) {
  // Without write sharing the open fails while anyone else has the file open for writing, and
  // from then on nobody can open it so.
  return Tieni(percorso, {GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, false, false}, esito, Aperto);
}

Tenuto Tenuto::Accodato(const std::string& percorso, Nostro& esito) {
  // Readers may read it meanwhile; nobody else writes, renames or deletes it while it is held.
  Tenuto tenuto = Tieni(percorso, {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS, false, true}, esito, Aperto);
  tenuto.allaFine_ = true;
  return tenuto;
}

Tenuto Tenuto::CreaEsclusivo(const std::string& percorso, Nostro& esito) {
  // Without delete sharing, which Lasciato asks for: its open fails for as long as this handle
  // lives, and the system closes it however the process ends.
  return Tieni(percorso, {GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, CREATE_NEW, false, true}, esito, Aperto);
}

Tenuto Tenuto::Lasciato(const std::string& percorso, Nostro& esito) {
  Tenuto tenuto = Tieni(percorso, {GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, true},
                        esito, Aperto);
  if (!tenuto && esito.Come == Esito::Fallito) esito.Errore = percorso + ": ancora tenuto da chi lo scrive (" + esito.Errore + ")";
  return tenuto;
}

Nostro Tenuto::Scarica() {
  if (!*this) return {Esito::Fallito, percorso_ + ": non e' tenuto"};
  return ::FlushFileBuffers(reinterpret_cast<HANDLE>(maniglia_)) ? Nostro{} : DiSistema(percorso_, ::GetLastError());
}

Tenuto Tenuto::Svuotato(const std::string& percorso, Nostro& esito) {
  Tenuto tenuto = Tieni(percorso, {GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, OPEN_ALWAYS, false, true}, esito, Aperto);
  if (tenuto && !(esito = Tronca(reinterpret_cast<HANDLE>(tenuto.maniglia_), percorso, 0))) return {};
  tenuto.fine_ = 0;
  return tenuto;
}

Nostro TogliTemporaneo(const std::string& percorso) {
  const std::string temporaneo = Temporaneo(percorso);
  UnicoHandle h;
  // Asking to delete fails while a writer holds it: ScritturaNostra shares reading alone.
  Nostro n = ApriNostro(temporaneo, {DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, true}, h);
  return n ? EliminaManiglia(h.get(), temporaneo) : n;
}

Tenuto Tenuto::Leggibile(const std::string& percorso, Nostro& esito) {
  return Tieni(percorso, {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, false, false}, esito,
               Aperto);
}

Nostro Tenuto::ScriviDallaFine(std::string_view byte) { return ScriviTutto(reinterpret_cast<HANDLE>(maniglia_), percorso_, byte, &fine_); }

std::optional<std::size_t> Tenuto::Leggi(std::int64_t posizione, char* buffer, std::size_t n) const {
  if (!*this) return std::nullopt;
  std::size_t totale = 0;
  while (totale < n) {
    // Each read says where it starts, so the handle's own position does not matter.
    OVERLAPPED dove{};
    const std::int64_t da = posizione + static_cast<std::int64_t>(totale);
    dove.Offset = static_cast<DWORD>(da);
    dove.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(da) >> 32);
    DWORD letti = 0;
    const DWORD pezzo = static_cast<DWORD>(std::min<std::size_t>(n - totale, 1u << 30));
    if (!::ReadFile(reinterpret_cast<HANDLE>(maniglia_), buffer + totale, pezzo, &letti, &dove)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      return std::nullopt;
    }
    if (letti == 0) break;
    totale += letti;
  }
  return totale;
}

Nostro Tenuto::Elimina() {
  if (!*this) return {Esito::Fallito, percorso_ + ": non e' tenuto"};
  return EliminaManiglia(reinterpret_cast<HANDLE>(maniglia_), percorso_);
}

}  // namespace torvin::File
