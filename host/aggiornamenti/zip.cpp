/*
 * Reads ZIP archives from an abstract Sorgente. LeggiFine finds the end record and its ZIP64 form,
 * Indice turns the central directory into Voce entries, Parti and ControllaNomi judge the names,
 * and LeggiDati streams one entry's stored or raw-deflated bytes while checking size and CRC-32.
 * Estrai runs these in that order: it indexes and checks every name before creating the target
 * folder, then creates each file new and hashes it with SHA-256 as it is written. Every
 * fixed-width field is read through Record, which throws Errore on any read past its buffer, so a
 * truncated record becomes an error and not garbage. The FileInLettura and path overloads only
 * wrap a file in SorgenteFile for one call.
 */
#include "host/aggiornamenti/zip.h"

#include "engine/base/file.h"
#include "engine/base/file_nostri.h"
#include "engine/base/lettura.h"
#include "engine/base/percorsi.h"
#include "engine/base/sha256.h"
#include "engine/base/unicode.h"
#include "host/aggiornamenti/indirizzo.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace torvin::Zip {

namespace {

// Signatures as Record::U32 reads them at the start of each record: local header, central
// directory entry, end of central directory, ZIP64 end record and ZIP64 locator.
constexpr std::uint32_t FirmaLocale = 0x04034b50;
constexpr std::uint32_t FirmaCentrale = 0x02014b50;
constexpr std::uint32_t FirmaFine = 0x06054b50;
constexpr std::uint32_t FirmaFine64 = 0x06064b50;
constexpr std::uint32_t FirmaLocalizzatore64 = 0x07064b50;
// Fixed sizes of the end record, a central entry and a local header, before their variable name,
// extra and comment parts.
constexpr std::size_t LunghezzaFine = 22;
constexpr std::size_t LunghezzaCentrale = 46;
constexpr std::size_t LunghezzaLocale = 30;
// Bit 0 of the general-purpose flags marks an encrypted entry; bit 11 says the name is UTF-8
// rather than code page 437.
constexpr std::uint16_t SegnaleCifrato = 0x0001;
constexpr std::uint16_t SegnaleUtf8 = 0x0800;

// Code page 437 from 0x80 up, the names of archives that do not mark theirs as UTF-8.
constexpr char16_t Cp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Adapts a FileInLettura to Sorgente; it holds only a reference, so the file must outlive the
// adapter.
class SorgenteFile final : public Sorgente {
 public:
  explicit SorgenteFile(FileInLettura& file) : file_(file) {}
  std::optional<std::int64_t> Lunghezza() const override { return file_.Lunghezza(); }
  std::optional<std::size_t> Leggi(std::int64_t posizione, void* buffer, std::size_t n) override {
    return file_.Leggi(posizione, buffer, n);
  }

 private:
  FileInLettura& file_;
};

// Little-endian fields of a byte record, bounds checked.
class Record {
 public:
  explicit Record(std::string_view byte) : byte_(byte) {}
  // Builds the value from the highest byte down: bytes 50 4B 03 04 at posizione give 0x04034B50,
  // the local header signature.
  std::uint64_t Leggi(std::size_t posizione, int larghezza) const {
    if (posizione + static_cast<std::size_t>(larghezza) > byte_.size()) throw Errore("archivio danneggiato: record troncato");
    std::uint64_t valore = 0;
    for (int i = larghezza - 1; i >= 0; --i) valore = (valore << 8) | static_cast<unsigned char>(byte_[posizione + i]);
    return valore;
  }
  std::uint16_t U16(std::size_t p) const { return static_cast<std::uint16_t>(Leggi(p, 2)); }
  std::uint32_t U32(std::size_t p) const { return static_cast<std::uint32_t>(Leggi(p, 4)); }
  std::uint64_t U64(std::size_t p) const { return Leggi(p, 8); }
  // Returns a view into the same buffer, so the string behind the Record must outlive what it
  // returns.
  std::string_view Pezzo(std::size_t posizione, std::size_t n) const {
    if (posizione + n > byte_.size()) throw Errore("archivio danneggiato: record troncato");
    return byte_.substr(posizione, n);
  }

