# Sourced by the scripts that run the Windows build: a scratch wine prefix and home, never the
# user's own ~/.wine. The prefix links Documents, Downloads and Desktop to $HOME and the Recycle
# Bin lands in $XDG_DATA_HOME/Trash, so both must point at scratch folders before it is made.

TORVIN_WINE_RADICE=${TORVIN_WINE_RADICE:-$(pwd)/build/wine}
export HOME="$TORVIN_WINE_RADICE/home"
export XDG_DATA_HOME="$HOME/.local/share"
export WINEPREFIX="$TORVIN_WINE_RADICE/prefix"
export WINEDEBUG=-all
# A crash fails fast instead of starting the debugger.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export WINEARCH=win64

mkdir -p "$HOME" "$XDG_DATA_HOME"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== preparing the wine prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
fi
# A persistent server saves every test the start-up of a new one.
wineserver -p
# The first wine process also starts wine's services (and, with a display, its desktop process),
# which live on with the standard handles they inherited: started from a test runner that reads
# the output to its end, they would hold it open for good. Started here on /dev/null, they don't.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
