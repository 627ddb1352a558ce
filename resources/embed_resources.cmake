# Writes the headless build's resource table: every "name DATA "file"" line of the resource
# script becomes one entry of QV_builtin_resources holding that file's bytes, under the name
# in upper case as the resource compiler stores it.
#   cmake -DRC=<vorn.rc> -DOUT=<builtin_resources.cpp> -P embed_resources.cmake
get_filename_component(dir "${RC}" DIRECTORY)
file(STRINGS "${RC}" lines REGEX "^[A-Za-z0-9_]+[ \t]+DATA[ \t]+\"[^\"]+\"")

set(arrays "")
set(entries "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^([A-Za-z0-9_]+)[ \t]+DATA[ \t]+\"([^\"]+)\".*$" "\\1;\\2" parts "${line}")
  list(GET parts 0 name)
  string(TOUPPER "${name}" name)
  list(GET parts 1 file)
  file(READ "${dir}/${file}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  # 32 bytes a line, each as 0xNN.
  string(REGEX REPLACE "([0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f])" "\\1\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND arrays "// ${file}\nalignas(16) const unsigned char ${name}_bytes[${size}] = {\n${hex}};\n\n")
  string(APPEND entries "    {\"${name}\", ${name}_bytes, ${size}},\n")
endforeach()

file(WRITE "${OUT}.tmp"
  "// Generated at build time from resources/vorn.rc by resources/embed_resources.cmake.\n"
  "#include \"platform/resource.h\"\n\nnamespace {\n\n${arrays}}  // namespace\n\n"
  "const QV_resource_entry QV_builtin_resources[] = {\n${entries}    {nullptr, nullptr, 0},\n};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
