#pragma once

#include <span>
#include <string_view>

namespace brivex::shell {

// One file of the desktop interface compiled into the program.
struct EmbeddedFile {
  std::string_view path;   // URL path: "/index.html", "/assets/index.js"
  std::string_view bytes;  // static storage
};

// Every embedded interface file, sorted by path.
std::span<const EmbeddedFile> embeddedFiles();

}  // namespace brivex::shell
