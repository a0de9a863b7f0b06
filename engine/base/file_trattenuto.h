#pragma once
// Files that another program runs after us (a batch, a script) must be what we wrote when it
// reads them. Each is written as a new file in a folder made new for it, then held open for
// reading with a share mode that lets others only read: while the hold lasts nobody else can
// write, replace, rename or delete it, nor rename or delete a folder above it, yet the program
// that runs it can still open it to read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvin::File {

// Creates the folder, which must not exist yet (its parents are made as needed). None on
// success, else the system's message: a folder already there may hold what somebody else put.
std::optional<std::string> CreaCartellaNuova(const std::string& percorso);

class Trattenuto {
 public:
  Trattenuto() = default;
  ~Trattenuto();
  Trattenuto(Trattenuto&& altro) noexcept : maniglia_(altro.maniglia_) { altro.maniglia_ = Nessuna; }
  Trattenuto& operator=(Trattenuto&& altro) noexcept;
  Trattenuto(const Trattenuto&) = delete;
  Trattenuto& operator=(const Trattenuto&) = delete;

  // Writes the bytes as a new file (never over an existing one) and holds it. Between the write
  // and the hold another program could reach the file, so the held file is read back and must
  // hold exactly these bytes. None on success, else why it could not be done.
  static std::optional<std::string> Scrivi(const std::string& percorso, std::string_view byte, Trattenuto& tenuto);

  bool Tiene() const { return maniglia_ != Nessuna; }
  // Lets go of the file.
  void Rilascia();

 private:
  static constexpr std::intptr_t Nessuna = -1;
  explicit Trattenuto(std::intptr_t maniglia) : maniglia_(maniglia) {}
  static void Chiudi(std::intptr_t maniglia);  // per platform
  std::intptr_t maniglia_ = Nessuna;
};

}  // namespace torvin::File
