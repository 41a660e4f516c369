# Writes OUTPUT, a C++ source holding the .mo files FOLDER/LANG/LC_MESSAGES/morvex.mo
# of every language in LANGUAGES as the catalogues built into the program.
#   cmake -DOUTPUT=... -DFOLDER=... -DLANGUAGES=ru,en -P embed_catalogues.cmake
string(REPLACE "," ";" LANGUAGES "${LANGUAGES}")
set(text "// Generated from po/ by io/embed_catalogues.cmake; do not edit.\n#include \"builtin_catalogues.h\"\n\nnamespace morvex {\n\nnamespace {\n\n")
set(entries "")
foreach(lang ${LANGUAGES})
  file(READ "${FOLDER}/${lang}/LC_MESSAGES/morvex.mo" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 24 bytes.
  string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n    " bytes "${bytes}")
  string(APPEND text "const unsigned char k_${lang}[] = {\n    ${bytes}\n};\n\n")
  string(APPEND entries "    {\"${lang}\", k_${lang}, ${size}},\n")
endforeach()
list(LENGTH LANGUAGES count)
string(APPEND text "}  // namespace\n\nconst CBuiltinCatalogue kBuiltinCatalogues[] = {\n${entries}};\nconst std::size_t kBuiltinCatalogueCount = ${count};\n\n}  // namespace morvex\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
