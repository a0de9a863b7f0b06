#pragma once
// Native build only: the system files of the stand-in machine under $TORVIN_MACCHINA/sistema,
// from which the native halves of the process and network tools answer (tests and the recording
// of the page's replies lay them out).
//
//   processi.json  {"processori", "memoria": {"totale", "libera"}, "conti": {sid: "DOMINIO\\nome"},
//                   "processi": [{"pid", "nome" (image name), "percorso", "cpu" (100 ns ticks),
//                   "avvio" (Unix ms), "memoria", "letti", "scritti", "sessione", "sid",
//                   "chiusura": "chiude" | "resta" | "modale" | "nessuna" | "negato"}]}
//   tcp4.bin, tcp6.bin, udp4.bin   the IP Helper's table buffers, byte for byte
//   schede.json    {"schede": [{"nome", "descrizione", "attiva", "tipo", "fisico", "gateway",
//                   "ipv4", "ricevuti", "inviati"}]}
// A missing file reads as a failed system call.

#include "engine/base/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace torvin::MacchinaFinta {

std::optional<std::string> LeggiByte(std::string_view nome);
// The file's JSON object; none when it is missing or not an object.
std::optional<Json> LeggiJson(std::string_view nome);
bool ScriviJson(std::string_view nome, const Json& documento);

}  // namespace torvin::MacchinaFinta
