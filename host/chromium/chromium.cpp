#include "host/chromium/chromium.h"

namespace torvin::Chromium {

namespace {

// $1 is the run's folder, the rest is `env -i` with its variables, Chromium and its flags.
// Chromium starts only once the program holds the writer of the command FIFO, or it could read
// that pipe's end before the program opens it: the program writes one byte there as soon as it
// has, which the shell waits for (holding a writer of its own meanwhile, so the wait blocks)
// before it starts Chromium. A watchdog writes another byte after 30 seconds, so that a program
// that never comes leaves nothing behind; its sleep holds no end of either FIFO. The reply FIFO
// is opened through a read-write descriptor first, so that its open never waits. The shell keeps
// no end of either FIFO while Chromium runs.
constexpr std::string_view Script =
    "c=$1; shift; "
    "case ${c##*/} in esecuzione-*) ;; *) exit 1;; esac; "
    "umask 077; chmod 700 -- \"$c\" && "
    "mkdir -- \"$c/canale\" \"$c/casa\" \"$c/profilo\" && "
    "mkfifo -- \"$c/canale/comandi\" \"$c/canale/risposte\" && "
    // No offer to translate the page (it has its own languages, and a translation leaves the machine).
    "mkdir -- \"$c/profilo/Default\" && "
    "printf '%s' '{\"translate\":{\"enabled\":false}}' > \"$c/profilo/Default/Preferences\" || exit 1; "
    // The renderer's sandbox cannot run as root; any other user keeps it.
    "if [ \"$(id -u)\" = 0 ]; then set -- \"$@\" --no-sandbox; fi; "
    "exec 5<>\"$c/canale/comandi\" 3<\"$c/canale/comandi\"; "
    "(sleep 30 3<&- 5>&-; printf X >&5) 3<&- >/dev/null 2>&1 & w=$!; "
    "s=$(dd bs=1 count=1 <&3 2>/dev/null); "
    "kill $w 2>/dev/null; exec 5>&-; "
    "if [ \"$s\" != T ]; then exec 3<&-; rm -rf -- \"$c\"; exit 1; fi; "  // SegnaleComandi
    "exec 6<>\"$c/canale/risposte\" 4>\"$c/canale/risposte\" 6>&-; "
    "env -i \"$@\" </dev/null >/dev/null 2>&1 & "
    "exec 3<&- 4>&-; "
    "wait; "
    "rm -rf -- \"$c\"";

constexpr std::string_view Canale =
    "(() => {\n"
    "  const legame = globalThis.__torvinCdp;\n"
    "  if (typeof legame !== 'function') return;\n"
    "  try { delete globalThis.__torvinCdp; } catch (e) {}\n"
    "  const webview = Object.freeze({ postMessage: m => legame(JSON.stringify(m) ?? 'null') });\n"
    "  window.chrome = window.chrome || {};\n"
    "  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });\n"
    "})();";

constexpr std::string_view SenzaMenu =
    "addEventListener('contextmenu', (e) => e.preventDefault(), true);";

// Chromium shows a link's address while the pointer rests on it, and nothing for a link without
// one: the address waits aside until the pointer leaves, and a click the page let through
// follows it as the link would have.
constexpr std::string_view SenzaBarra =
    "(() => {\n"
    "  let tolto = null;\n"
    "  const rimetti = () => {\n"
    "    const t = tolto;\n"
    "    tolto = null;\n"
    "    if (t && !t.a.hasAttribute('href')) t.a.setAttribute('href', t.href);\n"
    "    return t;\n"
    "  };\n"
    "  addEventListener('pointerover', (e) => {\n"
    "    const a = e.target instanceof Element ? e.target.closest('a[href]') : null;\n"
    "    if (!a) return;\n"
    "    rimetti();\n"
    "    tolto = { a, href: a.getAttribute('href') };\n"
    "    a.removeAttribute('href');\n"
    "  }, true);\n"
    "  addEventListener('pointerout', (e) => {\n"
    "    if (tolto && !(e.relatedTarget instanceof Node && tolto.a.contains(e.relatedTarget))) rimetti();\n"
    "  }, true);\n"
    "  addEventListener('click', (e) => {\n"
    "    if (!tolto || !(e.target instanceof Node) || !tolto.a.contains(e.target)) return;\n"
    "    const t = rimetti();\n"
    "    setTimeout(() => { if (!e.defaultPrevented && e.button === 0) t.a.click(); }, 0);\n"
    "  }, true);\n"
    "})();";

std::string Sotto(std::string_view cartella, std::string_view nome) {
  std::string percorso(cartella);
  if (percorso.empty() || percorso.back() != '/') percorso += '/';
  percorso += nome;
  return percorso;
}

}  // namespace

std::optional<unsigned long> ProcessoDellEsecuzione(std::string_view nome) {
  if (!nome.starts_with(PrefissoEsecuzione)) return std::nullopt;
  nome.remove_prefix(PrefissoEsecuzione.size());
  const std::size_t trattino = nome.find('-');
  const std::string_view cifre = nome.substr(0, trattino);
  if (trattino == std::string_view::npos || cifre.empty() || cifre.size() > 9) return std::nullopt;
  unsigned long processo = 0;
  for (const char c : cifre) {
    if (c < '0' || c > '9') return std::nullopt;
    processo = processo * 10 + static_cast<unsigned long>(c - '0');
  }
  return processo;
}

std::string FifoComandi(std::string_view cartella) { return Sotto(cartella, "canale/comandi"); }
std::string FifoRisposte(std::string_view cartella) { return Sotto(cartella, "canale/risposte"); }

std::vector<std::string> Argomenti(const Avvio& avvio) {
  std::vector<std::string> argomenti{
      "--remote-debugging-pipe",
      "--user-data-dir=" + Sotto(avvio.Cartella, "profilo"),
      // A closed network: nothing of Chromium's own goes out. (--no-sandbox is the shell's to
      // add, only for root.)
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
  };
  if (avvio.Finestra) {
    // An app window, without tabs or address bar; it shows the page once the host navigates.
    // Without the bar that warns of --no-sandbox (as root) over the page.
    argomenti.push_back("--test-type");
    argomenti.push_back("--app=data:text/html,");
  } else {
    argomenti.push_back("--headless");
    if (avvio.Larghezza > 0 && avvio.Altezza > 0) {
      argomenti.push_back("--window-size=" + std::to_string(avvio.Larghezza) + "," + std::to_string(avvio.Altezza));
    }
    argomenti.push_back("about:blank");
  }
  return argomenti;
}

std::vector<std::string> Riga(const Avvio& avvio) {
  const std::string casa = Sotto(avvio.Cartella, "casa");
  std::vector<std::string> riga{std::string(Shell), "-c", std::string(Script), "torvin", avvio.Cartella,
                                "PATH=/usr/bin:/bin", "HOME=" + casa, "XDG_CONFIG_HOME=" + Sotto(casa, ".config"),
                                "XDG_CACHE_HOME=" + Sotto(casa, ".cache"), "XDG_DATA_HOME=" + Sotto(casa, ".local/share")};
  if (avvio.Finestra && !avvio.Display.empty()) {
    riga.push_back("DISPLAY=" + avvio.Display);
    if (!avvio.Xauthority.empty()) riga.push_back("XAUTHORITY=" + avvio.Xauthority);
  }
  riga.emplace_back(Eseguibile);
  for (auto& argomento : Argomenti(avvio)) riga.push_back(std::move(argomento));
  return riga;
}

std::string_view ScriptCanale() { return Canale; }
std::string_view ScriptSenzaMenu() { return SenzaMenu; }
std::string_view ScriptSenzaBarra() { return SenzaBarra; }

}  // namespace torvin::Chromium
