/*
 * Checks HTTP requests a test captured against JSON API description documents read from a folder.
 * Each problem is reported as a message string that starts with where it was found. The
 * constructor reads the three API documents and oauth.json, then turns each method's path template
 * into a regex. find matches a request's verb and path to the method with the most literal
 * template text. check sends a request to the token rules, the userinfo rules, or the method's
 * path, query and body checks, which all append to one list, so an empty list means nothing was
 * found.
 */
#include "support/discovery_check.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace discovery {
namespace {

using Json = nlohmann::json;

// Parsing runs without exceptions (third argument false), so a malformed file yields a discarded
// value; that and a non-object top level both become a runtime_error naming the file.
Json readDocument(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::stringstream text;
  text << in.rdbuf();
  Json json = Json::parse(text.str(), nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw std::runtime_error("not a JSON object: " + file);
  return json;
}

// Decodes %XX only when two hex digits follow; a lone or truncated '%' is kept as it is. With
// plusIsSpace, as in query and form encoding, '+' becomes a space. Example: "a%2Fb+c" with true
// gives "a/b c", with false "a/b+c".
std::string percentDecode(const std::string& text, bool plusIsSpace) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // Skips the two hex digits just consumed; the loop's ++i then moves past them.
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits on '&' into decoded name/value pairs in their original order, keeping duplicates. Empty
// segments such as the middle of "a=1&&b" are skipped, and a part without '=' gets an empty value:
// "x=1&y" gives (x,"1"), (y,""). An empty text gives no pairs.
std::vector<std::pair<std::string, std::string>> pairsOf(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t at = 0;
  // at ends at size()+1 after the last segment, which stops the loop; a trailing '&' leaves one
  // empty part at size(), and that part is skipped.
  while (at <= text.size() && !text.empty()) {
    std::size_t end = text.find('&', at);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(at, end - at);
    if (!part.empty()) {
      const std::size_t eq = part.find('=');
      pairs.emplace_back(percentDecode(part.substr(0, eq), true),
                         eq == std::string::npos ? std::string() : percentDecode(part.substr(eq + 1), true));
    }
    at = end + 1;
  }
  return pairs;
}

// Backslash-escapes each regex special character so template literals match only themselves: "a.b"
// becomes "a\.b".
std::string regexEscaped(const std::string& literal) {
  static const std::string special = R"(\^$.|?*+()[]{})";
  std::string out;
  for (const char c : literal) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// An optional leading '-' followed by at least one digit; "", "-", "+5" and "1.0" are all
// rejected.
bool isInteger(const std::string& text) {
  std::size_t i = text.starts_with('-') ? 1 : 0;
  if (i >= text.size()) return false;
  for (; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Returns false when the span runs past the end, so callers need no separate length check before
// indexing.
bool digitsAt(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Checks the shape YYYY-MM-DD only, not calendar validity: "2025-13-40" passes.
bool isDate(const std::string& text) {
  return text.size() == 10 && digitsAt(text, 0, 4) && text[4] == '-' && digitsAt(text, 5, 2) && text[7] == '-' &&
         digitsAt(text, 8, 2);
}

// "2025-03-12T10:00:00", then optional fractions; what follows is returned
// in `rest` (the offset, if any).
bool localDateTime(const std::string& text, std::string& rest) {
  // Requires a date, 'T' or 't', then hh:mm:ss, checked as digits only with no ranges. A '.' must
  // be followed by at least one digit. Example: "2025-03-12T10:00:00.5+09:00" leaves rest
  // "+09:00"; with no offset, rest is empty.
  if (text.size() < 19 || !isDate(text.substr(0, 10)) || (text[10] != 'T' && text[10] != 't') ||
      !digitsAt(text, 11, 2) || text[13] != ':' || !digitsAt(text, 14, 2) || text[16] != ':' || !digitsAt(text, 17, 2))
    return false;
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    if (!digitsAt(text, at, 1)) return false;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
  }
  rest = text.substr(at);
  return true;
}

// Accepts only 'Z', 'z' or exactly ±hh:mm. "+0900" and an empty rest both fail, and that is what
// separates a full RFC 3339 time from a local one.
bool isOffset(const std::string& rest) {
  return rest == "Z" || rest == "z" ||
         (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && digitsAt(rest, 1, 2) && rest[3] == ':' &&
          digitsAt(rest, 4, 2));
}

// "2025-03-12T10:00:00Z" passes; "2025-03-12T10:00:00" fails because its rest is empty.
bool isRfc3339(const std::string& text) {
  std::string rest;
  return localDateTime(text, rest) && isOffset(rest);
}

// A plain check of an address: a local part (quoted, or without blanks,
// angle brackets or separators: a display name is not an address), "@" and
// a domain of dot-separated labels.  Kept independent of the program's own
// check.
bool looksLikeAddress(const std::string& text) {
  // rfind takes the last '@', so an '@' inside a quoted local part stays in local. There must be
  // text both before and after it.
  const std::size_t at = text.rfind('@');
  if (at == std::string::npos || at == 0 || at + 1 >= text.size()) return false;
  const std::string local = text.substr(0, at);
  const bool quoted = local.size() >= 2 && local.front() == '"' && local.back() == '"';
  // A quoted local part skips the character check by looping over an empty string.
  for (const char c : quoted ? std::string() : local)
    if (std::isspace(static_cast<unsigned char>(c)) || c == '<' || c == '>' || c == ',' || c == ';') return false;
  const std::string domain = text.substr(at + 1);
  // domain has at least one character here because at + 1 < size was checked, so front and back
  // can be read.
  if (domain.front() == '.' || domain.back() == '.' || domain.find("..") != std::string::npos) return false;
  for (const char c : domain)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && static_cast<unsigned char>(c) < 0x80)
      return false;
  return true;
}

// A missing member, a non-array member and non-string elements are all ignored, giving an empty
// list rather than an error. Callers treat an empty list as "no rule".
std::vector<std::string> stringsOf(const Json& json, const char* name) {
  std::vector<std::string> out;
  if (const auto it = json.find(name); it != json.end() && it->is_array())
    for (const Json& value : *it)
      if (value.is_string()) out.push_back(value.get<std::string>());
  return out;
}

bool contains(const std::vector<std::string>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Accepts an integer written either as a JSON number or as a digit string, so "255" and 255 read
// the same. Anything else, including a fractional number, falls back to otherwise.
long long numberOf(const Json& json, const char* name, long long otherwise) {
  const auto it = json.find(name);
  if (it == json.end()) return otherwise;
  if (it->is_number_integer()) return it->get<long long>();
  if (it->is_string() && isInteger(it->get<std::string>())) return std::stoll(it->get<std::string>());
  return otherwise;
}

// A field mask: comma-separated names, each one the description lists.
void checkMask(const std::string& where, const std::string& value, const Json& description,
               std::vector<std::string>& out) {
  // Without maskValues, no mask is checked. getline splits on commas without trimming, so "id,
  // name" yields " name", which is then reported, and "a,,b" reports an empty name.
  const std::vector<std::string> allowed = stringsOf(description, "maskValues");
  if (allowed.empty()) return;
  std::stringstream parts(value);
  std::string part;
  while (std::getline(parts, part, ','))
    if (!contains(allowed, part)) out.push_back(where + ": \"" + part + "\" is not a field of the mask");
}

// The checks a string value gets, in a query or a body.
void checkString(const std::string& where, const std::string& value, const Json& description,
                 std::vector<std::string>& out) {
  // Each enum list is checked separately, so a value must appear in every non-empty list; a value
  // missing from both gives two messages.
  for (const char* list : {"enum", "descEnum"}) {
    const std::vector<std::string> allowed = stringsOf(description, list);
    if (!allowed.empty() && !contains(allowed, value))
      out.push_back(where + ": \"" + value + "\" is not one of the allowed values");
  }
  const std::string format = description.value("format", "");
  // A time needs an offset unless the description allows a local time, which must then have
  // nothing after the seconds. "2025-03-12T10:00:00" passes that way; "2025-03-12T10:00" does not.
  if ((format == "date-time" || description.value("rfc3339", false)) && !isRfc3339(value)) {
    // An event's local time may leave the offset to its "timeZone".
    std::string rest;
    if (!(description.value("offsetUnlessTimeZone", false) && localDateTime(value, rest) && rest.empty()))
      out.push_back(where + ": \"" + value + "\" is not an RFC 3339 time");
  }
  if (format == "date" && !isDate(value)) out.push_back(where + ": \"" + value + "\" is not a date");
  if ((format == "int64" || format == "uint64") && !isInteger(value))
    out.push_back(where + ": \"" + value + "\" is not a whole number");
  // maxLength is counted in UTF-16 code units, not bytes: a three-byte character counts 1 and a
  // four-byte one counts 2. A negative or absent limit turns the check off.
  if (const long long limit = numberOf(description, "maxLength", -1);
      limit >= 0 && utf16Length(value) > static_cast<std::size_t>(limit))
    out.push_back(where + ": longer than " + std::to_string(limit) + " characters");
  // regex_search finds the pattern anywhere in the value, so anchoring must come from the
  // pattern's own ^ and $. The regex is compiled again on every call.
  if (const auto pattern = description.find("pattern"); pattern != description.end() && pattern->is_string())
    if (!std::regex_search(value, std::regex(pattern->get<std::string>())))
      out.push_back(where + ": \"" + value + "\" does not match " + pattern->get<std::string>());
  if (description.value("email", false) && !looksLikeAddress(value))
    out.push_back(where + ": \"" + value + "\" is not an e-mail address");
  if (format == "google-fieldmask") checkMask(where, value, description, out);
}

// Absent bounds default to the extreme long long values, so they never trigger; both bounds are
// inclusive.
void checkRange(const std::string& where, long long value, const Json& description, std::vector<std::string>& out) {
  const long long minimum = numberOf(description, "minimum", LLONG_MIN);
  const long long maximum = numberOf(description, "maximum", LLONG_MAX);
  if (value < minimum) out.push_back(where + ": " + std::to_string(value) + " is below " + std::to_string(minimum));
  if (value > maximum) out.push_back(where + ": " + std::to_string(value) + " is above " + std::to_string(maximum));
}

// One query value against its parameter's description.
void checkParameterValue(const std::string& where, const std::string& value, const Json& description,
                         std::vector<std::string>& out) {
  // A parameter without "type" is treated as a string. A value that is not an integer stops there,
  // so the range is checked only on values that parse.
  const std::string type = description.value("type", "string");
  if (type == "integer") {
    if (!isInteger(value)) {
      out.push_back(where + ": \"" + value + "\" is not an integer");
      return;
    }
    checkRange(where, std::stoll(value), description, out);
  } else if (type == "boolean") {
    if (value != "true" && value != "false") out.push_back(where + ": \"" + value + "\" is not true or false");
  } else if (type == "number") {
    char* end = nullptr;
    // strtod must consume the whole text: "1.5" passes, while "1.5x" and "" fail. strtod also
    // skips leading whitespace, so " 2" passes.
    std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0') out.push_back(where + ": \"" + value + "\" is not a number");
  } else {
    checkString(where, value, description, out);
  }
}

// A static empty object lets BodyCheck bind its reference member even when the API has no
// "schemas"; a temporary would not outlive the constructor.
const Json& noSchemas() {
  static const Json none = Json::object();
  return none;
}

// Walks a parsed request body alongside its schema description, following $ref into the API's
// schemas and appending messages to the caller's list. The recurring flag is passed down so nested
// objects inside an event that has a non-empty recurrence are checked with it on.
class BodyCheck {
 public:
  // api["schemas"] on a const object is a reference into api, so api must outlive this object; out
  // is also held by reference.
  BodyCheck(const Json& api, std::string methodId, std::vector<std::string>& out)
      : schemas_(api.contains("schemas") ? api["schemas"] : noSchemas()), methodId_(std::move(methodId)), out_(out) {}

  // A string $ref replaces the description entirely, so any other keys beside it are ignored. A
  // type not named below, including the default "any", accepts every value.
  void value(const std::string& where, const Json& value, const Json& description, bool recurring) {
    if (const auto ref = description.find("$ref"); ref != description.end() && ref->is_string()) {
      const auto schema = schemas_.find(ref->get<std::string>());
      if (schema == schemas_.end()) {
        out_.push_back(where + ": the schema " + ref->get<std::string>() + " is not described");
        return;
      }
      this->value(where, value, *schema, recurring);
      return;
    }
    const std::string type = description.value("type", "any");
    if (type == "object") {
      object(where, value, description, recurring);
    } else if (type == "array") {
      array(where, value, description, recurring);
    } else if (type == "string") {
      if (!value.is_string())
        out_.push_back(where + ": " + std::string(value.type_name()) + " where a string belongs");
      else
        checkString(where, value.get<std::string>(), description, out_);
    } else if (type == "integer") {
      if (!value.is_number_integer())
        out_.push_back(where + ": " + std::string(value.type_name()) + " where an integer belongs");
      else
        checkRange(where, value.get<long long>(), description, out_);
    } else if (type == "number") {
      if (!value.is_number()) out_.push_back(where + ": " + std::string(value.type_name()) + " where a number belongs");
    } else if (type == "boolean") {
      if (!value.is_boolean())
        out_.push_back(where + ": " + std::string(value.type_name()) + " where true or false belongs");
    }
  }

 private:
  void object(const std::string& where, const Json& value, const Json& description, bool recurring) {
    if (!value.is_object()) {
      out_.push_back(where + ": " + std::string(value.type_name()) + " where an object belongs");
      return;
    }
    // maxItems is applied to an object as a count of its members.
    if (const long long most = numberOf(description, "maxItems", -1);
        most >= 0 && value.size() > static_cast<std::size_t>(most))
      out_.push_back(where + ": " + std::to_string(value.size()) + " members, at most " + std::to_string(most));
    const Json properties = description.value("properties", Json::object());
    const auto additional = description.find("additionalProperties");
    // The zone is required beside the times of a recurring event.
    if (const auto series = value.find("recurrence"); series != value.end() && series->is_array() && !series->empty())
      recurring = true;
    // Each member is checked against its own property, else against an object-valued
    // additionalProperties, else reported as unknown. The member path grows as "where.name".
    for (const auto& [name, member] : value.items()) {
      const std::string at = where + "." + name;
      if (const auto property = properties.find(name); property != properties.end())
        this->value(at, member, *property, recurring);
      else if (additional != description.end() && additional->is_object())
        this->value(at, member, *additional, recurring);
      else
        out_.push_back(at + ": not a member of the request schema");
    }
    // This second pass covers every described property, including absent ones. A local time string
    // with no sibling timeZone is reported. A missing property is required when requiredDesc is
    // set or when its annotations list this method id.
    for (const auto& [name, property] : properties.items()) {
      // A local time names its zone beside it.
      if (const auto time = value.find(name); time != value.end() && time->is_string() &&
                                              property.value("offsetUnlessTimeZone", false) &&
                                              !value.contains("timeZone")) {
        std::string rest;
        if (localDateTime(time->get<std::string>(), rest) && rest.empty())
          out_.push_back(where + "." + name + ": \"" + time->get<std::string>() + "\" has no offset and no timeZone");
      }
      if (value.contains(name)) continue;
      const std::vector<std::string> requiredBy =
          property.contains("annotations") ? stringsOf(property["annotations"], "required") : std::vector<std::string>{};
      if (property.value("requiredDesc", false) || contains(requiredBy, methodId_))
        out_.push_back(where + "." + name + ": required and missing");
      // requiredForRecurring applies only under a recurring event and only in an object that
      // itself holds a dateTime.
      if (recurring && property.value("requiredForRecurring", false) && value.contains("dateTime"))
        out_.push_back(where + "." + name + ": required for a recurring event");
    }
  }

  void array(const std::string& where, const Json& value, const Json& description, bool recurring) {
    if (!value.is_array()) {
      out_.push_back(where + ": " + std::string(value.type_name()) + " where an array belongs");
      return;
    }
    if (const long long most = numberOf(description, "maxItems", -1);
        most >= 0 && value.size() > static_cast<std::size_t>(most))
      out_.push_back(where + ": " + std::to_string(value.size()) + " items, at most " + std::to_string(most));
    // With icalLines, an item's name is the text before its first ':' or ';'. Example:
    // "RRULE;X=1:FREQ=DAILY" gives "RRULE", which must be in the list.
    const std::vector<std::string> lines = stringsOf(description, "icalLines");
    const Json items = description.value("items", Json::object());
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string at = where + "[" + std::to_string(i) + "]";
      // Without an "items" description, each item is checked against an empty object, whose type
      // defaults to "any".
      this->value(at, value[i], items, recurring);
      if (!lines.empty() && value[i].is_string()) {
        const std::string line = value[i].get<std::string>();
        const std::string name = line.substr(0, line.find_first_of(":;"));
        if (!contains(lines, name)) out_.push_back(at + ": \"" + line + "\" is not one of the allowed lines");
      }
    }
  }

  // Refers into the API document or the static empty object; nothing is copied.
  const Json& schemas_;
  std::string methodId_;
  std::vector<std::string>& out_;
};

}  // namespace

// Counts lead bytes only: bytes of the form 10xxxxxx are skipped, and a lead byte of 0xF0 or more
// starts a four-byte sequence that needs two units. Example: an ASCII letter, a three-byte
// character and a four-byte character are 8 bytes and give 1 + 1 + 2 = 4.
std::size_t utf16Length(const std::string& utf8) {
  std::size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continuation
    units += byte >= 0xF0 ? 2 : 1;        // four-byte sequences are surrogate pairs
  }
  return units;
}

// All documents are read into apis_ before any Method takes pointers into them; apis_ must not
// grow afterwards, or those pointers would dangle.
Documents::Documents(const std::string& folder, std::string tokenPath) : tokenPath_(std::move(tokenPath)) {
  for (const char* name : {"calendar-v3.json", "tasks-v1.json", "people-v1.json"})
    apis_.push_back(readDocument(folder + "/" + name));
  oauth_ = readDocument(folder + "/oauth.json");
  // Addresses are matched after the API's own base path: "{name}" is one
  // segment, "{+name}" any run of text.
  static const std::regex placeholder(R"(\{(\+?)([^}]+)\})");
  for (const Json& api : apis_) {
    // servicePath gets a leading '/' and the method path is appended to it; a missing servicePath
    // gives just "/".
    const std::string base = "/" + api.value("servicePath", "");
    for (const auto& [id, description] : api["methods"].items()) {
      Method method;
      method.id = id;
      method.httpMethod = description.value("httpMethod", "GET");
      method.description = &description;
      method.api = &api;
      const std::string path = base + description.value("path", "");
      std::string pattern;
      std::size_t at = 0;
      // Example: "/v1/{+name}/items" becomes the pattern "/v1/(.+)/items" with pathNames ["name"]
      // and literalLength 4 + 6 = 10. Only literal characters count toward literalLength.
      for (std::sregex_iterator it(path.begin(), path.end(), placeholder), end; it != end; ++it) {
        const std::string literal = path.substr(at, static_cast<std::size_t>(it->position()) - at);
        pattern += regexEscaped(literal);
        method.literalLength += literal.size();
        // Group 1 is the optional '+': a "{+name}" placeholder may span slashes, while a plain one
        // stops at the next slash.
        pattern += (*it)[1].length() > 0 ? "(.+)" : "([^/]+)";
        method.pathNames.push_back((*it)[2]);
        at = static_cast<std::size_t>(it->position() + it->length());
      }
      pattern += regexEscaped(path.substr(at));
      method.literalLength += path.size() - at;
      method.pathPattern = std::regex(pattern);
      methods_.push_back(std::move(method));
    }
  }
}

// Every method with the same verb whose whole path matches is a candidate. A candidate is dropped
// when a path parameter's pattern rejects its decoded value. Of the rest, the greatest
// literalLength wins, so a template with more fixed text beats one made mostly of placeholders. On
// a tie the method read first stays.
const Documents::Method* Documents::find(const std::string& httpMethod, const std::string& path,
                                         std::vector<std::string>* pathValues) const {
  const Method* best = nullptr;
  std::vector<std::string> bestValues;
  for (const Method& method : methods_) {
    std::smatch match;
    if (method.httpMethod != httpMethod || !std::regex_match(path, match, method.pathPattern)) continue;
    std::vector<std::string> values;
    bool fits = true;
    const Json parameters = method.description->value("parameters", Json::object());
    for (std::size_t i = 0; i < method.pathNames.size(); ++i) {
      // Path values are decoded without turning '+' into a space; match groups line up with
      // pathNames in order.
      values.push_back(percentDecode(match[i + 1].str(), false));
      // A path parameter with a pattern ("^people/[^/]+$") tells apart the
      // methods that share one template.
      const auto parameter = parameters.find(method.pathNames[i]);
      if (parameter != parameters.end() && parameter->contains("pattern") &&
          !std::regex_search(values.back(), std::regex((*parameter)["pattern"].get<std::string>())))
        fits = false;
    }
    if (fits && (!best || method.literalLength > best->literalLength)) {
      best = &method;
      bestValues = std::move(values);
    }
  }
  if (best && pathValues) *pathValues = std::move(bestValues);
  return best;
}

std::string Documents::methodId(const std::string& httpMethod, const std::string& path) const {
  const Method* method = find(httpMethod, path, nullptr);
  // Returns an empty string when no method matches.
  return method ? method->id : std::string();
}

// Values are grouped by name first so repeats can be counted and the cross-parameter rules can see
// the whole query. A name counts as a method parameter only if its location is "query"; otherwise
// the API-wide parameters are tried.
void Documents::checkQuery(const Method& method, const std::string& query, std::vector<std::string>& out) const {
  const Json declared = method.description->value("parameters", Json::object());
  const Json common = method.api->value("parameters", Json::object());
  std::map<std::string, std::vector<std::string>> given;
  for (const auto& [name, value] : pairsOf(query)) given[name].push_back(value);
  for (const auto& [name, values] : given) {
    const std::string where = method.id + " ?" + name;
    const Json* description = nullptr;
    if (const auto it = declared.find(name); it != declared.end() && it->value("location", "") == "query")
      description = &*it;
    else if (const auto shared = common.find(name); shared != common.end())
      description = &*shared;
    if (!description) {
      out.push_back(where + ": not a parameter of the method");
      continue;
    }
    if (description->value("deprecated", false)) out.push_back(where + ": deprecated");
    if (values.size() > 1 && !description->value("repeated", false)) out.push_back(where + ": given more than once");
    for (const std::string& value : values) checkParameterValue(where, value, *description, out);
    // notFalse lets the other parameter be absent or any value except "false" alongside this one;
    // notWith forbids the other parameter entirely.
    for (const std::string& other : stringsOf(*description, "notFalse"))
      if (const auto it = given.find(other); it != given.end() && contains(it->second, "false"))
        out.push_back(where + ": " + other + "=false is not allowed with it");
    for (const std::string& other : stringsOf(*description, "notWith"))
      if (given.contains(other)) out.push_back(where + ": cannot be given with " + other);
  }
  // Required parameters come from the declarations, because a missing one never appears in given.
  for (const auto& [name, description] : declared.items())
    if (description.value("location", "") == "query" && description.value("required", false) && !given.contains(name))
      out.push_back(method.id + " ?" + name + ": required and missing");
}

// A body made only of blanks counts as no body. A method without "request" must receive no body; a
// method with one must receive parseable JSON. A PATCH whose body is an empty object is also
// reported.
void Documents::checkBody(const Method& method, const std::string& body, std::vector<std::string>& out) const {
  const auto request = method.description->find("request");
  const bool blank = body.find_first_not_of(" \t\r\n") == std::string::npos;
  if (request == method.description->end()) {
    if (!blank) out.push_back(method.id + ": sends a body to a method that takes none");
    return;
  }
  if (blank) {
    out.push_back(method.id + ": the request body is missing");
    return;
  }
  const Json json = Json::parse(body, nullptr, false);
  if (json.is_discarded()) {
    out.push_back(method.id + ": the body is not JSON");
    return;
  }
  // A patch without members changes nothing: it should not have been sent.
  if (method.httpMethod == "PATCH" && json.is_object() && json.empty())
    out.push_back(method.id + ": an empty patch");
  // The request description is placed under "$ref" and given to BodyCheck with recurring off.
  // Messages start with the method id followed by " body".
  BodyCheck(*method.api, method.id, out).value(method.id + " body", json, Json{{"$ref", *request}}, false);
}

// A token request must use the described verb (POST by default) and carry its fields in a
// form-encoded body. A repeated field is reported and its last value is kept. The grant_type value
// picks a rule set from token.grants, and an unknown or absent grant ends the check because no
// field list applies.
std::vector<std::string> Documents::checkToken(const Request& request) const {
  std::vector<std::string> out;
  const Json& token = oauth_["token"];
  const std::string where = "oauth.token";
  if (request.method != token.value("httpMethod", "POST")) out.push_back(where + ": sent as " + request.method);
  if (!request.query.empty()) out.push_back(where + ": parameters in the address");
  std::map<std::string, std::string> fields;
  for (const auto& [name, value] : pairsOf(request.body)) {
    if (fields.contains(name)) out.push_back(where + ": " + name + " given more than once");
    fields[name] = value;
  }
  const std::string grant = fields.contains("grant_type") ? fields["grant_type"] : std::string();
  const auto rules = token["grants"].find(grant);
  if (rules == token["grants"].end()) {
    out.push_back(where + ": grant_type \"" + grant + "\" is not one of the grants");
    return out;
  }
  const std::vector<std::string> required = stringsOf(*rules, "required");
  const std::vector<std::string> optional = stringsOf(*rules, "optional");
  // A required field that is present but empty counts as missing.
  for (const std::string& name : required)
    if (!fields.contains(name) || fields[name].empty()) out.push_back(where + " " + grant + ": " + name + " missing");
  for (const auto& [name, value] : fields)
    if (!contains(required, name) && !contains(optional, name))
      out.push_back(where + " " + grant + ": " + name + " is not a field of the grant");
  return out;
}

// The token path given at construction is tested first, with an exact match. The userinfo paths
// come from oauth.json and accept neither a query nor a body. Any other request must match a
// method; its path values, query and body are then checked in that order, with all messages in one
// list.
std::vector<std::string> Documents::check(const Request& request) const {
  if (request.path == tokenPath_) return checkToken(request);
  const Json& userInfo = oauth_["userinfo"];
  if (contains(stringsOf(userInfo, "paths"), request.path)) {
    std::vector<std::string> out;
    if (request.method != userInfo.value("httpMethod", "GET")) out.push_back("oauth.userinfo: sent as " + request.method);
    if (!request.query.empty() || !request.body.empty()) out.push_back("oauth.userinfo: takes no parameters");
    return out;
  }
  std::vector<std::string> pathValues;
  const Method* method = find(request.method, request.path, &pathValues);
  if (!method) return {request.method + " " + request.path + ": no method of the documents has this address"};
  std::vector<std::string> out;
  const Json parameters = method->description->value("parameters", Json::object());
  // Path values get the same checks as query values. A placeholder with no parameter description
  // is not checked.
  for (std::size_t i = 0; i < method->pathNames.size(); ++i)
    if (const auto it = parameters.find(method->pathNames[i]); it != parameters.end())
      checkParameterValue(method->id + " /" + method->pathNames[i], pathValues[i], *it, out);
  checkQuery(*method, request.query, out);
  checkBody(*method, request.body, out);
  return out;
}

}  // namespace discovery
