#pragma once
// A file nobody can remove while the object lives, as one that another program holds open is on
// Windows: marked immutable (which root needs, and which needs a file system that keeps the mark),
// else, for an ordinary user, its folder made read-only. Natively, the stand-in for "in use".

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace torvin::prova {

class Inamovibile {
 public:
  explicit Inamovibile(const std::string& file) : file_(file) {
    if (Segna(FS_IMMUTABLE_FL)) {
      immutabile_ = true;
    } else if (::geteuid() != 0) {
      cartella_ = std::filesystem::path(file).parent_path().string();
      if (::chmod(cartella_.c_str(), 0500) != 0) cartella_.clear();
    }
    if (!*this) perche_ = "nessun file si puo' rendere inamovibile qui: " + perche_;
  }
  ~Inamovibile() {
    if (immutabile_) Segna(0);
    if (!cartella_.empty()) ::chmod(cartella_.c_str(), 0700);
  }
  Inamovibile(const Inamovibile&) = delete;
  Inamovibile& operator=(const Inamovibile&) = delete;

  explicit operator bool() const { return immutabile_ || !cartella_.empty(); }
  const std::string& Perche() const { return perche_; }

 private:
  bool Segna(int segni) {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int attuali = 0;
    bool fatto = ::ioctl(fd, FS_IOC_GETFLAGS, &attuali) == 0;
    if (fatto) {
      attuali = segni ? (attuali | segni) : (attuali & ~FS_IMMUTABLE_FL);
      fatto = ::ioctl(fd, FS_IOC_SETFLAGS, &attuali) == 0;
    }
    if (!fatto) perche_ = std::strerror(errno);
    ::close(fd);
    return fatto;
  }

  std::string file_;
  std::string cartella_;
  bool immutabile_ = false;
  std::string perche_;
};

}  // namespace torvin::prova
