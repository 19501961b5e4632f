/*
 * Turns a JSON text into a Settings value and back through one table that pairs dotted keys with
 * pointers to members. parse_settings() starts from the built-in defaults, lets a Loader assign
 * the values it finds in the document, and returns them with the warnings; the first value that
 * does not fit ends the walk with an error. load_settings() feeds a file's text to the same
 * parser, and settings_to_json() walks the same table the other way.
 */
#include "platform/settings/Settings.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <sstream>
#include <variant>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

namespace platform::settings {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::array<std::string_view, 7> kLogLevels{"trace", "debug",    "info", "warn",
                                                     "error", "critical", "off"};

struct NetworkOverrideName {
    NetworkOverride value;
    std::string_view name;
};
// Both visitors read this table: Assign looks up a name, ToJson a value. The refusal text in
// Assign spells the names out again, so a new row here needs a change there too.
constexpr std::array<NetworkOverrideName, 3> kNetworkOverrides{{
    {NetworkOverride::Auto, "auto"},
    {NetworkOverride::Yes, "yes"},
    {NetworkOverride::No, "no"},
}};

// A number setting that must lie in [low, high].
struct BoundedNumber {
    double* value;
    double low;
    double high;
};

constexpr std::array<std::string_view, 2> kAdvertModes{"automatic", "scripted"};
constexpr std::array<std::string_view, 4> kAdvertOutcomes{"finish", "skip", "fail", "cancel"};
constexpr double kLongestAdvertSeconds = 3600;
constexpr std::array<std::string_view, 3> kNotations{"short", "scientific", "engineering"};

using FieldRef = std::variant<std::string*, bool*, std::uint16_t*, std::optional<fs::path>*,
                              fs::path*, NetworkOverride*, BoundedNumber>;

// Points into one Settings object and must not outlive it. choices views arrays with static
// storage, so copies of a Field stay valid.
struct Field {
    std::string_view key;  // dotted path through nested objects
    FieldRef ref;
    std::span<const std::string_view> choices = {};  // for texts: the allowed values, empty = any
};

// The one table of settings: loading, unknown-key detection and writing all walk it.
std::vector<Field> fields_of(Settings& s) {
    // The type of each address picks the variant alternative, and with it the overload called in
    // Assign and ToJson. A new setting of a listed type needs only a row; a new type needs an
    // overload in both visitors. A member without a row is neither read nor written.
    return {
        {"realtime.host", &s.realtime.host},
        {"realtime.port", &s.realtime.port},
        {"web.base_url", &s.web.base_url},
        {"web.ca_file", &s.web.ca_file},
        {"pages.store", &s.pages.store},
        {"pages.terms", &s.pages.terms},
        {"pages.password_reset", &s.pages.password_reset},
        {"pages.guide", &s.pages.guide},
        {"pages.telegram", &s.pages.telegram},
        {"pages.discord", &s.pages.discord},
        {"pages.twitter", &s.pages.twitter},
        {"pages.maker_website", &s.pages.maker_website},
        {"pages.web_wallet", &s.pages.web_wallet},
        {"pages.nft_collection", &s.pages.nft_collection},
        {"pages.nft_collection_short", &s.pages.nft_collection_short},
        {"pages.brenlow_guide", &s.pages.brenlow_guide},
        {"pages.brenlow_website", &s.pages.brenlow_website},
        {"adverts.rectaudio_ad_unit", &s.adverts.rectaudio_ad_unit},
        {"adverts.iconaudio_app_key", &s.adverts.iconaudio_app_key},
        {"adverts.iconaudio_placement_id", &s.adverts.iconaudio_placement_id},
        {"adverts.videoads_publisher_id", &s.adverts.videoads_publisher_id},
        {"adverts.videoads_app_id", &s.adverts.videoads_app_id},
        {"adverts.banner_ad_unit", &s.adverts.banner_ad_unit},
        {"adverts.video_ad_unit", &s.adverts.video_ad_unit},
        {"adverts.network_mode", &s.adverts.network_mode, kAdvertModes},
        {"adverts.available", &s.adverts.available},
        {"adverts.load_seconds", BoundedNumber{&s.adverts.load_seconds, 0, kLongestAdvertSeconds}},
        {"adverts.fill_rate", BoundedNumber{&s.adverts.fill_rate, 0, 1}},
        {"adverts.play_seconds", BoundedNumber{&s.adverts.play_seconds, 0, kLongestAdvertSeconds}},
        {"adverts.outcome", &s.adverts.outcome, kAdvertOutcomes},
        {"consent.config_id", &s.consent.config_id},
        {"attribution.api_key", &s.attribution.api_key},
        {"log_level", &s.log_level, kLogLevels},
        {"device.device_id_unavailable", &s.device.device_id_unavailable},
        {"device.network_reachable", &s.device.network_reachable},
        {"ui.notation", &s.ui.notation, kNotations},
        {"ui.scale", BoundedNumber{&s.ui.scale, 100, 200}},
        {"ui.high_contrast", &s.ui.high_contrast},
        {"data_dir", &s.data_dir},
    };
}

std::string join_choices(std::span<const std::string_view> choices) {
    std::string out;
    for (std::string_view c : choices) {
        out += out.empty() ? "" : " | ";
        out += c;
    }
    return out;
}

// Stores value into the field; returns the reason when the value does not fit, else "".
struct Assign {
    const json& value;
    std::span<const std::string_view> choices;

