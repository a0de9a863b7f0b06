// An update package as the install unpacks it: the input is the archive, unpacked into a new
// folder three levels down a scratch tree. Only std::runtime_error escapes (Zip::Errore for the
// archive's own faults); nothing appears outside the destination; every file that appears is an
// entry of the index, under a name that Windows keeps as written and that no other file shares
// ignoring case, never longer than the size its entry declares, and on success exactly its size
// and CRC-32.

#include "engine/base/lettura.h"
#include "fuzz/comune.h"
#include "host/aggiornamenti/zip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

using namespace torvin;
using fuzz::Verifica;
namespace fs = std::filesystem;

namespace {

char Maiuscola(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Maiuscolo(std::string testo) {
  std::transform(testo.begin(), testo.end(), testo.begin(), Maiuscola);
  return testo;
}

// What Windows does not keep as written, checked here apart from the reader's own rules.
bool NomeDaWindows(const std::string& parte) {
  if (parte.empty() || parte == "." || parte == ".." || parte.back() == '.' || parte.back() == ' ') return false;
  for (char c : parte) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      return false;
    }
  }
  std::string base = Maiuscolo(parte.substr(0, parte.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static const std::set<std::string> dispositivi = [] {
    std::set<std::string> d = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* radice : {"COM", "LPT"}) {
      for (char cifra = '0'; cifra <= '9'; ++cifra) d.insert(std::string(radice) + cifra);
      for (const char* apice : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"}) d.insert(std::string(radice) + apice);
    }
    return d;
  }();
  return !dispositivi.contains(base);
}

std::uint32_t Crc(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, 65536> buffer;
  uLong crc = crc32(0, nullptr, 0);
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) {
    crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(in.gcount()));
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  static const fs::path radice = fs::path(fuzz::CasaDiProva()) / "zip";
  static const fs::path archivio = radice / "pacchetto.zip";
  static const fs::path destinazione = radice / "a" / "b" / "aperto";
  fs::create_directories(destinazione.parent_path());
  {
    std::ofstream out(archivio, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(dati), static_cast<std::streamsize>(n));
  }

  // The index as the reader gives it: what may appear and at what size.
  std::map<std::string, Zip::Voce> voci;  // by the path the entry unpacks to
  bool indiceLetto = false;
  try {
    FileInLettura file(archivio.string());
    for (const Zip::Voce& voce : Zip::Indice(file)) {
      try {
        std::string percorso;
        for (const std::string& parte : Zip::Parti(voce)) percorso += (percorso.empty() ? "" : "/") + parte;
        voci.emplace(percorso, voce);
      } catch (const Zip::Errore&) {
      }
    }
    indiceLetto = true;
  } catch (const Zip::Errore&) {
  }

  bool estratto = false;
  try {
    Zip::Estrai(archivio.string(), destinazione.string());
    estratto = true;
  } catch (const std::runtime_error&) {
  } catch (...) {
    Verifica(false, "l'estrazione lancia solo std::runtime_error");
  }
  Verifica(!estratto || indiceLetto, "un archivio estratto ha un indice");

  std::set<std::string> trovati;
  std::set<std::string> senzaCaso;
  std::size_t file = 0;
  for (auto it = fs::recursive_directory_iterator(radice); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (p == archivio || p == radice / "a" || p == destinazione.parent_path() || p == destinazione) continue;
    const fs::path relativo = p.lexically_relative(destinazione);
    Verifica(!relativo.empty() && *relativo.begin() != "..", "niente appare fuori dalla destinazione");
    Verifica(!it->is_symlink(), "l'estrazione non crea collegamenti");
    for (const auto& parte : relativo) Verifica(NomeDaWindows(parte.string()), "ogni nome resta com'è sotto Windows");
    Verifica(senzaCaso.insert(Maiuscolo(relativo.string())).second, "due nomi non si incontrano ignorando le maiuscole");
    trovati.insert(relativo.string());
    if (!it->is_regular_file()) continue;
    ++file;
    const auto voce = voci.find(relativo.string());
    Verifica(voce != voci.end() && !voce->second.Cartella, "ogni file è una voce dell'indice");
    Verifica(it->file_size() <= voce->second.Dimensione, "nessun file supera la dimensione dichiarata");
    if (estratto) {
      Verifica(it->file_size() == voce->second.Dimensione, "un file estratto ha la sua dimensione");
      Verifica(Crc(p) == voce->second.Crc, "un file estratto ha il suo CRC-32");
    }
  }
  for (const auto& voce : fs::directory_iterator(fuzz::CasaDiProva())) {
    static const std::set<std::string> proprie = {"AppData", "tmp", "macchina", ".local", ".config", ".cache", "zip"};
    Verifica(proprie.contains(voce.path().filename().string()), "niente appare nella casa di prova");
  }
  if (estratto) {
    std::size_t attesi = 0;
    for (const auto& [percorso, voce] : voci) {
      Verifica(trovati.contains(percorso), "ogni voce di un archivio estratto c'è");
      attesi += !voce.Cartella;
    }
    Verifica(file == attesi, "tanti file quante voci");
  }
  std::error_code ec;
  fs::remove_all(destinazione, ec);
  for (const auto& voce : fs::directory_iterator(radice)) {
    if (voce.path() != archivio && voce.path() != radice / "a") fs::remove_all(voce.path(), ec);
  }
  return 0;
}
