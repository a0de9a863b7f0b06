#include "engine/sezioni/duplicati.h"

#include "engine/lingua.h"
#include "supporto/albero_finto.h"
#include "supporto/impostazioni_prova.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace torvin {
namespace {

using prova::Byte;

constexpr std::size_t MiB = 1 << 20;

struct Esito {
  RitrovamentoPtr ritrovamento;
  std::vector<std::string> avanzamenti;
};

Esito Cerca(Camminata& cammino, const std::vector<std::string>& radici,
            const std::function<void(const std::string&)>& ascolta = {}) {
  Esito e;
  e.ritrovamento = Scansione::Duplicati(
      cammino, radici,
      [&](const std::string& testo) {
        e.avanzamenti.push_back(testo);
        if (ascolta) ascolta(testo);
      },
      Annullamento{});
  return e;
}

Esito Cerca(const std::vector<std::string>& radici, const std::function<void(const std::string&)>& ascolta = {}) {
  Camminata cammino;
  return Cerca(cammino, radici, ascolta);
}

// Each set as "name: paths" with its size, in the finding's order.
std::vector<std::string> Insiemi(const Ritrovamento& r) {
  std::vector<std::string> insiemi;
  for (const auto& g : r.Gruppi) {
    std::string s = g->Nome;
    s.append(" ").append(std::to_string(g->Peso)).append(":");
    for (const auto& p : g->Percorsi) s.append(" ").append(std::filesystem::path(p).filename().string());
    insiemi.push_back(s);
  }
  return insiemi;
}

class Duplicati : public prova::ConImpostazioni {
 protected:
  Duplicati() { Imposta("dup_min_mb", 1); }
};

TEST_F(Duplicati, EachStageSeparatesWhatItShould) {
  const std::string docs = t.Cartella("Documents");
  const std::string down = t.Cartella("Downloads");
  const std::string a = Byte(MiB + MiB / 2, 1);
  t.File("Documents/a.bin", a);
  t.File("Downloads/A-copia.bin", a);
  const std::string tre = Byte(MiB + MiB / 4, 2);
  for (const char* nome : {"Downloads/t3.bin", "Documents/T1.bin", "Downloads/t2.bin"}) t.File(nome, tre);

  // Same size, different last byte: the tail of the partial hash tells them apart.
  std::string ultimo = Byte(MiB + 100, 3);
  t.File("Documents/ultimo1.bin", ultimo);
  ultimo.back() ^= 1;
  t.File("Documents/ultimo2.bin", ultimo);
  // Same head and tail, different middle: only the full hash tells them apart.
  std::string mezzo = Byte(MiB + 200, 4);
  const std::string m1 = t.File("Documents/mezzo1.bin", mezzo);
  mezzo[mezzo.size() / 2] ^= 1;
  const std::string m2 = t.File("Documents/mezzo2.bin", mezzo);
  // Same size, different first byte.
  std::string inizio = Byte(MiB + 300, 5);
  t.File("Documents/inizio1.bin", inizio);
  inizio.front() ^= 1;
  t.File("Documents/inizio2.bin", inizio);
  // Exactly at the floor, and one byte below it.
  const std::string soglia = Byte(MiB, 6);
  t.File("Documents/soglia1.bin", soglia);
  t.File("Downloads/soglia2.bin", soglia);
  const std::string sotto = Byte(MiB - 1, 7);
  t.File("Documents/sotto1.bin", sotto);
  t.File("Downloads/sotto2.bin", sotto);
  // Folders the walk skips are never compared.
  t.File("Documents/node_modules/n1.bin", a);
  t.File("Documents/.nascosta/n2.bin", a);

  ASSERT_EQ(Scansione::ImprontaParziale(m1), Scansione::ImprontaParziale(m2));
  ASSERT_NE(Scansione::Impronta(m1), Scansione::Impronta(m2));
  ASSERT_NE(Scansione::ImprontaParziale(docs + "/ultimo1.bin"), Scansione::ImprontaParziale(docs + "/ultimo2.bin"));
  ASSERT_NE(Scansione::ImprontaParziale(docs + "/inizio1.bin"), Scansione::ImprontaParziale(docs + "/inizio2.bin"));

  const Esito e = Cerca({docs, down});
  const Ritrovamento& r = *e.ritrovamento;
  EXPECT_EQ(r.Id, "duplicates");
  EXPECT_EQ(r.Modo, "delete");
  EXPECT_EQ(r.Nome, Lingua::Testo("rit.duplicates"));
  EXPECT_EQ(r.Nota, Lingua::Testo("rit.duplicates.d"));
  EXPECT_TRUE(r.Voci.empty());
  EXPECT_EQ(Insiemi(r), (std::vector<std::string>{
                            "T1.bin 1310720: T1.bin t2.bin t3.bin",
                            "a.bin 1572864: a.bin A-copia.bin",
                            "soglia1.bin 1048576: soglia1.bin soglia2.bin",
                        }));
  EXPECT_EQ(r.Totale(), 2 * 1310720 + 1572864 + 1048576);
  EXPECT_EQ(r.Conteggio(), 4);
  EXPECT_EQ(e.avanzamenti.front(), "cerco i file…");
  // Buckets: a, tre, ultimo, mezzo, inizio, soglia; the copies in node_modules never arrive.
  std::vector<std::string> secchi;
  for (const auto& testo : e.avanzamenti) {
    if (testo.ends_with("gruppi…")) secchi.push_back(testo);
  }
  EXPECT_EQ(secchi.size(), 6u);
  EXPECT_EQ(secchi.back(), "confronto 6 di 6 gruppi…");
}

// A bucket of large files takes long to hash: its text goes on with the share of its bytes done,
// growing, up to 100% by its end, also when some files stop at the partial hash. Each set
// carries each copy's date beside its path.
TEST_F(Duplicati, ABucketTellsHowFarItHasComeAndEachCopyKeepsItsDate) {
  const std::string docs = t.Cartella("Documents");
  const std::string grande = Byte(3 * MiB, 20);
  std::string diverso = grande;
  diverso.front() ^= 1;
  const std::string b = t.File("Documents/b.bin", grande);
  const std::string a = t.File("Documents/A.bin", grande);
  t.File("Documents/c.bin", diverso);
  const std::string piccolo = Byte(MiB + 1, 21);
  t.File("Documents/p1.bin", piccolo);
  t.File("Documents/p2.bin", piccolo);
  const auto data = [](const std::string& percorso, std::int64_t secondi) {
    std::filesystem::last_write_time(percorso, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(secondi))));
  };
  data(a, 1'600'000'000);
  data(b, 1'700'000'000);

  const Esito e = Cerca({docs});
  std::vector<std::string> testi(e.avanzamenti.begin() + 1, e.avanzamenti.end());
  // Each bucket: its own text first, then its share, rising to 100%.
  for (const char* secchio : {"confronto 1 di 2 gruppi…", "confronto 2 di 2 gruppi…"}) {
    const auto inizio = std::find(testi.begin(), testi.end(), secchio);
    ASSERT_NE(inizio, testi.end()) << secchio;
    int prima = 0;
    auto it = inizio + 1;
    for (; it != testi.end() && it->starts_with(std::string(secchio) + " "); ++it) {
      const int quota = std::stoi(it->substr(std::string(secchio).size() + 1));
      EXPECT_GT(quota, prima) << *it;
      EXPECT_TRUE(it->ends_with("%")) << *it;
      prima = quota;
    }
    EXPECT_EQ(prima, 100) << secchio;
    EXPECT_GT(it - inizio, 3) << secchio;  // it moved between the start and the end
    EXPECT_TRUE(it == testi.end() || it->ends_with("gruppi…")) << *it;
  }

  ASSERT_EQ(e.ritrovamento->Gruppi.size(), 2u);
  const Gruppo& g = *e.ritrovamento->Gruppi[0];
  EXPECT_EQ(g.Percorsi, (std::vector<std::string>{a, b}));
  ASSERT_EQ(g.Viste.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(g.Viste[i].Percorso, g.Percorsi[i]);
    EXPECT_EQ(g.Viste[i].Peso, g.Peso);
    EXPECT_EQ(g.Viste[i].Tipo, Genere::File);
  }
  EXPECT_EQ(g.Viste[0].Modificato, 1'600'000'000);
  EXPECT_EQ(g.Viste[1].Modificato, 1'700'000'000);
  EXPECT_EQ(e.ritrovamento->Gruppi[1]->Viste.size(), 2u);
}

// The full hash goes on from what the partial hash read; a file written in between, at the same
// length, must be read again whole, or its old start and end would stand for the new content.
TEST_F(Duplicati, AFileWrittenBetweenThePartialAndTheFullHashIsReadAgainWhole) {
  for (const std::size_t peso : {std::size_t{100'000}, MiB + 10}) {
    for (const std::size_t dove : {std::size_t{0}, peso - 1}) {
      const std::string percorso = t.File("Documents/vivo.bin", Byte(peso, 12));
      EXPECT_EQ(Scansione::ImprontaInDueTempi(percorso, [] {}), Scansione::Impronta(percorso));
      const auto scrivi = [&] {
        std::fstream file(std::filesystem::path(percorso), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(dove));
        file.put('\x7f');
        file.close();
        std::filesystem::last_write_time(percorso, std::filesystem::last_write_time(percorso) + std::chrono::seconds(2));
      };
      const auto dopo = Scansione::ImprontaInDueTempi(percorso, scrivi);
      EXPECT_EQ(dopo, Scansione::Impronta(percorso)) << peso << " " << dove;
    }
  }
}

// The scan reads ahead a few files and stretches at a time while it hashes; with many more files
// than that, and full hashes queued among the next sizes' partial ones, every set must still be
// found whole, in the same order, with near copies left out.
TEST_F(Duplicati, ManyMoreFilesThanTheReadAheadWindowGiveTheSameSets) {
  const std::string docs = t.Cartella("Documents");
  std::vector<std::string> attesi;
  for (int i = 0; i < 14; ++i) {
    const std::size_t peso = MiB + static_cast<std::size_t>(i) * 1000;
    // Built by append: GCC 12 warns falsely on "x" + to_string.
    const auto nome = [&](const char* lettera) { return std::string(lettera).append(std::to_string(i)).append(".bin"); };
    std::string byte = Byte(peso, 40 + i);
    t.File("Documents/" + nome("a"), byte);
    t.File("Documents/" + nome("b"), byte);
    byte[byte.size() / 2] ^= 1;
    t.File("Documents/" + nome("c"), byte);
    attesi.insert(attesi.begin(), std::to_string(peso).append(": ").append(nome("a")).append(" ").append(nome("b")));
  }
  // A set is named after whichever copy the walk met first: only sizes and paths are compared.
  std::vector<std::string> trovati = Insiemi(*Cerca({docs}).ritrovamento);
  for (auto& insieme : trovati) insieme.erase(0, insieme.find(' ') + 1);
  EXPECT_EQ(trovati, attesi);
}

TEST_F(Duplicati, HardLinksAreOneFile) {
  const std::string docs = t.Cartella("Documents");
  const std::string contenuto = Byte(MiB + 10, 8);
  const std::string originale = t.File("Documents/originale.bin", contenuto);
  const std::string collegamento = t.Sotto("Documents/collegamento.bin");
  std::filesystem::create_hard_link(originale, collegamento);
  const Elenco::Identita i1 = Elenco::IdentitaDi(originale);
  ASSERT_TRUE(i1.Nota());
  EXPECT_EQ(i1, Elenco::IdentitaDi(collegamento));
  EXPECT_NE(i1, Elenco::IdentitaDi(docs));
  EXPECT_FALSE(Elenco::IdentitaDi(t.Sotto("manca")).Nota());

  EXPECT_TRUE(Cerca({docs}).ritrovamento->Gruppi.empty());

  // A real copy beside them: one set, the copy and the first name met of the linked file.
  t.File("Documents/copia.bin", contenuto);
  const auto gruppi = Cerca({docs}).ritrovamento->Gruppi;
  ASSERT_EQ(gruppi.size(), 1u);
  std::vector<std::string> nomi;
  for (const auto& p : gruppi[0]->Percorsi) nomi.push_back(std::filesystem::path(p).filename().string());
  ASSERT_EQ(nomi.size(), 2u);
  EXPECT_EQ(std::count(nomi.begin(), nomi.end(), "copia.bin"), 1);
}

TEST_F(Duplicati, AFileReachedThroughTwoRootsIsNotItsOwnDuplicate) {
  const std::string profilo = t.Cartella("prof");
  const std::string desktop = t.Cartella("prof/Desktop");
  t.File("prof/Desktop/unica.bin", Byte(MiB + 1, 9));
  // Documents redirected to the profile: the second root holds the first.
  EXPECT_TRUE(Cerca({desktop, profilo}).ritrovamento->Gruppi.empty());
  // The same folder written two ways reaches the file twice by one path.
  const std::string conSeparatore = desktop + std::string(1, std::filesystem::path::preferred_separator);
  EXPECT_TRUE(Cerca({desktop, conSeparatore}).ritrovamento->Gruppi.empty());
}

// The disk's own listing with the ids a file system may report instead of unique ones: all
// ones where it has none, or 128-bit ids whose low halves repeat (ReFS).
Elenco::Funzione ConId(std::function<Elenco::IdFile(const Elenco::IdFile&)> cambia) {
  return [cambia](const std::string& cartella, std::vector<Elenco::Voce>& voci, Elenco::Identita& propria) {
    const Elenco::Esito esito = Elenco::DelSistema(cartella, voci, propria);
    propria.File = cambia(propria.File);
    for (Elenco::Voce& v : voci) v.Id = cambia(v.Id);
    return esito;
  };
}

// The file names of each set, sorted: copies whose names differ only in letter case have no
// order of their own.
std::vector<std::vector<std::string>> Nomi(const Ritrovamento& r) {
  std::vector<std::vector<std::string>> insiemi;
  for (const auto& g : r.Gruppi) {
    std::vector<std::string> nomi;
    for (const auto& p : g->Percorsi) nomi.push_back(std::filesystem::path(p).filename().string());
    std::sort(nomi.begin(), nomi.end());
    insiemi.push_back(std::move(nomi));
  }
  return insiemi;
}

// Files are told apart by what they are, never by how their paths are spelled: in a folder that
// tells letter case apart "a.bin" and "A.bin" are two copies, and a file reached again through a
// linked folder is one. Where a volume gives no identity, the canonical long form decides.
TEST_F(Duplicati, FilesAreToldApartByIdentityNotBySpelling) {
  const std::string docs = t.Cartella("Documents");
  const std::string contenuto = Byte(MiB + 7, 13);
  const std::string minuscolo = t.File("Documents/a.bin", contenuto);
  const std::string maiuscolo = t.File("Documents/A.bin", contenuto);
  if (Elenco::IdentitaDi(minuscolo) == Elenco::IdentitaDi(maiuscolo)) GTEST_SKIP() << "this folder does not tell letter case apart";
  const std::string collegata = t.Sotto("Collegata");
  std::filesystem::create_directory_symlink(docs, collegata);

  const std::vector<std::vector<std::string>> attesi = {{"A.bin", "a.bin"}};
  for (const auto& radici : {std::vector<std::string>{docs}, {docs, collegata}, {collegata, docs}}) {
    SCOPED_TRACE(radici.front());
    EXPECT_EQ(Nomi(*Cerca(radici).ritrovamento), attesi);
    // A listing without ids: the walk reaches each file under both spellings.
    Camminata senzaId(ConId([](const Elenco::IdFile&) { return Elenco::IdFile{}; }));
    EXPECT_EQ(Nomi(*Cerca(senzaId, radici).ritrovamento), attesi);
  }

  // Neither the listing nor the system gives an identity: the canonical long form, else the
  // path as written.
  Scansione::Riconoscimento senzaIdentita;
  senzaIdentita.Identita = [](const std::string&) { return Elenco::Identita{}; };
  const std::string manca = t.Sotto("Documents/manca.bin");
  std::vector<VoceFile> file;
  for (const std::string& p : {minuscolo, collegata + "/a.bin", maiuscolo, docs + "//./A.bin", t.Sotto("Documents/../Documents/a.bin"),
                               manca, manca}) {
    file.push_back({});
    file.back().Percorso = p;
  }
  std::vector<std::string> tenuti;
  for (const VoceFile& f : Scansione::SenzaCollegamenti(file, senzaIdentita)) tenuti.push_back(f.Percorso);
  EXPECT_EQ(tenuti, (std::vector<std::string>{minuscolo, maiuscolo, manca}));
  EXPECT_EQ(Elenco::FormaLunga(collegata + "/A.bin"), maiuscolo);
  EXPECT_EQ(Elenco::FormaLunga(manca), "");
}

TEST_F(Duplicati, IdsThatAreNotUniqueNeverDropACopy) {
  const std::string docs = t.Cartella("Documents");
  const std::string contenuto = Byte(MiB + 3, 11);
  t.File("Documents/uno.bin", contenuto);
  t.File("Documents/Foto/due.bin", contenuto);
  t.File("Documents/Musica/tre.bin", contenuto);
  constexpr std::uint64_t Uni = ~std::uint64_t{0};
  const std::pair<const char*, std::function<Elenco::IdFile(const Elenco::IdFile&)>> casi[] = {
      {"all ones", [](const Elenco::IdFile&) { return Elenco::IdFile{Uni, 0}; }},
      {"same low half", [](const Elenco::IdFile& id) { return Elenco::IdFile{42, id.Basso}; }},
  };
  for (const auto& [nome, cambia] : casi) {
    SCOPED_TRACE(nome);
    Camminata cammino(ConId(cambia));
    EXPECT_EQ(Insiemi(*Cerca(cammino, {docs}).ritrovamento),
              std::vector<std::string>{"uno.bin 1048579: due.bin tre.bin uno.bin"});
  }
  // Files the walk knows no identity for are asked of the system, and kept when it has none.
  std::vector<VoceFile> file(3);
  for (std::size_t i = 0; i < file.size(); ++i) {
    file[i].Percorso = t.Sotto("manca" + std::to_string(i));
    file[i].Identita = {1, {Uni, 0}};
  }
  EXPECT_EQ(Scansione::SenzaCollegamenti(file).size(), 3u);
}

TEST_F(Duplicati, AFileThatCannotBeReadDropsOutOfItsBucket) {
  const std::string docs = t.Cartella("Documents");
  const std::string contenuto = Byte(MiB + 20, 10);
  t.File("Documents/uno.bin", contenuto);
  const std::string due = t.File("Documents/due.bin", contenuto);
  const auto sparisce = [&](const std::string& testo) {
    if (testo.rfind("confronto", 0) == 0) std::filesystem::remove(due);
  };
  EXPECT_TRUE(Cerca({docs}, sparisce).ritrovamento->Gruppi.empty());

  t.File("Documents/due.bin", contenuto);
  t.File("Documents/tre.bin", contenuto);
  const auto gruppi = Cerca({docs}, sparisce).ritrovamento->Gruppi;
  ASSERT_EQ(gruppi.size(), 1u);
  EXPECT_EQ(gruppi[0]->Percorsi.size(), 2u);
  EXPECT_EQ(Scansione::Impronta(due), std::nullopt);
  EXPECT_EQ(Scansione::ImprontaParziale(due), std::nullopt);
}

TEST_F(Duplicati, TheFloorIsReadOnceWhenTheScanStarts) {
  const std::string docs = t.Cartella("Documents");
  const std::string contenuto = Byte(MiB + 30, 11);
  t.File("Documents/uno.bin", contenuto);
  t.File("Documents/due.bin", contenuto);
  const auto salva = [&](const std::string& testo) {
    if (testo == "cerco i file…") Imposta("dup_min_mb", 1000);
  };
  EXPECT_EQ(Cerca({docs}, salva).ritrovamento->Gruppi.size(), 1u);
  EXPECT_TRUE(Cerca({docs}).ritrovamento->Gruppi.empty());
}

TEST_F(Duplicati, CountingReportsEveryFiveHundredCandidates) {
  prova::AlberoFinto albero;
  for (int i = 0; i < 1000; ++i) albero.File("C:\\Dati\\f" + std::to_string(i), static_cast<std::int64_t>(MiB) + i);
  albero.File("C:\\Dati\\piccolo", 10);
  Camminata cammino(albero.Funzione());
  const Esito e = Cerca(cammino, {"C:\\Dati"});
  EXPECT_EQ(e.avanzamenti,
            (std::vector<std::string>{"cerco i file…", "500 file da confrontare…", "1000 file da confrontare…"}));
  EXPECT_TRUE(e.ritrovamento->Gruppi.empty());
}

TEST(Raggruppa, KeepsFirstAppearanceOrderAndDropsItemsWithoutKey) {
  const std::vector<int> voci = {1, 2, 3, 4, 5, 6, 7};
  const auto gruppi = Scansione::Raggruppa(voci, [](int v) -> std::optional<std::string> {
    if (v == 4) return std::nullopt;
    return std::to_string(v % 3);
  });
  EXPECT_EQ(gruppi, (std::vector<std::vector<int>>{{1, 7}, {2, 5}, {3, 6}}));
}

}  // namespace
}  // namespace torvin
