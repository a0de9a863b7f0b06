#pragma once
// A system message's inserts ("%1", "%2!d!"). The system fills them only from an argument list
// it cannot check against the message, so messages are read with their inserts left in and
// filled here: with the values the caller knows, and without a trace where it knows none.

#include <string>
#include <string_view>
#include <vector>

namespace torvin {

// `testo` with insert %n replaced by inserti[n - 1]; an insert without a value is left out, with
// the blank before it (or after it, at the start). Anything else is copied as it is.
std::string RiempiInserti(std::string_view testo, const std::vector<std::string>& inserti);

}  // namespace torvin
