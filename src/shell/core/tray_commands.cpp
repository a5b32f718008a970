/*
 * Builds the tray command family over a TrayPlatform. "new" turns its options into a TrayState,
 * has the platform show it, and adds a TrayResource to the caller's resource table, while a shared
 * registry keeps only a weak pointer per id; the icon stays up as long as some table holds the
 * resource. get_by_id finds a live icon by id and hands back a rid for it, and remove_by_id takes
 * it down at once. Every setter goes through on_tray: it edits a copy of the stored state, shows
 * the copy, and stores it only when the platform accepts it. The registry's mutex guards its map,
 * and every command runs on the main thread.
 */
#include "shell/core/tray_commands.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <utility>

namespace qm::shell::core {

namespace {

using bridge::Command;
using bridge::CommandContext;
using bridge::CommandResult;

struct TrayResource;

// Which icons are up, by id; an icon is up while a page holds its resource.
struct TrayRegistry {
  // Locked by "new", get_by_id, remove_by_id and the resource's destructor around every use of
  // by_id.
  std::mutex mutex;
  // Weak pointers, so the registry never keeps an icon alive; an expired entry means its id is
  // free to reuse. The transparent std::less<> lets find take a key without building a new
  // std::string.
  std::map<std::string, std::weak_ptr<TrayResource>, std::less<>> by_id;
};

// The object a page's resource table holds for one icon; when the last holder lets go, its
// destructor takes the icon down.
struct TrayResource : bridge::Resource {
  TrayResource(TrayState s, std::shared_ptr<TrayPlatform> p, std::shared_ptr<TrayRegistry> r)
      : state(std::move(s)), platform(std::move(p)), registry(std::move(r)) {}
  // After remove_by_id has already taken the icon down, there is nothing left to do. Otherwise it
  // removes the icon, then erases the registry entry only if that entry has expired. An entry that
  // a later "new" has refilled with a live icon of the same id stays.
  ~TrayResource() override {
    if (removed) return;
    platform->remove(state.id);
    std::lock_guard lock(registry->mutex);
    if (auto it = registry->by_id.find(state.id);
        it != registry->by_id.end() && it->second.expired())
      registry->by_id.erase(it);
  }

