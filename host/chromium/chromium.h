#pragma once
// Chromium in place of WebView2 where no WebView2 runtime exists (wine): how it is started and
// what the page gets in place of WebView2's message channel. Nothing here calls Windows.
//
// A wine program cannot hand its Linux file descriptors to a child, so Chromium is started
// through /bin/sh, which makes two FIFOs in a private folder of its own run and gives Chromium
// the DevTools pipe on them (commands on fd 3, replies and events on fd 4); the program opens
// the same FIFOs through its own file system, the command one first, and writes
// SegnaleComandi there once it has: only then does the shell start Chromium. No port is opened. The program holds the only
// writer of the command FIFO: when it ends, however it ends, Chromium reads the end of its
// pipe and quits, and the shell then removes the run's folder (profile, home, FIFOs).
//
// Chromium gets an empty environment plus only what it needs: PATH, a home and XDG folders
// inside the run's folder, and the X display the program itself was given.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvin::Chromium {

// Chromium's own binary, not Debian's /usr/bin/chromium, a script that adds flags and variables
// of its own (extensions, an API key).
inline constexpr std::string_view Eseguibile = "/usr/lib/chromium/chromium";
inline constexpr std::string_view Shell = "/bin/sh";
// Each run's folder is named with this prefix; the shell removes nothing else.
inline constexpr std::string_view PrefissoEsecuzione = "esecuzione-";

struct Avvio {
  std::string Cartella;    // the run's folder, a Linux path; it must exist and be empty
  bool Finestra = true;    // an app window on the display; false: headless
  std::string Display;     // the program's DISPLAY, empty when it has none
  std::string Xauthority;  // the program's XAUTHORITY, empty when unset
  int Larghezza = 0;       // headless window size; 0: Chromium's own
  int Altezza = 0;
};

// The byte the program writes first into the command FIFO; the shell takes it.
inline constexpr char SegnaleComandi = 'T';

// The process id in a run folder's name ("esecuzione-<id>-..."): the program that made it.
std::optional<unsigned long> ProcessoDellEsecuzione(std::string_view nome);

// The FIFOs of a run: Chromium reads commands from the first and writes to the second.
std::string FifoComandi(std::string_view cartella);
std::string FifoRisposte(std::string_view cartella);

// Chromium's own flags.
std::vector<std::string> Argomenti(const Avvio& avvio);
// The whole command: the shell, its script and Chromium's environment and flags.
std::vector<std::string> Riga(const Avvio& avvio);

// The binding Chromium adds to every document, and the script that turns it into the
// window.chrome.webview.postMessage the bridge calls: the message goes as its JSON text.
inline constexpr std::string_view NomeLegame = "__torvinCdp";
std::string_view ScriptCanale();

// What WebView2 does for a host that turns off the default context menu and the status bar,
// done in the page: no browser menu on a right click, no link address shown on hover.
std::string_view ScriptSenzaMenu();
std::string_view ScriptSenzaBarra();

}  // namespace torvin::Chromium
