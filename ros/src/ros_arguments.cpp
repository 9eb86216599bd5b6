#include "ros_arguments.hpp"

#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "names.hpp"
#include "settings.hpp"

namespace zq4ros {
namespace {

struct parameter_value {
    std::string name;
    YAML::Node value;
    std::string source;  // "-p" or the file's name
};

// A YAML value as the text the settings read: a scalar as it is, a list joined by commas.
std::string text_of(const YAML::Node& value, const std::string& what) {
    if (value.IsScalar()) return value.Scalar();
    if (value.IsNull()) return "";
    if (value.IsSequence()) {
        std::string joined;
        for (const auto& item : value) {
            if (!item.IsScalar()) throw usage_error(what + " needs a list of numbers");
            if (!joined.empty()) joined += ',';
            joined += item.Scalar();
        }
        return joined;
    }
    throw usage_error(what + " cannot be a map");
}

void apply_parameter(const parameter_value& p, options& o) {
    const setting* s = parameter_setting(p.name);
    const std::string what = "parameter " + p.name;
    if (s == nullptr) {
        if (p.source == "-p") throw usage_error("unknown parameter '" + p.name + "'");
        std::fprintf(stderr, "zq4-ros: %s: ignoring parameter '%s', which zq4-ros does not have\n",
                     p.source.c_str(), p.name.c_str());
        return;
    }
    s->apply(o, what, text_of(p.value, what));
}

std::vector<std::string> tokens_of(std::string_view path) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > start) tokens.emplace_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return tokens;
}

// ROS 2's node name patterns of parameter files: `*` stands for one token, `**` for any number.
bool matches(const std::vector<std::string>& pattern, std::size_t p,
             const std::vector<std::string>& name, std::size_t n) {
    if (p == pattern.size()) return n == name.size();
    if (pattern[p] == "**") {
        for (std::size_t k = n; k <= name.size(); ++k) {
            if (matches(pattern, p + 1, name, k)) return true;
        }
        return false;
    }
    if (n == name.size()) return false;
    return (pattern[p] == "*" || pattern[p] == name[n]) && matches(pattern, p + 1, name, n + 1);
}

// Collects the parameters of ros__parameters maps whose node path matches the node; nested
// maps below give dotted names.
void collect_parameters(const YAML::Node& parameters, const std::string& prefix,
                        const std::string& source, std::vector<parameter_value>& out) {
    for (const auto& entry : parameters) {
        const std::string name = prefix + entry.first.as<std::string>();
        if (entry.second.IsMap()) {
            collect_parameters(entry.second, name + ".", source, out);
        } else {
            out.push_back({name, entry.second, source});
        }
    }
}

void collect_nodes(const YAML::Node& map, const std::string& path,
                   const std::vector<std::string>& node, const std::string& source,
                   std::vector<parameter_value>& out) {
    if (!map.IsMap()) {
        throw usage_error(source + ": '" + path +
                          "' needs a map of node names with ros__parameters");
    }
    for (const auto& entry : map) {
        const std::string key = entry.first.as<std::string>();
        if (key == "ros__parameters") {
            if (matches(tokens_of(path), 0, node, 0)) {
                if (!entry.second.IsMap()) {
                    throw usage_error(source + ": ros__parameters of '" + path +
                                      "' needs a map of parameters");
                }
                collect_parameters(entry.second, "", source, out);
            }
        } else {
            collect_nodes(entry.second, path + "/" + key, node, source, out);
        }
    }
}

void read_parameters_file(const std::string& file, const std::vector<std::string>& node,
                          std::vector<parameter_value>& out) {
    std::ifstream in(file);
    if (!in) {
        throw usage_error("cannot read parameters file '" + file + "': " + std::strerror(errno));
    }
    YAML::Node document;
    try {
        document = YAML::Load(in);
    } catch (const YAML::Exception& e) {
        throw usage_error("parameters file '" + file + "' is not valid YAML: " + e.what());
    }
    if (document.IsNull()) return;
    collect_nodes(document, "", node, file, out);
}

bool valid_node_name(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (const char c : name) {
        const bool fine =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!fine) return false;
    }
    return true;
}

std::pair<std::string, std::string> split_rule(const std::string& flag, const std::string& rule) {
    const auto separator = rule.find(":=");
    if (separator == std::string::npos || separator == 0) {
        throw usage_error(flag + " needs NAME:=VALUE, not '" + rule + "'");
    }
    return {rule.substr(0, separator), rule.substr(separator + 2)};
}

