/*
 * Parses the command line into options, or into an exit code and a text to print. parseFlags walks
 * the arguments once, looks each name up in defs and stores its value through set; a later flag
 * overwrites an earlier one of the same name. Errors and help return at once and drop the options
 * read so far.
 */
#include "flags.hpp"

#include <optional>

namespace {
struct flagDef {
  const char* name;
  bool isBool;
  const char* help;
};

// The usage text and the lookup both read this table, but a new flag also needs its line in set,
// or its value is silently dropped.
constexpr flagDef defs[] = {
    {"all", true, "the all-games launcher: open on the list of games"},
    {"build", true, "start building at once (the game found or chosen before)"},
    {"shots", false, "render each screen into this folder as a PNG, then quit"},
};

std::string usage(bool allDefault) {
  std::string text = "Usage of trelkin-launcher:\n";
  for (const auto& d : defs) {
    text += std::string("  -") + d.name + (d.isBool ? "" : " string") + "\n    \t" + d.help;
    if (std::string_view(d.name) == "all" && allDefault) text += " (default true)";
    text += "\n";
  }
  return text;
}

const flagDef* lookup(std::string_view name) {
  for (const auto& d : defs)
    if (name == d.name) return &d;
  return nullptr;
}

// Text flags read text and boolean flags read flag; the caller passes a dummy for the other.
void set(options& o, std::string_view name, const std::string& text, bool flag) {
  if (name == "shots") o.shots = text;
  if (name == "build") o.build = flag;
  if (name == "all") o.all = flag;
}

parsed failed(std::string error, bool allDefault) {
  return parsed{{}, 2, error + "\n" + usage(allDefault)};
}
}  // namespace

parsed parseFlags(const std::vector<std::string>& args, bool allDefault) {
  parsed result;
  result.opts.all = allDefault;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // A lone "-" or an empty argument also ends the flags.
    if (arg.size() < 2 || arg[0] != '-') break;  // not a flag: the flags end here
    size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) break;  // "--" ends the flags
    std::string_view body = arg.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=')
      return failed("bad flag syntax: " + std::string(arg), allDefault);
    size_t eq = body.find('=');
    // Without "=", eq is npos and the name is the whole body.
    std::string_view name = body.substr(0, eq);
    std::optional<std::string> value;
    if (eq != std::string_view::npos) value = std::string(body.substr(eq + 1));
    // Tested before the lookup, as defs holds no help entry.
    if (name == "h" || name == "help") return parsed{{}, 0, usage(allDefault)};
    const flagDef* def = lookup(name);
    if (!def) return failed("flag provided but not defined: -" + std::string(name), allDefault);
    if (def->isBool) {
      if (value && *value != "true" && *value != "false")
        return failed("invalid boolean value \"" + *value + "\" for -" + std::string(name), allDefault);
      set(result.opts, name, "", !value || *value == "true");
      // The next argument is left alone: "-build false" turns build on, and parsing then stops at
      // "false".
      continue;
    }
    if (!value) {
      if (i + 1 >= args.size()) return failed("flag needs an argument: -" + std::string(name), allDefault);
      // The next argument is taken even if it starts with a dash: "-shots -build" sets shots to
      // "-build".
      value = args[++i];
    }
    set(result.opts, name, *value, false);
  }
  return result;
}
