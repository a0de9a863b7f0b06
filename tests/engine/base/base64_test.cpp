#include "engine/base/base64.h"

#include <gtest/gtest.h>

namespace torvin {
namespace {

using namespace std::string_literals;

TEST(Base64, TheStandardVectorsReadBack) {
  struct Caso {
    std::string byte;
    const char* testo;
  };
  const Caso casi[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},           {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFF\xFE\0\x01"s, "//4AAQ=="},
  };
  for (const auto& c : casi) EXPECT_EQ(DaBase64(c.testo), c.byte) << c.testo;
}

TEST(Base64, AnythingElseIsNoBase64) {
  for (const char* testo : {"Zg=", "Zg", "Z===", "====", "Zg==Zg==", "Zm9v\n", "Zm 9", "Zm9-", "Z=g="}) {
    EXPECT_EQ(DaBase64(testo), std::nullopt) << testo;
  }
}

// The reading a signature relies on: one text per byte string, nothing loose.
TEST(Base64, StrictReadingAndRoundTrip) {
  for (const std::string& byte : {std::string(), std::string("f"), std::string("fo"), std::string("foo"), std::string("\xFF\x00\x80", 3)}) {
    EXPECT_EQ(DaBase64(Base64(byte)), byte);
  }
  EXPECT_EQ(Base64("foob"), "Zm9vYg==");
  const char* rifiutati[] = {"Zm9vYg=", "Zm9vYg", "Zm9v Yg==", "Zm9vYg==\n", "Zm9vYh==", "Zm9vYmF=", "Zm9vYmE=A===", "Zg=a", "====",
                             "Z===", "non-e-base64!!", "Zm9v-_=="};
  for (const char* testo : rifiutati) EXPECT_FALSE(DaBase64(testo)) << testo;
}

}  // namespace
}  // namespace torvin
