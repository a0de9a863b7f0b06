/*
 * Checks that DaBase64 turns each listed text back into its exact bytes, the empty text and a zero
 * byte included, and refuses malformed text with nullopt.
 */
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
  // Bad or misplaced padding, whitespace and a '-' are each refused rather than read leniently.
  for (const char* testo : {"Zg=", "Zg", "Z===", "====", "Zg==Zg==", "Zm9v\n", "Zm 9", "Zm9-", "Z=g="}) {
    EXPECT_EQ(DaBase64(testo), std::nullopt) << testo;
  }
}

}  // namespace
}  // namespace torvin
