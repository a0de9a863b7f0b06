/*
 * Parses IPv4 dotted decimal and IPv6 text into Indirizzo bytes and writes bytes back as text.
 * LeggiIndirizzo sends any text with a ':' to LeggiV6, which drops the zone, splits at the single
 * "::" and has LeggiGruppi read each side into 16-bit groups, with LeggiQuattro reading a dotted
 * tail. The head groups fill from byte 0 and the tail groups are right-aligned to byte 15, so the
 * bytes between stay zero. TestoIPv6 reverses this, printing an IPv4-mapped address with a dotted
 * tail and compressing the longest run of zero groups.
 */
#include "tools/rete/indirizzo.h"

#include <vector>

namespace torvin {

namespace {

// The value of one hexadecimal digit in either case, or -1 for any other character.
int Esadecimale(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool Cifra(char c) { return c >= '0' && c <= '9'; }

// Four dotted decimal parts into `uscita`.
bool LeggiQuattro(std::string_view testo, std::uint8_t* uscita) {
  int parte = 0;
  std::size_t i = 0;
  while (parte < 4) {
    const std::size_t inizio = i;
    int valore = 0;
    while (i < testo.size() && Cifra(testo[i]) && i - inizio < 3) valore = valore * 10 + (testo[i++] - '0');
    const std::size_t cifre = i - inizio;
    // Rejects an empty part, a value over 255 such as "256", and a leading zero such as "01"; a
    // lone "0" passes.
    if (cifre == 0 || valore > 255 || (cifre > 1 && testo[inizio] == '0')) return false;
    uscita[parte++] = static_cast<std::uint8_t>(valore);
    if (parte < 4) {
      if (i >= testo.size() || testo[i] != '.') return false;
      ++i;
    }
  }
  return i == testo.size();
}

// The groups of one side of "::"; a dotted tail (allowed only where `coda`) counts as two groups.
bool LeggiGruppi(std::string_view testo, bool coda, std::vector<std::uint16_t>& gruppi) {
  // An empty side is valid: in "::1" the side before "::" holds no groups.
  if (testo.empty()) return true;
  std::size_t inizio = 0;
  for (;;) {
    const std::size_t fine = testo.find(':', inizio);
    const std::string_view parte = testo.substr(inizio, fine == std::string_view::npos ? std::string_view::npos : fine - inizio);
    // An empty part comes from a lone ':' at either end or between groups, such as ":1" or "1:".
    if (parte.empty()) return false;
    if (fine == std::string_view::npos && coda && parte.find('.') != std::string_view::npos) {
      std::uint8_t v4[4];
      if (!LeggiQuattro(parte, v4)) return false;
      gruppi.push_back(static_cast<std::uint16_t>(v4[0] << 8 | v4[1]));
      gruppi.push_back(static_cast<std::uint16_t>(v4[2] << 8 | v4[3]));
      return true;
    }
    // Allowing at most four hexadecimal digits keeps the value within 16 bits.
    if (parte.size() > 4) return false;
    unsigned valore = 0;
    for (char c : parte) {
      const int h = Esadecimale(c);
      if (h < 0) return false;
      valore = valore << 4 | static_cast<unsigned>(h);
    }
    gruppi.push_back(static_cast<std::uint16_t>(valore));
    if (fine == std::string_view::npos) return true;
    inizio = fine + 1;
  }
}

std::optional<Indirizzo> LeggiV6(std::string_view testo) {
  const std::size_t zona = testo.find('%');
  if (zona != std::string_view::npos) {
    // A '%' with nothing after it is rejected; the zone text itself is not checked.
    if (zona + 1 == testo.size()) return std::nullopt;
    testo = testo.substr(0, zona);
  }
  const std::size_t doppio = testo.find("::");
  // Searching again from doppio + 1 also catches ":::", because the second "::" there overlaps the
  // first.
  if (doppio != std::string_view::npos && testo.find("::", doppio + 1) != std::string_view::npos) return std::nullopt;
  std::vector<std::uint16_t> testa, coda;
  if (doppio == std::string_view::npos) {
    // Without "::" there must be exactly eight groups, a dotted tail counting as two.
    if (!LeggiGruppi(testo, true, testa) || testa.size() != 8) return std::nullopt;
  } else {
    if (!LeggiGruppi(testo.substr(0, doppio), false, testa) || !LeggiGruppi(testo.substr(doppio + 2), true, coda)) {
      return std::nullopt;
    }
    // "::" stands for at least one group of zeros.
    if (testa.size() + coda.size() > 7) return std::nullopt;
  }
  Indirizzo a;
  a.V6 = true;
  for (std::size_t i = 0; i < testa.size(); ++i) {
    a.Byte[2 * i] = static_cast<std::uint8_t>(testa[i] >> 8);
    a.Byte[2 * i + 1] = static_cast<std::uint8_t>(testa[i] & 0xFF);
  }
  // The tail is right-aligned: "1::2" gives a head of {1} and a tail of {2}, so primo is 7 and
  // bytes 14 and 15 hold 0x0002.
  const std::size_t primo = 8 - coda.size();
  for (std::size_t i = 0; i < coda.size(); ++i) {
    a.Byte[2 * (primo + i)] = static_cast<std::uint8_t>(coda[i] >> 8);
    a.Byte[2 * (primo + i) + 1] = static_cast<std::uint8_t>(coda[i] & 0xFF);
  }
  return a;
}

}  // namespace

// Only the family's bytes are checked, the first 4 for IPv4 and all 16 for IPv6.
bool Indirizzo::TuttoZero() const {
  for (std::size_t i = 0; i < Lunghezza(); ++i) {
    if (Byte[i] != 0) return false;
  }
  return true;
}

std::optional<Indirizzo> LeggiIndirizzo(std::string_view testo) {
  // Any ':' means IPv6; otherwise the address is IPv4, V6 stays false and bytes 4 to 15 stay zero.
  if (testo.find(':') != std::string_view::npos) return LeggiV6(testo);
  Indirizzo a;
  if (!LeggiQuattro(testo, a.Byte.data())) return std::nullopt;
  return a;
}

// Each byte is promoted to an integer by to_string, so it prints as a decimal number and not as a
// character.
std::string TestoIPv4(const std::uint8_t* byte) {
  std::string testo;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) testo += '.';
    testo += std::to_string(byte[i]);
  }
  return testo;
}

