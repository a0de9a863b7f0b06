// The walk over the enumeration's records with real identifiers, through the seam that stands in
// for WTSEnumerateProcessesExW (wine answers the real call with error 120); then the real call.

#include "tools/processi/utenti.h"
#include "tools/processi/utenti_win.h"

#include "engine/base/risorse_win.h"
#include "engine/base/unicode_win.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <vector>

namespace torvin::Utenti {
namespace {

// The records handed out by the stand-in, and what it was asked and given back.
struct Banco {
  // Records handed out as the enumeration buffer; the vector owns them throughout the test.
  std::vector<ProcessoWts> record;
  // Level and session received by the last enumeration call.
  DWORD livello = 0, sessione = 0;
  HANDLE server = INVALID_HANDLE_VALUE;
  int tipoLiberato = -1;
  void* liberato = nullptr;
  ULONG numeroLiberato = 0;
  bool fallisce = false;
};
Banco* banco = nullptr;

// Records its arguments, then hands out the vector's storage as the result buffer, or fails with
// an error code when asked to.
BOOL WINAPI EnumeraFinta(HANDLE server, DWORD* livello, DWORD sessione, LPWSTR* buffer, DWORD* numero) {
  banco->server = server;
  banco->livello = *livello;
  banco->sessione = sessione;
  if (banco->fallisce) {
    ::SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  *buffer = reinterpret_cast<LPWSTR>(banco->record.data());
  *numero = static_cast<DWORD>(banco->record.size());
  return TRUE;
}

// Only records what it was asked to free; the memory stays owned by the Banco vector.
BOOL WINAPI LiberaFinta(int tipo, PVOID buffer, ULONG numero) {
  banco->tipoLiberato = tipo;
  banco->liberato = buffer;
  banco->numeroLiberato = numero;
  return TRUE;
}

// Keeps a SID in a fixed buffer of the largest SID size, so get() stays valid while the object
// lives. The records store only that pointer.
class Sid {
 public:
  explicit Sid(WELL_KNOWN_SID_TYPE tipo) {
    DWORD n = sizeof dati_;
    ::CreateWellKnownSid(tipo, nullptr, dati_, &n);
  }
  explicit Sid(const wchar_t* testo) {
    PSID sid = nullptr;
    ::ConvertStringSidToSidW(testo, &sid);
    ::CopySid(sizeof dati_, dati_, sid);
    ::LocalFree(sid);
  }
  // Reads the user SID from the current process token into a copy.
  static Sid DelProcesso() {
    Sid s(WinNullSid);
    UnicoHandle token;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put());
    alignas(8) BYTE buffer[256];
    DWORD n = 0;
    ::GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &n);
    ::CopySid(sizeof s.dati_, s.dati_, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
    return s;
  }
  PSID get() { return dati_; }

 private:
  // Aligned so the buffer can be handed to the system as a SID.
  alignas(8) BYTE dati_[SECURITY_MAX_SID_SIZE]{};
};

std::string UtenteCorrente() {
  wchar_t nome[256];
  DWORD n = 256;
  return ::GetUserNameW(nome, &n) ? Stretto(nome) : std::string();
}

class UtentiWts : public ::testing::Test {
 protected:
  UtentiWts() {
    banco = &b;
    SostituisciEnumerazione({EnumeraFinta, LiberaFinta});
  }
  ~UtentiWts() override {
    SostituisciEnumerazione({});
    banco = nullptr;
  }
  void Aggiungi(DWORD sessione, DWORD pid, PSID sid) {
    ProcessoWts p{};
    p.SessionId = sessione;
    p.ProcessId = pid;
    p.pUserSid = sid;
    b.record.push_back(p);
  }
  Banco b;
};

TEST_F(UtentiWts, EveryRecordIsNamedThroughTheSystemsAccounts) {
  Sid sistema(WinLocalSystemSid), locale(WinLocalServiceSid), rete(WinNetworkServiceSid);
  Sid io = Sid::DelProcesso();
  Sid ignoto(L"S-1-5-21-1-2-3-4444");
  Aggiungi(1, 100, io.get());
  Aggiungi(0, 4, nullptr);
  Aggiungi(0, 600, sistema.get());
  Aggiungi(0, 700, locale.get());
  Aggiungi(0, 800, rete.get());
  Aggiungi(2, 900, nullptr);
  Aggiungi(1, 950, ignoto.get());
  // Pid 101 comes after the unknown SID, so one unnamed record does not end the walk.
  Aggiungi(1, 101, io.get());

  const auto utenti = PerPid();
  const std::string io_ = UtenteCorrente();
  ASSERT_FALSE(io_.empty());
  // Pid 900 has no SID outside session 0 and pid 950 has an unknown SID, so both are absent.
  const std::map<int, std::string> attesi = {{100, io_}, {101, io_}, {4, "sistema"}, {600, "sistema"},
                                             {700, "servizio locale"}, {800, "servizio di rete"}};
  EXPECT_EQ(utenti, attesi);

  // Asked as documented, and the buffer given back the same way.
  EXPECT_EQ(b.server, nullptr);
  EXPECT_EQ(b.livello, 1u);
  // Level 1 and session (DWORD)-2, which WTS documents as every session; the buffer must be freed
  // with type 1 and the same count.
  EXPECT_EQ(b.sessione, static_cast<DWORD>(-2));
  EXPECT_EQ(b.tipoLiberato, 1);
  EXPECT_EQ(b.liberato, b.record.data());
  EXPECT_EQ(b.numeroLiberato, b.record.size());
}

TEST_F(UtentiWts, AFailedEnumerationGivesNoUsers) {
  b.fallisce = true;
  EXPECT_TRUE(PerPid().empty());
  // After a failed enumeration no buffer exists, so free is never called.
  EXPECT_EQ(b.liberato, nullptr);
}

TEST(UtentiDelSistema, OurOwnProcessBelongsToUsWhereTheSystemAnswers) {
  DWORD livello = 1;
  LPWSTR buffer = nullptr;
  DWORD numero = 0;
  using Enumera = BOOL(WINAPI*)(HANDLE, DWORD*, DWORD, LPWSTR*, DWORD*);
  const auto enumera = reinterpret_cast<Enumera>(
      reinterpret_cast<void*>(::GetProcAddress(::LoadLibraryW(L"wtsapi32.dll"), "WTSEnumerateProcessesExW")));
  ASSERT_NE(enumera, nullptr);
  // Calls the real function directly to learn whether this system answers it at all.
  const bool risponde = enumera(nullptr, &livello, static_cast<DWORD>(-2), &buffer, &numero);
  const auto utenti = PerPid();
  if (!risponde) {
    // Wine: ERROR_CALL_NOT_IMPLEMENTED. Nothing is known, nothing is made up.
    EXPECT_TRUE(utenti.empty());
    return;
  }
  // Where the system answers, the current process must map to the logged-on user name.
  EXPECT_EQ(utenti.at(static_cast<int>(::GetCurrentProcessId())), UtenteCorrente());
}

TEST(UtentiDelSistema, WellKnownAndUnknownIdentifiers) {
  EXPECT_EQ(NomeSid("S-1-5-18"), "sistema");
  // An unknown SID and text that is not a SID both name nothing.
  EXPECT_EQ(NomeSid("S-1-5-21-1-2-3-4444"), "");
  EXPECT_EQ(NomeSid("non un sid"), "");
  Sid io = Sid::DelProcesso();
  wchar_t* testo = nullptr;
  ASSERT_TRUE(::ConvertSidToStringSidW(io.get(), &testo));
  EXPECT_EQ(NomeSid(Stretto(testo)), UtenteCorrente());
  ::LocalFree(testo);
}

}  // namespace
}  // namespace torvin::Utenti