 private:
  std::string_view byte_;
};

// Throws on a read error and on any short read, so callers never see a partial buffer.
std::string LeggiEsatti(Sorgente& archivio, std::uint64_t posizione, std::size_t n) {
  std::string byte(n, '\0');
  const auto letti = archivio.Leggi(static_cast<std::int64_t>(posizione), byte.data(), n);
  if (!letti) throw Errore("archivio illeggibile");
  if (*letti != n) throw Errore("archivio danneggiato: finisce prima del previsto");
  return byte;
}

// With the UTF-8 flag the name is kept only when Utf8Valido returns it unchanged; otherwise each
// byte below 0x80 is kept, each byte b from 0x80 up becomes Cp437[b - 0x80], and the UTF-16 result
// is converted to UTF-8.
std::string NomeInUtf8(std::string_view grezzo, std::uint16_t segnali) {
  if (segnali & SegnaleUtf8) {
    if (Utf8Valido(grezzo) != grezzo) throw Errore("il pacchetto contiene un nome non valido: " + Utf8Valido(grezzo));
    return std::string(grezzo);
  }
  std::u16string u;
  for (char c : grezzo) {
    const auto b = static_cast<unsigned char>(c);
    u += b < 0x80 ? static_cast<char16_t>(b) : Cp437[b - 0x80];
  }
  return Utf8(u);
}

// Where the central directory lies, taken from the end record or, when present, from the ZIP64 end
// record.
struct Fine {
  // The number of central entries the archive declares; Indice compares it with the number it
  // parses.
  std::uint64_t Voci = 0;
  std::uint64_t Dimensione = 0;
  std::uint64_t Inizio = 0;
  std::uint64_t Limite = 0;  // where the central directory must end: the end records begin there
};

Fine LeggiFine(Sorgente& archivio, std::uint64_t lunghezza) {
  if (lunghezza < LunghezzaFine) throw Errore("non e' un archivio ZIP");
  // The end record sits in the last 22 bytes plus at most 65,535 of comment; the last one whose
  // comment reaches exactly the end of the file is the real one.
  const std::uint64_t coda = std::min<std::uint64_t>(lunghezza, LunghezzaFine + 0xFFFF);
  const std::string byte = LeggiEsatti(archivio, lunghezza - coda, static_cast<std::size_t>(coda));
  const Record r(byte);
  std::size_t trovata = std::string::npos;
  // Scans backwards from the last offset where 22 bytes fit. In a 100-byte file with no comment, i
  // starts at 78 and matches because 78 + 22 + 0 == 100; a signature found inside a comment fails
  // that test.
  for (std::size_t i = byte.size() - LunghezzaFine + 1; i-- > 0;) {
    if (r.U32(i) == FirmaFine && i + LunghezzaFine + r.U16(i + 20) == byte.size()) {
      trovata = i;
      break;
    }
  }
  if (trovata == std::string::npos) throw Errore("non e' un archivio ZIP");
  const std::uint64_t posizioneFine = lunghezza - coda + trovata;
  Fine fine;
  // 0xFFFF stands for "in the ZIP64 record".
  for (std::size_t campo : {trovata + 4, trovata + 6}) {
    if (r.U16(campo) != 0 && r.U16(campo) != 0xFFFF) throw Errore("archivio su piu' dischi non supportato");
  }
  // Total entries at +10, directory size at +12, directory offset at +16; the ZIP64 record below
  // replaces them when a locator is present.
  fine.Voci = r.U16(trovata + 10);
  fine.Dimensione = r.U32(trovata + 12);
  fine.Inizio = r.U32(trovata + 16);
  fine.Limite = posizioneFine;

  // ZIP64: a locator just before the end record points at the ZIP64 end record.
  if (posizioneFine >= 20) {
    const std::string localizzatore = LeggiEsatti(archivio, posizioneFine - 20, 20);
    const Record l(localizzatore);
    if (l.U32(0) == FirmaLocalizzatore64) {
      // The locator's disk holding the ZIP64 record (+4) must be 0, and its total number of disks
      // (+16) at most 1.
      if (l.U32(4) != 0 || l.U32(16) > 1) throw Errore("archivio su piu' dischi non supportato");
      const std::uint64_t posizione64 = l.U64(8);
      // The 56-byte ZIP64 record must lie wholly before the locator; the test uses subtraction, so
      // a huge offset cannot wrap around.
      if (posizione64 > posizioneFine - 20 || posizioneFine - 20 - posizione64 < 56) {
        throw Errore("archivio danneggiato: record ZIP64 fuori posto");
      }
      const std::string record = LeggiEsatti(archivio, posizione64, 56);
      const Record f(record);
      if (f.U32(0) != FirmaFine64) throw Errore("archivio danneggiato: record ZIP64 mancante");
      if (f.U32(16) != 0 || f.U32(20) != 0) throw Errore("archivio su piu' dischi non supportato");
      fine.Voci = f.U64(32);
      fine.Dimensione = f.U64(40);
      fine.Inizio = f.U64(48);
      // From here on, the central directory must end before the ZIP64 record, not before the
      // classic end record.
      fine.Limite = posizione64;
    }
  }
  // Written as a subtraction so Inizio + Dimensione cannot overflow; once this passes, the
  // directory lies entirely in [Inizio, Limite).
  if (fine.Inizio > fine.Limite || fine.Dimensione > fine.Limite - fine.Inizio) {
    throw Errore("archivio danneggiato: indice fuori dal file");
  }
  return fine;
}

// The ZIP64 extra field holds, in this order, only the values whose 32-bit field is full.
void LeggiZip64(std::string_view extra, std::uint32_t dimensione32, std::uint32_t compressi32, std::uint32_t posizione32,
                Voce& voce) {
  const Record r(extra);
  std::size_t i = 0;
  // Walks (type, size, data) extra fields; a tail shorter than a 4-byte header is ignored.
  while (i + 4 <= extra.size()) {
    const std::uint16_t tipo = r.U16(i);
    const std::uint16_t n = r.U16(i + 2);
    if (tipo == 0x0001) {
      std::size_t p = i + 4;
      const std::size_t fine = p + n;
      // Each value is checked against the end of this field, not only the end of the whole extra,
      // so a short 0x0001 field cannot take bytes from the next field.
      auto campo = [&](std::uint64_t& valore) {
        if (p + 8 > fine) throw Errore("archivio danneggiato: campo ZIP64 troncato (" + voce.Nome + ")");
        valore = r.U64(p);
        p += 8;
      };
      // Example: with only the size and the offset full, the first 8 bytes become Dimensione and
      // the next 8 Posizione, while Compressi keeps its 32-bit value.
      if (dimensione32 == 0xFFFFFFFF) campo(voce.Dimensione);
      if (compressi32 == 0xFFFFFFFF) campo(voce.Compressi);
      if (posizione32 == 0xFFFFFFFF) campo(voce.Posizione);
      // Only the first 0x0001 field is read.
      return;
    }
    i += 4 + n;
  }
  // A full 32-bit value with no 0x0001 field is an error; it is never taken as the real value.
  if (dimensione32 == 0xFFFFFFFF || compressi32 == 0xFFFFFFFF || posizione32 == 0xFFFFFFFF) {
    throw Errore("archivio danneggiato: manca il campo ZIP64 (" + voce.Nome + ")");
  }
}

// Both slashes count, so "a\b" and "a/b" split the same way.
bool Separatore(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::vector<Voce> Indice(Sorgente& archivio) {
  const auto lunghezza = archivio.Lunghezza();
  if (!lunghezza) throw Errore("archivio illeggibile");
  const Fine fine = LeggiFine(archivio, static_cast<std::uint64_t>(*lunghezza));
  // One read for the whole directory; LeggiFine has already checked that it lies inside the file.
  const std::string indice = LeggiEsatti(archivio, fine.Inizio, static_cast<std::size_t>(fine.Dimensione));
  const Record r(indice);
  std::vector<Voce> voci;
  std::size_t i = 0;
  while (i < indice.size()) {
    if (r.U32(i) != FirmaCentrale) throw Errore("archivio danneggiato: indice illeggibile");
    Voce voce;
    // Offsets within the 46-byte central entry: flags +8, method +10, CRC +16, compressed size
    // +20, size +24, name, extra and comment lengths +28, +30 and +32, local header offset +42.
    voce.Segnali = r.U16(i + 8);
    voce.Metodo = r.U16(i + 10);
    voce.Crc = r.U32(i + 16);
    const std::uint32_t compressi32 = r.U32(i + 20);
    const std::uint32_t dimensione32 = r.U32(i + 24);
    const std::uint16_t lunghezzaNome = r.U16(i + 28);
    const std::uint16_t lunghezzaExtra = r.U16(i + 30);
    const std::uint16_t lunghezzaCommento = r.U16(i + 32);
    const std::uint32_t posizione32 = r.U32(i + 42);
    voce.Compressi = compressi32;
    voce.Dimensione = dimensione32;
    voce.Posizione = posizione32;
    voce.Nome = NomeInUtf8(r.Pezzo(i + LunghezzaCentrale, lunghezzaNome), voce.Segnali);
    // Runs after the name is set, because its errors cite voce.Nome, and after the 32-bit values
    // are stored, because it overwrites only the full ones.
    LeggiZip64(r.Pezzo(i + LunghezzaCentrale + lunghezzaNome, lunghezzaExtra), dimensione32, compressi32, posizione32, voce);
    voce.Cartella = !voce.Nome.empty() && Separatore(voce.Nome.back());
    // Every local header must come before the central directory.
    if (voce.Posizione >= fine.Inizio) throw Errore("archivio danneggiato: voce fuori posto (" + voce.Nome + ")");
    voci.push_back(std::move(voce));
    // The next entry starts after this one's three variable parts; a length that runs past the
    // directory makes the next U32 or Pezzo throw.
    i += LunghezzaCentrale + lunghezzaNome + lunghezzaExtra + lunghezzaCommento;
  }
  // Compared after parsing, so a directory with extra or missing entries is refused even when
  // every record reads well.
  if (voci.size() != fine.Voci) throw Errore("archivio danneggiato: l'indice non ha le voci dichiarate");
  return voci;
}

std::vector<std::string> Parti(const Voce& voce) {
  const auto rifiuta = [&voce]() -> Errore { return Errore("il pacchetto contiene un nome non valido: " + voce.Nome); };
  std::string_view nome = voce.Nome;
  // A folder's trailing separator is dropped, so "dir/" gives {"dir"}.
  if (voce.Cartella) nome.remove_suffix(1);
  // An empty name is refused, and so is a leading separator, which would make the path absolute.
  if (nome.empty() || Separatore(nome.front())) throw rifiuta();
  std::vector<std::string> parti;
  std::size_t inizio = 0;
  // Running to i == size closes the last part: "a/b/c.txt" gives "a", "b", "c.txt", while "a//b"
  // gives an empty part that NomeFileValido refuses.
  for (std::size_t i = 0; i <= nome.size(); ++i) {
    if (i < nome.size() && !Separatore(nome[i])) continue;
    const std::string_view parte = nome.substr(inizio, i - inizio);
    // NomeFileValido refuses "", ".", "..", ":" (drives and streams) and device names.
    if (!Aggiornamenti::NomeFileValido(parte)) throw rifiuta();
    parti.emplace_back(parte);
    inizio = i + 1;
  }
  return parti;
}

void ControllaNomi(const std::vector<Voce>& voci) {
  std::unordered_set<std::string, HashIC, UgualeICFn> nomi;
  // Each folder as first spelled: Windows would put "a/x" and "A/y" in one folder, other systems
  // in two, so a package that spells a folder two ways is refused like two names that meet.
  std::unordered_map<std::string, std::string, HashIC, UgualeICFn> cartelle;
  std::vector<std::string> file;
  for (const Voce& voce : voci) {
    const std::vector<std::string> parti = Parti(voce);
    std::string percorso;
    // Rejoined with "/", so names that differ only in separator, or in case through the set's hash
    // and equality, collide.
    for (std::size_t i = 0; i < parti.size(); ++i) percorso += (i ? "/" : "") + parti[i];
    if (!nomi.insert(percorso).second) throw Errore("il pacchetto contiene due volte " + voce.Nome);
    std::string cartella;
    // Every prefix of a file's path is a folder it needs, and a folder entry also registers
    // itself. Parti never returns an empty list, so the subtraction cannot wrap.
    for (std::size_t i = 0; i < parti.size() - (voce.Cartella ? 0 : 1); ++i) {
      cartella += (i ? "/" : "") + parti[i];
      // The first spelling is kept as the value: "A/x" after "a/y" finds key "a" with value "a"
      // and throws.
      const auto [prima, nuova] = cartelle.emplace(cartella, cartella);
      if (!nuova && prima->second != cartella) throw Errore("il pacchetto scrive in due modi la cartella " + prima->second);
    }
    if (!voce.Cartella) file.push_back(percorso);
  }
  // Checked only after all entries are seen, so a file "a" and an entry "a/b" clash in either
  // order.
  for (const std::string& f : file) {
    if (cartelle.contains(f)) throw Errore("il pacchetto usa " + f + " sia come file sia come cartella");
  }
}

void LeggiDati(Sorgente& archivio, const Voce& voce, const std::function<void(const char*, std::size_t)>& scrivi) {
  if (voce.Segnali & SegnaleCifrato) throw Errore("voce cifrata, non supportata: " + voce.Nome);
  // Only stored (0) and deflated (8) entries are read.
  if (voce.Metodo != 0 && voce.Metodo != 8) {
    throw Errore("metodo di compressione " + std::to_string(voce.Metodo) + " non supportato: " + voce.Nome);
  }
  const std::string testa = LeggiEsatti(archivio, voce.Posizione, LunghezzaLocale);
  const Record r(testa);
  if (r.U32(0) != FirmaLocale) throw Errore("archivio danneggiato: manca l'intestazione di " + voce.Nome);
  // Local name and extra lengths can differ from the central ones, so the data offset is computed
  // from the local header's own values.
  const std::uint16_t lunghezzaNome = r.U16(26);
  const std::uint16_t lunghezzaExtra = r.U16(28);
  // The local name must be the one judged in the central directory.
  const std::string nomeLocale = LeggiEsatti(archivio, voce.Posizione + LunghezzaLocale, lunghezzaNome);
  if (NomeInUtf8(nomeLocale, voce.Segnali) != voce.Nome) throw Errore("archivio danneggiato: nomi discordi per " + voce.Nome);
  std::uint64_t posizione = voce.Posizione + LunghezzaLocale + lunghezzaNome + lunghezzaExtra;
  // Sizes come only from the central directory, never from the local header or a data descriptor;
  // a stored entry must have equal sizes.
  if (voce.Metodo == 0 && voce.Compressi != voce.Dimensione) throw Errore("archivio danneggiato: " + voce.Nome);

  z_stream flusso{};
  // Negative window bits make zlib read raw deflate, with no zlib header or trailer.
  if (voce.Metodo == 8 && inflateInit2(&flusso, -MAX_WBITS) != Z_OK) throw Errore("zlib non si avvia");
  // Ends the inflate stream on every exit, thrown ones included, but only when inflateInit2
  // succeeded.
  struct Chiusura {
    z_stream* flusso;
    bool attivo;
    ~Chiusura() {
      if (attivo) inflateEnd(flusso);
    }
  } chiusura{&flusso, voce.Metodo == 8};

  std::vector<char> entrata(1 << 16);
  std::vector<char> uscita(1 << 16);
  std::uint64_t restanti = voce.Compressi;
  std::uint64_t prodotti = 0;
  uLong crc = crc32(0, nullptr, 0);
  bool finito = voce.Metodo == 0;
  // Each piece is checked against what is left of the declared size before it is counted, hashed
  // or passed on, so scrivi never gets more than Dimensione bytes in total; the subtraction cannot
  // wrap because prodotti never exceeds Dimensione.
  const auto consegna = [&](const char* dati, std::size_t n) {
    if (n > voce.Dimensione - prodotti) throw Errore("archivio danneggiato: " + voce.Nome + " supera la dimensione dichiarata");
    prodotti += n;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(dati), static_cast<uInt>(n));
    scrivi(dati, n);
  };
  while (restanti > 0) {
    // At most 64 KiB of compressed data per read, and never more than Compressi in total.
    const std::size_t pezzo = static_cast<std::size_t>(std::min<std::uint64_t>(restanti, entrata.size()));
    const std::string dati = LeggiEsatti(archivio, posizione, pezzo);
    posizione += pezzo;
    restanti -= pezzo;
    if (voce.Metodo == 0) {
      consegna(dati.data(), dati.size());
      continue;
    }
    flusso.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dati.data()));
    flusso.avail_in = static_cast<uInt>(dati.size());
    // Inflates into the 64 KiB output buffer until this input piece is used up or the stream ends.
    while (flusso.avail_in > 0 && !finito) {
      flusso.next_out = reinterpret_cast<Bytef*>(uscita.data());
      flusso.avail_out = static_cast<uInt>(uscita.size());
      const int esito = inflate(&flusso, Z_NO_FLUSH);
      if (esito != Z_OK && esito != Z_STREAM_END) throw Errore("archivio danneggiato: dati compressi non validi in " + voce.Nome);
      consegna(uscita.data(), uscita.size() - flusso.avail_out);
      finito = esito == Z_STREAM_END;
    }
    // A deflate stream that ends before all Compressi bytes are used has trailing data.
    if (finito && (flusso.avail_in > 0 || restanti > 0)) throw Errore("archivio danneggiato: dati in piu' in " + voce.Nome);
  }
  // What inflate still holds once all input is in.
  while (!finito) {
    flusso.next_out = reinterpret_cast<Bytef*>(uscita.data());
    flusso.avail_out = static_cast<uInt>(uscita.size());
    // An empty deflate entry (Compressi 0) reaches this loop with no input and is refused here as
    // truncated.
    const int esito = inflate(&flusso, Z_FINISH);
    // Without input, only a full output buffer lets inflate go on.
    if (esito != Z_STREAM_END && flusso.avail_out != 0) {
      throw Errore("archivio danneggiato: dati compressi troncati in " + voce.Nome);
    }
    // Z_BUF_ERROR can get here only with a full output buffer, so another pass can go on.
    if (esito != Z_STREAM_END && esito != Z_OK && esito != Z_BUF_ERROR) {
      throw Errore("archivio danneggiato: dati compressi non validi in " + voce.Nome);
    }
    consegna(uscita.data(), uscita.size() - flusso.avail_out);
    finito = esito == Z_STREAM_END;
  }
  // scrivi may already hold every byte when these checks throw, so a caller must discard its
  // output on Errore. A stored entry of size 0 passes only with CRC 0.
  if (prodotti != voce.Dimensione) throw Errore("archivio danneggiato: " + voce.Nome + " e' piu' corto del dichiarato");
  if (crc != voce.Crc) throw Errore("archivio danneggiato: CRC errato per " + voce.Nome);
}

