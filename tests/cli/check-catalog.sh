#!/bin/sh
# Every text of the engine and the command that goes through the catalogs
# (Tr, and Translate with its context) has a Chinese translation in
# cli/po/zh_CN.po or engine/po/zh_CN.po. Exits 77 (skipped) without the
# gettext tools.
#   check-catalog.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1
work=$2
for tool in xgettext msgcat msgcmp; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool not found: skipped"; exit 77; }
done
mkdir -p "$work"
cd "$source_dir"
find engine cli -name '*.cpp' -o -name '*.h' | LC_ALL=C sort >"$work/sources"
xgettext -C --from-code=UTF-8 --keyword=Tr --keyword=Translate:1c,2 --no-location \
    -f "$work/sources" -o "$work/texts.pot" 2>"$work/xgettext.log" ||
    { cat "$work/xgettext.log"; exit 1; }
msgcat --use-first -o "$work/zh_CN.po" cli/po/zh_CN.po engine/po/zh_CN.po
# Texts in the catalogs that no code uses (entry type names are looked up
# through a table) are no fault; a text the code uses and the catalogs lack is.
if ! msgcmp "$work/zh_CN.po" "$work/texts.pot" 2>"$work/msgcmp.log"; then
    # The texts themselves, from the lines msgcmp names.
    grep 'used but not defined' "$work/msgcmp.log" | sed -n 's/^[^:]*texts\.pot:\([0-9]*\):.*/\1/p' |
        while read -r line; do
            awk -v n="$line" '/^$/ { if (NR > n) exit; block = ""; next }
                              { block = block $0 "\n" } END { printf "%s", block }' "$work/texts.pot"
        done
    echo "these texts lack a zh_CN translation"
    exit 1
fi
