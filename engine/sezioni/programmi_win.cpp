// The machine's own installed programs: the Uninstall keys of the registry, read-only, in the
// view each place names; the Store through store_win.cpp; the drive type for network paths.

#include "engine/sezioni/programmi.h"

#include "engine/base/errori_win.h"
#include "engine/base/percorsi.h"
#include "engine/base/risorse_win.h"
#include "engine/sezioni/store_win.h"
#include "engine/base/unicode_win.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace torvin::Programmi {

namespace {

// The Uninstall key that every view reads; Apri adds an entry's name below it to open that entry.
constexpr wchar_t Disinstallazioni[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The Uninstall key of the view, read-only; none when it does not exist.
std::optional<UnicaChiave> Apri(Vista vista, const std::wstring& sotto = {}) {
  // HKCU serves only the Utente view. Macchina32 asks for the 32-bit view and the other two for
  // the 64-bit one, so HKLM is read twice, once in each view.
  const HKEY alveare = vista == Vista::Utente ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const REGSAM vistaRegistro = vista == Vista::Macchina32 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
  std::wstring percorso = Disinstallazioni;
  if (!sotto.empty()) percorso += L"\\" + sotto;
  UnicaChiave chiave;
  const LSTATUS esito = ::RegOpenKeyExW(alveare, percorso.c_str(), 0, KEY_READ | vistaRegistro, chiave.put());
  // Only a missing key means none. Any other status, such as access denied, throws, as Sistema's
  // contract asks for a key that cannot be read.
  if (esito == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (esito != ERROR_SUCCESS) throw ErroreWindows("chiave di registro " + Stretto(percorso), static_cast<DWORD>(esito));
  return chiave;
}

// A REG_SZ's characters up to its first null (the stored length may or may not count it).
std::wstring Stringa(const std::vector<BYTE>& dati, DWORD byte) {
  // The length is in bytes, so an odd trailing byte is dropped: 11 bytes give 5 characters. The
  // cut at the first null handles stored lengths that do or do not count the terminator.
  std::wstring testo(reinterpret_cast<const wchar_t*>(dati.data()), byte / sizeof(wchar_t));
  const auto nullo = testo.find(L'\0');
  if (nullo != std::wstring::npos) testo.resize(nullo);
  return testo;
}

std::wstring Espansa(const std::wstring& testo) {
  // Asked with no buffer, the call returns the size needed including the terminating null. On 0
  // the text is kept unexpanded.
  const DWORD n = ::ExpandEnvironmentStringsW(testo.c_str(), nullptr, 0);
  if (n == 0) return testo;
  std::wstring espansa(n, L'\0');
  const DWORD scritti = ::ExpandEnvironmentStringsW(testo.c_str(), espansa.data(), n);
  // A result larger than the buffer means the variables changed between the two calls, so the
  // unexpanded text is kept. Otherwise the counted null is dropped: an expansion to "C:\a" gives n
  // = 5, and resizing leaves 4 characters.
  if (scritti == 0 || scritti > n) return testo;
  espansa.resize(scritti - 1);
  return espansa;
}

class SistemaWindows final : public Sistema {
 public:
  std::optional<std::vector<std::string>> Voci(Vista vista) const override {
    const auto chiave = Apri(vista);
    if (!chiave) return std::nullopt;
    std::vector<std::string> voci;
    // Registry key names hold at most 255 characters.
    wchar_t nome[256];
    for (DWORD i = 0;; ++i) {
      // RegEnumKeyExW overwrites the length with the name's length without its null, so it is
      // reset to the buffer's size before each index.
      DWORD lunghezza = 256;
      const LSTATUS esito = ::RegEnumKeyExW(chiave->get(), i, nome, &lunghezza, nullptr, nullptr, nullptr, nullptr);
      if (esito == ERROR_NO_MORE_ITEMS) break;
      if (esito != ERROR_SUCCESS) throw ErroreWindows("elenco dei programmi", static_cast<DWORD>(esito));
      voci.push_back(Stretto(std::wstring_view(nome, lunghezza)));
    }
    return voci;
  }

  std::optional<Valori> Leggi(Vista vista, const std::string& voce) const override {
    const auto chiave = Apri(vista, Largo(voce));
    if (!chiave) return std::nullopt;
    DWORD quanti = 0, nomeMassimo = 0, datiMassimi = 0;
    // The key's longest value name (in characters, without null) and largest data size fix the
    // buffers, so most values are read in one call.
    LSTATUS esito = ::RegQueryInfoKeyW(chiave->get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &quanti,
                                       &nomeMassimo, &datiMassimi, nullptr, nullptr);
    if (esito != ERROR_SUCCESS) throw ErroreWindows("voce " + voce, static_cast<DWORD>(esito));
    std::wstring nome(nomeMassimo + 1, L'\0');
    std::vector<BYTE> dati(datiMassimi + sizeof(wchar_t));
    Valori valori;
    for (DWORD i = 0;; ++i) {
      // RegEnumValueW rewrites both sizes on every call, so each index starts again from the full
      // buffer sizes.
      DWORD lunghezzaNome = static_cast<DWORD>(nome.size());
      DWORD tipo = 0;
      DWORD byte = static_cast<DWORD>(dati.size());
      esito = ::RegEnumValueW(chiave->get(), i, nome.data(), &lunghezzaNome, nullptr, &tipo, dati.data(), &byte);
      if (esito == ERROR_NO_MORE_ITEMS) break;
      if (esito == ERROR_MORE_DATA) {
        // A value grew since the key was described: larger buffers, the same value again.
        nome.resize(nome.size() * 2 + 256);
        dati.resize(std::max<std::size_t>(dati.size() * 2, byte + sizeof(wchar_t)));
        // At index 0 the unsigned decrement wraps around, and the loop's ++i brings it back to 0,
        // so the same value is asked for again.
        --i;
        continue;
      }
      if (esito != ERROR_SUCCESS) throw ErroreWindows("voce " + voce, static_cast<DWORD>(esito));
      Valore v;
      // Only REG_SZ and REG_EXPAND_SZ become text, and only a REG_DWORD of exactly four bytes
      // becomes an integer. Any other value is still stored under its name as Altro.
      if (tipo == REG_SZ || tipo == REG_EXPAND_SZ) {
        const std::wstring testo = Stringa(dati, byte);
        v.Tipo = Valore::Genere::Testo;
        v.Testo = Stretto(tipo == REG_EXPAND_SZ ? Espansa(testo) : testo);
      } else if (tipo == REG_DWORD && byte == sizeof(DWORD)) {
        DWORD numero;
        std::memcpy(&numero, dati.data(), sizeof numero);
        v.Tipo = Valore::Genere::Intero;
        v.Intero = static_cast<std::int32_t>(numero);
      }
      valori[Stretto(std::wstring_view(nome.data(), lunghezzaNome))] = std::move(v);
    }
    return valori;
  }

  std::vector<Pacchetto> Pacchetti() const override { return Store::Pacchetti(); }

  bool HaPacchetto(const std::string& famiglia) const override { return Store::HaPacchetto(famiglia); }

  bool DiRete(const std::string& percorso) const override { return Percorsi::Remoto(percorso); }
};

}  // namespace

// A function-local static is built once, on the first call, and every later call shares it.
const Sistema& SistemaDelProgramma() {
  static const SistemaWindows sistema;
  return sistema;
}

}  // namespace torvin::Programmi
