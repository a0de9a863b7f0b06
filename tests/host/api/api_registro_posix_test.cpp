// A real link where the journal belongs: "/api/log" and "/api/restore" say what stands there and
// read nothing through it, so another file's lines are never listed or acted on.

#include "supporto/pulizia_prova.h"

#include "engine/base/file.h"

#include <filesystem>

namespace torvin {
namespace {

namespace fs = std::filesystem;

class ApiRegistroCollegato : public prova::PuliziaTest {};

TEST_F(ApiRegistroCollegato, ALinkWhereTheJournalBelongsIsRefusedAndWhatItPointsToStays) {
  const std::string riga = R"({"id":"op1","ts":1,"azione":"Altrui","tot":0,"items":[{"orig":"~/altrui.txt","trash":null,"rip":false}]})";
  // The other file starts with the BOM and holds a well-formed entry whose action is "Altrui", so
  // any reply that read through the link would carry that name; the check on "err" below looks for
  // it.
  const std::string altro = File("Documents/altro.jsonl", std::string(File::Bom) + riga + "\n");
  const std::string registro = Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl");
  File::CreaCartelle(Registro::CartellaDati());
  // The data folder is created first because create_symlink needs the parent to exist; the
  // journal's own path then becomes a link to the user's file.
  fs::create_symlink(altro, registro);

  // Both routes must give the same refusal: 409, an error that opens with the journal's path and
  // ": ", code "file.collegamento", and no "ops" list.
  for (const auto& [rotta, corpo] : {std::pair{"/api/log", "{}"}, std::pair{"/api/restore", R"({"op":"op1"})"}}) {
    SCOPED_TRACE(rotta);
    const Risposta risposta = Chiedi(rotta, corpo);
    EXPECT_EQ(risposta.Stato, 409);
    ASSERT_TRUE(risposta.Corpo.contains("err")) << TestoJson(risposta.Corpo);
    const std::string err = risposta.Corpo["err"].get<std::string>();
    EXPECT_TRUE(err.starts_with(Percorsi::Unisci(Registro::CartellaDati(), "registro.jsonl: "))) << err;
    EXPECT_EQ(risposta.Corpo["codice"], "file.collegamento");
    EXPECT_EQ(risposta.Corpo["valori"], Json::array({err}));
    EXPECT_EQ(err.find("Altrui"), std::string::npos) << err;
    EXPECT_FALSE(risposta.Corpo.contains("ops"));
  }
  // The rewrite is refused as well, and afterwards the link is still a link, its target is
  // unchanged byte for byte, and no ".tmp" file is left beside it.
  EXPECT_EQ(Registro::Riscrivi({{"op1", Json::object()}}).Come, File::Esito::Collegamento);
  EXPECT_TRUE(fs::is_symlink(registro));
  EXPECT_EQ(prova::LeggiTutto(altro), std::string(File::Bom) + riga + "\n");
  EXPECT_FALSE(prova::Esiste(registro + ".tmp"));
}

}  // namespace
}  // namespace torvin