std::map<std::string, std::string> Estrai(Sorgente& archivio, const std::string& cartella) {
  const std::vector<Voce> voci = Indice(archivio);
  // Every name is checked before the first folder is created.
  ControllaNomi(voci);
  // The target folder must be new; any outcome other than Fallito is reported as the folder
  // already existing.
  if (const File::Nostro fatta = File::FaiCartellaNostra(cartella); !fatta) {
    throw Errore(fatta.Come == File::Esito::Fallito ? fatta.Errore : "esiste gia' " + cartella);
  }
  std::map<std::string, std::string> impronte;
  for (const Voce& voce : voci) {
    std::string percorso = cartella;
    const std::vector<std::string> parti = Parti(voce);
    for (std::size_t i = 0; i < parti.size(); ++i) {
      percorso = Percorsi::Unisci(percorso, parti[i]);
      const bool ultima = i + 1 == parti.size();
      // Each intermediate part, and the last part of a folder entry, is created unless
      // CartellaSemplice already finds a folder there, such as one made for an earlier entry.
      if ((!ultima || voce.Cartella) && !File::CartellaSemplice(percorso)) {
        if (const File::Nostro fatta = File::FaiCartellaNostra(percorso); !fatta) {
          throw Errore(fatta.Come == File::Esito::Fallito ? fatta.Errore : "il pacchetto sovrascriverebbe " + voce.Nome);
        }
      }
    }
    if (voce.Cartella) continue;
    File::Nostro esito;
    // Tenuto::Crea refuses an existing path, so no entry writes over another file.
    File::Tenuto uscita = File::Tenuto::Crea(percorso, esito);
    if (!esito) throw Errore(esito.Come == File::Esito::Fallito ? esito.Errore : "il pacchetto sovrascriverebbe " + voce.Nome);
    Sha256 hash;
    // The same bytes are written and hashed chunk by chunk; a failed write throws and stops the
    // read.
    LeggiDati(archivio, voce, [&uscita, &hash](const char* dati, std::size_t n) {
      if (const File::Nostro scritto = uscita.Scrivi({dati, n}); !scritto) throw Errore(scritto.Errore);
      hash.Aggiungi(dati, n);
    });
    uscita.Rilascia();
    // Recorded only after LeggiDati returns, so only files whose size and CRC matched get a hash;
    // the key is the full path under cartella.
    impronte[percorso] = hash.Fine();
  }
  return impronte;
}

std::vector<Voce> Indice(FileInLettura& archivio) {
  // Each overload wraps the file in a SorgenteFile that lives only for this call.
  SorgenteFile sorgente(archivio);
  return Indice(sorgente);
}

void LeggiDati(FileInLettura& archivio, const Voce& voce, const std::function<void(const char*, std::size_t)>& scrivi) {
  SorgenteFile sorgente(archivio);
  LeggiDati(sorgente, voce, scrivi);
}

std::map<std::string, std::string> Estrai(const std::string& archivio, const std::string& cartella) {
  FileInLettura file(archivio);
  // Throws when the archive file cannot be opened.
  if (!file.Aperto()) throw Errore("non riesco ad aprire " + archivio);
  SorgenteFile sorgente(file);
  return Estrai(sorgente, cartella);
}

}  // namespace torvin::Zip
