#!/usr/bin/env bash
# Installs Velmora Backup into a temporary prefix and checks what a desktop, a
# software centre and man find there, that the per-start file-type
# registration gives way to the installed entry, and that the Debian package
# made from the same rules holds the same files.
# Arguments: the build folder and the source folder (not needed: the build
# folder holds the generated manual pages too).
# Checks that need a tool that is missing (desktop-file-validate, appstreamcli,
# man, cpack with dpkg) are skipped with a note.
set -uo pipefail

build=$(realpath "$1")
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  # A child killed before it became the program (stop_velmora right after
  # start_velmora) is still this shell and runs this trap: only the script
  # itself may remove the work folder.
  [[ $BASHPID == "$$" ]] || return 0
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
check() { # description, command...
  local description=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL: $description"
  fi
}
note() { echo "note: $*"; }
has() { command -v "$1" >/dev/null 2>&1; }
# Runs a command, showing its output only when it fails.
quiet() {
  local output
  output=$("$@" 2>&1) || { printf '%s\n' "$output"; return 1; }
}
# Runs a command and succeeds when it exits with 0 and prints nothing.
silent() {
  local output
  output=$("$@" 2>&1) || { printf '%s\n' "$output"; return 1; }
  [[ -z $output ]] || { printf '%s\n' "$output"; return 1; }
}
# The value of a key of a desktop entry's main group, as written.
entry_value() { # file key
  sed -n '/^\[Desktop Entry\]/,/^\[/{s/^'"$2"'=//p}' "$1" | head -n 1
}
# Waits up to a minute for a condition: the programs started below take a few
# seconds under the sanitizers.
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

app=com.korvane.Velmora
mime_type=application/x-velmora-profile
# A blank in the prefix: the Exec line must quote the program.
prefix="$work/install root"
share="$prefix/share"

# --- The installed tree --------------------------------------------------------
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi

check "velmora is installed and executable" test -x "$prefix/bin/velmora"
for file in "applications/$app.desktop" "mime/packages/$app.xml" "metainfo/$app.metainfo.xml" \
            "icons/hicolor/scalable/apps/$app.svg" "man/man1/velmora.1.gz"; do
  check "share/$file is installed" test -f "$share/$file"
done

# Width and height are the big-endian numbers at bytes 16 and 20 of a PNG.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $3 * 256 + $4, $7 * 256 + $8 }'
}
for size in 16 24 32 48 64 128 256; do
  png="$share/icons/hicolor/${size}x${size}/apps/$app.png"
  check "the ${size}x${size} icon is a PNG of that size" \
    test "$(head -c 8 "$png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a -a \
    "$(png_size "$png")" = "${size}x${size}"
done

