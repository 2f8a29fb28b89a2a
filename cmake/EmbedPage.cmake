# Writes a C++ source holding the page's files as byte arrays, for the tool to serve without a
# file beside it. Run with -DOUTPUT=FILE.cpp -DSOURCES="a.html;b.css;c.js" (script mode).
# index.html is served at "/", every other file at "/" followed by its name.
set(arrays "")
set(entries "")
set(n 0)
foreach(source IN LISTS SOURCES)
  get_filename_component(name "${source}" NAME)
  get_filename_component(extension "${source}" LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    message(FATAL_ERROR "no content type for ${name}")
  endif()
  if(name STREQUAL "index.html")
    set(route "/")
  else()
    set(route "/${name}")
  endif()
  file(READ "${source}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "constexpr unsigned char kFile${n}[] = {${bytes}};\n")
  string(APPEND entries
         "        {\"${route}\", \"${type}\", {reinterpret_cast<const char *>(kFile${n}), sizeof kFile${n}}},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.new"
     "// Made by cmake/EmbedPage.cmake from cli/serve/page; edit those files instead.\n"
     "#include \"cli/serve/page_assets.h\"\n\n"
     "namespace orucnv::serve {\nnamespace {\n${arrays}}  // namespace\n\n"
     "const std::vector<PageAsset> &PageAssets() {\n"
     "    static const std::vector<PageAsset> assets = {\n${entries}    };\n"
     "    return assets;\n}\n\n}  // namespace orucnv::serve\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
