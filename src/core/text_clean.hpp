#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace brivex::text {

// Longest stored text per field, in code points. Names are what a ticket or
// the screen shows on one line; business details head every receipt.
inline constexpr size_t kMaxNameLength = 100;      // items, categories, tables, sections, users
inline constexpr size_t kMaxBusinessLength = 200;  // business name, phone, address, footer

// What a person typed, made safe to store, show and print on one line:
// invalid UTF-8, C0 and C1 controls and DEL are removed, except that tab and
// the line breaks (CR, LF, CR LF, VT, FF, NEL, U+2028/2029) become a space; bidi
// embeddings, overrides, isolates and marks (U+200E/200F, U+061C,
// U+202A–202E, U+2066–2069) and zero-width characters (U+200B–200D,
// U+2060–2064, U+FEFF) are removed; white space is trimmed at both ends.
// Everything else, Turkish letters and emoji included, is kept as it was.
// Idempotent: clean(clean(s)) == clean(s).
std::string clean(std::string_view s);

// clean(s), refused (invalid input) when longer than maxLength code points
// ("<label> en fazla N karakter olabilir") or, if required, empty
// ("<label> boş olamaz"). Overlong text is refused, not cut: a note or name
// shortened behind the user's back may say something else ("Acısız" → "Acı").
[[nodiscard]] Result<std::string> field(std::string_view s, std::string_view label, size_t maxLength,
                                        bool required);

}  // namespace brivex::text
