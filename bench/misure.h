#pragma once
// What the benchmarks share: a file written with its folders, the median of a list of times, the
// times of named steps over several rounds, printed in the order they were first measured, and a
// field of the process's status.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace torvin::bench {

inline void ScriviFile(const std::filesystem::path& percorso, const std::string& dati) {
  std::filesystem::create_directories(percorso.parent_path());
  std::ofstream(percorso, std::ios::binary | std::ios::trunc) << dati;
}

inline double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

class Tempi {
 public:
  template <typename Lavoro>
  void Misura(const std::string& nome, Lavoro&& lavoro) {
    const auto inizio = std::chrono::steady_clock::now();
    lavoro();
    tempi_[nome].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inizio).count());
    if (std::find(ordine_.begin(), ordine_.end(), nome) == ordine_.end()) ordine_.push_back(nome);
  }

  // One line per step: its name in a column of `larghezza`, then its median in milliseconds.
  void Stampa(int larghezza) const {
    for (const auto& nome : ordine_) std::printf("  %-*s %9.2f\n", larghezza, nome.c_str(), Mediana(tempi_.at(nome)));
  }

 private:
  std::map<std::string, std::vector<double>> tempi_;
  std::vector<std::string> ordine_;
};

// A field of /proc/self/status in its own unit (kB for memory); -1 where there is none.
inline long StatoProcesso(const char* campo) {
  std::ifstream stato("/proc/self/status");
  std::string riga;
  const std::string prefisso = std::string(campo) + ":";
  while (std::getline(stato, riga)) {
    if (riga.rfind(prefisso, 0) == 0) return std::atol(riga.c_str() + prefisso.size());
  }
  return -1;
}

}  // namespace torvin::bench
