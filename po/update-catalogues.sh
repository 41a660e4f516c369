#!/usr/bin/env bash
# Gathers the program's own texts (the strings given to Tr in cli/, batch/ and
# io/) into po/morvex.pot, merges them into po/ru.po (new texts come untranslated,
# changed ones marked fuzzy) and makes po/en.po anew, the English catalogue that
# gives every text as it is written in the code. Needs Debian's gettext.
#
#   bash po/update-catalogues.sh
set -euo pipefail
cd "$(dirname "$0")/.."
xgettext --keyword=Tr --from-code=UTF-8 --no-wrap --sort-by-file --package-name=morvex \
  --copyright-holder="morvex developers" --msgid-bugs-address="" -o po/morvex.pot cli/*.cpp batch/*.cpp io/*.cpp
# The template changes only when the texts do.
sed -i '/^"POT-Creation-Date: /d' po/morvex.pot
msgmerge --quiet --update --no-wrap --backup=none po/ru.po po/morvex.pot
msgen --no-wrap --lang=en po/morvex.pot -o po/en.po
# Its header as a finished catalogue's, not the template's placeholders.
sed -i -e '1,/^$/{/^#/d}' -e 's/^"PO-Revision-Date: .*"$/"PO-Revision-Date: 2026-01-01 00:00+0000\\n"/' \
  -e 's/^"Last-Translator: .*"$/"Last-Translator: morvex developers\\n"/' \
  -e 's/^"Language-Team: .*"$/"Language-Team: English\\n"/' po/en.po
sed -i '1i # English texts of morvex: every text as the code gives it.' po/en.po
msgfmt --check --statistics -o /dev/null po/ru.po
