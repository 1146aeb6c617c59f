#pragma once

#include <span>
#include <string_view>

namespace brivex::waiter_app {

// One file of the waiter web application compiled into the program.
struct EmbeddedFile {
  std::string_view path;   // URL path: "/index.html", "/assets/index.js"
  std::string_view bytes;  // static storage
};

// Every embedded file of the waiter application, sorted by path.
std::span<const EmbeddedFile> embeddedFiles();

}  // namespace brivex::waiter_app
