// The startup section's registry reads and writes (64-bit view) and the two Startup folders.

#include "engine/sezioni/avvio_sistema.h"

#include "engine/base/errori_win.h"
#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"
#include "engine/base/variabili.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>

namespace torvin::Avvio::Sistema {

namespace {

HKEY Radice(Alveare alveare) { return alveare == Alveare::Utente ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

UnicaChiave Apri(Alveare alveare, const std::string& chiave) {
  UnicaChiave aperta;
  if (::RegOpenKeyExW(Radice(alveare), Largo(chiave).c_str(), 0, KEY_READ | KEY_WOW64_64KEY, aperta.put()) !=
      ERROR_SUCCESS) {
    aperta.reset();
  }
  return aperta;
}

// Reads the bytes as UTF-16 and drops an odd last byte: a misura of 7 gives 3 wide characters. The
// caller must supply at least misura bytes in dati.
std::string Testo(const std::vector<BYTE>& dati, DWORD misura, DWORD tipo) {
  std::wstring testo(reinterpret_cast<const wchar_t*>(dati.data()), misura / sizeof(wchar_t));
  // Stored text need not end with a NUL, or may hold more after one: it ends at the first.
  if (const auto nul = testo.find(L'\0'); nul != std::wstring::npos) testo.resize(nul);
  std::string letto = Stretto(testo);
  // When expansion fails, the text is returned unexpanded rather than dropped.
  if (tipo == REG_EXPAND_SZ) return EspandiVariabili(letto).value_or(letto);
  return letto;
}

// Every type other than the two text types keeps exactly its first misura bytes, so REG_DWORD,
// REG_MULTI_SZ and REG_BINARY all arrive as raw bytes.
Valore Componi(std::wstring_view nome, DWORD tipo, const std::vector<BYTE>& dati, DWORD misura) {
  Valore v;
  v.Nome = Stretto(nome);
  v.Tipo = tipo;
  if (tipo == REG_SZ || tipo == REG_EXPAND_SZ) {
    v.Dati = Testo(dati, misura, tipo);
  } else {
    v.Dati.assign(reinterpret_cast<const char*>(dati.data()), misura);
  }
  return v;
}

}  // namespace

// Both buffers are sized once from the key's largest name and value. nomeMassimo leaves out the
// name's terminating NUL, hence the extra character.
std::vector<Valore> Valori(Alveare alveare, const std::string& chiave) {
  std::vector<Valore> valori;
  const UnicaChiave aperta = Apri(alveare, chiave);
  if (!aperta) return valori;
  DWORD nomeMassimo = 0, datiMassimi = 0;
  if (::RegQueryInfoKeyW(aperta.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &nomeMassimo,
                         &datiMassimi, nullptr, nullptr) != ERROR_SUCCESS) {
    return valori;
  }
  std::wstring nome(nomeMassimo + 1, L'\0');
  std::vector<BYTE> dati(datiMassimi + sizeof(wchar_t));
  // The index moves on only after a value is taken. ERROR_NO_MORE_ITEMS at the end and any failure
  // midway both leave the loop with what was gathered so far.
  for (DWORD indice = 0;;) {
    // Both lengths are in/out parameters that the call overwrites with what it returned, so they
    // are reset to the full buffer sizes on every round.
    DWORD lunghezzaNome = static_cast<DWORD>(nome.size());
    DWORD misura = static_cast<DWORD>(dati.size());
    DWORD tipo = 0;
    const LSTATUS esito =
        ::RegEnumValueW(aperta.get(), indice, nome.data(), &lunghezzaNome, nullptr, &tipo, dati.data(), &misura);
    if (esito == ERROR_MORE_DATA) {
      // A value grew since the key was measured: room for it, and the same index again.
      nome.resize(nome.size() * 2 + 256);
      dati.resize(std::max<std::size_t>(dati.size() * 2, misura + sizeof(wchar_t)));
      continue;
    }
    if (esito != ERROR_SUCCESS) break;
    valori.push_back(Componi(std::wstring_view(nome.data(), lunghezzaNome), tipo, dati, misura));
    ++indice;
  }
  return valori;
}

namespace {

// The value's type and bytes as stored: RegQueryValueExW neither expands a REG_EXPAND_SZ nor adds
// a NUL to a text (RegGetValueW would). Its status when it cannot be read.
LSTATUS Interroga(HKEY chiave, const std::wstring& nome, DWORD& tipo, std::vector<BYTE>& dati) {
  // The loop retries while the value keeps outgrowing the buffer. On ERROR_MORE_DATA, misura is
  // the size needed. On success the vector is trimmed to exactly the bytes stored.
  dati.resize(256);
  for (;;) {
    DWORD misura = static_cast<DWORD>(dati.size());
    const LSTATUS esito = ::RegQueryValueExW(chiave, nome.c_str(), nullptr, &tipo, dati.data(), &misura);
    if (esito == ERROR_MORE_DATA) {
      dati.resize(misura + sizeof(wchar_t));
      continue;
    }
    if (esito == ERROR_SUCCESS) dati.resize(misura);
    return esito;
  }
}

}  // namespace

std::optional<Valore> Leggi(Alveare alveare, const std::string& chiave, const std::string& nome) {
  const UnicaChiave aperta = Apri(alveare, chiave);
  if (!aperta) return std::nullopt;
  const std::wstring largo = Largo(nome);
  DWORD tipo = 0;
  std::vector<BYTE> dati;
  if (Interroga(aperta.get(), largo, tipo, dati) != ERROR_SUCCESS) return std::nullopt;
  // The size is taken before two zero bytes are appended, so Componi still reads only the stored
  // bytes.
  const DWORD misura = static_cast<DWORD>(dati.size());
  dati.resize(dati.size() + sizeof(wchar_t));
  return Componi(largo, tipo, dati, misura);
}

std::optional<Valore> LeggiEsatto(Alveare alveare, const std::string& chiave, const std::string& nome) {
  // The key is opened for querying alone, which is all the read needs.
  UnicaChiave aperta;
  const LSTATUS apertura =
      ::RegOpenKeyExW(Radice(alveare), Largo(chiave).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, aperta.put());
  // Only a missing key or value counts as none. Any other status, such as access denied, throws
  // with that status.
  if (apertura == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (apertura != ERROR_SUCCESS) throw ErroreWindows("non riesco ad aprire " + chiave, static_cast<DWORD>(apertura));
  DWORD tipo = 0;
  std::vector<BYTE> dati;
  const LSTATUS esito = Interroga(aperta.get(), Largo(nome), tipo, dati);
  if (esito == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (esito != ERROR_SUCCESS) throw ErroreWindows("non riesco a leggere " + nome, static_cast<DWORD>(esito));
  // The name kept is the caller's, as given, not one read back from the registry.
  return Valore{nome, tipo, std::string(reinterpret_cast<const char*>(dati.data()), dati.size())};
}

namespace {

// The key is opened or created with set rights alone. When the set fails after a create, the new
// key stays behind.
bool Scrivi(Alveare alveare, const std::string& chiave, const std::string& nome, DWORD tipo, const void* dati,
            DWORD misura) {
  UnicaChiave aperta;
  if (::RegCreateKeyExW(Radice(alveare), Largo(chiave).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, aperta.put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return ::RegSetValueExW(aperta.get(), Largo(nome).c_str(), 0, tipo, static_cast<const BYTE*>(dati), misura) ==
         ERROR_SUCCESS;
}

}  // namespace

bool ScriviValore(Alveare alveare, const std::string& chiave, const std::string& nome, std::uint32_t tipo,
                  std::string_view byte) {
  return Scrivi(alveare, chiave, nome, tipo, byte.data(), static_cast<DWORD>(byte.size()));
}

bool ScriviBinario(Alveare alveare, const std::string& chiave, const std::string& nome, std::string_view byte) {
  return ScriviValore(alveare, chiave, nome, REG_BINARY, byte);
}

bool ScriviTesto(Alveare alveare, const std::string& chiave, const std::string& nome, const std::string& testo) {
  const std::wstring largo = Largo(testo);
  // The size counts the terminating NUL: "abc" is written as 4 wide characters, 8 bytes.
  return Scrivi(alveare, chiave, nome, REG_SZ, largo.c_str(), static_cast<DWORD>((largo.size() + 1) * sizeof(wchar_t)));
}

bool Elimina(Alveare alveare, const std::string& chiave, const std::string& nome) {
  UnicaChiave aperta;
  const LSTATUS apertura =
      ::RegOpenKeyExW(Radice(alveare), Largo(chiave).c_str(), 0, KEY_SET_VALUE | KEY_WOW64_64KEY, aperta.put());
  // A missing key counts as success, as does a missing value below: either way the value is gone.
  if (apertura == ERROR_FILE_NOT_FOUND) return true;
  if (apertura != ERROR_SUCCESS) return false;
  const LSTATUS esito = ::RegDeleteValueW(aperta.get(), Largo(nome).c_str());
  return esito == ERROR_SUCCESS || esito == ERROR_FILE_NOT_FOUND;
}

bool EsisteChiave(Alveare alveare, const std::string& chiave) {
  UnicaChiave aperta;
  // Only ERROR_FILE_NOT_FOUND counts as absent. Access denied or any other failure answers true.
  return ::RegOpenKeyExW(Radice(alveare), Largo(chiave).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, aperta.put()) !=
         ERROR_FILE_NOT_FOUND;
}

ChiaveTolta EliminaChiaveVuota(Alveare alveare, const std::string& chiave) {
  const std::wstring largo = Largo(chiave);
  {
    UnicaChiave aperta;
    const LSTATUS apertura = ::RegOpenKeyExW(Radice(alveare), largo.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, aperta.put());
    if (apertura == ERROR_FILE_NOT_FOUND) return ChiaveTolta::Si;
    if (apertura != ERROR_SUCCESS) return ChiaveTolta::Rifiutata;
    DWORD sottochiavi = 0, valori = 0;
    if (::RegQueryInfoKeyW(aperta.get(), nullptr, nullptr, nullptr, &sottochiavi, nullptr, nullptr, &valori, nullptr,
                           nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return ChiaveTolta::Rifiutata;
    }
    // Even one value or one subkey leaves the key untouched.
    if (sottochiavi != 0 || valori != 0) return ChiaveTolta::Piena;
  }
  // The registry deletes a key with its values (only a subkey stops it): a value written between
  // the look above and this call would go with it, a moment no program of the user's waits for.
  const LSTATUS esito = ::RegDeleteKeyExW(Radice(alveare), largo.c_str(), KEY_WOW64_64KEY, 0);
  // A key removed by someone else in the meantime still counts as gone.
  if (esito == ERROR_SUCCESS || esito == ERROR_FILE_NOT_FOUND) return ChiaveTolta::Si;
  return ChiaveTolta::Rifiutata;
}

std::string CartellaEsecuzione(Alveare alveare) {
  UnicoCoTask<wchar_t> percorso;
  const KNOWNFOLDERID& id = alveare == Alveare::Utente ? FOLDERID_Startup : FOLDERID_CommonStartup;
  // A failed lookup, or a null path, gives the empty string that the header promises for an
  // unknown folder.
  if (FAILED(::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, percorso.put())) || !percorso) return {};
  return Stretto(percorso.get());
}

}  // namespace torvin::Avvio::Sistema
