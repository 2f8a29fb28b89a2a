// The page's files, built into the tool (cli/serve/page, embedded at build time).
#pragma once

#include <string_view>
#include <vector>

namespace orucnv::serve {

struct PageAsset {
    std::string_view route;        // "/" for index.html, else "/" and the file's name
    std::string_view contentType;  // with its character set for text
    std::string_view bytes;
};

const std::vector<PageAsset> &PageAssets();

}  // namespace orucnv::serve
