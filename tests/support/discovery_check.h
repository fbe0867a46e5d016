// Checks one request against Google's published API descriptions (the
// compact discovery documents in tests/data/google-discovery): that its
// method and path name a method of Calendar v3, Tasks v1 or People v1 (or
// the token or user-info endpoint), that every query parameter is one the
// method declares with the declared type, enum, range and companion rules,
// and that a JSON body holds only the members the method's request schema
// declares, with their types and the limits the documents keep.  A
// parameter marked deprecated and a PATCH without members count as faults.
#pragma once

#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

namespace discovery {

struct Request {
  std::string method;  // "GET", "POST", ...
  std::string path;    // "/calendar/v3/calendars/primary/events", percent-encoded or not
  std::string query;   // raw query text without "?"
  std::string body;    // as sent; empty for none
};

class Documents {
 public:
  // Reads calendar-v3.json, tasks-v1.json, people-v1.json and oauth.json
  // from `folder`.  `tokenPath` is where the program posts its token
  // requests (no discovery document names it).  Throws std::runtime_error
  // when a document is missing or not JSON.
  explicit Documents(const std::string& folder, std::string tokenPath = "/token");

  // "calendar.events.insert" for a request of that method; "" when the
  // method and path match no method of the documents.
  std::string methodId(const std::string& httpMethod, const std::string& path) const;

  // What is wrong with the request, one readable line each, starting with
  // the method id; empty when it conforms.
  std::vector<std::string> check(const Request& request) const;

 private:
  struct Method {
    std::string id;
    std::string httpMethod;
    std::regex pathPattern;
    std::vector<std::string> pathNames;  // the template's names in order
    std::size_t literalLength = 0;       // more literal text: the more specific match
    const nlohmann::json* description = nullptr;
    const nlohmann::json* api = nullptr;  // the whole document (schemas, common parameters)
  };
  const Method* find(const std::string& httpMethod, const std::string& path,
                     std::vector<std::string>* pathValues) const;
  void checkQuery(const Method& method, const std::string& query, std::vector<std::string>& out) const;
  void checkBody(const Method& method, const std::string& body, std::vector<std::string>& out) const;
  std::vector<std::string> checkToken(const Request& request) const;

  std::vector<nlohmann::json> apis_;
  nlohmann::json oauth_;
  std::string tokenPath_;
  std::vector<Method> methods_;
};

// Characters as Google counts them in its length limits: UTF-16 code units.
std::size_t utf16Length(const std::string& utf8);

}  // namespace discovery
