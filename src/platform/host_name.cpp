/*
 * Reads the host name with gethostname into a zero-filled buffer and trims white space on both
 * ends, failing on a read error or a name that is all blanks.
 */
#include "platform/host_name.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace brivex {

Result<std::string> hostName() {
  char buf[HOST_NAME_MAX + 2] = {0};
  // Passing one byte less than the buffer leaves a terminating zero in place even when the name
  // fills the whole length.
  if (gethostname(buf, sizeof(buf) - 1) != 0) {
    return fail(std::string("hostname okunamadı: ") + std::strerror(errno));
  }
  std::string name(buf);
  const char* blanks = " \t\r\n\v\f";
  const size_t begin = name.find_first_not_of(blanks);
  if (begin == std::string::npos) return fail("hostname okunamadı: boş");
  name = name.substr(begin, name.find_last_not_of(blanks) - begin + 1);
  return name;
}

}  // namespace brivex
