// The program chooser natively, where the open-file dialog never opens: a cancelled choice.

#include "host/api/api.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

TEST(ApiFirewallScegli, ACancelledDialogIsAnsweredAsSuch) {
  Api api;
  const Risposta r = api.Gestisci("/api/firewall/scegli", Json::object());
  EXPECT_EQ(r.Stato, 200);
  EXPECT_EQ(TestoJson(r.Corpo), R"({"annullato":true})");
}

}  // namespace
}  // namespace torvin
