// The People API over the account's address book.
#include "impl.h"

namespace standin {

// Registers the contact-group and contact routes. Each handler is wrapped by guarded, so it runs
// under the shared mutex, and any exception PeopleBook throws is answered with Google's error body
// instead.
void addPeopleRoutes(Server::Impl& impl) {
  httplib::Server& http = *impl.http;
  PeopleBook& people = impl.people;
  using Request = httplib::Request;
  using Response = httplib::Response;
  const std::string groups = "/v1/contactGroups";
  http.Get(groups, guarded(impl, [&people](const Request& q, Response& r) { sendJson(r, 200, people.listGroups(queryOf(q))); }));
  http.Post(groups, guarded(impl, [&people](const Request& q, Response& r) { sendJson(r, 200, people.createGroup(parseBody(q))); }));
  // The "([^/]+)" capture, matches[1], is the bare group id; PeopleBook adds the "contactGroups/"
  // prefix itself.
  http.Put(groups + "/([^/]+)", guarded(impl, [&people](const Request& q, Response& r) {
    sendJson(r, 200, people.updateGroup(q.matches[1].str(), parseBody(q)));
  }));
  // Both delete routes answer 200 with an empty JSON object once the deletion has gone through; a
  // thrown error answers instead.
  http.Delete(groups + "/([^/]+)", guarded(impl, [&people](const Request& q, Response& r) {
    people.deleteGroup(q.matches[1].str());
    sendJson(r, 200, Json::object());
  }));
  http.Get("/v1/people/me/connections", guarded(impl, [&people](const Request& q, Response& r) {
    sendJson(r, 200, people.listConnections(queryOf(q)));
  }));
  http.Post("/v1/people:batchCreateContacts", guarded(impl, [&people](const Request& q, Response& r) {
    sendJson(r, 200, people.batchCreate(parseBody(q)));
  }));
  http.Post("/v1/people:batchUpdateContacts", guarded(impl, [&people](const Request& q, Response& r) {
    sendJson(r, 200, people.batchUpdate(parseBody(q)));
  }));
  http.Post("/v1/people:batchDeleteContacts", guarded(impl, [&people](const Request& q, Response& r) {
    people.batchDelete(parseBody(q));
    sendJson(r, 200, Json::object());
  }));
}

}  // namespace standin