  TrayState state;
  std::shared_ptr<TrayPlatform> platform;
  std::shared_ptr<TrayRegistry> registry;
  // The rid this object was last added under; get_by_id replaces it when it adds the object to a
  // table again.
  std::uint32_t rid = 0;
  // Set by remove_by_id so the destructor does not remove the icon a second time.
  bool removed = false;
};

// Shared by the whole process and starting at 1, so default ids run "tray-1", "tray-2" and so on.
// The atomic fetch_add gives concurrent callers distinct numbers.
std::uint64_t next_tray_number() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

// A missing or null key yields a null pointer, which means no icon, and is not an error. Any other
// value must read as a rid naming an ImageResource in the caller's table.
std::expected<std::shared_ptr<const ImageResource>, std::string> image_arg(
    const CommandContext& c, const nlohmann::json& args, std::string_view key) {
  auto it = args.find(key);
  if (it == args.end() || it->is_null()) return nullptr;
  std::uint32_t rid = 0;
  if (!web::read_json(*it, rid))
    return std::unexpected(c.args().error(key, "expected an image's rid"));
  auto image = c.resources().get<ImageResource>(rid);
  if (!image) return std::unexpected(image.error());
  return std::shared_ptr<const ImageResource>(std::move(*image));
}

// Accepts either a bare rid or an array whose first element is the rid, so [7, "x"] reads 7. An
// empty array is read as it stands and fails. A missing or null value yields no menu, and the node
// must be a Menu or a Submenu.
std::expected<std::shared_ptr<MenuNode>, std::string> menu_arg(const CommandContext& c,
                                                               const nlohmann::json& args) {
  auto it = args.find("menu");
  if (it == args.end() || it->is_null()) return nullptr;
  std::uint32_t rid = 0;
  const nlohmann::json& v = it->is_array() && !it->empty() ? (*it)[0] : *it;
  if (!web::read_json(v, rid))
    return std::unexpected(c.args().error("menu", "expected a menu's rid"));
  auto menu = c.resources().get<MenuNode>(rid);
  if (!menu) return std::unexpected(menu.error());
  if ((*menu)->kind != MenuKind::Menu && (*menu)->kind != MenuKind::Submenu)
    return std::unexpected(c.args().error("menu", "expected a Menu or Submenu"));
  return std::move(*menu);
}

// A missing or null key leaves out untouched, so the field keeps its default. A value of the wrong
// type becomes an argument error naming the key.
template <class T>
std::expected<void, std::string> optional_field(const CommandContext& c, const nlohmann::json& o,
                                                std::string_view key, T& out) {
  auto it = o.find(key);
  if (it == o.end() || it->is_null()) return {};
  if (auto r = web::read_json(*it, out); !r) return std::unexpected(c.args().error(key, r.error()));
  return {};
}

// Reads both left-click spellings in order, so when both are given, showMenuOnLeftClick wins. The
// first field that fails to read stops the parse with its error.
std::expected<TrayState, std::string> state_from_options(const CommandContext& c,
                                                         const nlohmann::json& o) {
  TrayState s;
  std::optional<std::string> id;
  if (auto r = optional_field(c, o, "id", id); !r) return std::unexpected(r.error());
  // Without an id, a fresh numbered one is made; a given id is used as it stands and is checked
  // for duplicates only later, in "new".
  s.id = id ? *id : "tray-" + std::to_string(next_tray_number());
  if (auto r = optional_field(c, o, "tooltip", s.tooltip); !r) return std::unexpected(r.error());
  if (auto r = optional_field(c, o, "title", s.title); !r) return std::unexpected(r.error());
  // Both spellings of the left-click switch are in use.
  for (const char* key : {"menuOnLeftClick", "showMenuOnLeftClick"})
    if (auto r = optional_field(c, o, key, s.menu_on_left_click); !r)
      return std::unexpected(r.error());
  auto icon = image_arg(c, o, "icon");
  if (!icon) return std::unexpected(icon.error());
  s.icon = std::move(*icon);
  auto menu = menu_arg(c, o);
  if (!menu) return std::unexpected(menu.error());
  s.menu = std::move(*menu);
  return s;
}

using TrayFn = std::function<std::expected<void, std::string>(CommandContext&, TrayState&)>;

// A command that changes the icon under `rid`, then shows it again.
Command on_tray(std::string name, TrayFn change) {
  // Copies the stored state so that a failing change or a refused show leaves the stored state as
  // it was. On success the command returns null.
  return {std::move(name), Command::Runs::MainThread,
          [change = std::move(change)](CommandContext& c) -> CommandResult {
            auto rid = c.args().get<std::uint32_t>("rid");
            if (!rid) return std::unexpected(rid.error());
            auto tray = c.resources().get<TrayResource>(*rid);
            if (!tray) return std::unexpected(tray.error());
            TrayState next = (*tray)->state;
            if (auto r = change(c, next); !r) return std::unexpected(r.error());
            if (auto r = (*tray)->platform->show(next); !r) return std::unexpected(r.error());
            (*tray)->state = std::move(next);
            return nullptr;
          }};
}

// A missing or null argument resets the field to T{}, so set_tooltip with no tooltip clears it to
// an empty string.
template <class T>
Command field_setter(std::string name, std::string key, T TrayState::*member) {
  return on_tray(
      std::move(name),
      [key, member](CommandContext& c, TrayState& s) -> std::expected<void, std::string> {
        auto value = c.args().get_optional<T>(key);
        if (!value) return std::unexpected(value.error());
        s.*member = value->value_or(T{});
        return {};
      });
}

// Unlike field_setter, the flag is required; a missing value is an error.
Command flag_setter(std::string name, std::string key, bool TrayState::*member) {
  return on_tray(
      std::move(name),
      [key, member](CommandContext& c, TrayState& s) -> std::expected<void, std::string> {
        auto value = c.args().get<bool>(key);
        if (!value) return std::unexpected(value.error());
        s.*member = *value;
        return {};
      });
}

// Arguments the tray accepts and has no use for here.
std::expected<void, std::string> accepted(const CommandContext& c, std::string_view key) {
  // The value is only checked to read as JSON and is then dropped.
  auto value = c.args().get_optional<nlohmann::json>(key);
  if (!value) return std::unexpected(value.error());
  return {};
}

}  // namespace

// Each call makes its own registry, so ids are unique only among the commands built together here.
std::vector<bridge::Command> tray_commands(std::shared_ptr<TrayPlatform> platform) {
  auto registry = std::make_shared<TrayRegistry>();
  std::vector<Command> commands;
  commands.push_back(
      {"new", Command::Runs::MainThread, [platform, registry](CommandContext& c) -> CommandResult {
         auto options = c.args().get_optional<nlohmann::json>("options");
         if (!options) return std::unexpected(options.error());
         nlohmann::json o = options->value_or(nlohmann::json::object());
         if (!o.is_object())
           return std::unexpected(c.args().error("options", "expected an object"));
         auto state = state_from_options(c, o);
         if (!state) return std::unexpected(state.error());
         // The lock is held across the duplicate check, the show and the insert, so two "new"
         // calls with the same id cannot both get past the check.
         std::lock_guard lock(registry->mutex);
         // operator[] inserts an empty, and so expired, slot for an unknown id; that is why a
         // failed show must erase it again.
         auto& slot = registry->by_id[state->id];
         if (!slot.expired())
           return std::unexpected("a tray icon with the id `" + state->id + "` already exists");
         if (auto shown = platform->show(*state); !shown) {
           // Drops the slot this call inserted, or a stale expired one, so a failed "new" leaves
           // no entry behind.
           registry->by_id.erase(state->id);
           return std::unexpected(shown.error());
         }
         // The resource is built only after a successful show, since its destructor removes the
         // icon.
         auto tray = std::make_shared<TrayResource>(*state, platform, registry);
         tray->rid = c.resources().add(tray);
         // The registry gets its weak pointer only once the table holds the owning one.
         slot = tray;
         // Answers [rid, id], so a caller that gave no id learns the generated one.
         return nlohmann::json::array({tray->rid, state->id});
       }});
  commands.push_back(
      {"get_by_id", Command::Runs::MainThread, [registry](CommandContext& c) -> CommandResult {
         auto id = c.args().get<std::string>("id");
         if (!id) return std::unexpected(id.error());
         std::shared_ptr<TrayResource> tray;
         {
           std::lock_guard lock(registry->mutex);
           if (auto it = registry->by_id.find(*id); it != registry->by_id.end())
             tray = it->second.lock();
         }
         // Null both for an unknown id and for one whose icon has already gone away.
         if (!tray) return nullptr;
         // If the caller's table has nothing at tray->rid, or holds a different object there
         // (another page's table, say), the tray is added again and its new rid is kept.
         auto held = c.resources().get<TrayResource>(tray->rid);
         if (!held || held->get() != tray.get()) tray->rid = c.resources().add(tray);
         return tray->rid;
       }});
  commands.push_back(
      {"remove_by_id", Command::Runs::MainThread, [registry](CommandContext& c) -> CommandResult {
         auto id = c.args().get<std::string>("id");
         if (!id) return std::unexpected(id.error());
         std::shared_ptr<TrayResource> tray;
         {
           std::lock_guard lock(registry->mutex);
           if (auto it = registry->by_id.find(*id); it != registry->by_id.end()) {
             tray = it->second.lock();
             registry->by_id.erase(it);
           }
         }
         if (!tray) return nullptr;
         // Marked before anything else, so that the destructor, whenever it runs, skips the
         // removal.
         tray->removed = true;
         tray->platform->remove(tray->state.id);
         // The tray is taken out of the table only if the rid still names this very object, so an
         // unrelated resource at that rid is left alone.
         if (auto held = c.resources().get<TrayResource>(tray->rid);
             held && held->get() == tray.get())
           (void)c.resources().take<TrayResource>(tray->rid);
         // Answers null whether or not the id was found.
         return nullptr;
       }});
  commands.push_back(
      on_tray("set_icon", [](CommandContext& c, TrayState& s) -> std::expected<void, std::string> {
        auto icon = image_arg(c, c.args().json(), "icon");
        if (!icon) return std::unexpected(icon.error());
        s.icon = std::move(*icon);
        return {};
      }));
  commands.push_back(
      on_tray("set_menu", [](CommandContext& c, TrayState& s) -> std::expected<void, std::string> {
        auto menu = menu_arg(c, c.args().json());
        if (!menu) return std::unexpected(menu.error());
        s.menu = std::move(*menu);
        return {};
      }));
  commands.push_back(field_setter("set_tooltip", "tooltip", &TrayState::tooltip));
  commands.push_back(field_setter("set_title", "title", &TrayState::title));
  commands.push_back(flag_setter("set_visible", "visible", &TrayState::visible));
  commands.push_back(
      flag_setter("set_show_menu_on_left_click", "onLeft", &TrayState::menu_on_left_click));
  // Icons travel to the desktop as pixels over D-Bus, so no icon files are written anywhere.
  commands.push_back(on_tray("set_temp_dir_path",
                             [](CommandContext& c, TrayState&) { return accepted(c, "path"); }));
  // Template icons (drawn in the menu bar's colour) belong to another platform.
  commands.push_back(on_tray("set_icon_as_template", [](CommandContext& c, TrayState&) {
    // Even these commands need a valid rid and still show the icon again with its state unchanged.
    return accepted(c, "asTemplate");
  }));
  // Checks asTemplate as set_icon_as_template does, then sets the icon as set_icon does.
  commands.push_back(
      on_tray("set_icon_with_as_template",
              [](CommandContext& c, TrayState& s) -> std::expected<void, std::string> {
                if (auto r = accepted(c, "asTemplate"); !r) return r;
                auto icon = image_arg(c, c.args().json(), "icon");
                if (!icon) return std::unexpected(icon.error());
                s.icon = std::move(*icon);
                return {};
              }));
  return commands;
}

}  // namespace qm::shell::core
