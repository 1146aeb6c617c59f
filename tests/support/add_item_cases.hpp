#pragma once
// The add-item cases both doors (the desk bridge, the waiter API) must
// answer alike, on the demo menu: portions, required and bounded groups,
// options or portions of other items, sold-out and counted items, and the
// prices and names the accepted lines get. Each door sets "Ayran" to
// "tükendi" and "Kola" to 2 remaining through its own route first.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brivex::testing {

struct AddItemCase {
  const char* label;
  const char* item;
  const char* portion;               // "" for none; looked up on the item first, else anywhere
  std::vector<const char*> options;  // option names, looked up on the item first, else anywhere
  int64_t quantity;
  int status;         // 200, 400 (invalid input) or 409 (failed precondition)
  const char* error;  // the refusal's text
  const char* name;   // the accepted line's name
  int64_t unitPrice;  // kuruş
};

inline const std::vector<AddItemCase>& addItemCases() {
  static const std::vector<AddItemCase> kCases = {
      {"portion required", "Adana Kebap", "", {}, 1, 400, "porsiyon seçin: Adana Kebap", "", 0},
      {"portion priced", "Adana Kebap", "1,5 Porsiyon", {}, 1, 200, "", "Adana Kebap (1,5 Porsiyon)", 26000},
      {"other item's portion", "Adana Kebap", "Tek", {}, 1, 400, "porsiyon bu üründe yok: Adana Kebap", "", 0},
      {"portion on an item without", "Çay", "Tek", {}, 1, 400, "porsiyon bu üründe yok: Çay", "", 0},
      {"required group empty", "Türk Kahvesi", "", {}, 1, 400, "seçim gerekli: Şeker", "", 0},
      {"single choice", "Türk Kahvesi", "", {"Orta"}, 2, 200, "", "Türk Kahvesi", 3000},
      {"two in a single choice", "Türk Kahvesi", "", {"Sade", "Orta"}, 1, 400, "en fazla 1 seçim: Şeker", "", 0},
      {"too many extras", "Pide (Kıymalı)", "", {"Ekstra peynir", "Sucuk", "Yumurta"}, 1, 400,
       "en fazla 2 seçim: Ekstralar", "", 0},
      {"extras priced", "Pide (Kıymalı)", "", {"Ekstra peynir", "Sucuk"}, 1, 200, "", "Pide (Kıymalı)", 17000},
      {"no extras", "Pide (Kıymalı)", "", {}, 1, 200, "", "Pide (Kıymalı)", 12000},
      {"other item's option", "Adana Kebap", "Porsiyon", {"Orta"}, 1, 400, "seçenek bu üründe yok: Adana Kebap", "",
       0},
      {"portion and doneness", "Kuzu Pirzola", "", {"Az pişmiş"}, 1, 200, "", "Kuzu Pirzola", 28000},
      {"sold out", "Ayran", "", {}, 1, 409, "ürün tükendi: Ayran", "", 0},
      {"fewer remain", "Kola", "", {}, 3, 409, "yalnızca 2 adet kaldı: Kola", "", 0},
      {"the last two", "Kola", "", {}, 2, 200, "", "Kola", 3500},
      {"then none", "Kola", "", {}, 1, 409, "ürün tükendi: Kola", "", 0},
      {"double lahmacun", "Lahmacun", "Çift", {}, 2, 200, "", "Lahmacun (Çift)", 9000},
  };
  return kCases;
}

// Ids out of the menu-item list both doors return.
inline const nlohmann::json* menuItemNamed(const nlohmann::json& menu, const std::string& name) {
  for (const auto& m : menu) {
    if (m.value("name", "") == name) return &m;
  }
  return nullptr;
}

inline std::string portionIdOf(const nlohmann::json& menu, const nlohmann::json& item, const std::string& name) {
  if (name.empty()) return "";
  for (const auto& p : item.value("portions", nlohmann::json::array())) {
    if (p["name"] == name) return p["id"];
  }
  for (const auto& m : menu) {
    for (const auto& p : m.value("portions", nlohmann::json::array())) {
      if (p["name"] == name) return p["id"];
    }
  }
  return "missing-portion";
}

inline std::string optionIdOf(const nlohmann::json& menu, const nlohmann::json& item, const std::string& name) {
  auto search = [&](const nlohmann::json& m) -> std::string {
    for (const auto& g : m.value("option_groups", nlohmann::json::array())) {
      for (const auto& o : g["options"]) {
        if (o["name"] == name) return o["id"];
      }
    }
    return "";
  };
  if (auto id = search(item); !id.empty()) return id;
  for (const auto& m : menu) {
    if (auto id = search(m); !id.empty()) return id;
  }
  return "missing-option";
}

}  // namespace brivex::testing