    std::string operator()(std::string* out) const {
        if (!value.is_string()) {
            return "must be a text";
        }
        const auto& text = value.get_ref<const std::string&>();
        // The comparison is exact, so "Info" is refused for log_level.
        if (!choices.empty() && std::find(choices.begin(), choices.end(), text) == choices.end()) {
            return "must be one of " + join_choices(choices);
        }
        *out = text;
        return "";
    }
    std::string operator()(bool* out) const {
        if (!value.is_boolean()) {
            return "must be true or false";
        }
        *out = value.get<bool>();
        return "";
    }
    std::string operator()(std::uint16_t* out) const {
        // A number written as 7780.0 is not an integer here and is refused. An unsigned value
        // beyond the int64 range turns negative, so 18446744073709551615 becomes -1 and fails the
        // lower bound.
        if (!value.is_number_integer() || value.get<std::int64_t>() < 1 ||
            value.get<std::int64_t>() > 65535) {
            return "must be an integer from 1 to 65535";
        }
        *out = static_cast<std::uint16_t>(value.get<std::int64_t>());
        return "";
    }
    // null and "" both end as nullopt, so an absent path has a single form in memory.
    std::string operator()(std::optional<fs::path>* out) const {
        if (value.is_null()) {
            out->reset();
            return "";
        }
        if (!value.is_string()) {
            return "must be a text or null";
        }
        const auto& text = value.get_ref<const std::string&>();
        *out = text.empty() ? std::nullopt : std::optional<fs::path>(text);
        return "";
    }
    std::string operator()(fs::path* out) const {
        if (!value.is_string()) {
            return "must be a text";
        }
        *out = value.get<std::string>();
        return "";
    }
    std::string operator()(NetworkOverride* out) const {
        if (value.is_string()) {
            for (const auto& entry : kNetworkOverrides) {
                if (value.get_ref<const std::string&>() == entry.name) {
                    *out = entry.value;
                    return "";
                }
            }
        }
        return "must be one of auto | yes | no";
    }
    std::string operator()(BoundedNumber out) const {
        // Whole numbers and both bounds are accepted, so 100 and 150.5 fit ui.scale. The message
        // prints the limits as JSON doubles: 250 gives "must be a number from 100.0 to 200.0".
        if (!value.is_number() || value.get<double>() < out.low || value.get<double>() > out.high) {
            return "must be a number from " + json(out.low).dump() + " to " + json(out.high).dump();
        }
        *out.value = value.get<double>();
        return "";
    }
};

struct ToJson {
    json operator()(const std::string* v) const { return *v; }
    json operator()(const bool* v) const { return *v; }
    json operator()(const std::uint16_t* v) const { return *v; }
    // nullopt is written as null rather than left out, which keeps the key in the output and reads
    // back as nullopt.
    json operator()(const std::optional<fs::path>* v) const {
        return v->has_value() ? json((*v)->string()) : json(nullptr);
    }
    json operator()(const fs::path* v) const { return v->string(); }
    json operator()(const BoundedNumber& v) const { return *v.value; }
    json operator()(const NetworkOverride* v) const {
        for (const auto& entry : kNetworkOverrides) {
            if (entry.value == *v) {
                return std::string(entry.name);
            }
        }
        return "auto";
    }
};

// The dot belongs to the prefix so that only whole names match: "pages" is a group because of
// "pages.store", but "page" is not.
bool is_group(const std::vector<Field>& fields, const std::string& path) {
    const std::string prefix = path + ".";
    for (const Field& f : fields) {
        if (f.key.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

// Writes fitting values straight into the Settings given to it. It keeps pointers into that object
// and a view of source, so both must outlive load() and the Settings must not be moved before it
// returns.
class Loader {
  public:
    Loader(Settings& settings, std::string_view source)
        : fields_(fields_of(settings)), source_(source) {}

    // Returns the error text, or "" when every known key fitted.
    std::string load(const json& object, const std::string& prefix) {
        // json keeps object keys sorted, so with two bad values the error names the first in key
        // order, not in file order. Values assigned before an error stay assigned;
        // parse_settings() then drops the whole object.
        for (const auto& [name, value] : object.items()) {
            const std::string path = prefix.empty() ? name : prefix + "." + name;
            if (const Field* field = find(path)) {
                std::string reason = std::visit(Assign{value, field->choices}, field->ref);
                if (!reason.empty()) {
                    return describe(path, reason);
                }
            } else if (is_group(fields_, path)) {
                if (!value.is_object()) {
                    return describe(path, "must be an object");
                }
                // The path so far becomes the prefix: inside "pages", the name "store" is looked
                // up as "pages.store". An error from below already names the source and full key,
                // so it is passed up unchanged.
                if (std::string error = load(value, path); !error.empty()) {
                    return error;
                }
            } else {
                // The value is not descended into, so an unknown object gives one warning however
                // many keys it holds.
                warnings_.push_back(std::string(source_) + ": unknown setting '" + path + "'");
            }
        }
        return "";
    }

    std::vector<std::string> take_warnings() { return std::move(warnings_); }

  private:
    const Field* find(const std::string& path) const {
        for (const Field& f : fields_) {
            if (f.key == path) {
                return &f;
            }
        }
        return nullptr;
    }
    std::string describe(const std::string& path, const std::string& reason) const {
        return std::string(source_) + ": setting '" + path + "' " + reason;
    }

    std::vector<Field> fields_;
    std::string_view source_;
    std::vector<std::string> warnings_;
};

// Logs and wraps the message in one step. The functions below return its result as it is, so a
// failure is logged once.
Error failure(std::string error) {
    spdlog::error("{}", error);
    return Error{std::move(error)};
}

}  // namespace

Result<LoadedSettings> parse_settings(std::string_view json_text, std::string_view source) {
    json document;
    try {
        document = json::parse(json_text);
    } catch (const json::parse_error& e) {
        return failure(std::string(source) + ": malformed JSON: " + e.what());
    }
    if (!document.is_object()) {
        return failure(std::string(source) + ": the settings must be a JSON object");
    }
    Settings settings;
    Loader loader(settings, source);
    if (std::string error = loader.load(document, ""); !error.empty()) {
        return failure(std::move(error));
    }
    // The loader's pointers refer to a moved-from object after this line, but take_warnings() does
    // not use them. An error returns earlier, so warnings gathered before it are neither logged
    // nor returned.
    LoadedSettings loaded{std::move(settings), loader.take_warnings()};
    for (const std::string& warning : loaded.warnings) {
        spdlog::warn("{}", warning);
    }
    return loaded;
}

Result<LoadedSettings> load_settings(const std::optional<fs::path>& file) {
    if (!file) {
        return LoadedSettings{};
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in) {
        return failure("cannot read the settings file " + file->string());
    }
    // An empty file yields an empty text, which parse_settings() rejects as malformed JSON; it
    // does not stand for the defaults.
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return failure("cannot read the settings file " + file->string());
    }
    return parse_settings(text.str(), file->string());
}

// Picks a path without looking at the disk: a named file that is missing is not passed over for
// the next candidate, and load_settings() reports it as an error.
fs::path choose_settings_path(const std::optional<std::string>& command_line,
                              const std::optional<std::string>& environment,
                              const fs::path& shipped_defaults) {
    if (command_line && !command_line->empty()) {
        return *command_line;
    }
    if (environment && !environment->empty()) {
        return *environment;
    }
    return shipped_defaults;
}

std::string settings_to_json(const Settings& settings) {
    // fields_of() takes a modifiable Settings, so the table is built over a copy, which must live
    // until the loop ends because the fields point into it.
    Settings copy = settings;
    json document = json::object();
    for (const Field& field : fields_of(copy)) {
        // Turns "realtime.port" into the JSON pointer "/realtime/port"; writing through it creates
        // the "realtime" object on first use. Keys must stay free of "/" and "~", which have a
        // meaning of their own in a pointer.
        std::string pointer = "/" + std::string(field.key);
        std::replace(pointer.begin(), pointer.end(), '.', '/');
        document[json::json_pointer(pointer)] = std::visit(ToJson{}, field.ref);
    }
    return document.dump(4) + "\n";
}

}  // namespace platform::settings
