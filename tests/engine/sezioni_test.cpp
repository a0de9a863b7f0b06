// The program's own scanners, run by the coordinator over real folders.

#include "engine/motore.h"

#include "supporto/impostazioni_prova.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace torvin {
namespace {

using namespace std::chrono_literals;

// Points profile, local data, roaming data and Documents at a temporary tree; ConImpostazioni
// supplies Imposta for the settings the scanners read.
class Sezioni : public prova::ConImpostazioni {
 protected:
  Sezioni() {
    ambiente.finto.cartelle[CartellaNota::Profilo] = t.Cartella("prof");
    ambiente.finto.cartelle[CartellaNota::DatiLocali] = t.Cartella("prof/AppData/Local");
    ambiente.finto.cartelle[CartellaNota::DatiRoaming] = t.Cartella("prof/AppData/Roaming");
    ambiente.finto.cartelle[CartellaNota::Documenti] = t.Cartella("prof/Documents");
  }

  // Starts one section on a fresh coordinator and polls it every 5 ms for up to 2000 rounds, about
  // 10 seconds. A failed start or a scan still running is reported, yet the section's state is
  // returned anyway.
  StatoSezione Scansiona(const std::string& id) {
    Motore motore;
    EXPECT_TRUE(motore.AvviaScansione(id));
    for (int i = 0; i < 2000 && motore.Occupato(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_FALSE(motore.Occupato());
    return motore.Sezione(id);
  }
};

TEST_F(Sezioni, DeveloperCachesAreFindingsThatCanBeMoved) {
  // A single 100-byte file in pip's local cache is enough for one deletable finding.
  t.File("prof/AppData/Local/pip/Cache/http/x", std::string(100, 'x'));
  const StatoSezione s = Scansiona("sviluppo");
  EXPECT_TRUE(s.Completata) << s.Testo;
  ASSERT_EQ(s.Ritrovamenti.size(), 1u);
  EXPECT_EQ(s.Ritrovamenti[0]->Id, "pip-cache");
  EXPECT_EQ(s.Ritrovamenti[0]->Modo, "delete");
  ASSERT_EQ(s.Ritrovamenti[0]->Voci.size(), 1u);
  EXPECT_EQ(s.Ritrovamenti[0]->Voci[0].Peso, 100);
}

TEST_F(Sezioni, DuplicatesAcrossTheUserFolders) {
  // A 1 MiB minimum lets the 1 MiB copies take part.
  Imposta("dup_min_mb", 1);
  const std::string copia = prova::Byte(1 << 20, 1);
  t.File("prof/Documents/a.bin", copia);
  t.File("prof/Downloads/b.bin", copia);
  t.File("prof/AppData/c.bin", copia);  // outside the user folders
  const StatoSezione s = Scansiona("duplicati");
  EXPECT_TRUE(s.Completata) << s.Testo;
  EXPECT_EQ(s.Negati, 0);
  ASSERT_EQ(s.Ritrovamenti.size(), 1u);
  EXPECT_EQ(s.Ritrovamenti[0]->Id, "duplicates");
  ASSERT_EQ(s.Ritrovamenti[0]->Gruppi.size(), 1u);
  EXPECT_EQ(s.Ritrovamenti[0]->Gruppi[0]->Percorsi,
            (std::vector<std::string>{t.Sotto("prof/Documents/a.bin"), t.Sotto("prof/Downloads/b.bin")}));
}

TEST_F(Sezioni, LargeFilesComeAsTwoReportFindings) {
  Imposta("large_min_mb", 50);
  // A file of exactly the 50 MiB minimum is listed, so the limit is inclusive; the second finding,
  // large-old, stays empty for this just-written file.
  prova::Lunghezza(t, "prof/Downloads/disco.iso", 50u << 20);
  const StatoSezione s = Scansiona("grandi");
  EXPECT_TRUE(s.Completata) << s.Testo;
  ASSERT_EQ(s.Ritrovamenti.size(), 2u);
  EXPECT_EQ(s.Ritrovamenti[0]->Id, "large-files");
  EXPECT_EQ(s.Ritrovamenti[1]->Id, "large-old");
  ASSERT_EQ(s.Ritrovamenti[0]->Voci.size(), 1u);
  EXPECT_EQ(s.Ritrovamenti[0]->Voci[0].Percorso, t.Sotto("prof/Downloads/disco.iso"));
  EXPECT_TRUE(s.Ritrovamenti[1]->Voci.empty());
}

}  // namespace
}  // namespace torvin
