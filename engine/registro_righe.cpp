/*
 * Reads line bounds and bytes from a File::LetturaNostra without holding the whole file. Blocchi
 * and Cursore read forward through one buffer for InizioTesto and FineRiga, while the private
 * Indietro reads backward so UltimeRighe can find the last lines from the end. UltimeRighe then
 * reads the kept lines' bytes straight from the file. A read that brings nothing where bytes were
 * expected throws, so a file that shrinks mid-read ends the whole call.
 */
#include "engine/registro_righe.h"

#include "engine/base/file.h"

#include <algorithm>
#include <stdexcept>

namespace torvin::Registro {

namespace {

// A failed read throws with the read's error text; a successful one may bring fewer bytes than
// asked, so callers loop on it.
std::size_t LeggiDa(const File::LetturaNostra& file, std::int64_t da, char* dove, std::size_t quanti) {
  std::size_t letti = 0;
  if (const File::Nostro esito = file.Leggi(da, dove, quanti, letti); !esito) throw std::runtime_error(esito.Errore);
  return letti;
}

// Both count as terminators; whether a CR and an LF form one pair is decided by the callers.
bool Fine(char c) { return c == '\n' || c == '\r'; }

// Bytes of a file read backwards through one buffer.
class Indietro {
 public:
  Indietro(const File::LetturaNostra& file, std::size_t misura) : file_(file), blocco_(misura) {}
  char operator[](std::int64_t posizione) {
    Carica(posizione);
    return blocco_[static_cast<std::size_t>(posizione - inizio_)];
  }
  // The last terminator in [da, fino), looked for a block at a time; -1 when there is none.
  std::int64_t UltimaFine(std::int64_t da, std::int64_t fino) {
    // Scans each loaded block from the top down to max(da, its start), then moves fino to that
    // start. With a 64-byte buffer, da 0 and fino 200, it scans [136,200) and then [72,136).
    while (fino > da) {
      Carica(fino - 1);
      const std::int64_t dal = std::max(da, inizio_);
      const char* primo = blocco_.data() + (dal - inizio_);
      const char* ultimo = blocco_.data() + (fino - inizio_);
      for (const char* c = ultimo; c != primo;) {
        if (Fine(*--c)) return inizio_ + (c - blocco_.data());
      }
      fino = dal;
    }
    return -1;
  }

 private:
  // Holds the block that ends with this byte: a scan goes on below it.
  void Carica(std::int64_t posizione) {
    if (posizione >= inizio_ && posizione < inizio_ + static_cast<std::int64_t>(pieni_)) return;
    // Places the block so this byte is its last, clamped at offset 0: byte 199 loads [136,200),
    // while byte 10 loads only [0,11).
    inizio_ = std::max<std::int64_t>(0, posizione + 1 - static_cast<std::int64_t>(blocco_.size()));
    pieni_ = 0;
    while (pieni_ < static_cast<std::size_t>(posizione + 1 - inizio_)) {
      const std::size_t letti = LeggiDa(file_, inizio_ + static_cast<std::int64_t>(pieni_), blocco_.data() + pieni_,
                                        static_cast<std::size_t>(posizione + 1 - inizio_) - pieni_);
      if (letti == 0) throw std::runtime_error("il file si e' accorciato mentre lo leggevo");
      pieni_ += letti;
    }
  }