log_level level_of(const std::string& text) {
    std::string lower;
    for (const char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "debug") return log_level::debug;
    if (lower == "info") return log_level::info;
    if (lower == "warn" || lower == "warning") return log_level::warn;
    if (lower == "error") return log_level::error;
    if (lower == "fatal") return log_level::fatal;
    throw usage_error("--log-level needs debug, info, warn, error or fatal, not '" + text + "'");
}

}  // namespace

void apply_ros_arguments(const std::vector<std::string>& arguments, options& o) {
    std::vector<std::string> unknown;
    std::vector<std::string> files;
    std::vector<parameter_value> parameters;
    std::vector<std::pair<std::string, std::string>> log_levels;  // logger name (or ""), level
    std::string name_space = o.name_space;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        auto value = [&](const char* needs) -> std::string {
            if (i + 1 >= arguments.size()) throw usage_error(a + " needs " + needs);
            return arguments[++i];
        };
        if (a == "-r" || a == "--remap") {
            auto [from, to] = split_rule(a, value("a remapping FROM:=TO"));
            // NODE:FROM:=TO applies to that node only.
            if (const auto colon = from.find(':'); colon != std::string::npos) {
                if (from.substr(0, colon) != o.node_name) continue;
                from.erase(0, colon + 1);
            }
            if (from == "__node" || from == "__name") {
                if (!valid_node_name(to)) {
                    throw usage_error("invalid node name '" + to +
                                      "': letters, digits and underscores, not starting with a "
                                      "digit");
                }
                o.node_name = to;
            } else if (from == "__ns") {
                if (!to.starts_with('/')) {
                    throw usage_error("__ns needs an absolute namespace, not '" + to + "'");
                }
                name_space = normalized_namespace(to);
            } else if (from.starts_with("__")) {
                unknown.push_back(a + " " + arguments[i]);
            } else {
                o.remaps.push_back({from, to});
            }
        } else if (a == "-p" || a == "--param") {
            const std::string rule = value("a parameter NAME:=VALUE");
            auto [name, text] = split_rule(a, rule);
            YAML::Node v;
            try {
                v = YAML::Load(text);
            } catch (const YAML::Exception&) {
                v = YAML::Node(text);
            }
            parameters.push_back({name, v, "-p"});
        } else if (a == "--params-file") {
            files.push_back(value("a file name"));
        } else if (a == "--log-level") {
            const std::string rule = value("a level");
            if (const auto separator = rule.find(":="); separator != std::string::npos) {
                log_levels.emplace_back(rule.substr(0, separator), rule.substr(separator + 2));
            } else {
                log_levels.emplace_back("", rule);
            }
        } else if (a == "-e" || a == "--enclave") {
            o.enclave = value("an enclave path");
            if (!o.enclave.starts_with('/')) {
                throw usage_error("--enclave needs an absolute path, not '" + o.enclave + "'");
            }
        } else if (a == "--log-config-file") {
            value("a file name");
            std::fputs("zq4-ros: --log-config-file has no effect: zq4-ros logs to stderr only\n",
                       stderr);
        } else if (a == "--disable-stdout-logs") {
            log_levels.emplace_back("", "none");
        } else if (a == "--enable-rosout-logs" || a == "--disable-rosout-logs" ||
                   a == "--enable-stdout-logs" || a == "--enable-external-lib-logs" ||
                   a == "--disable-external-lib-logs") {
            // Nothing to switch: the driver logs to stderr only, and no library logs of its own.
        } else {
            unknown.push_back(a);
        }
    }
    if (!unknown.empty()) {
        std::string list;
        for (const auto& u : unknown) list += (list.empty() ? "'" : ", '") + u + "'";
        throw usage_error(
            (unknown.size() == 1 ? "unknown ROS argument " : "unknown ROS arguments ") + list);
    }
    o.name_space = name_space;
    for (const auto& [logger, level] : log_levels) {
        if (!logger.empty() && logger != o.node_name) continue;
        o.log = level == "none" ? log_level::none : level_of(level);
    }

    // Parameter files name nodes by their full name.
    std::vector<std::string> node = tokens_of(o.name_space);
    node.push_back(o.node_name);
    std::vector<parameter_value> from_files;
    for (const auto& f : files) read_parameters_file(f, node, from_files);
    for (const auto& p : from_files) apply_parameter(p, o);
    for (const auto& p : parameters) apply_parameter(p, o);
    for (const auto& r : o.remaps) check_remap(r);
}

}  // namespace zq4ros
