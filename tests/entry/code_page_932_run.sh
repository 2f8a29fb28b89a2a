#!/usr/bin/env bash
# Runs a Windows test program under Wine with the ANSI code page 932 (Japanese). Wine takes
# the code page from the Unix locale it runs under, so the program runs under ja_JP.UTF-8, in
# a prefix of its own (made in the build folder on first use, under that locale too). The
# program is told which code page it must find, so a run that got another one fails instead
# of skipping the Japanese cases.
#   code_page_932_run.sh WINE_RUN BUILD_DIR PROGRAM [ARGUMENTS...]
set -euo pipefail
wine_run=$1
build=$2
shift 2
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "the locale ja_JP.UTF-8 is missing (scripts/setup generates it)" >&2
  exit 1
fi
export LC_ALL=ja_JP.UTF-8
export ORUCNV_WINEPREFIX=$build/wineprefix-932
export ORUCNV_EXPECT_ACP=932
exec "$wine_run" "$@"
