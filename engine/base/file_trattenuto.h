#pragma once
// Files that another program runs after us (a batch, a script), and the file it reports into,
// must be the ones we made when it opens them. Each is made new in a folder made new for it,
// never through a link, then held open with a share mode that lets others only read (or, for the
// report, read and write): while the hold lasts nobody else can replace, rename or delete it,
// nor rename or delete a folder above it, yet the program that runs it can still open it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torvin::File {

class Trattenuto {
 public:
  Trattenuto() = default;
  ~Trattenuto();
  Trattenuto(Trattenuto&& altro) noexcept : maniglia_(altro.maniglia_) { altro.maniglia_ = Nessuna; }
  Trattenuto& operator=(Trattenuto&& altro) noexcept;
  Trattenuto(const Trattenuto&) = delete;
  Trattenuto& operator=(const Trattenuto&) = delete;

  // Creates the folder, which must not exist yet (its parents are made as needed), and holds it.
  // A folder or link already there is refused: it may hold what somebody else put. None on
  // success, else why it could not be done.
  static std::optional<std::string> Cartella(const std::string& percorso, Trattenuto& tenuta);

  // Writes the bytes as a new file (never over an existing one) and holds it. Between the write
  // and the hold another program could reach the file, so the held file is read back and must
  // hold exactly these bytes. None on success, else why it could not be done.
  static std::optional<std::string> Scrivi(const std::string& percorso, std::string_view byte, Trattenuto& tenuto);

  // Creates an empty new file and holds it so that others may write to it (a batch appends its
  // report there) but never replace, rename or delete it: what Leggi reads back through the hold
  // is what was written into this very file. None on success, else why it could not be done.
  static std::optional<std::string> Resoconto(const std::string& percorso, Trattenuto& tenuto);

  // The held file's whole content, read through the hold; none when it cannot be read or holds
  // more than `massimo` bytes.
  std::optional<std::string> Leggi(std::size_t massimo) const;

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
