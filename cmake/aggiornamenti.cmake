# Where the program looks for updates and whom it trusts: every setting of the update channel,
# in one place. The defaults are placeholders under ".example" until the project publishes; a
# release build sets its own (README, "Updates"), for instance
#   cmake -DTORVIN_AGG_FEED=https://... -DTORVIN_AGG_DOMINIO_PROPRIO=... -DTORVIN_AGG_CHIAVE=...
set(TORVIN_AGG_FEED "https://torvin-lustrex.example/aggiornamenti/version-windows.json" CACHE STRING
  "Built-in address of the update feed (https; aggiornamenti-url.txt in the data folder overrides it)")
set(TORVIN_AGG_DOMINIO_PAGINE "github.io" CACHE STRING
  "Host suffix of the code-hosting service's static pages, where packages may come from")
set(TORVIN_AGG_DOMINIO_PRINCIPALE "github.com" CACHE STRING
  "Host suffix of the code-hosting service itself (release downloads)")
set(TORVIN_AGG_DOMINIO_GREZZO "githubusercontent.com" CACHE STRING
  "Host suffix of the code-hosting service's raw file content")
set(TORVIN_AGG_DOMINIO_PROPRIO "torvin-lustrex.example" CACHE STRING
  "Host suffix of the maker's own web domain")
# The public half only (scripts/firma-feed.py chiave); the private half stays with the publisher.
# This default's private half was thrown away when it was made: no feed verifies with it.
set(TORVIN_AGG_CHIAVE
  "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEK30/TA5BHe2AKb5BBRF6597MeO5BM4ozpXE1HztLq7ly673i8ZLVWSsCcDke3S/LaJMc0Bb2u7aJpRlzbP21Yg=="
  CACHE STRING "The publisher's P-256 public key: base64 DER SubjectPublicKeyInfo, 124 characters")

foreach(impostazione TORVIN_AGG_FEED TORVIN_AGG_DOMINIO_PAGINE TORVIN_AGG_DOMINIO_PRINCIPALE
    TORVIN_AGG_DOMINIO_GREZZO TORVIN_AGG_DOMINIO_PROPRIO TORVIN_AGG_CHIAVE)
  if("${${impostazione}}" MATCHES "[\"\\\\]" OR "${${impostazione}}" STREQUAL "")
    message(FATAL_ERROR "${impostazione}: empty, or holds a quotation mark or a backslash")
  endif()
endforeach()
string(LENGTH "${TORVIN_AGG_CHIAVE}" lunghezza_chiave)
if(NOT lunghezza_chiave EQUAL 124)
  message(FATAL_ERROR "TORVIN_AGG_CHIAVE must be 124 base64 characters")
endif()

configure_file(${CMAKE_SOURCE_DIR}/host/aggiornamenti/impostazioni_build.h.in
  ${CMAKE_BINARY_DIR}/generati/host/aggiornamenti/impostazioni_build.h @ONLY)