std::string TestoIPv6(const std::uint8_t* byte) {
  std::uint16_t gruppi[8];
  // Each group is two bytes, high byte first.
  for (int i = 0; i < 8; ++i) gruppi[i] = static_cast<std::uint16_t>(byte[2 * i] << 8 | byte[2 * i + 1]);

  // ::ffff:a.b.c.d
  bool mappato = gruppi[5] == 0xFFFF;
  // An address is mapped when groups 0 to 4 are zero and group 5 is ffff; its last four bytes then
  // print in dotted form.
  for (int i = 0; i < 5; ++i) mappato = mappato && gruppi[i] == 0;
  if (mappato) return "::ffff:" + TestoIPv4(byte + 12);

  // The longest run of zero groups, the first among equals; a single zero group stays "0".
  int inizioMigliore = -1, lunghezzaMigliore = 1;
  for (int i = 0; i < 8;) {
    if (gruppi[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && gruppi[j] == 0) ++j;
    if (j - i > lunghezzaMigliore) {
      inizioMigliore = i;
      lunghezzaMigliore = j - i;
    }
    i = j;
  }

  static const char cifre[] = "0123456789abcdef";
  std::string testo;
  for (int i = 0; i < 8; ++i) {
    if (i == inizioMigliore) {
      testo += "::";
      // Skips the rest of the run. With the groups 1,0,0,0,0,0,0,1 the text becomes "1", then
      // "::", then "1", giving "1::1".
      i += lunghezzaMigliore - 1;
      continue;
    }
    // A ':' is added only between groups, never right after "::".
    if (!testo.empty() && testo.back() != ':') testo += ':';
    bool scritta = false;
    for (int spostamento = 12; spostamento >= 0; spostamento -= 4) {
      const int cifra = gruppi[i] >> spostamento & 0xF;
      // Leading zero digits are skipped, but the last digit is always written, so a zero group
      // prints "0".
      if (cifra != 0 || scritta || spostamento == 0) {
        testo += cifre[cifra];
        scritta = true;
      }
    }
  }
  return testo;
}

}  // namespace torvin
