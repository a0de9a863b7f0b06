#pragma once
// The IP Helper's table buffers, byte for byte, as GetExtendedTcpTable and GetExtendedUdpTable
// fill them: a 32-bit row count, then the rows.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace torvin::prova {

using Ip4 = std::array<std::uint8_t, 4>;
using Ip6 = std::array<std::uint8_t, 16>;

// A port field as the tables store it: network byte order in the low 16 bits; the high half
// holds whatever the system left there.
inline std::uint32_t CampoPorta(int porta, std::uint32_t sporco = 0) {
  return static_cast<std::uint32_t>((porta >> 8 & 0xFF) | (porta & 0xFF) << 8) | sporco << 16;
}

class Tabella {
 public:
  Tabella& Tcp4(std::uint32_t stato, Ip4 locale, int portaLocale, Ip4 remoto, int portaRemota, std::uint32_t pid) {
    Parola(stato);
    Byte(locale.data(), 4);
    Parola(CampoPorta(portaLocale));
    Byte(remoto.data(), 4);
    Parola(CampoPorta(portaRemota));
    Parola(pid);
    return Riga();
  }
  Tabella& Tcp6(std::uint32_t stato, Ip6 locale, int portaLocale, Ip6 remoto, int portaRemota, std::uint32_t pid) {
    Byte(locale.data(), 16);
    Parola(7);  // scope id, not used
    Parola(CampoPorta(portaLocale));
    Byte(remoto.data(), 16);
    Parola(9);
    Parola(CampoPorta(portaRemota));
    Parola(stato);
    Parola(pid);
    return Riga();
  }
  Tabella& Udp4(Ip4 locale, int porta, std::uint32_t pid) {
    Byte(locale.data(), 4);
    Parola(CampoPorta(porta));
    Parola(pid);
    return Riga();
  }
  // The buffer; `righeDichiarate` overrides the count at its head (a count the rows do not fill).
  std::string Buffer(int righeDichiarate = -1) const {
    const std::uint32_t n = righeDichiarate < 0 ? righe_ : static_cast<std::uint32_t>(righeDichiarate);
    std::string b(4, '\0');
    std::memcpy(b.data(), &n, 4);
    return b + corpo_;
  }

 private:
  void Parola(std::uint32_t v) { corpo_.append(reinterpret_cast<const char*>(&v), 4); }
  void Byte(const std::uint8_t* p, std::size_t n) { corpo_.append(reinterpret_cast<const char*>(p), n); }
  Tabella& Riga() {
    ++righe_;
    return *this;
  }
  std::string corpo_;
  std::uint32_t righe_ = 0;
};

}  // namespace torvin::prova
