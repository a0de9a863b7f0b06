#pragma once
// The Remote Desktop Services enumeration behind Utenti::PerPid, and the seam through which a
// test puts a stand-in in its place (wine answers the real call with error 120).
//
// mingw's headers lack the level-1 record and both functions; the record is declared here in its
// published layout under a name of ours, and the functions are looked up in wtsapi32.dll by name,
// which also builds against SDKs that do declare them.

#include <windows.h>

namespace torvin::Utenti {

// WTS_PROCESS_INFO_EXW.
struct ProcessoWts {
  DWORD SessionId;
  DWORD ProcessId;
  LPWSTR pProcessName;
  PSID pUserSid;
  DWORD NumberOfThreads;
  DWORD HandleCount;
  DWORD PagefileUsage;
  DWORD PeakPagefileUsage;
  DWORD WorkingSetSize;
  DWORD PeakWorkingSetSize;
  LARGE_INTEGER UserTime;
  LARGE_INTEGER KernelTime;
};

inline constexpr DWORD LivelloProcessiEx = 1;            // level 1: ProcessoWts records
inline constexpr DWORD OgniSessione = static_cast<DWORD>(-2);  // WTS_ANY_SESSION
inline constexpr int TipoProcessiLivello1 = 1;           // WTSTypeProcessInfoLevel1

// WTSEnumerateProcessesExW and WTSFreeMemoryExW (whose first parameter is the WTS_TYPE_CLASS enum).
using FunzioneEnumera = BOOL(WINAPI*)(HANDLE server, DWORD* livello, DWORD sessione, LPWSTR* buffer, DWORD* numero);
using FunzioneLibera = BOOL(WINAPI*)(int tipo, PVOID buffer, ULONG numero);

struct Enumerazione {
  FunzioneEnumera Enumera = nullptr;
  FunzioneLibera Libera = nullptr;
};

// Puts `sostituta` in place of the system's functions (both null: the system's again) and gives
// back what was there. Tests only.
Enumerazione SostituisciEnumerazione(Enumerazione sostituta);

}  // namespace torvin::Utenti
