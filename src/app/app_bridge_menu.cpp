// The desk's operations on the menu's choices: portions, option groups,
// which groups an item asks for, "tükendi" and counts, and the options report.
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/bridge_dispatcher.hpp"
#include "domain/json.hpp"

namespace brivex {

namespace {

// The page's records, read field by field: a wrong type is invalid input
// naming the field, an absent id is a new row.
Status readText(const nlohmann::json& j, const char* key, std::string& out, bool required) {
  // An absent or null key fails only when required; otherwise out keeps whatever the caller's
  // struct already held. A value of any non-string type is refused with an error naming the key.
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    if (required) return invalid(fmt::format("{} gerekli", key));
    return {};
  }
  if (!it->is_string()) return invalid(fmt::format("{}: metin bekleniyor", key));
  out = it->get<std::string>();
  return {};
}

// Only JSON integers are accepted, so 2.5 or "5" is refused. As with text, an absent optional key
// leaves out unchanged.
Status readInt(const nlohmann::json& j, const char* key, int64_t& out, bool required) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) {
    if (required) return invalid(fmt::format("{} gerekli", key));
    return {};
  }
  if (!it->is_number_integer()) return invalid(fmt::format("{}: tam sayı bekleniyor", key));
  out = it->get<int64_t>();
  return {};
}

// A null list yields an empty vector. The first bad record stops the read, and no partial list is
// returned.
Result<std::vector<MenuItemPortion>> readPortions(const nlohmann::json& list) {
  if (!list.is_array() && !list.is_null()) return invalid("porsiyonlar liste olmalı");
  std::vector<MenuItemPortion> out;
  if (list.is_null()) return out;
  for (const auto& p : list) {
    if (!p.is_object()) return invalid("porsiyon kaydı bekleniyor");
    MenuItemPortion portion;
    // Each portion must carry a name and an integer price; the id may be absent.
    if (auto st = readText(p, "id", portion.id, false); !st) return std::unexpected(st.error());
    if (auto st = readText(p, "name", portion.name, true); !st) return std::unexpected(st.error());
    if (auto st = readInt(p, "price", portion.price, true); !st) return std::unexpected(st.error());
    out.push_back(std::move(portion));
  }
  return out;
}

// min, max and sort_order are optional and keep OptionGroup's defaults when absent. Nothing here
// checks that min does not exceed max.
Result<OptionGroup> readGroup(const nlohmann::json& j) {
  if (!j.is_object()) return invalid("seçenek grubu kaydı bekleniyor");
  OptionGroup g;
  if (auto st = readText(j, "id", g.id, false); !st) return std::unexpected(st.error());
  if (auto st = readText(j, "name", g.name, true); !st) return std::unexpected(st.error());
  if (auto st = readInt(j, "min", g.minSelect, false); !st) return std::unexpected(st.error());
  if (auto st = readInt(j, "max", g.maxSelect, false); !st) return std::unexpected(st.error());
  if (auto st = readInt(j, "sort_order", g.sortOrder, false); !st) return std::unexpected(st.error());
  // An absent or null options key leaves the group with no options. Each option needs a name;
  // price_delta is optional.
  auto options = j.find("options");
  if (options != j.end() && !options->is_null()) {
    if (!options->is_array()) return invalid("options liste olmalı");
    for (const auto& o : *options) {
      if (!o.is_object()) return invalid("seçenek kaydı bekleniyor");
      MenuOption option;
      if (auto st = readText(o, "id", option.id, false); !st) return std::unexpected(st.error());
      if (auto st = readText(o, "name", option.name, true); !st) return std::unexpected(st.error());
      if (auto st = readInt(o, "price_delta", option.priceDelta, false); !st) return std::unexpected(st.error());
      g.options.push_back(std::move(option));
    }
  }
  return g;
}

}  // namespace

void App::registerMenuChoicesBridge(BridgeDispatcher& d) {
  // The whole portion list is validated before the command runs, so one bad entry saves nothing.
  d.add("SaveMenuItemPortions", perm::Capability::kSettings, [this](std::string menuItemId, nlohmann::json list) -> Result<MenuItem> {
    auto portions = readPortions(list);
    if (!portions) return std::unexpected(portions.error());
    return menuCommands->SaveMenuItemPortions(deskActor(), menuItemId, std::move(*portions));
  });
  d.add("GetOptionGroups", perm::Capability::kMenuRead, [this] { return menu->GetOptionGroups(); });
  d.add("SaveOptionGroup", perm::Capability::kSettings, [this](nlohmann::json group) -> Result<OptionGroup> {
    auto g = readGroup(group);
    if (!g) return std::unexpected(g.error());
    return menuCommands->SaveOptionGroup(deskActor(), std::move(*g));
  });
  d.add("DeleteOptionGroup", perm::Capability::kSettings, [this](std::string id) {
    return menuCommands->DeleteOptionGroup(deskActor(), id);
  });
  d.add("SetMenuItemOptionGroups", perm::Capability::kSettings, [this](std::string menuItemId, std::vector<std::string> groupIds) {
    return menuCommands->SetMenuItemOptionGroups(deskActor(), menuItemId, groupIds);
  });
  // The cashier runs out of things too: the board's right, as on the waiter door.
  d.add("SetMenuItemAvailability", perm::Capability::kBoard, [this](std::string menuItemId, bool available,
                                                                    std::optional<int64_t> remaining) {
    // The remaining count is optional and is passed through as received, absent included.
    return menuCommands->SetMenuItemAvailability(deskActor(), menuItemId, available, remaining);
  });
  d.add("GetOptionsReport", perm::Capability::kReports, [this](std::string from, std::string to) {
    return report->GetOptionsReport(from, to);
  });
}

}  // namespace brivex
