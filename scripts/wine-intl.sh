#!/usr/bin/env bash
# Text in any script under Wine, for a Wine prefix:
#   scripts/wine-intl.sh PREFIX [--codepage 1252|936] [--dialog-font FACE|default]
# Always: the CJK font (Debian's fonts-wqy-microhei, scripts/install-deps) is linked
# behind Wine's TrueType dialog faces (Tahoma, MS Shell Dlg, Microsoft Sans Serif),
# so the file dialog shows Chinese, Japanese and Korean names.
# --codepage: the prefix's ANSI code page. Windows reads it from the registry
#   (HKLM\System\CurrentControlSet\Control\Nls\CodePage, ACP and OEMCP), which is
#   written; Wine takes it from the Unix locale, so PREFIX/vesmark-locale.env gets
#   the locale to run Wine with (936: zh_CN.UTF-8, compiled beside the prefix with
#   Debian's locales when the system has none; Wine then speaks Chinese too).
#   scripts/wine-window.sh reads that file.
# --dialog-font: under a Western code page Wine draws "MS Sans Serif", the main
#   dialog's font, from a bitmap font that it links to no other font, so names
#   outside its Western letters (Cyrillic too) show as boxes; under 936 Wine falls
#   back to the linked CJK font by itself. Another face in its place (Tahoma, linked above)
#   shows them under 1252, at the price of other Latin glyphs than the tests'
#   pictures; "default" puts MS Sans Serif back.
set -euo pipefail
usage="usage: scripts/wine-intl.sh PREFIX [--codepage 1252|936] [--dialog-font FACE|default]"
prefix=${1:?$usage}
shift
codepage=
dialog_font=
while [ $# -gt 0 ]; do
  case $1 in
    --codepage) codepage=${2:?--codepage needs 1252 or 936}; shift 2 ;;
    --dialog-font) dialog_font=${2:?--dialog-font needs a face or default}; shift 2 ;;
    *) echo "wine-intl.sh: unknown option $1 ($usage)" >&2; exit 2 ;;
  esac
done
[ -d "$prefix/drive_c" ] || { echo "wine-intl.sh: no Wine prefix at $prefix" >&2; exit 1; }
prefix=$(realpath "$prefix")
export WINEPREFIX=$prefix WINEDEBUG=-all

if [ -n "$codepage" ]; then
  case $codepage in
    1252) oem=437; locale=C.UTF-8 ;;
    936) oem=936; locale=zh_CN.UTF-8 ;;
    *) echo "wine-intl.sh: code page $codepage: 1252 or 936" >&2; exit 2 ;;
  esac
  key='HKLM\System\CurrentControlSet\Control\Nls\CodePage'
  wine reg add "$key" /v ACP /d "$codepage" /f >/dev/null 2>&1
  wine reg add "$key" /v OEMCP /d "$oem" /f >/dev/null 2>&1
  env_file="$prefix/vesmark-locale.env"
  if [ "$locale" = C.UTF-8 ]; then
    echo "export LC_ALL=C.UTF-8" >"$env_file"
  elif locale -a 2>/dev/null | grep -qix "${locale/UTF-8/utf8}"; then
    echo "export LC_ALL=$locale" >"$env_file"
  else
    locales="$(dirname "$prefix")/locale"
    if [ ! -d "$locales/$locale" ]; then
      mkdir -p "$locales"
      localedef -i "${locale%%.*}" -f UTF-8 "$locales/$locale" ||
        { echo "wine-intl.sh: cannot compile $locale (Debian's locales package)" >&2; exit 1; }
    fi
    printf 'export LOCPATH=%s\nexport LC_ALL=%s\n' "$locales" "$locale" >"$env_file"
  fi
fi
# Wine starts once in the prefix's locale before the links are written: on its
# first start in a new locale it writes its own links over them.
[ -f "$prefix/vesmark-locale.env" ] && source "$prefix/vesmark-locale.env" 2>/dev/null
wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP >/dev/null 2>&1 || true
wineserver -w

font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
if [ -f "$font" ]; then
  cp -n "$font" "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
  # By the face's English and its Chinese name: Wine names a font in the locale's
  # language. A .reg file of UTF-16, since no command line carries the Chinese
  # name whole; REG_MULTI_SZ as hex(7), UTF-16 bytes too.
  link=$(printf 'wqy-microhei.ttc,WenQuanYi Micro Hei\0wqy-microhei.ttc,文泉驿微米黑\0\0' |
         iconv -f UTF-8 -t UTF-16LE | od -An -tx1 -v | tr -s ' \n' ',' | sed 's/^,//; s/,$//')
  reg_file=$(mktemp --suffix=.reg)
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
    for face in "Tahoma" "MS Shell Dlg" "Microsoft Sans Serif"; do
      printf '"%s"=hex(7):%s\r\n' "$face" "$link"
    done
  } | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg_file"
  wine regedit /S "$(winepath -w "$reg_file" 2>/dev/null)" >/dev/null 2>&1
  rm -f "$reg_file"
else
  echo "wine-intl.sh: no CJK font at $font (scripts/install-deps installs fonts-wqy-microhei)" >&2
fi

if [ -n "$dialog_font" ]; then
  # An installed face is never substituted: the bitmap fonts go, the substitute
  # names the face; "default" brings them back from Wine's own fonts.
  fonts="$prefix/drive_c/windows/Fonts"
  substitutes='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
  if [ "$dialog_font" = default ]; then
    cp -n /usr/share/wine/fonts/sse*.fon "$fonts/" 2>/dev/null || true
    wine reg delete "$substitutes" /v "MS Sans Serif" /f >/dev/null 2>&1 || true
  else
    rm -f "$fonts"/sse*.fon
    wine reg add "$substitutes" /v "MS Sans Serif" /d "$dialog_font" /f >/dev/null 2>&1
  fi
fi

wineserver -w