  const File::LetturaNostra& file_;
  std::vector<char> blocco_;
  std::int64_t inizio_ = 0;
  std::size_t pieni_ = 0;
};

}  // namespace

Blocchi::Blocchi(const File::LetturaNostra& file, std::size_t misura) : file_(file), blocco_(misura) {}

std::string_view Blocchi::Da(std::int64_t da) {
  // A byte already held is served from the buffer without touching the file.
  if (da < inizio_ || da >= inizio_ + static_cast<std::int64_t>(pieni_)) return Ricarica(da);
  const auto dentro = static_cast<std::size_t>(da - inizio_);
  return {blocco_.data() + dentro, pieni_ - dentro};
}

std::string_view Blocchi::Ricarica(std::int64_t da) {
  inizio_ = da;
  // A single read, so the view can be shorter than the buffer before the end of the file.
  pieni_ = LeggiDa(file_, da, blocco_.data(), blocco_.size());
  return {blocco_.data(), pieni_};
}

// Reloads from the cursor's own offset, so bytes already passed by ++ are not read again.
void Cursore::Carica() const {
  const std::string_view byte = file_->Da(posizione_);
  if (byte.empty()) throw std::runtime_error("il file si e' accorciato mentre lo leggevo");
  qui_ = byte.data();
  fino_ = byte.data() + byte.size();
}

std::int64_t InizioTesto(Blocchi& file) {
  std::string inizio;
  // Gathers the mark's bytes across several views, since one view may be short; a file shorter
  // than the mark begins at 0.
  while (inizio.size() < File::Bom.size()) {
    const std::string_view byte = file.Da(static_cast<std::int64_t>(inizio.size()));
    if (byte.empty()) break;
    inizio.append(byte.substr(0, File::Bom.size() - inizio.size()));
  }
  return inizio == File::Bom ? static_cast<std::int64_t>(File::Bom.size()) : 0;
}

Estremi FineRiga(Blocchi& file, std::int64_t inizio) {
  std::int64_t qui = inizio;
  for (bool ricaricato = false;;) {
    const std::string_view byte = file.Da(qui);
    if (byte.empty()) return {qui, qui};
    const auto trovato = std::find_if(byte.begin(), byte.end(), Fine);
    if (trovato != byte.end()) {
      const std::int64_t fine = qui + (trovato - byte.begin());
      // A lone CR ends the line too; a CR followed by LF is one terminator. For text "ab", CR, LF,
      // "cd" read from 0, this gives Fine 2 and Prossima 4.
      if (*trovato == '\n') return {fine, fine + 1};
      const std::string_view dopo = file.Da(fine + 1);
      return {fine, fine + (!dopo.empty() && dopo.front() == '\n' ? 2 : 1)};
    }
    // A line that straddles the buffer's end is read again from its start, so that it is held
    // whole when it fits.
    if (!ricaricato && qui == inizio && byte.size() < file.Misura()) {
      // Reloads only once and only from the first view, so a line longer than the buffer is then
      // walked a buffer at a time.
      ricaricato = true;
      file.Ricarica(inizio);
      continue;
    }
    qui += static_cast<std::int64_t>(byte.size());
  }
}

Coda UltimeRighe(const File::LetturaNostra& file, std::int64_t lunghezza, std::size_t quante, std::size_t blocco,
                 std::int64_t limite) {
  Coda coda;
  if (quante == 0) return coda;
  Indietro byte(file, blocco);
  std::int64_t testo = 0;
  // The mark is checked only when the file can hold it; a file that is only the mark has no lines.
  if (lunghezza >= static_cast<std::int64_t>(File::Bom.size())) {
    std::string inizio(File::Bom.size(), '\0');
    for (std::size_t i = 0; i < inizio.size(); ++i) inizio[i] = byte[static_cast<std::int64_t>(i)];
    if (inizio == File::Bom) testo = static_cast<std::int64_t>(inizio.size());
  }
  if (lunghezza <= testo) return coda;

  // The terminator at the very end closes the last line.
  std::int64_t fine = lunghezza;
  if (byte[fine - 1] == '\n') --fine;
  // For text "ab", CR, LF (length 4), fine goes 4, 3, 2, so the last line is [0,2). The fine >
  // testo check keeps the scan from looking before the text.
  if (fine > testo && byte[fine - 1] == '\r' && (fine == lunghezza || byte[fine] == '\n')) --fine;
  // Back from there, one line for each terminator met, newest first.
  std::vector<Coda::Posto> righe;
  for (;;) {
    const std::int64_t terminatore = byte.UltimaFine(testo, fine);
    const std::int64_t inizio = terminatore < 0 ? testo : terminatore + 1;
    // A line longer than limite is flagged so its bytes are never copied.
    righe.push_back({inizio, fine - inizio, 0, fine - inizio > limite});
    if (terminatore < 0) break;
    // Checked after the no-terminator case, so a file of exactly quante lines leaves Precedenti
    // false.
    if (righe.size() == quante) {
      coda.Precedenti = true;
      break;
    }
    fine = terminatore;
    // An LF preceded by CR drops both, so a CR LF pair yields no empty line between them.
    if (byte[terminatore] == '\n' && terminatore > testo && byte[terminatore - 1] == '\r') --fine;
  }
  std::reverse(righe.begin(), righe.end());

  // Only lines within the bound are copied into Byte, one after another, with Dentro recording
  // where each begins.
  for (Coda::Posto& riga : righe) {
    if (riga.Lunga) continue;
    riga.Dentro = coda.Byte.size();
    coda.Byte.resize(riga.Dentro + static_cast<std::size_t>(riga.Lunghezza));
    for (std::size_t letti = 0; letti < static_cast<std::size_t>(riga.Lunghezza);) {
      const std::size_t n = LeggiDa(file, riga.Inizio + static_cast<std::int64_t>(letti), coda.Byte.data() + riga.Dentro + letti,
                                    static_cast<std::size_t>(riga.Lunghezza) - letti);
      if (n == 0) throw std::runtime_error("il file si e' accorciato mentre lo leggevo");
      letti += n;
    }
  }
  coda.Righe = std::move(righe);
  return coda;
}

}  // namespace torvin::Registro