if [[ -x $build/src/velmora-cli ]]; then
  check "velmora-cli is installed" test -x "$prefix/bin/velmora-cli"
  check "velmora-cli(1) is installed" test -f "$share/man/man1/velmora-cli.1.gz"
  check "the metainfo names velmora-cli" grep -q '<binary>velmora-cli</binary>' \
    "$share/metainfo/$app.metainfo.xml"
  help=$("$build/src/velmora-cli" --help 2>&1)
  manual=$(MANWIDTH=80 man -l "$build/packaging/man/velmora-cli.1" 2>/dev/null | col -b)
  for command in scan sync copy-all entries add-entry remove-entry schedule; do
    check "velmora-cli --help names '$command'" grep -qw -- "$command" <<<"$help"
    check "velmora-cli(1) describes '$command'" grep -qE "^       $command( |$)" <<<"$manual"
  done
  bash_completion="$share/bash-completion/completions/velmora-cli"
  check "the bash completion is installed" test -f "$bash_completion"
  check "the zsh completion is installed" test -f "$share/zsh/vendor-completions/_velmora-cli"
  check "the bash completion is valid bash" bash -n "$bash_completion"
  # Sourced from ~/.bashrc in a shell without the bash-completion package, as
  # the README offers, it completes commands, options and profiles.
  completed() { # completion file, folder, command line as typed
    (cd "$2" && bash --norc --noprofile -c '
      source "$1" || exit 1
      line=$2
      read -ra COMP_WORDS <<<"$line"
      [[ $line == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
      _velmora_cli 2>&1 && printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$1" "$3")
  }
  mkdir -p "$work/completion/folder" && touch "$work/completion/daily.pfl" "$work/completion/notes.txt"
  check "the bash completion, sourced alone, completes a command" \
    test "$(completed "$bash_completion" "$work/completion" "velmora-cli sy")" = "sync "
  check "the bash completion, sourced alone, completes an option" \
    test "$(completed "$bash_completion" "$work/completion" "velmora-cli sync --dry")" = "--dry-run "
  check "the bash completion, sourced alone, offers profiles and folders" \
    test "$(completed "$bash_completion" "$work/completion" "velmora-cli scan ")" = "daily.pfl folder "
  check "the bash completion, sourced alone, offers folders for --source" \
    test "$(completed "$bash_completion" "$work/completion" "velmora-cli add-entry daily.pfl --source ")" = "folder "
  # Each command completes exactly the long options its --help lists.
  for command in scan sync copy-all entries add-entry remove-entry schedule trust; do
    listed=$(sed -n "s/^ *$command) options=\"\(.*\)\" ;;\$/\1/p" "$bash_completion" | tr ' ' '\n' |
             grep '^--' | sort -u | tr '\n' ' ')
    offered=$("$build/src/velmora-cli" "$command" --help | sed -n '/^Arguments:/q;p' |
              grep -oE -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ')
    check "the bash completion of '$command' offers its options ($offered)" test "$listed" = "$offered"
  done
else
  note "velmora-cli is not built: checking that neither it nor its manual page is installed"
  check "no velmora-cli without its program" test ! -e "$prefix/bin/velmora-cli" -a \
    ! -e "$share/man/man1/velmora-cli.1.gz"
fi

# --- Desktop entry ---------------------------------------------------------------
desktop="$share/applications/$app.desktop"
if has desktop-file-validate; then
  check "desktop-file-validate accepts the desktop entry" silent desktop-file-validate "$desktop"
else
  note "desktop-file-validate missing: entry not validated"
fi
check "Exec starts the installed program, quoted, with one file" \
  test "$(entry_value "$desktop" Exec)" = "\"$prefix/bin/velmora\" %f"
check "TryExec names the installed program" test "$(entry_value "$desktop" TryExec)" = "$prefix/bin/velmora"
check "Icon names the installed icon" test "$(entry_value "$desktop" Icon)" = "$app"
check "MimeType lists the profile type" test "$(entry_value "$desktop" MimeType)" = "$mime_type;"

# The launcher that Create Shortcut writes names an icon the tree holds.
shortcut_test="$build/tests/core_tst_shortcut"
if [[ -x $shortcut_test ]]; then
  check "the desktop shortcut's icon is installed" \
    quiet env VELMORA_INSTALLED_DATA="$share" "$shortcut_test" launcherIconIsInstalled
else
  note "the tests are not built: the desktop shortcut's icon not checked"
fi

# --- File type -------------------------------------------------------------------
check "the MIME package gives *.pfl the profile type" \
  grep -q "<mime-type type=\"$mime_type\">" "$share/mime/packages/$app.xml"
check "the MIME package has the *.pfl glob" grep -q '<glob pattern="\*.pfl"/>' "$share/mime/packages/$app.xml"
if has update-mime-database && has update-desktop-database; then
  check "update-mime-database reads the package" silent env XDG_DATA_DIRS="$share" update-mime-database "$share/mime"
  check "the MIME database maps *.pfl to the profile type" grep -qx "50:$mime_type:\*.pfl" "$share/mime/globs2"
  check "update-desktop-database reads the entry" silent env XDG_DATA_DIRS="$share" update-desktop-database "$share/applications"
  check "the desktop database opens profiles with the entry" \
    grep -qx "$mime_type=$app.desktop;" "$share/applications/mimeinfo.cache"
else
  note "update-mime-database or update-desktop-database missing: databases not built"
fi

# --- AppStream -------------------------------------------------------------------
if has appstreamcli; then
  check "appstreamcli validates the metainfo" \
    quiet appstreamcli validate --no-net --strict "$share/metainfo/$app.metainfo.xml"
  # Pedantic too: no error, warning or note; only the pedantic hint on the
  # capital letter of the id, which the desktop entry and the icons share.
  check "appstreamcli validate --pedantic finds nothing but the id's capital" bash -c '
    output=$(appstreamcli validate --no-net --pedantic "$1" 2>&1) || { printf "%s\n" "$output"; exit 1; }
    ! grep -E "^[EWI]:|^P: (.*[^:]): (.*)$" <<<"$output" | grep -v "cid-contains-uppercase-letter"' _ \
    "$share/metainfo/$app.metainfo.xml"
  check "the metainfo names the licence" grep -q '<project_license>MIT</project_license>' \
    "$share/metainfo/$app.metainfo.xml"
  check "the metainfo names a home page" grep -qE '<url type="homepage">https://[^<]+</url>' \
    "$share/metainfo/$app.metainfo.xml"
  check "the metainfo has a screenshot" grep -qE '<image[^>]*>https://[^<]+\.png</image>' \
    "$share/metainfo/$app.metainfo.xml"
  check "appstreamcli validates the installed tree" quiet appstreamcli validate-tree --no-net --strict "$prefix"
else
  note "appstreamcli missing: metainfo not validated"
fi

# --- Manual pages ----------------------------------------------------------------
if has man; then
  pages=("$share"/man/man1/*.1.gz "$build"/packaging/man/*.1)
  for page in "${pages[@]}"; do
    check "man renders $(basename "$page") without warnings" \
      silent env MANWIDTH=80 LC_ALL=C.UTF-8 bash -c 'man --warnings -l "$1" >/dev/null' _ "$page"
    check "man shows the NAME section of $(basename "$page")" \
      bash -c 'MANWIDTH=80 man -l "$1" 2>/dev/null | grep -q "^NAME"' _ "$page"
  done
else
  note "man missing: manual pages not rendered"
fi

# --- Per-start registration beside the installed entry ----------------------------
home="$work/home"
mkdir -p "$home/runtime" "$work/source" "$work/target"
chmod 700 "$home/runtime"
profile="$work/daily.pfl"
{
  printf '%-20s%-300s%-300s%-300s%-300s' "2.1" "$work/source" "$work/target" "*" ""
  printf '\001\000\001\000\001\000'
} >"$profile"
user_entry="$home/.local/share/applications/velmora-profile.desktop"
user_mime="$home/.local/share/mime/packages/velmora-profile.xml"

# Starts the window on the profile, with a private home that sees an installed
# tree as the system's data folder.
start_velmora() { # program, installed prefix
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" \
    XDG_CONFIG_DIRS="$work/etc-xdg" XDG_DATA_DIRS="$2/share" QT_QPA_PLATFORM=offscreen \
    "$1" "$profile" >>"$work/velmora.log" 2>&1 &
  pids+=($!)
}
stop_velmora() {
  kill "${pids[-1]}" 2>/dev/null
  wait "${pids[-1]}" 2>/dev/null
  unset 'pids[-1]'
}
user_entry_starts() { [[ -f $user_entry && $(entry_value "$user_entry" Exec) == *"$1"* ]]; }
user_files_gone() { [[ ! -e $user_entry && ! -e $user_mime ]]; }

# The build's copy writes the user's entry for itself; the installed copy finds
# its own installed entry by the Exec line and removes the user's files.
check_registration() { # installed prefix
  # An entry left by an earlier start would pass the first check at once.
  rm -f "$user_entry" "$user_mime"
  start_velmora "$build/src/velmora" "$1"
  check "a copy that is not the installed one writes the user's entry for itself" \
    wait_for user_entry_starts "$build/src/velmora"
  stop_velmora
  start_velmora "$1/bin/velmora" "$1"
  check "the program installed in '$1' removes the user's entry and MIME package" wait_for user_files_gone
  stop_velmora
}

check_registration "$prefix"
start_velmora "$build/src/velmora" "$prefix"
wait_for user_entry_starts "$build/src/velmora"
stop_velmora
check "the user's entry uses the installed icon name" test "$(entry_value "$user_entry" Icon)" = "$app"
check "the user's entry uses the installed MIME type" \
  test "$(entry_value "$user_entry" MimeType)" = "$(entry_value "$desktop" MimeType)"
check "the user's MIME package matches the installed one" \
  diff <(grep -v '^<?xml' "$user_mime") <(grep -v '^<?xml' "$share/mime/packages/$app.xml")

# A prefix with the characters that the Exec line escapes (but "\", which
# cmake --install takes for a separator): the installed entry and the running
# program must still quote the path alike.
odd_prefix="$work/it's 100% \$HOME & \"more\" \`x\`"
if cmake --install "$build" --prefix "$odd_prefix" >"$work/install-odd.log" 2>&1; then
  if has desktop-file-validate; then
    check "desktop-file-validate accepts the entry of an odd prefix" \
      silent desktop-file-validate "$odd_prefix/share/applications/$app.desktop"
  fi
  check_registration "$odd_prefix"
else
  cat "$work/install-odd.log"
  check "cmake --install to an odd prefix" false
fi
[[ $failed -eq 0 ]] || { echo "--- velmora output"; cat "$work/velmora.log"; }

# --- Debian package --------------------------------------------------------------
if has cpack && has dpkg-deb && has dpkg-shlibdeps && [[ -f $build/CPackConfig.cmake ]]; then
  if cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" \
       -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1; then
    deb=$(ls "$work"/deb/velmora_*.deb 2>/dev/null | head -n 1)
    check "cpack makes velmora_VERSION_ARCH.deb" test -f "$deb"
    if [[ -f $deb ]]; then
      depends=$(dpkg-deb -f "$deb" Depends)
      for package in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins; do
        check "the package depends on $package" grep -qE "(^|, )$package( |,|$)" <<<"$depends"
      done
      dpkg-deb -c "$deb" >"$work/deb-contents"
      for file in usr/bin/velmora "usr/share/applications/$app.desktop" "usr/share/mime/packages/$app.xml" \
                  "usr/share/metainfo/$app.metainfo.xml" "usr/share/icons/hicolor/48x48/apps/$app.png" \
                  usr/share/man/man1/velmora.1.gz; do
        check "the package holds /$file" grep -q " \./$file\$" "$work/deb-contents"
      done
      check "the package holds its copyright file" grep -q " \./usr/share/doc/velmora/copyright\$" \
        "$work/deb-contents"
      if has lintian; then
        # Debian's checker: no error and no warning. It declines to run as
        # root only in its advice, which goes to stderr.
        check "lintian finds no error and no warning in the package" bash -c '
          output=$(lintian --fail-on error,warning "$1" 2>/dev/null); status=$?
          [[ -z $output ]] && exit $status; printf "%s\n" "$output"; exit 1' _ "$deb"
      else
        note "lintian missing: the package not checked"
      fi
      check "every file of the package belongs to root" \
        bash -c '! awk "{ print \$2 }" "$1" | grep -qv "^root/root$"' _ "$work/deb-contents"
      dpkg-deb -x "$deb" "$work/deb-root"
      check "the package's copyright file carries the licence" \
        grep -q "^License: Expat" "$work/deb-root/usr/share/doc/velmora/copyright"
      check "the packaged entry starts /usr/bin/velmora" \
        test "$(entry_value "$work/deb-root/usr/share/applications/$app.desktop" Exec)" = "/usr/bin/velmora %f"
    fi
  else
    cat "$work/cpack.log"
    check "cpack -G DEB" false
  fi
else
  note "cpack, dpkg-deb or dpkg-shlibdeps missing: Debian package not built"
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
