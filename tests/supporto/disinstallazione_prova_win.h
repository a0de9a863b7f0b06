/*
 * VoceDisinstallazione creates one key under the Uninstall path in the given hive and view when
 * built, records whether that worked, lets a test write string, number and binary values into it,
 * and deletes the key when it is destroyed. Each write reopens the key with the same view flag it
 * was created with, so the values land in the same registry view as the key. A write does nothing,
 * with no error reported, when the key cannot be opened.
 */
#pragma once
// Uninstall entries written by a test into the real registry (HKCU, or HKLM's 32-bit view where
// the test may write there), removed with everything below them when the test ends.

#include "engine/base/unicode_win.h"

#include <windows.h>

#include <string>
#include <vector>

namespace torvin::prova {

inline constexpr wchar_t ChiaveDisinstallazioni[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class VoceDisinstallazione {
 public:
  VoceDisinstallazione(HKEY alveare, REGSAM vista, std::string nome)
      : alveare_(alveare), vista_(vista), nome_(std::move(nome)) {
    const std::wstring percorso = Percorso();
    HKEY chiave = nullptr;
    creata_ = ::RegCreateKeyExW(alveare_, percorso.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | vista_, nullptr, &chiave,
                                nullptr) == ERROR_SUCCESS;
    if (creata_) ::RegCloseKey(chiave);
  }
  ~VoceDisinstallazione() { Togli(); }
  VoceDisinstallazione(const VoceDisinstallazione&) = delete;
  VoceDisinstallazione& operator=(const VoceDisinstallazione&) = delete;

  bool Creata() const { return creata_; }
  const std::string& Nome() const { return nome_; }

  void Testo(const std::string& valore, const std::string& dato, DWORD tipo = REG_SZ) {
    const std::wstring d = Largo(dato);
    // The byte count includes the terminating null that c_str supplies, so the stored string data
    // carries its terminator.
    Scrivi(valore, tipo, d.c_str(), static_cast<DWORD>((d.size() + 1) * sizeof(wchar_t)));
  }
  void Numero(const std::string& valore, DWORD dato) { Scrivi(valore, REG_DWORD, &dato, sizeof dato); }
  void Binario(const std::string& valore) {
    const BYTE dati[] = {1, 2, 3};
    Scrivi(valore, REG_BINARY, dati, sizeof dati);
  }
  void Togli() {
    // Togli may run twice, once by hand and again from the destructor; the second delete finds no
    // key, and its result is ignored.
    if (creata_) ::RegDeleteKeyExW(alveare_, Percorso().c_str(), vista_, 0);
  }

 private:
  std::wstring Percorso() const { return std::wstring(ChiaveDisinstallazioni) + L"\\" + Largo(nome_); }
  void Scrivi(const std::string& valore, DWORD tipo, const void* dati, DWORD byte) {
    HKEY chiave = nullptr;
    if (::RegOpenKeyExW(alveare_, Percorso().c_str(), 0, KEY_SET_VALUE | vista_, &chiave) != ERROR_SUCCESS) return;
    ::RegSetValueExW(chiave, Largo(valore).c_str(), 0, tipo, static_cast<const BYTE*>(dati), byte);
    ::RegCloseKey(chiave);
  }

  HKEY alveare_;
  REGSAM vista_;
  std::string nome_;
  bool creata_ = false;
};

}  // namespace torvin::prova
